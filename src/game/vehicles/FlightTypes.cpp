/*
 * Adds the flight components, the vehicle hazard and the HUD key panel to the type registry in one
 * call. A component class added to this group needs its own line here, along with its header, to
 * be registered with the others.
 */
#include "game/vehicles/FlightTypes.h"

#include "game/vehicles/AeroplaneAudio.h"
#include "game/vehicles/AeroplaneController.h"
#include "game/vehicles/AeroplaneUserControl.h"
#include "game/vehicles/ControlPanel.h"
#include "game/vehicles/GetInAndOutPlane.h"
#include "game/vehicles/HeliRotorController.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/IfHitExplode.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterFlightTypes(TypeRegistry& types) {
  types.Add<ControlPanel>();
  types.Add<HeliRotorController>();
  types.Add<HelicopterController>();
  types.Add<AeroplaneController>();
  types.Add<AeroplaneAudio>();
  types.Add<AeroplaneUserControl>();
  types.Add<GetInAndOutPlane>();
  types.Add<IfHitExplode>();
}

}  // namespace gb::game

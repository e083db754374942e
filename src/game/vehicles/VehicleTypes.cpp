/*
 * A single function adds each vehicle component's class to the registry passed in, so the caller
 * needs no component headers.
 */
#include "game/vehicles/VehicleTypes.h"

#include "game/vehicles/CarControlCS.h"
#include "game/vehicles/CarMusic.h"
#include "game/vehicles/VehicleCameraControl.h"
#include "game/vehicles/VehicleSeat.h"

namespace gb::game {

void RegisterVehicleTypes(TypeRegistry& types) {
  types.Add<VehicleSeat>();
  types.Add<CarControlCS>();
  types.Add<CarMusic>();
  types.Add<VehicleCameraControl>();
}

}  // namespace gb::game

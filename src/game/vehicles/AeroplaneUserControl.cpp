/*
 * Reads the pilot's controls in two rhythms while the seat's canDrive is set: Update takes single
 * presses and spins the propeller each frame, FixedUpdate hands the held controls to the flight
 * model.
 */
#include "game/vehicles/AeroplaneUserControl.h"

#include "platform/engine/Json.h"

#include "game/vehicles/AeroplaneController.h"
#include "game/vehicles/GetInAndOutPlane.h"
#include "game/vehicles/HeliRotorController.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"

namespace gb::game {

void AeroplaneUserControl::Update() {
  auto* seat = entity().GetComponent<GetInAndOutPlane>();
  if (!seat || !seat->canDrive) return;
  if (HeliRotorController* prop = propeller.Get())
    if (auto* plane = entity().GetComponent<AeroplaneController>())
      prop->SetRotarSpeed(plane->Throttle * kPropellerFullSpeed);
  const VirtualInput& input = world().input();
  // Presses are read here because one lasts a single frame, and a frame may hold no physics step
  // or several, which would lose the toggle or repeat it.
  if (input.GetButtonDown("EngineOnOff")) seat->EngineOnAndOff();
  if (input.GetButtonDown("AirBrake")) seat->AirBreaks();
}

void AeroplaneUserControl::FixedUpdate() {
  auto* seat = entity().GetComponent<GetInAndOutPlane>();
  auto* plane = entity().GetComponent<AeroplaneController>();
  if (!seat || !plane || !seat->canDrive) return;
  const VirtualInput& input = world().input();
  const float roll = input.GetAxis("Horizontal");
  const float pitch = input.GetAxis("Vertical");
  const float yaw =
      (input.GetButton("YawRight") ? 1.0f : 0.0f) - (input.GetButton("YawLeft") ? 1.0f : 0.0f);
  // Opposite buttons held together cancel to 0, which leaves the throttle where it is while the
  // engine is on.
  const float throttle =
      (input.GetButton("FlyUp") ? 1.0f : 0.0f) - (input.GetButton("FlyDown") ? 1.0f : 0.0f);
  plane->Move(roll, pitch, yaw, throttle, plane->myBreaks);
}

void AeroplaneUserControl::Reflect(TypeBuilder<AeroplaneUserControl>& t) {
  t.Field("propeller", &AeroplaneUserControl::propeller);
}

}  // namespace gb::game

/*
 * Turns the object about y while the touch area is entered and a press is held.
 */
#include "game/util/RotateObjectOnTouch.h"

#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"

namespace gb::game {

void RotateObjectOnTouch::Update() {
  if (!InTouchArea) return;
  VirtualInput& input = world().input();
  if (!input.GetMouseButton(0) && !fingerHeld_) return;
  // An axis value of 2 turns it by -30 degrees.
  transform().Rotate(Vector3(0, 1, 0) * kDegreesPerAxisUnit * input.GetAxis("Mouse X"));
}

}  // namespace gb::game

/*
 * Spins a rotor by accumulating an angle each frame and writing it over one component of the
 * starting local rotation. The speed is set from outside and persists between frames.
 */
#include "game/vehicles/HeliRotorController.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"

namespace gb::game {

// Clamping to 0 as well as to the maximum means a rotor never turns backwards.
void HeliRotorController::SetRotarSpeed(float degreesPerSecond) {
  rotarSpeed_ = std::clamp(degreesPerSecond, 0.0f, kMaxRotarSpeed);
}

void HeliRotorController::Start() {
  OriginalRotate = entity().transform().localEulerAngles();
}

void HeliRotorController::Update() {
  if (!canDrive) return;
  // Wrapping at 360 keeps the float small and precise: 350 plus 3000 * 0.02 gives 410, stored as
  // 50.
  rotateDegree = std::fmod(rotateDegree + RotarSpeed() * world().time().deltaTime, 360.0f);
  Vector3 e = OriginalRotate;
  switch (RotateAxis) {
    case Axis::X:
      e.x = rotateDegree;
      break;
    case Axis::Y:
      e.y = rotateDegree;
      break;
    case Axis::Z:
      e.z = rotateDegree;
      break;
  }
  entity().transform().SetLocalEulerAngles(e);
}

void HeliRotorController::Reflect(TypeBuilder<HeliRotorController>& t) {
  t.Enum("RotateAxis", &HeliRotorController::RotateAxis, {"X", "Y", "Z"})
      .Field("canDrive", &HeliRotorController::canDrive)
      .Field("rotateDegree", &HeliRotorController::rotateDegree)
      .Field("OriginalRotate", &HeliRotorController::OriginalRotate)
      .Property("RotarSpeed", &HeliRotorController::RotarSpeed,
                &HeliRotorController::SetRotarSpeed);
}

}  // namespace gb::game

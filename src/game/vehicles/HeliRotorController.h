// One rotor of a helicopter: turns about one of its local axes at RotarSpeed degrees per second
// while the pilot flies (canDrive, set and cleared on getting in and out). The helicopter sets
// the speed from its engine force every driven physics step.
//
//   {"type": "HeliRotorController", "RotateAxis": "Y"}
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class HeliRotorController : public Component {
  GB_COMPONENT(HeliRotorController, Component)
 public:
  enum class Axis { X = 0, Y = 1, Z = 2 };
  static constexpr float kMaxRotarSpeed = 3000;  // degrees per second

  Axis RotateAxis = Axis::Y;
  bool canDrive = false;
  float rotateDegree = 0;  // degrees about RotateAxis
  Vector3 OriginalRotate;  // the local Euler angles at start

  float RotarSpeed() const { return rotarSpeed_; }
  void SetRotarSpeed(float degreesPerSecond);

  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<HeliRotorController>& t);

 private:
  float rotarSpeed_ = 0;
};

}  // namespace gb::game

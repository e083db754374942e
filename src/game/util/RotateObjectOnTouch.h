// The menu turntable: while the pointer is over its touch area (pointer-enter / pointer-exit of
// a UI area bound to TouchArea / NotTouchArea) and the primary pointer is held, dragging turns
// the object about its up axis, -15 degrees per unit of "Mouse X" (dragging right turns it left).
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb::game {

class RotateObjectOnTouch : public Component {
  GB_COMPONENT(RotateObjectOnTouch, Component)
 public:
  static constexpr float kDegreesPerAxisUnit = -15;

  bool InTouchArea = false;

  void TouchArea() { InTouchArea = true; }
  void NotTouchArea() { InTouchArea = false; }
  // A finger pressed or lifted on the touch area (a touch is the primary pointer there too).
  void PointerDown() { fingerHeld_ = true; }
  void PointerUp() { fingerHeld_ = false; }

  void Update() override;

  static void Reflect(TypeBuilder<RotateObjectOnTouch>& t) {
    t.Field("InTouchArea", &RotateObjectOnTouch::InTouchArea)
        .Op("TouchArea", &RotateObjectOnTouch::TouchArea)
        .Op("NotTouchArea", &RotateObjectOnTouch::NotTouchArea)
        .Op("PointerDown", &RotateObjectOnTouch::PointerDown)
        .Op("PointerUp", &RotateObjectOnTouch::PointerUp);
  }

 private:
  bool fingerHeld_ = false;
};

}  // namespace gb::game

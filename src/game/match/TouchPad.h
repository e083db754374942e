// TouchPad: the look area of the HUD. A finger (or the mouse) dragging on it turns the view: it
// writes "Mouse X" and "Mouse Y" every frame with a tenth of the last drag movement in pixels,
// the same scale the mouse has, and a finger resting still for more than two frames stops
// turning. The axes are registered while the component is enabled.
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "game/match/VirtualAxisPair.h"
#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/ui/PointerHandler.h"

namespace gb::game {

class TouchPad : public Component, public PointerHandler {
  GB_COMPONENT(TouchPad, Component)
 public:
  // Axis units per pixel of drag.
  static constexpr float kScale = 0.1f;
  // A drag older than this many frames no longer turns the view.
  static constexpr int kRestFrames = 2;

  float x = 0, y = 0;  // the last drag movement, pixels per event
  std::string horizontalAxisName = "Mouse X";
  std::string verticalAxisName = "Mouse Y";
  bool drag = false;  // a finger is on the pad
  int lastDragFrameNumber = 0;

  // Writes v x kScale to the two axes (while enabled).
  void UpdateVirtualAxes(Vector2 v);

  uint32_t HandledPointerEvents() const override { return kPointerDown | kPointerUp | kDrag; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<TouchPad>& t) {
    t.Field("x", &TouchPad::x)
        .Field("y", &TouchPad::y)
        .Field("horizontalAxisName", &TouchPad::horizontalAxisName)
        .Field("verticalAxisName", &TouchPad::verticalAxisName)
        .Field("drag", &TouchPad::drag)
        .Field("lastDragFrameNumber", &TouchPad::lastDragFrameNumber)
        .Op("UpdateVirtualAxes", &TouchPad::UpdateVirtualAxes);
  }

 private:
  void Moved(const PointerEvent& e);

  static constexpr int kNoPointer = 1 << 30;
  int pointerId_ = kNoPointer;  // the finger that turns the view; others are ignored
  VirtualAxisPair axes_;
};

}  // namespace gb::game

/*
 * Pointer events store the latest movement, and Update writes it to the axes once per frame. The
 * first finger to touch holds pointerId_ until it lifts or the pad is disabled, and Moved drops
 * other fingers meanwhile.
 */
#include "game/match/TouchPad.h"

#include "platform/engine/World.h"

namespace gb::game {

void TouchPad::OnEnable() {
  axes_.Register(world().input(), horizontalAxisName, verticalAxisName);
}

void TouchPad::OnDisable() {
  // A pad hidden under a finger never hears it lift.
  drag = false;
  x = 0;
  y = 0;
  pointerId_ = kNoPointer;
  axes_.Unregister(world().input());
}

void TouchPad::UpdateVirtualAxes(Vector2 v) {
  axes_.Write(world().input(), v * kScale);
}

void TouchPad::Moved(const PointerEvent& e) {
  if (drag && e.pointerId != pointerId_) return;
  pointerId_ = e.pointerId;
  drag = true;
  x = e.delta.x;
  y = e.delta.y;
  lastDragFrameNumber = world().time().frameCount;
}

void TouchPad::OnPointerDown(const PointerEvent& e) {
  Moved(e);
}

void TouchPad::OnDrag(const PointerEvent& e) {
  Moved(e);
}

void TouchPad::OnPointerUp(const PointerEvent& e) {
  if (!drag || e.pointerId != pointerId_) return;
  drag = false;
  x = 0;
  y = 0;
  pointerId_ = kNoPointer;
}

void TouchPad::Update() {
  // With kRestFrames at 2, a drag in frame 10 still turns the view in frame 12 and is zeroed in
  // frame 13.
  if (drag && lastDragFrameNumber < world().time().frameCount - kRestFrames) {
    x = 0;
    y = 0;
  }
  UpdateVirtualAxes({x, y});
}

}  // namespace gb::game

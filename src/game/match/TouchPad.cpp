#include "game/match/TouchPad.h"

#include "platform/engine/World.h"

namespace gb::game {

void TouchPad::OnEnable() {
  VirtualInput& input = world().input();
  registeredHorizontal_ = horizontalAxisName;
  registeredVertical_ = verticalAxisName;
  for (const std::string* name : {&registeredHorizontal_, &registeredVertical_}) {
    if (input.IsAxisRegistered(*name)) input.UnregisterAxis(*name);
    input.RegisterAxis(*name);
  }
}

void TouchPad::OnDisable() {
  // A pad hidden under a finger never hears it lift.
  drag = false;
  x = 0;
  y = 0;
  pointerId_ = kNoPointer;
  VirtualInput& input = world().input();
  input.UnregisterAxis(registeredHorizontal_);
  input.UnregisterAxis(registeredVertical_);
  registeredHorizontal_.clear();
  registeredVertical_.clear();
}

void TouchPad::UpdateVirtualAxes(Vector2 v) {
  if (registeredHorizontal_.empty()) return;  // disabled: the axes are not ours
  VirtualInput& input = world().input();
  input.SetAxis(registeredHorizontal_, v.x * kScale);
  input.SetAxis(registeredVertical_, v.y * kScale);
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
  if (drag && lastDragFrameNumber < world().time().frameCount - kRestFrames) {
    x = 0;
    y = 0;
  }
  UpdateVirtualAxes({x, y});
}

}  // namespace gb::game

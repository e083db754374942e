// Joystick: the on-screen movement stick. It sits on a UI area of the HUD and turns the drags of
// a finger (or the mouse) into a unit direction on the axes "Horizontal" and "Vertical": any drag
// away from the base gives full deflection, never a partial one.
//
// A fixed stick has its base where the entity is; a floating one ("auto") shows its base where
// the finger goes down and hides knob and base once it lifts. Screen positions are pixels from
// the bottom-left corner (UI entities' RectTransform pivots). The axes are registered while the
// component is enabled and unregistered when it is disabled (hiding "JoyStick" frees them).
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "game/match/VirtualAxisPair.h"
#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/engine/Entity.h"
#include "platform/ui/PointerHandler.h"

namespace gb::game {

class Joystick : public Component, public PointerHandler {
  GB_COMPONENT(Joystick, Component)
 public:
  bool auto_ = false;         // "auto" in data: floating stick
  float radius = 50;          // pixels the knob may move from the base
  Handle<Entity> joy_model;   // the knob
  Handle<Entity> joy_sphere;  // the base shown under a floating stick
  std::string horizontalAxisName = "Horizontal";
  std::string verticalAxisName = "Vertical";
  Vector3 joydelta;             // unit direction base -> knob on the screen plane (x, 0, y)
  Vector3 lastDelta;            // the last joydelta written by a drag
  Vector2 currpos;              // knob position, pixels
  bool touch = false;           // a finger is on the stick
  Vector3 startpos;             // base position, pixels (z unused)
  bool returnJoystick = false;  // knob goes back (or hides) next frame

  // Writes v.x to the horizontal axis and v.y to the vertical one (while enabled).
  void UpdateVirtualAxes(Vector2 v);
  // Hides the knob (and a floating base), clears joydelta, lastDelta, touch and startpos and
  // writes (0, 0): nothing keeps walking on a stick that was reset under a finger.
  void Reset();

  uint32_t HandledPointerEvents() const override { return kPointerDown | kPointerUp | kDrag; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<Joystick>& t) {
    t.Field("auto", &Joystick::auto_)
        .Field("radius", &Joystick::radius)
        .Field("joy_model", &Joystick::joy_model)
        .Field("joy_sphere", &Joystick::joy_sphere)
        .Field("horizontalAxisName", &Joystick::horizontalAxisName)
        .Field("verticalAxisName", &Joystick::verticalAxisName)
        .Field("joydelta", &Joystick::joydelta)
        .Field("lastDelta", &Joystick::lastDelta)
        .Field("currpos", &Joystick::currpos)
        .Field("touch", &Joystick::touch)
        .Field("startpos", &Joystick::startpos)
        .Field("returnJoystick", &Joystick::returnJoystick)
        .Op("UpdateVirtualAxes", &Joystick::UpdateVirtualAxes)
        .Op("Reset", &Joystick::Reset);
  }

 private:
  // A fixed base is measured again when the screen changed size (fullscreen, rotation) or
  // after Reset cleared it; a floating one takes the finger's point instead.
  void MeasureBase();
  void ReturnKnob();
  void ReleaseFinger();

  static constexpr int kNoPointer = 1 << 30;
  int pointerId_ = kNoPointer;  // the finger that holds the stick; others are ignored
  Vector2 measuredScreen_{-1, -1};
  VirtualAxisPair axes_;
};

}  // namespace gb::game

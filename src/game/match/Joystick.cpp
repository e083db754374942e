/*
 * Follows one pointer from press to release and turns its offset from the base into axis values
 * and a knob position. A press claims the stick by storing the pointer's id, drags write the axes,
 * and a release zeroes them at once but leaves the knob's return to the next Update through
 * returnJoystick. All offsets are taken from startpos, which is measured for a fixed stick and set
 * by the press for a floating one.
 */
#include "game/match/Joystick.h"

#include "platform/engine/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {

namespace {

Vector2 ScreenSize(World& world) {
  const UiSystem* ui = world.tryUi();
  return ui ? ui->screenSize() : UiSystem::kDefaultScreenSize;
}

void Show(const Handle<Entity>& e, bool shown) {
  if (Entity* entity = e.Get()) entity->SetActive(shown);
}

void MoveTo(const Handle<Entity>& e, Vector2 pixels) {
  if (Entity* entity = e.Get())
    if (auto* rt = entity->GetComponent<RectTransform>()) rt->SetScreenPosition(pixels);
}

Vector2 Flat(Vector3 v) {
  return {v.x, v.y};
}

}  // namespace

void Joystick::OnEnable() {
  axes_.Register(world().input(), horizontalAxisName, verticalAxisName);
}

void Joystick::Start() {
  MeasureBase();
  if (!joy_model)
    world().log().Info("Joystick on {} has no joy_model: nothing to show", entity().name());
}

void Joystick::OnDisable() {
  // A stick hidden under a finger never hears the finger lift: let go of it here, so it comes
  // back centred (or hidden) and idle.
  if ((touch || returnJoystick) && !entity().destroyed()) {
    ReleaseFinger();
    ReturnKnob();
  }
  // ReleaseFinger has just raised this flag; the knob is already back, so a later Update must not
  // return it again.
  returnJoystick = false;
  // Comes after ReleaseFinger, whose zero write needs the axes still registered.
  axes_.Unregister(world().input());
}

void Joystick::UpdateVirtualAxes(Vector2 v) {
  axes_.Write(world().input(), v);
}

void Joystick::Reset() {
  Show(joy_model, false);
  if (auto_) Show(joy_sphere, false);
  joydelta = Vector3::zero;
  lastDelta = Vector3::zero;
  currpos = Vector2::zero;
  touch = false;
  startpos = Vector3::zero;
  returnJoystick = false;
  pointerId_ = kNoPointer;
  // No real screen has this size, so a fixed stick measures its base again on the next press,
  // replacing the startpos zeroed above.
  measuredScreen_ = {-1, -1};
  UpdateVirtualAxes(Vector2::zero);
}

void Joystick::OnPointerDown(const PointerEvent& e) {
  // A second finger cannot take over a held stick; a repeated press of the holding pointer starts
  // over.
  if (touch && e.pointerId != pointerId_) return;
  pointerId_ = e.pointerId;
  const Vector2 p = e.position;
  Show(joy_model, true);
  if (auto_) {
    Show(joy_sphere, true);
    startpos = {p.x, p.y, 0};
    MoveTo(joy_sphere, p);
  } else if (ScreenSize(world()) != measuredScreen_) {
    MeasureBase();
  }
  MoveTo(joy_model, p);
  currpos = Vector2::zero;
  touch = true;
  returnJoystick = false;
}

void Joystick::OnDrag(const PointerEvent& e) {
  if (!touch || e.pointerId != pointerId_) return;
  const Vector2 base = Flat(startpos);
  // With radius 50, a finger 60 right and 80 up of the base (length 100) is pulled in to (30, 40);
  // the axes then get 0.6 and 0.8.
  const Vector2 d = Vector2::ClampMagnitude(e.position - base, radius);
  currpos = base + d;
  joydelta = Vector3(currpos.x - base.x, 0, currpos.y - base.y).normalized();
  lastDelta = joydelta;
  MoveTo(joy_model, currpos);
  UpdateVirtualAxes({joydelta.x, joydelta.z});
}

void Joystick::OnPointerUp(const PointerEvent& e) {
  if (!touch || e.pointerId != pointerId_) return;
  ReleaseFinger();
}

void Joystick::Update() {
  if (!returnJoystick) return;
  ReturnKnob();
  returnJoystick = false;
}

void Joystick::ReleaseFinger() {
  // A new press before the next Update clears this flag, so the knob stays under the new finger.
  returnJoystick = true;
  joydelta = Vector3::zero;
  currpos = Vector2::zero;
  touch = false;
  pointerId_ = kNoPointer;
  UpdateVirtualAxes(Vector2::zero);
}

void Joystick::ReturnKnob() {
  if (auto_) {
    Show(joy_model, false);
    Show(joy_sphere, false);
    return;
  }
  if (ScreenSize(world()) != measuredScreen_) MeasureBase();
  MoveTo(joy_model, Flat(startpos));
}

void Joystick::MeasureBase() {
  measuredScreen_ = ScreenSize(world());
  if (const auto* rt = GetComponent<RectTransform>()) {
    const Vector2 p = rt->screenPosition();
    startpos = {p.x, p.y, 0};
  }
}

}  // namespace gb::game

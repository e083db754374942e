#include "game/player/FreeLookCam.h"

#include "platform/engine/Json.h"

#include <cmath>

#include "game/player/LinkedFields.h"
#include "platform/engine/World.h"
#include "platform/render/FrontEnd.h"
#include "platform/ui/UiSystem.h"

namespace gb::game {

void FreeLookCam::Reflect(TypeBuilder<FreeLookCam>& t) {
  t.Field("moveSpeed", &FreeLookCam::moveSpeed)
      .Field("turnSpeed", &FreeLookCam::turnSpeed)
      .Field("turnSmoothing", &FreeLookCam::turnSmoothing)
      .Field("tiltMax", &FreeLookCam::tiltMax)
      .Field("tiltMin", &FreeLookCam::tiltMin)
      .Field("lockCursor", &FreeLookCam::lockCursor)
      .Field("lookAngle", &FreeLookCam::lookAngle)
      .Field("tiltAngle", &FreeLookCam::tiltAngle)
      .Field("smoothX", &FreeLookCam::smoothX)
      .Field("smoothY", &FreeLookCam::smoothY)
      .Field("smoothXvelocity", &FreeLookCam::smoothXvelocity)
      .Field("smoothYvelocity", &FreeLookCam::smoothYvelocity)
      .Field("deathOrbitSpeed", &FreeLookCam::deathOrbitSpeed)
      .Field("deathPitch", &FreeLookCam::deathPitch)
      .Field("deathPivotHeight", &FreeLookCam::deathPivotHeight)
      .Field("deathViewLift", &FreeLookCam::deathViewLift)
      .Field("deathPullBack", &FreeLookCam::deathPullBack)
      .Field("deathBodyReach", &FreeLookCam::deathBodyReach)
      .Field("deathViewSeconds", &FreeLookCam::deathViewSeconds)
      .Field("deathBlend", &FreeLookCam::deathBlend)
      .Field("z", &FreeLookCam::z)
      .Field("gravi_gun", &FreeLookCam::gravi_gun);
}

void FreeLookCam::SetCursorLock(bool locked) {
  // Only a windowed client has a front end; headless runs have no cursor to lock.
  if (FrontEnd* front = world().tryFrontEnd()) front->SetCursorLocked(locked);
}

void FreeLookCam::OnEnable() {
  // The cursor is not grabbed at spawn: the player clicks into the view to take it (see Update),
  // so a second game window on the same desktop stays usable.
}

void FreeLookCam::Start() {
  // lookAngle keeps its own start (0 by default): the view starts looking along +z whatever
  // way the character was placed; maps face their spawn points that way.
  AbstractTargetFollower::Start();
}

void FreeLookCam::OnDisable() {
  SetCursorLock(false);
}

void FreeLookCam::Update() {
  const PlayerMyController* controller = z.Get();
  if (controller && controller->IsDead())
    DeathView(world().time().deltaTime);
  else
    HandleRotationMovement(world().time().deltaTime);
  // A click into the 3D view (not on a HUD control) takes the cursor; Escape gives it back.
  const VirtualInput& input = world().input();
  if (lockCursor && input.GetMouseButtonUp(0)) {
    UiSystem* ui = world().tryUi();
    if (!ui || !ui->IsPointerOverUi(input.mousePosition())) SetCursorLock(true);
  }
}

void FreeLookCam::HandleRotationMovement(float deltaTime) {
  if (links_.ReadBool(gravi_gun.Get(), "rotation", false, world().log())) return;
  const VirtualInput& input = world().input();
  float x = input.GetAxis("Mouse X");
  const float y = input.GetAxis("Mouse Y");

  if (turnSmoothing > 0) {
    smoothX = Mathf::SmoothDamp(smoothX, x, smoothXvelocity, turnSmoothing, deltaTime);
    smoothY = Mathf::SmoothDamp(smoothY, y, smoothYvelocity, turnSmoothing, deltaTime);
    x = smoothX;
  } else {
    smoothX = x;
    smoothY = y;
  }

  lookAngle += x * turnSpeed;
  transform().SetRotation(Quaternion::AngleAxis(lookAngle, Vector3::up));

  tiltAngle = y > 0 ? Mathf::Lerp(0, -tiltMin, smoothY) : Mathf::Lerp(0, tiltMax, -smoothY);

  // The view's pitch is the character's look angle, which the controller keeps within limits.
  const PlayerMyController* controller = z.Get();
  Entity* p = pivot.Get();
  if (controller && p)
    p->transform().SetLocalRotation(Quaternion::AngleAxis(controller->V_LookAngle, Vector3::right));
}

void FreeLookCam::DeathView(float deltaTime) {
  Entity* p = pivot.Get();
  if (!p) return;
  Transform& pt = p->transform();
  if (deathBlend == 0) {
    const PlayerMyController* controller = z.Get();
    deathStartPitch_ = controller ? controller->V_LookAngle : 0;
    deathStartHeight_ = pt.localPosition().y;
    if (const Entity* c = cam.Get()) deathStartCamera_ = c->transform().localRotation();
  }
  deathBlend =
      deathViewSeconds > 0 ? Mathf::MoveTowards(deathBlend, 1, deltaTime / deathViewSeconds) : 1.0f;
  const float s = deathBlend * deathBlend * (3 - 2 * deathBlend);  // eases in and out

  lookAngle += deathOrbitSpeed * deltaTime;
  transform().SetRotation(Quaternion::AngleAxis(lookAngle, Vector3::up));
  const float pitch = Mathf::LerpUnclamped(deathStartPitch_, deathPitch, s);
  pt.SetLocalRotation(Quaternion::AngleAxis(pitch, Vector3::right));
  // The view circles the middle of the lying body (it fell forward, along the character's
  // facing); the pivot goes back along the view and up with it, and the camera looks a little
  // above the body so the body shows below the middle of the picture.
  Vector3 centre(0, Mathf::LerpUnclamped(deathStartHeight_, deathPivotHeight, s), 0);
  if (const Entity* t = target.Get()) {
    const Vector3 f = t->transform().forward();
    const Vector3 ahead = Vector3(f.x, 0, f.z).normalized() * (deathBodyReach * s);
    centre = centre + transform().InverseTransformDirection(ahead);
  }
  const float back = deathPullBack * s;
  const float radians = pitch * Mathf::Deg2Rad;
  pt.SetLocalPosition(centre + Vector3(0, back * std::sin(radians), -back * std::cos(radians)));
  if (Entity* c = cam.Get())
    c->transform().SetLocalRotation(deathStartCamera_ *
                                    Quaternion::AngleAxis(-deathViewLift * s, Vector3::right));
}

void FreeLookCam::FollowTarget(float deltaTime) {
  const Entity* t = target.Get();
  if (!t) return;
  transform().SetPosition(
      Vector3::Lerp(transform().position(), t->transform().position(), deltaTime * moveSpeed));

  Entity* p = pivot.Get();
  if (!p) return;
  const PlayerMyController* controller = z.Get();
  if (controller && controller->IsDead()) return;  // the death view places the pivot
  const float height =
      controller && controller->crouching ? kPivotCrouchingHeight : kPivotStandingHeight;
  const Vector3 local = p->transform().localPosition();
  p->transform().SetLocalPosition(
      Vector3::Lerp(local, Vector3(local.x, height, local.z), deltaTime * kPivotSpeed));
}

}  // namespace gb::game

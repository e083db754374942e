#include "game/player/PlayerMyController.h"

#include "platform/engine/Json.h"

#include <cmath>

#include "game/player/LinkedFields.h"
#include "game/util/FindObject.h"
#include "game/util/MyUtils.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

namespace {
constexpr float kTurnRateNormal = 400;    // degrees per second
constexpr float kTurnRateKeyC = 300;      // degrees per second while "SlowTurn" is held
constexpr float kHDampTime = 0.15f;       // s
constexpr float kSpeedDampTime = 0.35f;   // s
constexpr float kMaxLengthChange = 1000;  // lets RotateTowards take the goal's length at once
constexpr float kNoDirection = 1e-4f;     // shorter vectors have no usable direction
}  // namespace

void PlayerMyController::Reflect(TypeBuilder<PlayerMyController>& t) {
  t.Field("rotateDirection_current", &PlayerMyController::rotateDirection_current)
      .Field("moveDirection_current", &PlayerMyController::moveDirection_current)
      .Field("rotateDirection_target", &PlayerMyController::rotateDirection_target)
      .Field("cameraForward", &PlayerMyController::cameraForward)
      .Field("mouseXSens", &PlayerMyController::mouseXSens)
      .Field("mouseYSens", &PlayerMyController::mouseYSens)
      .Field("V_LookAngleThreshold", &PlayerMyController::V_LookAngleThreshold)
      .Field("upperBodyChain", &PlayerMyController::upperBodyChain)
      .Field("aimingWeightControl", &PlayerMyController::aimingWeightControl)
      .Field("isGrounded", &PlayerMyController::isGrounded)
      .Field("h", &PlayerMyController::h)
      .Field("v", &PlayerMyController::v)
      .Field("V_LookAngle", &PlayerMyController::V_LookAngle)
      .Field("rig", &PlayerMyController::rig)
      .Field("player_manager", &PlayerMyController::player_manager)
      .Field("camera_orbit", &PlayerMyController::camera_orbit)
      .Field("animator", &PlayerMyController::animator)
      .Field("weapon_manager", &PlayerMyController::weapon_manager)
      .Field("capsule_collider", &PlayerMyController::capsule_collider)
      .Field("gravi_gun", &PlayerMyController::gravi_gun)
      .Field("run", &PlayerMyController::run)
      .Field("crouching", &PlayerMyController::crouching)
      .Field("aiming", &PlayerMyController::aiming)
      .Field("IS_CROUCHING_Network", &PlayerMyController::IS_CROUCHING_Network)
      .Property("IS_AIMING", &PlayerMyController::IS_AIMING, &PlayerMyController::ReadOnly)
      .Property("IS_MOVING", &PlayerMyController::IS_MOVING, &PlayerMyController::ReadOnly)
      .Property("IS_CROUCHING", &PlayerMyController::IS_CROUCHING, &PlayerMyController::ReadOnly)
      .Property("ROTATION_SPEED_MULTIPLER", &PlayerMyController::ROTATION_SPEED_MULTIPLER,
                &PlayerMyController::ReadOnlyFloat)
      .Property("VELOCITY_MULTIPLER", &PlayerMyController::VELOCITY_MULTIPLER,
                &PlayerMyController::ReadOnlyFloat)
      .Property("ANIMATOR_MOVE_SPEED", &PlayerMyController::ANIMATOR_MOVE_SPEED,
                &PlayerMyController::ReadOnlyFloat)
      .Op("UpdateCollider", &PlayerMyController::UpdateCollider);
}

void PlayerMyController::ReadOnly(bool) {
  world().log().Info("PlayerMyController: that property is read-only");
}
void PlayerMyController::ReadOnlyFloat(float) {
  world().log().Info("PlayerMyController: that property is read-only");
}

// ---- properties -------------------------------------------------------------------------------

Entity* PlayerMyController::Hud() const {
  Entity* hud = hud_.Get();
  if (!hud || !hud->activeInHierarchy()) {
    hud = world().FindWithTag("PlayerCanvas");
    hud_ = hud;
  }
  return hud;
}

bool PlayerMyController::IS_AIMING() const {
  if (aiming) return true;
  // The sniper scope's panel is looked up by name at each use; a HUD without one has no scope.
  Entity* panel = FindObject::Find(Hud(), "SniperPanel");
  return panel && panel->activeInHierarchy();
}

float PlayerMyController::ROTATION_SPEED_MULTIPLER() const {
  // Slow turning has its own button, so crouching (C) never slows the turn by accident.
  return world().input().GetButton("SlowTurn") ? kTurnRateKeyC : kTurnRateNormal;
}

float PlayerMyController::VELOCITY_MULTIPLER() const {
  if (h == 0 && v == 0) return 0;
  const bool aim = IS_AIMING();
  if (crouching) return aim ? 0.9f : 1.1f;
  if (aim) return 1.3f;
  return run ? 4.4f : 2.5f;
}

float PlayerMyController::ANIMATOR_MOVE_SPEED() const {
  if (h == 0 && v == 0) return 0;
  return run ? 1.0f : 0.5f;
}

bool PlayerMyController::IsDead() const {
  return links_.ReadBool(player_manager.Get(), "death", false, world().log());
}

bool PlayerMyController::GravityGunRotating() const {
  return links_.ReadBool(gravi_gun.Get(), "rotation", false, world().log());
}

float PlayerMyController::WeaponMotion(const char* property) const {
  return links_.ReadFloat(weapon_manager.Get(), property, 0, world().log());
}

bool PlayerMyController::IsControlledHere() const {
  const NetworkIdentity* id = identity();
  if (!id || id->viewId() == 0) return true;  // never networked: an offline character
  return id->isMine();
}

// ---- collider ---------------------------------------------------------------------------------

void PlayerMyController::UpdateCollider(bool sit) {
  CapsuleCollider* capsule = capsule_collider.Get();
  if (!capsule) return;
  const float height = sit ? kCrouchingHeight : kStandingHeight;
  const Vector3 center = sit ? kCrouchingCenter : kStandingCenter;
  // Every change rebuilds the body's shape, so leave it alone when it already fits.
  if (capsule->height() != height) capsule->SetHeight(height);
  if (capsule->center() != center) capsule->SetCenter(center);
}

// ---- lifecycle --------------------------------------------------------------------------------

void PlayerMyController::Awake() {
  if (!capsule_collider) capsule_collider = GetComponent<CapsuleCollider>();
  if (IsControlledHere()) rig = GetComponent<Rigidbody>();
}

void PlayerMyController::Start() {
  if (!IsControlledHere()) {
    // A copy only follows its owner's pose stream; local physics must not drop or push it.
    if (auto* body = GetComponent<Rigidbody>()) body->SetIsKinematic(true);
    return;
  }
  // The owner takes the camera rig out of the character's tree so that it trails the
  // character instead of being carried by it, and switches it on.
  if (CameraOrbitMy* orbit = camera_orbit.Get()) {
    Entity& rigEntity = orbit->entity();
    if (rigEntity.IsChildOf(&entity())) {
      rigEntity.SetParent(nullptr, true);
      detachedRig_ = &rigEntity;
    }
    rigEntity.SetActive(true);
  }
}

void PlayerMyController::OnDisable() {
  // The detached rig belongs to this character: it goes when the character goes.
  if (Entity* rigEntity = detachedRig_.Get()) world().Destroy(rigEntity);
  detachedRig_.Reset();
}

void PlayerMyController::Update() {
  if (!IsControlledHere()) return;
  const VirtualInput& input = world().input();
  const float dt = world().time().deltaTime;

  h = input.GetAxis("Horizontal");
  v = input.GetAxis("Vertical");
  if (!GravityGunRotating())
    V_LookAngle = MyUtils::ClampAngle(V_LookAngle - input.GetAxis("Mouse Y") * mouseYSens,
                                      -V_LookAngleThreshold, V_LookAngleThreshold);
  WriteAnimatorParameters(dt);
  // Run and aim toggle on each press; the player may choose to hold them instead (settings
  // "HoldToRun" / "HoldToAim", read each frame so a change in the pause menu applies at once).
  const SettingsStore* store = world().tryStore();
  const bool holdToRun = store && store->GetInt(kHoldToRunKey, 0) != 0;
  const bool holdToAim = store && store->GetInt(kHoldToAimKey, 0) != 0;
  if (holdToRun)
    run = input.GetButton("Run");
  else if (input.GetButtonDown("Run"))
    run = !run;
  if (input.GetButtonDown("Sit")) crouching = !crouching;
  if (!holdToAim) {
    if (input.GetButtonDown("Aim")) aiming = !aiming;
  } else if (input.GetButton("Aim")) {
    aiming = true;
  } else if (input.GetButtonUp("Aim")) {
    aiming = false;
  }
  if (input.GetButtonDown("Jump") && lastStepFrame_ != world().time().frameCount)
    jumpCarried_ = true;
  UpdateCollider(crouching);
}

void PlayerMyController::WriteAnimatorParameters(float dt) {
  Animator* anim = animator.Get();
  if (!anim) return;
  const bool aim = IS_AIMING();
  anim->SetFloat("h", h, kHDampTime, dt);
  anim->SetFloat("v", v, kHDampTime, dt);
  anim->SetBool("aiming", aim);
  anim->SetBool("crouching", crouching);
  anim->SetFloat("MType_Move", WeaponMotion(aim ? "MOTION_TYPE_MOVEMENT_DIRECTIONAL"
                                                : "MOTION_TYPE_MOVEMENT_BASE"));
  anim->SetFloat("MType_Attack", WeaponMotion("MOTION_TYPE_ATTACK"));
  anim->SetFloat("MType_Reload", WeaponMotion("MOTION_TYPE_RELOAD"));
  anim->SetFloat("bSpeed", ANIMATOR_MOVE_SPEED(), kSpeedDampTime, dt);
}

void PlayerMyController::LateUpdate() {
  if (!IsControlledHere() || IsDead()) return;
  const float dt = world().time().deltaTime;
  const bool aim = IS_AIMING();
  Transform& t = transform();

  aimingWeightControl =
      Mathf::MoveTowards(aimingWeightControl, aim ? 1.0f : 0.0f, kAimingWeightRate * dt);

  // Without a rig the view direction is the character's own.
  CameraOrbitMy* orbit = camera_orbit.Get();
  const Vector3 f = orbit ? orbit->transform().forward() : t.forward();
  cameraForward = Vector3(f.x, 0, f.z);
  const Vector3 right(f.z, 0, -f.x);
  rotateDirection_target = right * h + cameraForward * v;

  Vector3 goal = rotateDirection_target + t.forward();
  // Input straight against the facing cancels out to nothing, and a zero goal would leave the
  // character stuck facing away from where the player pushes: turn it to the right instead.
  if (goal.magnitude() < kNoDirection && rotateDirection_target.magnitude() >= kNoDirection)
    goal = t.right();
  const float turnRadians = ROTATION_SPEED_MULTIPLER() * Mathf::Deg2Rad * dt;
  const Vector3 r =
      Vector3::RotateTowards(rotateDirection_current, goal, turnRadians, kMaxLengthChange);
  rotateDirection_current = Vector3::Slerp(r, cameraForward, aimingWeightControl).normalized();
  if (rotateDirection_current != Vector3::zero)
    t.SetRotation(Quaternion::LookRotation(rotateDirection_current, Vector3::up));

  const Vector3 d = t.TransformDirection(Vector3(h, 0, v)).normalized();
  const Vector3 dir = aim ? d : rotateDirection_current;
  const float speed = VELOCITY_MULTIPLER();
  moveDirection_current = Vector3(dir.x * speed, 0, dir.z * speed);

  if (orbit) {
    const float goalOffset =
        aim ? orbit->camera_PositionOffset_aiming : orbit->camera_PositionOffset_normal;
    orbit->cameraPositionOffset_current = Mathf::MoveTowards(
        orbit->cameraPositionOffset_current, goalOffset, orbit->speed_offsetChange * dt);
  }
}

void PlayerMyController::FixedUpdate() {
  if (!IsControlledHere()) return;
  Rigidbody* body = rig.Get();
  if (!body) return;
  if (IsDead()) {
    // No steering and no jump. The capsule has no friction, so without this a character shot
    // at a run would glide on across the map: on the ground it is braked to a stop instead.
    if (isGrounded) {
      const Vector3 vel = body->velocity();
      body->AddForce(Vector3(Mathf::Clamp(-vel.x, -kMaxSteeringChange, kMaxSteeringChange), 0,
                             Mathf::Clamp(-vel.z, -kMaxSteeringChange, kMaxSteeringChange)),
                     ForceMode::VelocityChange);
    }
    isGrounded = false;
    return;
  }
  const Physics* physics = world().tryPhysics();
  const Vector3 gravity = physics ? physics->gravity() : Vector3(0, -9.81f, 0);

  // A press counts in the steps of its own frame, or in the next step when its frame had none
  // (at 60 frames per second one frame in six runs no physics step).
  const bool jump = world().input().GetButtonDown("Jump") || jumpCarried_;
  jumpCarried_ = false;
  lastStepFrame_ = world().time().frameCount;
  if (isGrounded) {
    const Vector3 vel = body->velocity();
    const Vector3 change(
        Mathf::Clamp(moveDirection_current.x - vel.x, -kMaxSteeringChange, kMaxSteeringChange), 0,
        Mathf::Clamp(moveDirection_current.z - vel.z, -kMaxSteeringChange, kMaxSteeringChange));
    body->AddForce(change, ForceMode::VelocityChange);
    // The steering change above still lands on top of this in the coming step.
    if (jump) body->SetVelocity(Vector3(vel.x, std::sqrt(Mathf::Max(0.0f, -2 * gravity.y)), vel.z));
  }
  // Gravity once more: the character falls faster than props, which keeps jumps short.
  body->AddForce(Vector3(0, gravity.y * body->mass(), 0), ForceMode::Force);
  isGrounded = false;
}

void PlayerMyController::OnCollisionStay(const Collision&) {
  isGrounded = true;  // any contact counts, walls and props included
}

// ---- state stream -----------------------------------------------------------------------------

void PlayerMyController::OnStreamWrite(NetStream& stream) {
  stream.Send(crouching);
}

void PlayerMyController::OnStreamRead(NetStream& stream) {
  const NetValue& value = stream.Receive();
  if (!value.Is(NetValue::Type::Bool)) return;  // a short or foreign block changes nothing
  IS_CROUCHING_Network = value.AsBool();
  UpdateCollider(IS_CROUCHING_Network);
}

}  // namespace gb::game

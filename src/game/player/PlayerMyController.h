// The local player's third-person movement: reads the movement and look axes, turns the character
// towards the input (or along the camera while aiming), drives the body's velocity each physics
// step, toggles run, crouch and aim, jumps, and writes the animation parameters. Only the
// controlling client runs it; a remote copy only applies the crouch flag of the state stream.
//
//   auto* c = character->GetComponent<PlayerMyController>();
//   c->crouching;            // toggled by "Sit"; the capsule follows (UpdateCollider)
//   c->VELOCITY_MULTIPLER(); // m/s the character moves at with the current input and mode
//
// A character that never took part in a room (built offline, in tests) is controlled locally.
#pragma once

#include <vector>

#include "game/player/CameraOrbitMy.h"
#include "game/player/LinkedFields.h"
#include "platform/engine/Animator.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

// Settings-store ints (1 on, 0 or absent off): "Run" / "Aim" act while held instead of toggling.
inline constexpr const char* kHoldToRunKey = "HoldToRun";
inline constexpr const char* kHoldToAimKey = "HoldToAim";

class PlayerMyController : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(PlayerMyController, NetworkBehaviour)
 public:
  // Capsule shapes, local to the character (its origin is at the feet).
  static constexpr float kStandingHeight = 1.8f;                    // m
  static constexpr Vector3 kStandingCenter = {0.0f, 0.92f, 0.0f};   // m
  static constexpr float kCrouchingHeight = 1.1f;                   // m
  static constexpr Vector3 kCrouchingCenter = {0.0f, 0.58f, 0.0f};  // m
  static constexpr float kMaxSteeringChange = 10;  // m/s per physics step, in x and in z
  static constexpr float kAimingWeightRate = 5;    // per second: a full change takes 0.2 s

  Vector3 rotateDirection_current;  // facing, unit length or zero
  Vector3 moveDirection_current;    // m/s, target horizontal velocity (y 0)
  Vector3 rotateDirection_target;   // input direction in the camera's axes
  Vector3 cameraForward;            // the rig's forward with y zeroed (not re-normalised)
  float mouseXSens = 5;             // horizontal look sensitivity (the rig turns, not this)
  float mouseYSens = 5;             // degrees of look per unit of "Mouse Y"
  float V_LookAngleThreshold = 50;  // degrees
  std::vector<Handle<Entity>> upperBodyChain;  // spine bones of the model
  float aimingWeightControl = 0;               // 0..1
  bool isGrounded = false;                     // touching anything in the last physics step
  float h = 0, v = 0;                          // movement axes of this frame, -1..1
  float V_LookAngle = 0;                       // degrees, within +-V_LookAngleThreshold

  Handle<Rigidbody> rig;               // own body, taken when created (controller only)
  Handle<Component> player_manager;    // health component: "death"
  Handle<CameraOrbitMy> camera_orbit;  // on the camera rig; its forward is the view direction
  Handle<Animator> animator;
  Handle<Component> weapon_manager;  // current weapon's MOTION_TYPE_* values
  Handle<CapsuleCollider> capsule_collider;
  Handle<Component> gravi_gun;  // "rotation": the player is turning a held prop

  bool run = true;
  bool crouching = false;
  bool aiming = false;
  bool IS_CROUCHING_Network = false;  // remote copies: the last crouch flag received

  bool IS_AIMING() const;
  bool IS_MOVING() const { return h != 0 || v != 0; }
  bool IS_CROUCHING() const { return crouching; }
  float ROTATION_SPEED_MULTIPLER() const;  // degrees per second
  float VELOCITY_MULTIPLER() const;        // m/s
  float ANIMATOR_MOVE_SPEED() const;

  // Crouching shape when sit, else standing; only touches the collider when the shape changes.
  void UpdateCollider(bool sit);

  // Whether this client simulates the character: it controls its identity, or the character
  // was never networked.
  bool IsControlledHere() const;
  // The health component says the character is dead (movement stops; the camera shows the body).
  bool IsDead() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnCollisionStay(const Collision& collision) override;
  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;

  static void Reflect(TypeBuilder<PlayerMyController>& t);

 private:
  bool GravityGunRotating() const;
  float WeaponMotion(const char* property) const;
  Entity* Hud() const;
  void WriteAnimatorParameters(float dt);
  void ReadOnly(bool);
  void ReadOnlyFloat(float);

  mutable Handle<Entity> hud_;  // the HUD tagged "PlayerCanvas", looked up again when it goes
  Handle<Entity> detachedRig_;  // the camera rig this character took out of its tree
  int lastStepFrame_ = -1;      // frame of the latest physics step that ran the movement
  bool jumpCarried_ = false;    // a jump press from a frame without a physics step
  LinkedFields links_;          // reads player_manager, gravi_gun and weapon_manager by name
};

}  // namespace gb::game

// The third-person view of the local player: the rig trails the character (a fraction of the
// gap per second), turns with "Mouse X", takes its pitch from the controller's V_LookAngle, and
// lowers the pivot to crouching height while the controller crouches. On the desktop it can
// lock the mouse cursor after a click. Once the character is dead the view no longer follows
// the input: it pulls back and up over `deathViewSeconds`, looks down at the body and slowly
// circles it.
//
//   rig "Free Look Camera Rig" (FreeLookCam, CameraOrbitMy) -> "Pivot" -> "Main Camera" (Camera)
#pragma once

#include "game/player/LinkedFields.h"
#include "game/player/PivotBasedCameraRig.h"
#include "game/player/PlayerMyController.h"

namespace gb::game {

class FreeLookCam : public PivotBasedCameraRig {
  GB_COMPONENT(FreeLookCam, PivotBasedCameraRig)
 public:
  static constexpr float kPivotStandingHeight = 1.75f;  // m above the rig
  static constexpr float kPivotCrouchingHeight = 1.1f;  // m above the rig
  static constexpr float kPivotSpeed = 10;              // fraction of the gap per second

  float moveSpeed = 1;         // fraction of the remaining distance per second
  float turnSpeed = 1.5f;      // degrees of yaw per unit of "Mouse X"
  float turnSmoothing = 0.1f;  // s; 0 or less: the raw axis
  float tiltMax = 75;          // degrees
  float tiltMin = 45;          // degrees
  bool lockCursor = false;     // desktop: hide and lock the cursor after a click
  float lookAngle = 0;         // degrees of yaw
  float tiltAngle = 0;         // degrees, worked out but not applied (the pitch is V_LookAngle)
  float smoothX = 0, smoothY = 0;
  float smoothXvelocity = 0, smoothYvelocity = 0;
  float deathOrbitSpeed = 12;     // degrees of yaw per second round a dead character
  float deathPitch = 40;          // degrees the view looks down at a dead character
  float deathPivotHeight = 0.4f;  // m above the ground the view circles about
  float deathViewLift = 14;       // degrees the camera looks up from the body: it lies low in
                                  // the picture, below the respawn panel
  float deathPullBack = 2.5f;     // m the view goes back beyond the living distance
  float deathBodyReach = 0.9f;    // m ahead of the feet (the way it fell) the view circles about
  float deathViewSeconds = 1.5f;  // s from the death until the view has settled
  float deathBlend = 0;           // 0 living view .. 1 settled death view
  Handle<PlayerMyController> z;   // the character's movement controller
  Handle<Component> gravi_gun;    // "rotation": the look axes turn a held prop instead

  void FollowTarget(float deltaTime) override;

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<FreeLookCam>& t);

 private:
  void HandleRotationMovement(float deltaTime);
  void DeathView(float deltaTime);
  void SetCursorLock(bool locked);

  LinkedFields links_;           // reads gravi_gun's "rotation" by name
  float deathStartPitch_ = 0;    // degrees, the view's pitch when the character died
  float deathStartHeight_ = 0;   // m, the pivot's height then
  Quaternion deathStartCamera_;  // the camera's own local rotation then
};

}  // namespace gb::game

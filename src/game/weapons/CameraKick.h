// A short upward jump of the shooter's view on each shot, on the main camera: added on top of
// whatever the camera rig does (undone and re-applied each late frame, so the rig's own pose is
// never disturbed) and settling back within a fraction of a second.
//
//   CameraKick::On(*camera).Kick(1.5f);   // degrees
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb::game {

class CameraKick : public Component {
  GB_COMPONENT(CameraKick, Component)
 public:
  static constexpr float kMaxKick = 6;  // degrees of pitch at most

  float kick = 0;          // degrees of pitch now
  float recovery = 14;     // 1/s: the kick falls by this share of itself per second
  float shakeRoll = 0.3f;  // degrees of roll per degree of kick, alternating sides

  // The kick component of this camera entity, added on first use.
  static CameraKick& On(Entity& camera);
  void Kick(float degrees);

  void LateUpdate() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<CameraKick>& t);

 private:
  Quaternion applied_ = Quaternion::identity;  // the offset on the camera now
  float side_ = 1;
};

}  // namespace gb::game

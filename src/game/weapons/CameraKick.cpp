/*
 * Gathers shots into one decaying kick and turns it into a camera rotation each late frame,
 * replacing the previous frame's offset.
 */
#include "game/weapons/CameraKick.h"

#include <cmath>

#include "platform/engine/World.h"

namespace gb::game {

void CameraKick::Reflect(TypeBuilder<CameraKick>& t) {
  t.Field("kick", &CameraKick::kick)
      .Field("recovery", &CameraKick::recovery)
      .Field("shakeRoll", &CameraKick::shakeRoll)
      .Op("Kick", &CameraKick::Kick);
}

CameraKick& CameraKick::On(Entity& camera) {
  if (auto* k = camera.GetComponent<CameraKick>()) return *k;
  return *camera.AddComponent<CameraKick>();
}

void CameraKick::Kick(float degrees) {
  // Rapid fire stops at the limit: 5 plus 1.5 gives 6, not 6.5.
  kick = Mathf::Min(kick + degrees, kMaxKick);
  side_ = -side_;
}

void CameraKick::LateUpdate() {
  const float dt = world().time().deltaTime;
  // Exponential decay is independent of frame rate; at recovery 14, 0.05 s leaves about half.
  kick *= std::exp(-recovery * dt);
  if (kick < 0.01f) kick = 0;
  // Negative pitch looks up.
  const Quaternion offset = Quaternion::Euler(-kick, 0, kick * shakeRoll * side_);
  Transform& t = transform();
  // The inverse must stand directly after the old rotation to cancel its last factor.
  t.SetLocalRotation(t.localRotation() * Quaternion::Inverse(applied_) * offset);
  applied_ = offset;
}

void CameraKick::OnDisable() {
  Transform& t = transform();
  t.SetLocalRotation(t.localRotation() * Quaternion::Inverse(applied_));
  applied_ = Quaternion::identity;
  kick = 0;
}

}  // namespace gb::game

/*
 * Decides whether a prop's collision or appearance is heard and how loudly. OnCollisionEnter gets
 * the hit's speed from ImpactSpeed, drops what is too gentle or too soon, and then asks the
 * world's shared SoundBudget. Start draws on the same budget, so many props appearing at once
 * leave less room for knocks.
 */
#include "game/audio/ImpactSounds.h"

#include "platform/engine/Json.h"

#include "game/audio/SoundEvents.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

namespace {
// One per world: every prop's knocks draw from it.
struct ImpactBudget {
  SoundBudget budget;
};
}  // namespace

void ImpactSounds::Reflect(TypeBuilder<ImpactSounds>& t) {
  t.Field("source", &ImpactSounds::source)
      .Field("impactClip", &ImpactSounds::impactClip)
      .Field("spawnClip", &ImpactSounds::spawnClip)
      .Field("minSpeed", &ImpactSounds::minSpeed)
      .Field("fullSpeed", &ImpactSounds::fullSpeed)
      .Field("minInterval", &ImpactSounds::minInterval)
      .Field("spawnVolume", &ImpactSounds::spawnVolume)
      .Field("impacts", &ImpactSounds::impacts);
}

void ImpactSounds::Start() {
  // Props placed in a map are there from the start; only those that appear later announce it.
  if (world().time().time < 0.5f) return;
  if (world().Extension<ImpactBudget>().budget.Take(world().time().time, kWorldImpactsPerWindow,
                                                    kWorldWindow))
    PlaySound(source.Get(), spawnClip, spawnVolume);
}

// An impulse of 6 on a body of 2 kg gives 3 m/s. Without a mass or an impulse it uses the first
// contact's normal, or the whole relative speed when there is no contact.
float ImpactSounds::ImpactSpeed(const Collision& collision, float mass) {
  if (mass > 0 && collision.impulse.sqrMagnitude() > 0) return collision.impulse.magnitude() / mass;
  if (collision.contactCount > 0) {
    const float along = Vector3::Dot(collision.relativeVelocity, collision.contacts[0].normal);
    return along < 0 ? -along : along;
  }
  return collision.relativeVelocity.magnitude();
}

void ImpactSounds::OnCollisionEnter(const Collision& collision) {
  const Rigidbody* body = entity().GetComponent<Rigidbody>();
  const float hit = ImpactSpeed(collision, body ? body->mass() : 0.0f);
  if (hit < minSpeed) return;
  const float now = world().time().time;
  if (now - lastImpact_ < minInterval) return;
  // Asked last because a successful Take uses up a place for the whole world.
  if (!world().Extension<ImpactBudget>().budget.Take(now, kWorldImpactsPerWindow, kWorldWindow))
    return;
  lastImpact_ = now;
  const float volume = Mathf::Lerp(0.15f, 1.0f, Mathf::InverseLerp(minSpeed, fullSpeed, hit));
  if (PlaySound(source.Get(), impactClip, volume)) ++impacts;
}

}  // namespace gb::game

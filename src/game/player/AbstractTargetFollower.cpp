/*
 * Both update hooks check the target, then decide whether to move the rig through the derived
 * class's FollowTarget. For a given updateType and target just one hook does so. In Auto a
 * non-kinematic Rigidbody on the target picks FixedUpdate, anything else LateUpdate.
 */
#include "game/player/AbstractTargetFollower.h"

#include "platform/engine/Json.h"

#include "platform/engine/World.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

void AbstractTargetFollower::Reflect(TypeBuilder<AbstractTargetFollower>& t) {
  t.Field("target", &AbstractTargetFollower::target)
      .Field("autoTargetPlayer", &AbstractTargetFollower::autoTargetPlayer)
      .Enum("updateType", &AbstractTargetFollower::updateType,
            {"Auto", "FixedUpdate", "LateUpdate"})
      .Op("SetTarget", &AbstractTargetFollower::SetTarget)
      .Op("FindAndTargetPlayer", &AbstractTargetFollower::FindAndTargetPlayer);
}

// Assigns through the virtual SetTarget, so a rig that overrides it also learns of a player found
// here.
void AbstractTargetFollower::FindAndTargetPlayer() {
  if (target) return;
  if (Entity* player = world().FindWithTag("Player")) SetTarget(player);
}

void AbstractTargetFollower::Start() {
  if (autoTargetPlayer) FindAndTargetPlayer();
}

void AbstractTargetFollower::RetargetIfLost() {
  if (!autoTargetPlayer) return;
  Entity* t = target.Get();
  if (!t || !t->activeInHierarchy()) FindAndTargetPlayer();
}

// A missing target or Rigidbody gives false, so Auto then falls to LateUpdate, where FollowTarget
// must cope with an empty target.
bool AbstractTargetFollower::TargetIsDynamic() const {
  const Entity* t = target.Get();
  const Rigidbody* body = t ? t->GetComponent<Rigidbody>() : nullptr;
  return body && !body->isKinematic();
}

void AbstractTargetFollower::FixedUpdate() {
  RetargetIfLost();
  if (updateType == UpdateType::FixedUpdate ||
      (updateType == UpdateType::Auto && TargetIsDynamic()))
    FollowTarget(world().time().deltaTime);
}

void AbstractTargetFollower::LateUpdate() {
  RetargetIfLost();
  if (updateType == UpdateType::LateUpdate ||
      (updateType == UpdateType::Auto && !TargetIsDynamic()))
    FollowTarget(world().time().deltaTime);
}

}  // namespace gb::game

// Base of the camera rigs: keeps a target (found by the tag "Player" when asked to) and calls
// FollowTarget either every physics step or after all per-frame updates, so the rig moves in
// step with whatever moves the target.
#pragma once

#include "game/player/UpdateType.h"
#include "platform/engine/Component.h"

namespace gb::game {

class AbstractTargetFollower : public Component {
  GB_COMPONENT(AbstractTargetFollower, Component)
 public:
  Handle<Entity> target;
  bool autoTargetPlayer = true;
  UpdateType updateType = UpdateType::Auto;

  // Moves the rig after the target by deltaTime (s) worth of motion.
  virtual void FollowTarget(float deltaTime) = 0;
  virtual void SetTarget(Handle<Entity> newTarget) { target = newTarget; }
  // Only when there is no target: the first active entity tagged "Player".
  void FindAndTargetPlayer();

  void Start() override;
  void FixedUpdate() override;
  void LateUpdate() override;

  static void Reflect(TypeBuilder<AbstractTargetFollower>& t);

 private:
  // True when the target moves in physics steps (a body that is not kinematic).
  bool TargetIsDynamic() const;
  void RetargetIfLost();
};

}  // namespace gb::game

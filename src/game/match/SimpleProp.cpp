/*
 * Makes the body kinematic on copies that are not ours, rechecking each physics step and writing
 * only on change.
 */
#include "game/match/SimpleProp.h"

#include "platform/engine/Entity.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

void SimpleProp::FixedUpdate() {
  Rigidbody* body = GetComponent<Rigidbody>();
  if (!body) return;
  const bool kinematic = !isMine();
  if (body->isKinematic() != kinematic) body->SetIsKinematic(kinematic);
}

}  // namespace gb::game

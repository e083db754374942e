/*
 * Launches projectiles and moves the local character on request, and copies that character's state
 * into plain fields. Requested launches and the timed demonstration shots in Update both go
 * through Rocket::Launch, and each success raises `shots`. The character is looked up through
 * GameManager on every call rather than kept.
 */
#include "game/sandbox/RocketRange.h"

#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/Rocket.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

void RocketRange::Launch(std::string templateName, Vector3 position, Vector3 angles,
                         std::string shooter) {
  // A null result means the template could not be built or has no Rocket; that launch is not
  // counted.
  if (Rocket::Launch(world(), templateName, position, Quaternion::Euler(angles), shooter)) ++shots;
}

void RocketRange::PlaceCharacter(Vector3 position) {
  GameManager* gm = GameManager::Instance(world());
  Entity* character = gm ? gm->player.Get() : nullptr;
  if (!character) {
    world().log().Info("RocketRange: no local character to place");
    return;
  }
  character->transform().SetPosition(position);
  if (Rigidbody* body = character->GetComponent<Rigidbody>()) {
    // Without this reset, speed gained before the move, such as a rocket's throw, would carry the
    // character away from its new position.
    body->SetVelocity(Vector3::zero);
    body->SetAngularVelocity(Vector3::zero);
  }
}

void RocketRange::LateUpdate() {
  const GameManager* gm = GameManager::Instance(world());
  const Entity* character = gm ? gm->player.Get() : nullptr;
  // Each read-out falls back separately: a character without a Rigidbody still reports its
  // position, with zero velocity.
  const Rigidbody* body = character ? character->GetComponent<Rigidbody>() : nullptr;
  character_position = character ? character->transform().position() : Vector3::zero;
  character_velocity = body ? body->velocity() : Vector3::zero;
  const PlayerManager* health = character ? character->GetComponent<PlayerManager>() : nullptr;
  character_hp = health ? health->current_hp : 0;
}

void RocketRange::Update() {
  if (demo_interval <= 0) return;
  // Only while nobody plays here: connected, the range fires only what it is told to.
  if (const NetworkService* net = world().tryNetwork(); net && net->isConnected()) return;
  const Entity* point = demo_point.Get();
  const float now = world().time().time;
  if (!point || now < nextDemo_) return;
  // Counted from this frame, not from the missed due time, so a long frame causes no burst: with
  // an interval of 2, a shot at 5.3 makes the next due at 7.3. A failed launch waits the full
  // interval too.
  nextDemo_ = now + demo_interval;
  const Transform& t = point->transform();
  if (Rocket::Launch(world(), demo_template, t.position(), t.rotation(), "Range")) ++shots;
}

}  // namespace gb::game

// The character's health component on "MyPlayer": hit points, damage, death and the kill
// announcement, the remove-object action, and on other clients the remote-copy set-up.
//
//   PlayerManager* pm = character->GetComponent<PlayerManager>();
//   pm->TakeDamage(30.5f, "Ann");   // acts on the owning client; hp_text shows 69
#pragma once

#include <string>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb {
class Rigidbody;
class Animator;
class AudioSource;
}  // namespace gb

namespace gb::game {

class GameManager;

class PlayerManager : public NetworkBehaviour {
  GB_COMPONENT(PlayerManager, NetworkBehaviour)
 public:
  static constexpr float kMaxHp = 100;
  static constexpr float kRemoveReach = 10;  // units the remove action reaches

  float current_hp = kMaxHp;   // may go below 0 by damage; AddHp keeps it within 0..100
  Handle<Entity> camera;       // the character's camera rig, detached on the owner
  Handle<Entity> look_camera;  // aims the remove action
  ClipRef death_audio;
  Handle<Entity> nick_name;  // the floating name label
  bool death = false;        // set on the owner only, never cleared

  // Remote call "TakeDamage" (damage, attacker nickname or "Explosion"), and the direct call of
  // explosions on every client where they run.
  void TakeDamage(float damage, std::string fromPlayerId);
  // Remote call "Death" from the owner, and the owner's own call.
  void Death();
  void AddHp(float count);
  void RemoveObject();

  static void Reflect(TypeBuilder<PlayerManager>& t);
};

}  // namespace gb::game

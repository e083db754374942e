// The character's health component on "MyPlayer": hit points, damage, death and the kill
// announcement, the remove-object action, and on other clients the remote-copy set-up.
//
//   PlayerManager* pm = character->GetComponent<PlayerManager>();
//   pm->TakeDamage(30.5f, "Ann");          // acts on the owning client; hp_text shows 69
//   pm->SendTakeDamage(30.5f, "Ann");      // the shooter's way: remote call "TakeDamage" to all
//
// Hit points only change on the client that owns the character. Remote copies never set
// `death`: they hear "Death" from the owner (the sound), and the lying pose reaches them through
// the animator bool "death" of the animation sync.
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
  // Bytes of an attacker's name that reach the kill line: anyone may send "TakeDamage", so a
  // name is cut (on a character boundary) to what a nickname may be.
  static constexpr std::size_t kMaxAttackerBytes = 64;

  float current_hp = kMaxHp;   // may go below 0 by damage; AddHp keeps it within 0..100
  Handle<Entity> camera;       // the character's camera rig, detached on the owner
  Handle<Entity> look_camera;  // aims the remove action
  ClipRef death_audio;
  Handle<Entity> nick_name;  // the floating name label
  bool death = false;        // set on the owner only, never cleared

  Handle<Rigidbody> rig;             // own body, taken when it starts
  Handle<Animator> animator;         // own animation parameters, taken when it starts
  Handle<AudioSource> audio_source;  // plays death_audio, taken when it starts
  Handle<GameManager> game_manager;  // the match manager, taken when it starts

  // Remote call "TakeDamage" (damage, attacker nickname or "Explosion"), and the direct call of
  // explosions on every client where they run. A non-finite or negative amount is ignored (a
  // hit never heals, and NaN must not poison the hit points).
  void TakeDamage(float damage, std::string fromPlayerId);
  // Sends "TakeDamage" (damage, fromPlayerId) to every client on this character's identity; the
  // owner's copy acts on it. Offline (no room) it is the direct call.
  void SendTakeDamage(float damage, std::string fromPlayerId);
  // Remote call "Death" from the owner, and the owner's own call.
  void Death();
  void AddHp(float count);
  void RemoveObject();

  // The hit points as the HUD shows them: truncated towards zero, in decimal ("69", "-20").
  static std::string HpText(float hp);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<PlayerManager>& t);

 private:
  bool IsOwner() const;
  // The remote call "Death": believed only from the character's owner.
  void DeathFromNetwork(const RpcInfo& info);
  void ShowHp() const;
  void SetupRemoteCopy();
  // +1 to the local player's "Deaths" property, in a room.
  void AddOwnDeath();
  std::string LocalNickname() const;

  bool deathPlayed_ = false;      // the death sound and the weapon hand-off ran on this client
  bool warnedBadDamage_ = false;  // an ignored amount was logged
};

}  // namespace gb::game

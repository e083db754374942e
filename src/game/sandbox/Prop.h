// The rules of one networked physics prop, on the prop's root entity next to its body,
// colliders and network identity. The client that controls the prop simulates it; every other
// copy is kinematic and follows the pose stream. Explosive props blow up on a hit (remote call
// "TakeDamageProp"), hurt the players and push the props around them, and may set off their
// explosive neighbours.
//
//   {"type": "Prop", "prop_type": "Explode",
//    "explode_setup": {"chain_reaction": true, "damage": 100, "radius": 5,
//                      "explosion_particle": "Explosion1"}}
//
//   prop->ChangeOwner();          // the gravity gun takes it (granted without consent)
//   prop->SetKinematic(true);     // frozen in mid-air
//
// Every client computes an explosion on its own copies; each consequence takes hold where its
// target is owned (damage on the character's client, a push on the pushed body's owner, a
// chained explosion on the chained prop's owner), so nothing is sent per target.
#pragma once

#include <string>
#include <vector>

#include "game/sandbox/ExplodeSetup.h"
#include "game/sandbox/PropType.h"
#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"

namespace gb {
class Rigidbody;
}

namespace gb::game {

class PlayerManager;

class Prop : public NetworkBehaviour, public StreamObserver, public RestState {
  GB_COMPONENT(Prop, NetworkBehaviour)
 public:
  static constexpr float kPushForce = 5000;           // N of the push on each prop in range
  static constexpr float kExplosiveDelay = 0.5f;      // s from the hit to the damage
  static constexpr float kOtherDelay = 0.1f;          // s for a prop that is not explosive
  static constexpr float kDestroyAfterDamage = 0.1f;  // s from the damage to the prop's removal
  static constexpr const char* kExplosionAttacker = "Explosion";
  // A prop that strays less than kSettleDrift and turns less than kSettleTurn for
  // kSettleSeconds is put to sleep (so it stops streaming): a ball bouncing a millimetre high
  // on the sand or a wobbling tyre would otherwise never rest.
  static constexpr float kSettleDrift = 0.01f;   // m
  static constexpr float kSettleTurn = 2.0f;     // degrees
  static constexpr float kSettleSeconds = 1.0f;  // s

  PropType prop_type = PropType::Default;
  bool take = false;          // another client's gravity gun holds it (from the owner's stream)
  bool local_take = false;    // the local player's gravity gun holds it
  bool is_kinematic = false;  // frozen: the owner keeps the body kinematic
  ExplodeSetup explode_setup;
  Handle<Rigidbody> rigidbody;                            // the prop's own body
  const std::string from_player_id = kExplosionAttacker;  // attacker named for explosion damage

  // Explosions that went off here (read back by tests and scenarios).
  int explosions = 0;

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;

  bool CanGet() const { return !take; }
  void SetKinematic(bool kinematic);
  // Explosion push from another prop: on the owning client only.
  void AddForce(float force, Vector3 position, float radius);
  // Remote call "TakeDamageProp" (to all), and the direct call of a chain reaction.
  void TakeDamageProp();
  // Remote call "PropExplode" (to the others), and the owner's own call.
  void PropExplode();
  // The explosion itself, run on every client where PropExplode ran.
  void ExplodeDamage();

  // What an explosion here would reach now: each character once (at its nearest collider's
  // entity) with the hit points it loses, and each other prop once. Never this prop's own.
  struct Victim {
    Handle<PlayerManager> health;
    float distance = 0;  // units, entity origin to the prop
    float damage = 0;
  };
  struct Targets {
    std::vector<Victim> players;
    std::vector<Handle<Prop>> props;
  };
  Targets FindTargets() const;
  void Destroy();
  void ChangeOwner();
  // Remote call "Remove" (to the others), sent by a remover that does not own the prop.
  void Remove();

  // The senders' side, as the weapons and the remove action use it: a hit is "TakeDamageProp"
  // to every client; a remove is carried out here when this client owns the prop, else asked
  // of the owner with "Remove".
  void Hit();
  void RequestRemove();

  void OnPlayerLeftRoom(const NetPlayer& player) override;
  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;
  // Asleep, or frozen, and not in a gravity gun: its stream may go quiet.
  bool IsAtRest() const override;

  static void Reflect(TypeBuilder<Prop>& t);

 private:
  // This client simulates the prop: it owns it, or the prop was never networked (an offline
  // world, a prop made in a test), where nobody else could.
  bool Controlled() const;
  float stillTime_ = -1;  // s the owner's body has stayed near settleFrom_; -1: not watching
  Vector3 settleFrom_;
  Quaternion settleTurn_;

  // The remote call "PropExplode" as it arrives: explosive props only.
  void PropExplodeCall();
  Routine ExplodeAfter(float delay);
  Routine DestroyAfter(float delay);
  std::string FromPlayerId() const { return from_player_id; }
  void SetFromPlayerId(std::string);  // read-only: refuses every write
};

}  // namespace gb::game

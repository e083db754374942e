// The projectile of the rocket launcher ("Rocket") and of the grenade launcher
// ("GrenadeLauncherAmmo"): it flies along its nose at `speed`, the nose sinking slowly, explodes
// on its first solid contact or after `life_time`, hurts and throws the players around it, plays
// its effect and sound, and is gone 3 s later. Projectiles are not networked: every client
// creates its own copy at the same pose and flies it itself; each consequence of the explosion
// takes hold only where its target is owned (damage through PlayerManager on the victim's
// client, the throw on the client whose character body is dynamic).
//
//   // The launcher's one call, on every client (shooter included):
//   Entity* r = Rocket::Launch(world(), "Rocket", muzzle, cameraRotation, "Ann");
//   // ... which is the same as:
//   Entity* r = world().Instantiate("Rocket", muzzle, cameraRotation);
//   r->GetComponent<Rocket>()->from_player_id = "Ann";   // before its first frame
//
// Nothing else is needed: the rocket starts flying in its own Start.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb {
class World;
class Rigidbody;
class AudioSource;
class ParticleSystem;
class Collider;
}  // namespace gb

namespace gb::game {

class PlayerManager;

class Rocket : public Component {
  GB_COMPONENT(Rocket, Component)
 public:
  static constexpr float kFullDamageDistance = 3;  // m: closer than this takes the whole damage
  static constexpr float kPushAway = 1.5f;         // weight of the away direction in the throw
  static constexpr float kPushImpulse = 1000;      // N·s per unit of (away * 1.5 + up)
  static constexpr float kNoseSink = 0.0001f;      // rad/s of pitch added every frame
  static constexpr float kRemoveDelay = 3;         // s from the explosion to the removal

  std::string from_player_id;                 // the shooter's nickname, reported as the attacker
  float speed = 30;                           // m/s
  float damage = 300;                         // to a player within kFullDamageDistance
  float radius = 8;                           // m, of the explosion sphere
  float life_time = 10;                       // s after which it explodes wherever it is
  Handle<Entity> rocket;                      // the visible body, hidden at the explosion
  Handle<ParticleSystem> explosion_particle;  // played (with the systems under it) at the explosion
  Handle<ParticleSystem> smoke_trail;         // optional: stops emitting at the explosion
  Handle<Rigidbody> rigidbody;                // the rocket's own body, found on creation
  Handle<AudioSource> audio_source;           // plays the explosion sound, found on creation
  float timer = 0;                            // s flown
  bool explode = false;                       // has exploded (it only ever explodes once)

  // What the explosion does to one character in range.
  struct Hit {
    Entity* character = nullptr;      // the entity tagged "Player"
    PlayerManager* health = nullptr;  // its health component, if it has one
    Rigidbody* body = nullptr;        // the body the throw is applied to
    float distance = 0;               // m, from the centre to the character's position
    float amount = 0;                 // damage
    Vector3 impulse;                  // N·s
  };

  // Damage at `distance` m from the centre: all of it within 3 m, then damage / distance.
  static float DamageAt(float damage, float distance);
  // The throw of a character at `target` by an explosion at `centre`: (away × 1.5 + up) × 1000.
  // A character exactly at the centre is thrown straight up.
  static Vector3 PushImpulse(Vector3 centre, Vector3 target);
  // Creates the template locally at the pose, with the shooter's nickname; null (logged) when
  // the template cannot be built or has no Rocket.
  static Entity* Launch(World& world, const std::string& templateName, Vector3 position,
                        Quaternion rotation, const std::string& shooter);

  // Makes the body kinematic, hides the body, plays the effect, hurts and throws the players in
  // `radius`, plays the sound and removes the rocket 3 s later. Does nothing a second time.
  void Explode();
  // The characters an explosion here would reach now, each once however many of its colliders
  // reach into the sphere, in the order the physics returns their first collider.
  std::vector<Hit> CollectHits() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

  static void Reflect(TypeBuilder<Rocket>& t);

 private:
  // A collider of the shooter's own character: the launch point sits in or next to it, and
  // touching it must not set the rocket off (the blast itself still hurts the shooter).
  bool IsShooter(const Collider& other) const;
  void Fly();
};

}  // namespace gb::game

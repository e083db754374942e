#include "game/sandbox/Rocket.h"

#include <algorithm>

#include "game/player/PlayerManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"

namespace gb::game {

namespace {
constexpr const char* kRocketPlayerTag = "Player";

// For the log: the nickname of the character's owner, else its path.
std::string RocketVictimName(const World& world, const Entity& character) {
  const NetworkIdentity* id = character.GetComponent<NetworkIdentity>();
  if (const NetworkService* net = world.tryNetwork(); id && net)
    if (const auto owner = net->Player(id->ownerActorNr())) return owner->nickname;
  return EntityPath(&character);
}
}  // namespace

void Rocket::Reflect(TypeBuilder<Rocket>& t) {
  t.Field("from_player_id", &Rocket::from_player_id)
      .Field("speed", &Rocket::speed)
      .Field("damage", &Rocket::damage)
      .Field("radius", &Rocket::radius)
      .Field("life_time", &Rocket::life_time)
      .Field("rocket", &Rocket::rocket)
      .Field("explosion_particle", &Rocket::explosion_particle)
      .Field("smoke_trail", &Rocket::smoke_trail)
      .Field("rigidbody", &Rocket::rigidbody)
      .Field("audio_source", &Rocket::audio_source)
      .Field("timer", &Rocket::timer)
      .Field("explode", &Rocket::explode)
      .Op("Explode", &Rocket::Explode);
}

float Rocket::DamageAt(float damage, float distance) {
  // Within 3 m the division would raise the damage above the base (and at 0 divide by zero).
  return distance <= kFullDamageDistance ? damage : damage / distance;
}

Vector3 Rocket::PushImpulse(Vector3 centre, Vector3 target) {
  // normalized() of a zero vector is zero: a character at the very centre only goes up.
  const Vector3 away = (target - centre).normalized();
  return (away * kPushAway + Vector3::up) * kPushImpulse;
}

Entity* Rocket::Launch(World& world, const std::string& templateName, Vector3 position,
                       Quaternion rotation, const std::string& shooter) {
  Entity* e = nullptr;
  try {
    e = world.Instantiate(templateName, position, rotation);
  } catch (const DataError& error) {
    world.log().Error("Rocket: cannot launch '{}': {}", templateName, error.what());
    return nullptr;
  }
  Rocket* r = e ? e->GetComponent<Rocket>() : nullptr;
  if (!r) {
    world.log().Error("Rocket: template '{}' has no Rocket on its root", templateName);
    if (e) world.Destroy(e);
    return nullptr;
  }
  r->from_player_id = shooter;
  return e;
}

void Rocket::Awake() {
  if (!rigidbody) rigidbody = GetComponent<Rigidbody>();
  if (!audio_source) audio_source = GetComponent<AudioSource>();
}

void Rocket::Start() {
  // The first physics step after creation already carries it forward.
  if (Rigidbody* body = rigidbody.Get(); body && !explode)
    body->SetVelocity(transform().forward() * speed);
}

void Rocket::Fly() {
  Rigidbody* body = rigidbody.Get();
  if (!body) return;
  const Transform& t = transform();
  body->SetVelocity(t.forward() * speed);
  // The spin builds up frame by frame and pitches the nose down: the path curves to the ground.
  body->SetAngularVelocity(body->angularVelocity() + t.right() * kNoseSink);
}

void Rocket::Update() {
  // Once exploded the body is kinematic and ignores both writes: nothing left to fly.
  if (explode) return;
  Fly();
  timer += world().time().deltaTime;
  if (timer >= life_time) Explode();
}

bool Rocket::IsShooter(const Collider& other) const {
  if (from_player_id.empty()) return false;
  const Rigidbody* body = other.attachedRigidbody();
  const Entity& e = body ? body->entity() : other.entity();
  if (!e.CompareTag(kRocketPlayerTag)) return false;
  const NetworkIdentity* id = e.GetComponent<NetworkIdentity>();
  NetworkService* net = world().tryNetwork();
  if (!id || !net) return false;
  const auto owner = net->Player(id->ownerActorNr());
  return owner && owner->nickname == from_player_id;
}

void Rocket::OnTriggerEnter(Collider& other) {
  if (explode) return;
  // Other trigger volumes (pickups, seats, other rockets) are not things a rocket hits.
  if (other.isTrigger()) return;
  if (IsShooter(other)) return;
  Explode();
}

std::vector<Rocket::Hit> Rocket::CollectHits() const {
  std::vector<Hit> hits;
  Physics* physics = world().tryPhysics();
  if (!physics) return hits;
  const Vector3 centre = transform().position();
  for (Collider* c : physics->OverlapSphere(centre, radius)) {
    Entity& e = c->entity();
    if (e.IsChildOf(&entity())) continue;
    if (!e.CompareTag(kRocketPlayerTag)) continue;
    Hit hit;
    hit.character = &e;
    hit.health = e.GetComponent<PlayerManager>();
    hit.body = c->attachedRigidbody();
    // A character with several colliders (or several tagged parts of one body) is hurt and
    // thrown once per explosion, not once per collider.
    const bool seen = std::any_of(hits.begin(), hits.end(), [&](const Hit& h) {
      return h.character == hit.character || (hit.health && h.health == hit.health) ||
             (hit.body && h.body == hit.body);
    });
    if (seen) continue;
    const Vector3 position = e.transform().position();
    hit.distance = Vector3::Distance(centre, position);
    hit.amount = DamageAt(damage, hit.distance);
    hit.impulse = PushImpulse(centre, position);
    hits.push_back(hit);
  }
  return hits;
}

void Rocket::Explode() {
  if (explode) return;
  explode = true;
  if (Rigidbody* body = rigidbody.Get()) body->SetIsKinematic(true);
  if (ParticleSystem* effect = explosion_particle.Get()) {
    // The effect is the system and the ones under it (fire, smoke, flash), played together.
    std::vector<ParticleSystem*> parts;
    effect->entity().GetComponentsInChildren<ParticleSystem>(parts, true);
    for (ParticleSystem* p : parts) p->Play();
  }
  if (ParticleSystem* trail = smoke_trail.Get()) trail->Stop();
  if (Entity* body = rocket.Get()) body->SetActive(false);

  const Vector3 centre = transform().position();
  world().log().Debug("Rocket from {} explodes at ({:.2f}, {:.2f}, {:.2f})", from_player_id,
                      centre.x, centre.y, centre.z);
  for (const Hit& hit : CollectHits()) {
    world().log().Debug("Rocket from {} hits {} at {:.2f}: {:.2f} damage", from_player_id,
                        RocketVictimName(world(), *hit.character), hit.distance, hit.amount);
    // Lowers the hit points only on the victim's own client.
    if (hit.health) hit.health->TakeDamage(hit.amount, from_player_id);
    // A remote copy's body is kinematic and ignores it: only the victim's client throws it.
    if (hit.body) hit.body->AddForce(hit.impulse, ForceMode::Impulse);
  }
  if (AudioSource* source = audio_source.Get()) source->Play();
  world().Destroy(&entity(), kRemoveDelay);
}

}  // namespace gb::game

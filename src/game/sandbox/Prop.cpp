#include "game/sandbox/Prop.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "game/player/PlayerManager.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

void Prop::Reflect(TypeBuilder<Prop>& t) {
  t.Enum("prop_type", &Prop::prop_type, {"Default", "Explode"})
      .Field("take", &Prop::take)
      .Field("local_take", &Prop::local_take)
      .Field("is_kinematic", &Prop::is_kinematic)
      .Field("explode_setup", &Prop::explode_setup)
      .Field("rigidbody", &Prop::rigidbody)
      .Property("from_player_id", &Prop::FromPlayerId, &Prop::SetFromPlayerId)
      .Field("explosions", &Prop::explosions)
      .Op("SetKinematic", &Prop::SetKinematic)
      .Op("AddForce", &Prop::AddForce)
      .Op("TakeDamageProp", &Prop::TakeDamageProp)
      .Op("PropExplode", &Prop::PropExplode)
      .Op("ExplodeDamage", &Prop::ExplodeDamage)
      .Op("Destroy", &Prop::Destroy)
      .Op("ChangeOwner", &Prop::ChangeOwner)
      .Op("Remove", &Prop::Remove)
      .Op("Hit", &Prop::Hit)
      .Op("RequestRemove", &Prop::RequestRemove);
}

void Prop::SetFromPlayerId(std::string) {
  throw std::invalid_argument("read-only");
}

void Prop::Awake() {
  rigidbody = GetComponent<Rigidbody>();
  RegisterRpc("TakeDamageProp", &Prop::TakeDamageProp);
  RegisterRpc("PropExplode", &Prop::PropExplodeCall);
  RegisterRpc("Remove", &Prop::Remove);
}

bool Prop::Controlled() const {
  const NetworkIdentity* id = identity();
  return !id || id->viewId() == 0 || id->isMine();
}

void Prop::Update() {
  if (local_take) return;  // the gravity gun drives the body
  Rigidbody* body = rigidbody.Get();
  if (!body) return;
  if (Controlled()) {
    if (!is_kinematic && body->isKinematic()) body->SetIsKinematic(false);
  } else if (!body->isKinematic()) {
    body->SetIsKinematic(true);  // the owner simulates it; this copy follows the stream
  }
}

void Prop::FixedUpdate() {
  Rigidbody* body = rigidbody.Get();
  if (!body || !Controlled() || local_take || body->isKinematic() || body->IsSleeping()) {
    stillTime_ = -1;
    return;
  }
  // Judged by how far it strays, not by its speed: a ball that keeps bouncing a millimetre
  // high on the sand is at rest for everybody watching.
  const Vector3 position = transform().position();
  const Quaternion rotation = transform().rotation();
  if (stillTime_ < 0 || Vector3::Distance(position, settleFrom_) > kSettleDrift ||
      Quaternion::Angle(rotation, settleTurn_) > kSettleTurn) {
    settleFrom_ = position;
    settleTurn_ = rotation;
    stillTime_ = 0;
    return;
  }
  stillTime_ += world().time().fixedDeltaTime;
  if (stillTime_ >= kSettleSeconds) {
    body->Sleep();
    stillTime_ = -1;
  }
}

void Prop::SetKinematic(bool kinematic) {
  if (Rigidbody* body = rigidbody.Get()) body->SetIsKinematic(kinematic);
  is_kinematic = kinematic;
}

void Prop::AddForce(float force, Vector3 position, float radius) {
  if (!Controlled()) return;
  // A frozen or held-kinematic body ignores forces by itself.
  if (Rigidbody* body = rigidbody.Get())
    body->AddExplosionForce(force, position, radius, 0, ForceMode::Force);
}

void Prop::TakeDamageProp() {
  if (!Controlled()) return;
  // Only explosive props react to a hit: any other prop cannot be damaged at all, so a stray or
  // forged call cannot blow up (and remove) a crate.
  if (prop_type != PropType::Explode) return;
  if (explode_setup.explode) return;
  PropExplode();
  if (NetworkIdentity* id = identity()) id->Rpc("PropExplode", RpcTarget::Others);
}

void Prop::PropExplode() {
  // One explosion per prop: a repeated or late announcement changes nothing.
  if (explode_setup.explode) return;
  explode_setup.explode = true;
  const float delay = prop_type == PropType::Explode ? kExplosiveDelay : kOtherDelay;
  StartRoutine(ExplodeAfter(delay));
  // Scheduled on every copy and checked when it runs: if the prop changed hands meanwhile, the
  // client that owns it then removes it.
  StartRoutine(DestroyAfter(delay + kDestroyAfterDamage));
}

void Prop::PropExplodeCall() {
  // Only an explosive prop's owner announces an explosion; anything else would let a forged
  // call remove a crate.
  if (prop_type != PropType::Explode) return;
  PropExplode();
}

Routine Prop::ExplodeAfter(float delay) {
  co_await Wait(delay);
  ExplodeDamage();
}

Routine Prop::DestroyAfter(float delay) {
  co_await Wait(delay);
  Destroy();
}

void Prop::ExplodeDamage() {
  ++explosions;
  const Vector3 centre = transform().position();
  World& w = world();
  if (!explode_setup.explosion_particle.empty()) {
    try {
      w.Instantiate(explode_setup.explosion_particle.name, centre, Quaternion::identity);
    } catch (const DataError& e) {
      w.log().Error("Prop: cannot build the explosion effect: {}", e.what());
    }
  }
  Targets targets = FindTargets();
  for (Handle<Prop>& h : targets.props) {
    Prop* prop = h.Get();
    if (!prop) continue;
    prop->AddForce(kPushForce, centre, explode_setup.radius);
    if (explode_setup.chain_reaction && prop->prop_type == PropType::Explode &&
        !prop->explode_setup.explode)
      prop->TakeDamageProp();  // takes hold on the client that owns it
  }
  for (Victim& v : targets.players) {
    if (PlayerManager* health = v.health.Get()) health->TakeDamage(v.damage, from_player_id);
  }
}

Prop::Targets Prop::FindTargets() const {
  Targets out;
  Physics* physics = world().tryPhysics();
  if (!physics) return out;
  const Vector3 centre = transform().position();
  const Entity* own = entity().root();
  for (Collider* collider : physics->OverlapSphere(centre, explode_setup.radius)) {
    Entity& other = collider->entity();
    if (other.root() == own) continue;  // never its own colliders
    const float d = Vector3::Distance(centre, other.transform().position());
    if (other.CompareTag("Player")) {
      PlayerManager* health = other.GetComponentInParent<PlayerManager>();
      if (!health) continue;
      auto it = std::find_if(out.players.begin(), out.players.end(),
                             [&](const Victim& v) { return v.health.Get() == health; });
      if (it == out.players.end())
        out.players.push_back({health, d, 0});
      else
        it->distance = std::min(it->distance, d);
    } else if (other.CompareTag("Prop")) {
      Prop* prop = other.root()->GetComponent<Prop>();
      if (!prop || prop == this) continue;
      if (std::find(out.props.begin(), out.props.end(), Handle<Prop>(prop)) != out.props.end())
        continue;
      out.props.push_back(prop);
    }
  }
  for (Victim& v : out.players) v.damage = explode_setup.DamageAt(v.distance);
  return out;
}

void Prop::Destroy() {
  if (!Controlled()) return;
  world().network().Destroy(&entity());
}

void Prop::ChangeOwner() {
  if (Controlled()) return;
  if (NetworkIdentity* id = identity()) id->RequestOwnership();
}

void Prop::Remove() {
  if (!Controlled()) return;
  world().network().Destroy(&entity());
}

void Prop::Hit() {
  if (NetworkIdentity* id = identity()) id->Rpc("TakeDamageProp", RpcTarget::All);
}

void Prop::RequestRemove() {
  if (Controlled()) {
    Remove();
  } else if (NetworkIdentity* id = identity()) {
    id->Rpc("Remove", RpcTarget::Others);
  }
}

void Prop::OnPlayerLeftRoom(const NetPlayer&) {
  // The carrier left: ownership came back here, but the copy still shows it held elsewhere.
  if (Controlled() && !local_take && take) take = false;
}

bool Prop::IsAtRest() const {
  const Rigidbody* body = rigidbody.Get();
  if (!body || local_take) return false;
  return body->IsSleeping() || body->isKinematic();
}

void Prop::OnStreamWrite(NetStream& stream) {
  stream.Send(NetValue(local_take));
  stream.Send(NetValue(is_kinematic));
}

void Prop::OnStreamRead(NetStream& stream) {
  const NetValue& held = stream.Receive();
  const NetValue& frozen = stream.Receive();
  if (held.type() == NetValue::Type::Bool) take = held.AsBool();
  if (frozen.type() == NetValue::Type::Bool) is_kinematic = frozen.AsBool();
}

}  // namespace gb::game

/*
 * Carries one pickup from its creation data to its removal. Awake settles the type and point,
 * Start reports the point to BonusManager and OnDestroy gives it back. A touch grants the reward
 * on the toucher's client before PickUp spreads the news, so the reward does not wait for the
 * network. The flags got, pickedUp_ and removeRequested_ make repeated touches, calls and removal
 * requests harmless.
 */
#include "game/sandbox/Bonus.h"

#include "game/sandbox/BonusManager.h"
#include "game/sandbox/BonusType.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"

namespace gb::game {

namespace {
constexpr const char* kBonusPlayerTag = "Player";
constexpr float kBonusSoundVolume = 0.9f;
constexpr float kBonusSoundMinDistance = 3;
constexpr float kBonusSoundMaxDistance = 60;
}  // namespace

void Bonus::Reflect(TypeBuilder<Bonus>& t) {
  t.Field("type", &Bonus::type)
      .Field("visual_objects", &Bonus::visual_objects)
      .Field("got", &Bonus::got)
      .Field("spawn_point", &Bonus::spawn_point)
      .Op("PickUp", &Bonus::PickUp)
      .Op("ShowVisual", &Bonus::ShowVisual);
}

void Bonus::Awake() {
  RegisterRpc("PickUp", &Bonus::PickUp);
  if (const NetworkIdentity* id = identity()) {
    const NetValue::Array& data = id->instantiationData();
    // With fewer than two entries, the type and point loaded from the template stay in force.
    if (data.size() >= 2) {
      type = data[0].AsInt(type);
      spawn_point = data[1].AsInt(spawn_point);
    }
  }
  ShowVisual(type);
}

void Bonus::Start() {
  if (BonusManager* manager = BonusManager::Instance(world())) {
    manager->AddBonus(spawn_point);
    counted_ = true;
  }
}

void Bonus::OnDestroy() {
  // Only a bonus that was counted is uncounted, and only once.
  if (!counted_) return;
  counted_ = false;
  if (BonusManager* manager = BonusManager::Instance(world())) manager->DeleteBonus(spawn_point);
}

void Bonus::ShowVisual(int bonusType) {
  for (int i = 0; i < static_cast<int>(visual_objects.size()); ++i)
    if (Entity* visual = visual_objects[i].Get()) visual->SetActive(i == bonusType);
}

void Bonus::OnTriggerEnter(Collider& other) {
  // Set below before the remote call goes out, so a second collider of the same character cannot
  // earn the reward again.
  if (got) return;
  const Rigidbody* body = other.attachedRigidbody();
  Entity& touched = body ? body->entity() : other.entity();
  if (!touched.CompareTag(kBonusPlayerTag)) return;
  // The trigger can fire on several clients; only the one that owns the character goes on.
  const NetworkIdentity* character = touched.GetComponentInParent<NetworkIdentity>();
  if (!character || !character->isMine()) return;
  got = true;
  if (BonusManager* manager = BonusManager::Instance(world())) manager->UseBonus(type);
  // With no identity, or when Rpc returns false, PickUp runs directly so the bonus still
  // disappears here.
  if (NetworkIdentity* id = identity(); !id || !id->Rpc("PickUp", RpcTarget::All)) PickUp();
}

void Bonus::PickUp() {
  const bool first = !pickedUp_;
  pickedUp_ = true;
  // On clients that only heard of the pickup, this stops their own characters from taking it
  // afterwards.
  got = true;
  if (type >= 0 && type < static_cast<int>(visual_objects.size()))
    if (Entity* visual = visual_objects[type].Get()) visual->SetActive(false);
  if (first) {
    if (AudioSystem* audio = world().tryAudio())
      audio->PlayClipAtPoint(type == static_cast<int>(BonusType::Hp) ? kHealthClip : kWeaponClip,
                             transform().position(), kBonusSoundVolume, kBonusSoundMinDistance,
                             kBonusSoundMaxDistance);
  }
  RemoveIfMaster();
}

void Bonus::OnMasterClientSwitched(const NetPlayer&) {
  // A bonus taken while the old master was leaving would otherwise stay, hidden, on its point.
  if (got) RemoveIfMaster();
}

void Bonus::RemoveIfMaster() {
  // Two players touching it at once each send "PickUp": the master removes it the first time.
  if (removeRequested_) return;
  NetworkService* net = world().tryNetwork();
  // Leaving before the flag is set lets a client that becomes master later still make the request
  // from OnMasterClientSwitched.
  if (!net || !net->isMasterClient()) return;
  removeRequested_ = true;
  net->Destroy(&entity());
}

}  // namespace gb::game

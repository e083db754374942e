#include "game/player/PlayerManager.h"

#include <cmath>

#include "game/audio/SoundEvents.h"
#include "game/customisation/Reklama.h"
#include "game/match/GameManager.h"
#include "game/match/GuiManager.h"
#include "game/player/NickName.h"
#include "game/sandbox/Prop.h"
#include "game/social/PlayerProperties.h"
#include "game/social/ScoreManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Utf8.h"
#include "platform/engine/Animator.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Text.h"

namespace gb::game {

namespace {
constexpr const char* kHealthPropTag = "Prop";
constexpr double kHealthTextLimit = 2e9;  // beyond this the read-out stays at the limit
}  // namespace

void PlayerManager::Reflect(TypeBuilder<PlayerManager>& t) {
  t.Field("current_hp", &PlayerManager::current_hp)
      .Field("camera", &PlayerManager::camera)
      .Field("look_camera", &PlayerManager::look_camera)
      .Field("death_audio", &PlayerManager::death_audio)
      .Field("nick_name", &PlayerManager::nick_name)
      .Field("death", &PlayerManager::death)
      .Field("rig", &PlayerManager::rig)
      .Field("animator", &PlayerManager::animator)
      .Field("audio_source", &PlayerManager::audio_source)
      .Field("game_manager", &PlayerManager::game_manager)
      .Op("TakeDamage", &PlayerManager::TakeDamage)
      .Op("SendTakeDamage", &PlayerManager::SendTakeDamage)
      .Op("Death", &PlayerManager::Death)
      .Op("AddHp", &PlayerManager::AddHp)
      .Op("RemoveObject", &PlayerManager::RemoveObject);
}

std::string PlayerManager::HpText(float hp) {
  if (std::isnan(hp)) return "0";
  // Truncation towards zero, kept inside what an int can say.
  const double whole = std::trunc(std::fmax(-kHealthTextLimit, std::fmin(kHealthTextLimit, hp)));
  return std::to_string(static_cast<long long>(whole));
}

bool PlayerManager::IsOwner() const {
  const NetworkIdentity* id = identity();
  if (!id || id->viewId() == 0) return true;  // never networked: an offline character
  return id->isMine();
}

void PlayerManager::Awake() {
  rig = GetComponent<Rigidbody>();
  animator = GetComponent<Animator>();
  audio_source = GetComponent<AudioSource>();
  RegisterRpc("TakeDamage", &PlayerManager::TakeDamage);
  RegisterRpc("Death", &PlayerManager::DeathFromNetwork);
}

void PlayerManager::Start() {
  if (!rig) rig = GetComponent<Rigidbody>();
  if (!animator) animator = GetComponent<Animator>();
  if (!audio_source) audio_source = GetComponent<AudioSource>();
  game_manager = GameManager::Instance(world());
  if (!IsOwner()) {
    SetupRemoteCopy();
    return;
  }
  // The rig trails the character instead of being carried by it; it stays where it is.
  if (Entity* cam = camera.Get()) {
    if (cam != &entity() && cam->IsChildOf(&entity())) cam->SetParent(nullptr, true);
    cam->SetActive(true);
  }
  ShowHp();
}

void PlayerManager::SetupRemoteCopy() {
  // Local physics never moves someone else's character: only its owner's pose stream does.
  if (Rigidbody* body = rig.Get()) body->SetIsKinematic(true);
  Entity* label = nick_name.Get();
  if (!label) return;
  label->SetActive(true);
  std::string owner;
  if (const NetworkIdentity* id = identity())
    if (const NetworkService* net = network())
      if (auto player = net->Player(id->ownerActorNr())) owner = player->nickname;
  if (auto* name = label->GetComponent<NickName>()) name->SetNickname(owner);
}

void PlayerManager::OnDisable() {
  // The detached rig belongs to this character: it goes when the character goes.
  Entity* cam = camera.Get();
  if (cam && !cam->IsChildOf(&entity()) && !cam->destroyed()) world().Destroy(cam);
}

void PlayerManager::Update() {
  if (!IsOwner()) return;
  if (world().input().GetButtonDown("Remove")) RemoveObject();
}

// ---- hit points -------------------------------------------------------------------------------

void PlayerManager::ShowHp() const {
  if (!IsOwner()) return;  // the HUD is the local player's
  if (GuiManager* gui = GuiManager::Instance(world()))
    if (Text* text = gui->hp_text.Get()) text->SetText(HpText(current_hp));
}

void PlayerManager::TakeDamage(float damage, std::string fromPlayerId) {
  // Anyone may send this call. A hit never heals, and NaN or an infinity must not poison the
  // hit points, so such an amount is dropped as a whole (no hurt reaction either).
  if (!std::isfinite(damage) || damage < 0) {
    // Said once per character: a client that keeps sending them must not flood the log.
    if (!warnedBadDamage_)
      world().log().Info("TakeDamage: ignored damage {} from \"{}\"", damage,
                         Utf8Truncate(Utf8Sanitize(fromPlayerId), kMaxAttackerBytes));
    warnedBadDamage_ = true;
    return;
  }
  if (IsOwner()) {
    current_hp -= damage;
    ShowHp();
    if (current_hp <= 0 && !death) {
      // Set before anything is sent, so a second hit of the same frame is only a hit.
      death = true;
      const std::string killer = Utf8Truncate(Utf8Sanitize(fromPlayerId), kMaxAttackerBytes);
      const std::string victim = LocalNickname();
      world().log().Info("KillMessage: \"{}\" killed \"{}\"", killer, victim);
      if (ScoreManager* scores = ScoreManager::Instance(world()))
        scores->KillMessageToAll(killer, victim);
      Death();
      if (NetworkIdentity* id = identity(); id && id->isNetworked())
        id->Rpc("Death", RpcTarget::Others);
      if (!game_manager) game_manager = GameManager::Instance(world());
      if (GameManager* gm = game_manager.Get())
        if (Reklama* ads = gm->reklama.Get()) ads->ShowInterstitialTimer();
      if (GuiManager* gui = GuiManager::Instance(world())) gui->RespawnPanelActive();
    }
  }
  if (Animator* anim = animator.Get()) anim->SetTrigger("Damaged");
}

void PlayerManager::SendTakeDamage(float damage, std::string fromPlayerId) {
  NetworkIdentity* id = identity();
  if (id && id->isNetworked() && id->Rpc("TakeDamage", RpcTarget::All, damage, fromPlayerId))
    return;
  TakeDamage(damage, std::move(fromPlayerId));
}

void PlayerManager::AddHp(float count) {
  if (!std::isfinite(count)) return;
  current_hp = Mathf::Clamp(current_hp + count, 0.0f, kMaxHp);
  ShowHp();
}

// ---- death ------------------------------------------------------------------------------------

void PlayerManager::Death() {
  if (deathPlayed_) return;  // one death per character, however often it is told
  deathPlayed_ = true;
  PlaySound(audio_source.Get(), death_audio);
  // The weapon manager stops firing and its replayed attack here (WeaponManager::OnPlayerDeath).
  if (!IsOwner()) return;
  death = true;
  if (Animator* anim = animator.Get()) anim->SetBool("death", true);
  AddOwnDeath();
}

void PlayerManager::DeathFromNetwork(const RpcInfo& info) {
  // Only the character's owner decides its death; anyone else's "Death" is not believed.
  const NetworkIdentity* id = identity();
  if (!id || info.senderActorNr != id->controllerActorNr()) {
    world().log().Info("Death: ignored from actor {} for a character of actor {}",
                       info.senderActorNr, id ? id->ownerActorNr() : 0);
    return;
  }
  Death();
}

void PlayerManager::AddOwnDeath() {
  NetworkService* net = world().tryNetwork();
  if (!net || !net->inRoom()) return;
  PlayerProperties::AddDeaths(*net, net->localPlayer(), 1);
}

std::string PlayerManager::LocalNickname() const {
  const NetworkService* net = world().tryNetwork();
  return net ? net->nickName() : std::string();
}

// ---- remove action ----------------------------------------------------------------------------

void PlayerManager::RemoveObject() {
  const Entity* eye = look_camera.Get();
  Physics* physics = world().tryPhysics();
  if (!eye || !physics) return;
  const Transform& t = eye->transform();
  const auto hit = physics->Raycast(t.position(), t.forward(), kRemoveReach);
  if (!hit) return;
  Entity* target = hit->rigidbody ? &hit->rigidbody->entity() : hit->entity;
  if (!target || !target->CompareTag(kHealthPropTag)) return;
  const Prop* prop = target->GetComponent<Prop>();
  if (!prop || prop->take || prop->local_take) return;  // held by a gravity gun
  NetworkIdentity* id = prop->identity();
  if (!id || !id->isNetworked()) {
    world().Destroy(target);
  } else if (id->isMine()) {
    world().network().Destroy(target);
  } else {
    id->Rpc("Remove", RpcTarget::Others);  // its owner removes it for everybody
  }
}

}  // namespace gb::game

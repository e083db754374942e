#include "game/bots/BotBrain.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/match/GameManager.h"
#include "game/match/GuiManager.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/BonusManager.h"
#include "game/social/ChatManager.h"
#include "game/social/PlayerProperties.h"
#include "game/weapons/WeaponManager.h"
#include "platform/core/Log.h"
#include "platform/engine/Animator.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"

namespace gb::game {

namespace {

constexpr const char* kBotAxes[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y"};
constexpr const char* kBotButtons[] = {"Fire", "Reload", "NextWeapon", "Jump"};
// What a bot says in the chat after a kill.
constexpr const char* kBotKillLines[] = {"gg", "got you", "too slow", "nice try", "again?"};
constexpr int kBotKillLineCount = 5;

float BotBrainHeading(Vector3 f) {
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

// Stable while the character lives, which is as long as the bot keeps a target.
int BotBrainEnemyId(const Entity& e) {
  return static_cast<int>((reinterpret_cast<uintptr_t>(&e) >> 4) & 0x3fffffff) | 1;
}

}  // namespace

void BotBrain::Reflect(TypeBuilder<BotBrain>& t) {
  t.Field("skill", &BotBrain::skill)
      .Field("sightRange", &BotBrain::sightRange)
      .Field("fieldOfView", &BotBrain::fieldOfView)
      .Field("mouseXDegrees", &BotBrain::mouseXDegrees)
      .Field("mouseYDegrees", &BotBrain::mouseYDegrees)
      .Field("probeReach", &BotBrain::probeReach)
      .Field("seed", &BotBrain::seed)
      .Field("chatLines", &BotBrain::chatLines)
      .Field("lastChat", &BotBrain::lastChat);
}

std::string BotBrain::BotNickname(const std::string& name) {
  const std::string prefix = kNicknamePrefix;
  if (name.rfind(prefix, 0) == 0) return name;
  return prefix + name;
}

bool BotBrain::CanSee(Physics& physics, Vector3 eye, Vector3 point, const Entity* self,
                      const Entity* target) {
  const Vector3 d = point - eye;
  const float distance = d.magnitude();
  if (distance < 1e-4f) return true;
  for (const RaycastHit& hit :
       physics.RaycastAll(eye, d * (1 / distance), distance, kAllLayers, QueryTriggers::Ignore)) {
    const Entity* e = hit.entity;
    if (!e) continue;
    if (self && e->IsChildOf(self)) continue;
    return target && e->IsChildOf(target);
  }
  // Nothing on the way: the point is in plain sight (the enemy's collider may lie just beyond).
  return true;
}

void BotBrain::Start() {
  const std::optional<BotSkill> parsed = ParseBotSkill(skill);
  if (!parsed) world().log().Warn("BotBrain: unknown skill '{}', playing normal", skill);
  const uint64_t s = seed != 0 ? static_cast<uint64_t>(seed) : world().random().NextU32();
  mind_ = std::make_unique<BotMind>(parsed.value_or(BotSkill::Normal), s);
  VirtualInput& input = world().input();
  for (const char* a : kBotAxes) input.RegisterAxis(a);
  for (const char* b : kBotButtons) input.RegisterButton(b);
}

void BotBrain::OnDisable() {
  ReleaseAll();
}

void BotBrain::ReleaseAll() {
  VirtualInput& input = world().input();
  for (const char* a : kBotAxes)
    if (input.IsAxisRegistered(a)) input.SetAxis(a, 0);
  for (const char* b : kBotButtons)
    if (input.IsButtonRegistered(b)) input.SetButton(b, false);
}

BotSenses BotBrain::Sense(float dt) {
  BotSenses s;
  s.dt = dt;
  GameManager* gm = GameManager::Instance(world());
  Entity* self = gm ? gm->player.Get() : nullptr;
  PlayerManager* health = self ? self->GetComponent<PlayerManager>() : nullptr;
  s.alive = self && self->activeInHierarchy() && (!health || !health->death);
  if (GuiManager* gui = GuiManager::Instance(world()))
    if (Button* b = gui->respawn_button.Get())
      s.canRespawn = b->entity().activeInHierarchy() && b->IsInteractable();
  if (!s.alive) return s;

  s.position = self->transform().position();
  Vector3 forward = self->transform().forward();
  s.eye = s.position + Vector3{0, 1.6f, 0};
  if (const Camera* cam = Camera::main(world())) {
    s.eye = cam->entity().transform().position();
    forward = cam->entity().transform().forward();
  }
  s.yaw = BotBrainHeading(forward);
  s.pitch = std::asin(Mathf::Clamp(forward.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;

  if (WeaponManager* wm = self->GetComponent<WeaponManager>()) {
    s.slot = wm->current_weapon();
    s.reloading = wm->IS_RELOADING();
    const Weapon* w = wm->CurrentWeapon();
    s.holdsGun = w && s.slot != WeaponManager::kGravityGunSlot;
    if (w) {
      s.clip = w->AMMO_IN_CLIP;
      s.reserve = w->HAS_AMMO;
    }
  }

  Physics* physics = world().tryPhysics();
  // The probe ahead: a ray at knee height along the way the view faces.
  Vector3 flat{forward.x, 0, forward.z};
  if (physics && flat.magnitude() > 1e-3f) {
    flat = flat.normalized();
    const Vector3 knee = s.position + Vector3{0, 0.5f, 0};
    for (const RaycastHit& hit :
         physics->RaycastAll(knee, flat, probeReach, kAllLayers, QueryTriggers::Ignore)) {
      if (hit.entity && hit.entity->IsChildOf(self)) continue;
      s.clearAhead = hit.distance;
      break;
    }
  }

  // Waypoints: the map's spawn and bonus points.
  if (gm)
    for (const Handle<Entity>& h : gm->spawn_points)
      if (const Entity* e = h.Get()) s.waypoints.push_back(e->transform().position());
  if (BonusManager* bm = BonusManager::Instance(world()))
    for (const Handle<Entity>& h : bm->spawn_points)
      if (const Entity* e = h.Get()) s.waypoints.push_back(e->transform().position());

  // Enemies: the other characters in the room that stand (a copy's lying pose is the animator's
  // "death"), within range and the field of view, in sight through the physics layer.
  struct Candidate {
    float distance;
    BotEnemy enemy;
  };
  std::vector<Candidate> found;
  for (PlayerManager* other : world().FindObjectsOfType<PlayerManager>()) {
    Entity& e = other->entity();
    if (&e == self || other->death) continue;
    if (const Animator* anim = e.GetComponent<Animator>(); anim && anim->GetBool("death")) continue;
    const Vector3 point = e.transform().position() + Vector3{0, kChestHeight, 0};
    const Vector3 d = point - s.eye;
    const float distance = d.magnitude();
    if (distance > sightRange) continue;
    const float off = std::fabs(Mathf::DeltaAngle(s.yaw, BotBrainHeading(d)));
    if (off > fieldOfView * 0.5f) continue;
    if (physics && !CanSee(*physics, s.eye, point, self, &e)) continue;
    found.push_back({distance, {BotBrainEnemyId(e), point}});
  }
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  for (const Candidate& c : found) s.enemies.push_back(c.enemy);
  return s;
}

void BotBrain::Act(const BotCommands& c) {
  VirtualInput& input = world().input();
  input.SetAxis("Horizontal", c.horizontal);
  input.SetAxis("Vertical", c.vertical);
  input.SetAxis("Mouse X", mouseXDegrees > 0 ? c.yawDegrees / mouseXDegrees : 0);
  input.SetAxis("Mouse Y", mouseYDegrees > 0 ? c.pitchDegrees / mouseYDegrees : 0);
  input.SetButton("Fire", c.fire);
  input.SetButton("Reload", c.reload);
  input.SetButton("NextWeapon", c.nextWeapon);
  input.SetButton("Jump", c.jump);
  if (c.respawn)
    if (GuiManager* gui = GuiManager::Instance(world()))
      if (Button* b = gui->respawn_button.Get()) b->Press();
}

void BotBrain::Update() {
  if (!mind_) return;
  // Outside a match (the menus) the bot keeps its hands off the input.
  if (!GameManager::Instance(world())) {
    if (acting_) ReleaseAll();
    acting_ = false;
    return;
  }
  acting_ = true;
  last_ = mind_->Think(Sense(world().time().deltaTime));
  Act(last_);
  ChatOnKill();
}

void BotBrain::ChatOnKill() {
  NetworkService* net = world().tryNetwork();
  if (!net || !net->inRoom()) {
    kills_ = -1;
    return;
  }
  const int kills = PlayerProperties::GetKills(net->localPlayer());
  if (kills_ >= 0 && kills > kills_)
    if (ChatManager* chat = ChatManager::Instance(world())) {
      lastChat = kBotKillLines[world().random().Range(0, kBotKillLineCount)];
      ++chatLines;
      chat->SendMessagePlayer(lastChat);
    }
  kills_ = kills;
}

}  // namespace gb::game

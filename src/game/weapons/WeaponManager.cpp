/*
 * Runs one character's weapons, with separate paths for the owning client and for the copies on
 * other clients. The owner reads input in Update, casts rays or launches projectiles, spends
 * ammunition and refreshes the HUD; hits and launches go out as RPCs. OnStreamWrite sends the
 * attack state and slot, OnStreamRead stores them on a copy, and CopyStep replays sound and flash
 * from them without touching ammunition. Awake sizes has_weapons and registers the RPCs; Start
 * prepares the HUD and then selects the first slot. Cooldowns are fixed-time stamps kept on each
 * Weapon.
 */
#include "game/weapons/WeaponManager.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <string>

#include "game/match/GuiManager.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerMyController.h"
#include "game/sandbox/Prop.h"
#include "game/sandbox/Rocket.h"
#include "game/util/FindObject.h"
#include "game/util/MyUtils.h"
#include "game/weapons/CameraKick.h"
#include "game/weapons/SniperScopeToggle.h"
#include "game/weapons/WeaponHud.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Assets.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace gb::game {

// The RPGShoot, GrenadeLauncherShoot and ParticleHit operations bind the plain methods, whereas
// Awake registers their Call versions for the network, which check the sender first. The computed
// properties get setters that just log, so writing to them through reflection changes nothing.
void WeaponManager::Reflect(TypeBuilder<WeaponManager>& t) {
  t.Field("weapons", &WeaponManager::weapons)
      .Field("FlameThrowerFlame", &WeaponManager::FlameThrowerFlame)
      .Field("current_local_weapon", &WeaponManager::current_local_weapon)
      .Field("current_network_weapon", &WeaponManager::current_network_weapon)
      .Field("hit_particle", &WeaponManager::hit_particle)
      .Field("blood_particle", &WeaponManager::blood_particle)
      .Field("rpg_point", &WeaponManager::rpg_point)
      .Field("grenadelauncher_point", &WeaponManager::grenadelauncher_point)
      .Field("FlameThrower", &WeaponManager::FlameThrower)
      .Field("attack", &WeaponManager::attack)
      .Field("reload", &WeaponManager::reload)
      .Field("network_attack", &WeaponManager::network_attack)
      .Field("network_local_attack", &WeaponManager::network_local_attack)
      .Field("animator", &WeaponManager::animator)
      .Field("fire_audio_source", &WeaponManager::fire_audio_source)
      .Field("player_manager", &WeaponManager::player_manager)
      .Field("gui_manager", &WeaponManager::gui_manager)
      .Field("player_controller", &WeaponManager::player_controller)
      .Field("gravi_gun", &WeaponManager::gravi_gun)
      .Property("has_weapons", &WeaponManager::HasWeaponsField, &WeaponManager::SetHasWeaponsField)
      .Field("switch_sound", &WeaponManager::switch_sound)
      .Field("hit_sound", &WeaponManager::hit_sound)
      .Field("weapon_hud", &WeaponManager::weapon_hud)
      .Field("scope_panel", &WeaponManager::scope_panel)
      .Field("scope_aim", &WeaponManager::scope_aim)
      .Property("current_weapon", &WeaponManager::current_weapon, &WeaponManager::ReadOnlyInt)
      .Property("IS_RELOADING", &WeaponManager::IS_RELOADING, &WeaponManager::ReadOnlyBool)
      .Property("RELOAD_CONDITION", &WeaponManager::RELOAD_CONDITION, &WeaponManager::ReadOnlyBool)
      .Property("MOTION_TYPE_MOVEMENT_DIRECTIONAL",
                &WeaponManager::MOTION_TYPE_MOVEMENT_DIRECTIONAL, &WeaponManager::ReadOnlyFloat)
      .Property("MOTION_TYPE_MOVEMENT_BASE", &WeaponManager::MOTION_TYPE_MOVEMENT_BASE,
                &WeaponManager::ReadOnlyFloat)
      .Property("MOTION_TYPE_ATTACK", &WeaponManager::MOTION_TYPE_ATTACK,
                &WeaponManager::ReadOnlyFloat)
      .Property("MOTION_TYPE_RELOAD", &WeaponManager::MOTION_TYPE_RELOAD,
                &WeaponManager::ReadOnlyFloat)
      .Property("raysCast", &WeaponManager::raysCast, &WeaponManager::ReadOnlyInt)
      .Op("TryAttack", &WeaponManager::TryAttack)
      .Op("TryReload", &WeaponManager::TryReload)
      .Op("ChangeWeapon", &WeaponManager::ChangeWeapon)
      .Op("AddWeapon", &WeaponManager::AddWeapon)
      .Op("UpdateBulletText", &WeaponManager::UpdateBulletText)
      .Op("OnPlayerDeath", &WeaponManager::OnPlayerDeath)
      .Op("ParticleHit", &WeaponManager::ParticleHit)
      .Op("RPGShoot", &WeaponManager::RPGShoot)
      .Op("GrenadeLauncherShoot", &WeaponManager::GrenadeLauncherShoot);
}

void WeaponManager::ReadOnlyInt(int) {
  world().log().Info("WeaponManager: that property is read-only");
}
void WeaponManager::ReadOnlyBool(bool) {
  world().log().Info("WeaponManager: that property is read-only");
}
void WeaponManager::ReadOnlyFloat(float) {
  world().log().Info("WeaponManager: that property is read-only");
}

std::vector<int> WeaponManager::HasWeaponsField() const {
  return std::vector<int>(has_weapons.begin(), has_weapons.end());
}

// Replaces the whole list, including its length, so it can end up shorter than weapons. AddWeapon
// grows it again when needed, and TryAttack checks the index before writing.
void WeaponManager::SetHasWeaponsField(std::vector<int> flags) {
  has_weapons.assign(flags.begin(), flags.end());
}

// ---- properties -------------------------------------------------------------------------------

bool WeaponManager::IsOwner() const {
  // A missing identity counts as owned, just like a view id of 0, so a character without a network
  // still reads input and fires.
  const NetworkIdentity* id = identity();
  if (!id || id->viewId() == 0) return true;  // never networked: an offline character
  return id->isMine();
}

// The two selections are kept apart: ChangeWeapon writes the local one on the owner and the
// network one on a copy, and this getter picks between them by the same test.
int WeaponManager::current_weapon() const {
  return IsOwner() ? current_local_weapon : current_network_weapon;
}

// Gives null both for a slot outside the array and for an empty handle, so callers need a single
// check. With 8 weapons, slots 0 to 7 are looked up, while -1 and 8 give null.
Weapon* WeaponManager::WeaponAt(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(weapons.size())) return nullptr;
  return weapons[slot].Get();
}

bool WeaponManager::IS_RELOADING() const {
  const Weapon* w = CurrentWeapon();
  return w && w->IS_RELOADING();
}

float WeaponManager::MOTION_TYPE_MOVEMENT_DIRECTIONAL() const {
  const Weapon* w = CurrentWeapon();
  return w ? w->MOTION_TYPE_MOVEMENT_DIRECTIONAL : 0;
}
float WeaponManager::MOTION_TYPE_MOVEMENT_BASE() const {
  const Weapon* w = CurrentWeapon();
  return w ? w->MOTION_TYPE_MOVEMENT_BASE : 0;
}
float WeaponManager::MOTION_TYPE_ATTACK() const {
  const Weapon* w = CurrentWeapon();
  return w ? w->MOTION_TYPE_ATTACK : 0;
}
float WeaponManager::MOTION_TYPE_RELOAD() const {
  const Weapon* w = CurrentWeapon();
  return w ? w->MOTION_TYPE_RELOAD : 0;
}

// Reads the gun's "take" flag by name through reflection, so this code needs no type for the gun.
// A missing gun, a missing field or a value that is not a boolean counts as holding nothing.
bool WeaponManager::GravityGunHolds() const {
  const Component* gun = gravi_gun.Get();
  if (!gun) return false;
  const FieldInfo* f = gun->GetType().FindField("take");
  if (!f) return false;
  const Json v = f->get(*gun);
  return v.is_boolean() && v.get<bool>();
}

// Not a plain query: besides returning the fire button it writes the controller's aiming flag.
// Update calls it once a frame while the owner is alive.
bool WeaponManager::ATTACK_CONDITION() {
  const bool fire = world().input().GetButton("Fire");
  // Holding fire puts the character into its aiming pose, and so does carrying a prop. The
  // player's own aim (the "Aim" button) is kept aside meanwhile and comes back afterwards, so
  // the button still works whenever the character is not firing or carrying.
  if (PlayerMyController* c = player_controller.Get()) {
    const bool forced = fire || GravityGunHolds();
    // Saved on the first forced frame only, because on the next one aiming is already true and the
    // player's own choice would be lost. With aiming false and fire held for 3 frames, frame 1
    // saves false, frames 2 and 3 skip this, and the release puts false back.
    if (forced && !aimForced_) aimBeforeForcing_ = c->aiming;
    if (forced) c->aiming = true;
    if (!forced && aimForced_) c->aiming = aimBeforeForcing_;
    aimForced_ = forced;
  }
  return fire;
}

// Stays true frame after frame while the clip is empty and the cooldown is over; TryReload stops
// the repeats through NEXT_RELOAD_EVENT and its reserve check. The button does nothing on a full
// clip, such as 30 of 30.
bool WeaponManager::RELOAD_CONDITION() const {
  const Weapon* w = CurrentWeapon();
  if (!w) return false;
  if (world().input().GetButton("Reload") && w->AMMO_IN_CLIP != w->CLIP_SIZE) return true;
  // An empty clip reloads by itself once the last shot's cooldown has passed.
  return w->AMMO_IN_CLIP <= 0 && world().time().fixedTime >= w->NEXT_ATTACK_EVENT;
}

bool WeaponManager::IsDead() const {
  const PlayerManager* pm = player_manager.Get();
  return pm && pm->death;
}

// Gives an empty name without a network or outside a room, and damage and launches then carry that
// empty name.
std::string WeaponManager::LocalNickname() const {
  if (const NetworkService* net = world().tryNetwork())
    if (net->inRoom()) return net->localPlayer().nickname;
  return {};
}

// ---- lifecycle --------------------------------------------------------------------------------

void WeaponManager::Awake() {
  // Handles that are already set are kept; a lookup on the character's own entity fills the empty
  // ones.
  if (!animator) animator = GetComponent<Animator>();
  if (!fire_audio_source) fire_audio_source = GetComponent<AudioSource>();
  if (!player_manager) player_manager = GetComponent<PlayerManager>();
  if (!player_controller) player_controller = GetComponent<PlayerMyController>();
  gui_manager = GuiManager::Instance(world());
  // One flag per weapon slot, replacing whatever the list held before Awake. The gravity gun is
  // the one weapon owned from the start.
  has_weapons.assign(weapons.size(), false);
  if (!has_weapons.empty()) has_weapons[kGravityGunSlot] = true;
  RegisterRpc("ParticleHit", &WeaponManager::ParticleHitCall);
  RegisterRpc("RPGShoot", &WeaponManager::RPGShootCall);
  RegisterRpc("GrenadeLauncherShoot", &WeaponManager::GrenadeLauncherShootCall);
}

void WeaponManager::Start() {
  // Awake can run before a GuiManager is there to be found, so an empty handle is tried again here
  // and once more in UpdateBulletText.
  if (!gui_manager) gui_manager = GuiManager::Instance(world());
  if (IsOwner()) {
    if (Weapon* gun = WeaponAt(kGravityGunSlot)) gravi_gun = gun->entity().GetComponent("GraviGun");
    // Has to come before ChangeWeapon below, whose UpdateBulletText writes the weapon's name
    // through hud_. In the other order the first name would not show until the next refresh.
    PrepareHud();
  }
  // Every client starts the character with the gravity gun in its hands.
  ChangeWeapon(IsOwner() ? current_local_weapon : current_network_weapon);
}

void WeaponManager::PrepareHud() {
  Entity* canvas = world().FindWithTag("PlayerCanvas");
  if (!canvas) return;
  // The scope's overlay and control belong in the HUD; a HUD built without them gets them here.
  const Assets& assets = world().assets();
  // The canvas is searched first so that a HUD which already has the panel does not get a second
  // one. The scope control below follows the same rule.
  if (!scope_panel.empty() && !FindObject::Find(canvas, "SniperPanel") &&
      assets.HasTemplate(scope_panel.name)) {
    // Behind every other HUD element, so the buttons stay on top of the scope picture.
    if (Entity* panel = world().Instantiate(scope_panel.name, canvas)) panel->SetSiblingIndex(0);
  }
  if (!scope_aim.empty() && !FindObject::Find(canvas, "SniperAim") &&
      assets.HasTemplate(scope_aim.name))
    world().Instantiate(scope_aim.name, canvas);
  if (weapon_hud.empty() || !assets.HasTemplate(weapon_hud.name)) return;
  // Read-outs already under the canvas with the template's name are reused; otherwise they are
  // made here.
  Entity* hud = FindObject::Find(canvas, weapon_hud.name);
  if (!hud) hud = world().Instantiate(weapon_hud.name, canvas);
  auto* readouts = hud ? hud->GetComponent<WeaponHud>() : nullptr;
  hud_ = readouts;
  // Without a GuiManager the label simply stays where its template put it.
  if (readouts && gui_manager) readouts->PlaceBeside(gui_manager->bullets_text.Get());
}

// The cast relies on PrepareHud storing a WeaponHud pointer in hud_. Callers have to test for
// null, which is what they get when no read-outs were set up.
WeaponHud* WeaponManager::Hud() const {
  return static_cast<WeaponHud*>(hud_.Get());
}

void WeaponManager::Update() {
  if (IsOwner()) {
    if (!IsDead()) {
      // The owner compares with the FlameThrower handle while CopyStep goes by kFlameThrowerSlot,
      // so both have to mean the same weapon. The null test keeps an empty slot from matching an
      // empty handle.
      const Weapon* current = WeaponAt(current_local_weapon);
      // Held fire keeps the flame burning between the bursts, not only inside each attack.
      ShowFlame(current && current == FlameThrower.Get() && Attacking());
      // Attack comes before reload, so the shot that empties the clip has already set
      // NEXT_ATTACK_EVENT when RELOAD_CONDITION looks at it, and the automatic reload waits out
      // that cooldown.
      if (ATTACK_CONDITION()) TryAttack();
      if (RELOAD_CONDITION()) TryReload();
      const VirtualInput& input = world().input();
      if (input.GetButtonDown("NextWeapon") && !weapons.empty()) {
        ++current_local_weapon;
        // Wrapped before the call because ChangeWeapon ignores a slot past the end: with 8
        // weapons, 6 goes to 7 and 7 goes to 0.
        if (current_local_weapon >= static_cast<int>(weapons.size())) current_local_weapon = 0;
        ChangeWeapon(current_local_weapon);
      }
      // Letting go ends the attack at once instead of waiting for Delayed_AttackFinish.
      if (input.GetButtonUp("Fire")) {
        network_attack = false;
        attack = false;
        if (Animator* anim = animator.Get()) anim->SetBool("attack", false);
      }
    }
  } else {
    CopyStep();
  }
  AnimationStep();
}

void WeaponManager::AnimationStep() {
  // A copy is animated from network_local_attack, the shot it is replaying, and not from the
  // received network_attack, so its pose follows its own shot timing. The reload flag is written
  // for the owner alone.
  Animator* anim = animator.Get();
  if (!anim) return;
  if (IsOwner()) {
    anim->SetBool("attack", attack);
    anim->SetBool("reload", reload);
  } else {
    anim->SetBool("attack", network_local_attack);
  }
}

// Called frame after frame from Update and CopyStep, so the current state is compared first and
// SetActive runs only on a change.
void WeaponManager::ShowFlame(bool show) {
  Entity* flame = FlameThrowerFlame.Get();
  if (flame && flame->activeSelf() != show) flame->SetActive(show);
}

void WeaponManager::PlayClip(const ClipRef& clip) {
  if (clip.empty()) return;
  if (AudioSource* source = fire_audio_source.Get()) source->PlayOneShot(clip);
}

// ---- the owner's attack -----------------------------------------------------------------------

void WeaponManager::TryAttack() {
  // These tests come before any change of state, so a refused attack costs neither ammunition nor
  // cooldown. Without a controller the aiming test is skipped.
  const PlayerMyController* controller = player_controller.Get();
  if (controller && !controller->IS_AIMING()) return;
  Weapon* w = CurrentWeapon();
  if (!w || w->AMMO_IN_CLIP < 1) return;
  const float now = world().time().fixedTime;
  if (now < w->NEXT_ATTACK_EVENT) return;
  if (current_local_weapon == kGravityGunSlot) return;  // the gravity gun works on its own
  attack = true;

  switch (w->type) {
    case WeaponType::Rifle:
      // The sniper slot shoots through the exact middle of the view, while other rifles get a
      // random offset. Self-damage is off here and on for the two spread weapons below.
      SpreadRays(*w, 1, kRayReach, current_local_weapon == kSniperSlot, false, true);
      break;
    case WeaponType::Shootgun:
      SpreadRays(*w, kRaysPerSpread, kRayReach, false, true, true);
      break;
    case WeaponType::FlameThrower:
      SpreadRays(*w, kRaysPerSpread, kFlameReach, false, true, false);
      break;
    case WeaponType::RPG:
      Launch(*w, true);
      break;
    case WeaponType::GrenadeLauncher:
      Launch(*w, false);
      break;
  }

  // A launch has already taken its extra round; the clip never goes below empty, so the read-out
  // never shows a negative count and a reload never needs more than a full clip.
  w->AMMO_IN_CLIP = Mathf::Max(w->AMMO_IN_CLIP - 1, 0);
  PlayClip(w->fire_sound);
  // Both times come from ATTACK_RATE: a shot at 12.0 with a rate of 0.5 allows the next from 12.5,
  // and the routine clears the attack flag kAttackFinishLead seconds before that.
  w->NEXT_ATTACK_EVENT = now + w->ATTACK_RATE;
  StartRoutine(Delayed_AttackFinish(w->ATTACK_RATE - kAttackFinishLead));
  MuzzleFlash(*w);
  if (Camera* cam = Camera::main(world()); cam && w->kick > 0)
    CameraKick::On(cam->entity()).Kick(w->kick);
  UpdateBulletText();
  // Both counts have to be zero: an empty clip with 10 rounds in reserve keeps the weapon, which
  // then reloads. ChangeWeapon refreshes the read-out again, this time for the gravity gun.
  if (w->HAS_AMMO == 0 && w->AMMO_IN_CLIP == 0) {
    // Spent: the next bonus for this slot gives it back.
    if (current_local_weapon < static_cast<int>(has_weapons.size()))
      has_weapons[current_local_weapon] = false;
    ChangeWeapon(kGravityGunSlot);
  }
}

void WeaponManager::SpreadRays(Weapon& w, int rays, float reach, bool centred, bool damageSelf,
                               bool effects) {
  // Rays start from the main camera and not from the muzzle, so they follow the crosshair. The
  // point (0.5, 0.5) is the middle of the viewport, and each scattered ray draws its own
  // horizontal and vertical offset.
  const Camera* cam = Camera::main(world());
  if (!cam) return;
  for (int i = 0; i < rays; ++i) {
    Vector2 point(0.5f, 0.5f);
    if (!centred) {
      point.x += MyUtils::RandomValue(world().random(), w.random);
      point.y += MyUtils::RandomValue(world().random(), w.random);
    }
    HitRay(w, cam->ViewportPointToRay({point.x, point.y, 0}), reach, damageSelf, effects);
  }
}

// Deals with the first thing the ray meets, going by the tag on the collider's own entity: a
// player is damaged, a prop is told of the hit, and anything else gets at most an impact effect.
// The victim's identity is searched for upwards, so a tagged collider may sit on a child of the
// networked character.
void WeaponManager::HitRay(Weapon& w, const Ray& ray, float reach, bool damageSelf, bool effects) {
  // Counted before the physics check, so raysCast also rises in a world without physics.
  ++raysCast_;
  Physics* physics = world().tryPhysics();
  if (!physics) return;
  const std::optional<RaycastHit> hit = physics->Raycast(ray, reach);
  if (!hit || !hit->collider) return;
  NetworkIdentity* self = identity();
  Entity& target = hit->collider->entity();
  const Vector3 p = hit->point, n = hit->normal;
  const auto particle = [&](int kind) {
    if (self) self->Rpc("ParticleHit", RpcTarget::All, p.x, p.y, p.z, n.x, n.y, n.z, kind);
  };

  if (target.tag() == "Player") {
    // Flame rays come with effects off, so they leave no marks on walls or props, yet they still
    // show blood on players.
    if (effects || w.type == WeaponType::FlameThrower) particle(1);
    auto* victim = target.GetComponentInParent<NetworkIdentity>();
    if (!victim) return;
    // A rifle bullet never hurts its own shooter; pellets and flame do.
    if (!damageSelf && victim->isMine()) return;
    // Sent through the victim's identity and not the shooter's, so the call arrives at the
    // victim's character.
    victim->Rpc("TakeDamage", RpcTarget::All, w.damage, LocalNickname());
    // Pellets and flame can get here with the shooter as the victim, and hurting oneself brings no
    // marker or sound.
    if (!victim->isMine()) {
      if (WeaponHud* readouts = Hud()) readouts->ShowHit();
      PlayClip(hit_sound);
    }
    return;
  }
  if (target.tag() == "Prop") {
    // Every prop hears the hit; only an explosive one acts on it.
    if (Prop* prop = target.GetComponentInParent<Prop>())
      if (NetworkIdentity* propId = prop->identity()) propId->Rpc("TakeDamageProp", RpcTarget::All);
    if (effects) particle(0);
    return;
  }
  if (effects) particle(0);
}

// Runs before TryAttack takes the common round: a clip of 4 goes to 3 here and 2 there, while a
// clip of 1 goes to 0 here and is held at 0 there.
void WeaponManager::Launch(Weapon& w, bool rocket) {
  const Camera* cam = Camera::main(world());
  // Without a main camera the projectile takes the character's own facing and leaves from the
  // launcher point, or from the character itself if that point is not set.
  const Vector3 angles =
      cam ? cam->transform().rotation().eulerAngles() : transform().eulerAngles();
  const Entity* start = rocket ? rpg_point.Get() : grenadelauncher_point.Get();
  Vector3 at = start ? start->transform().position() : transform().position();
  if (cam) {
    // The projectile leaves from the line of sight at the launcher's depth, so it goes where the
    // crosshair points whatever pose the arm is in (a hanging arm puts the muzzle by the feet,
    // and the rocket would burst there).
    const Vector3 eye = cam->transform().position();
    const Vector3 forward = cam->transform().forward();
    // The dot product is the launcher's distance along the view direction. A launcher 1.2 ahead
    // gives a start 1.2 in front of the eye; one at -0.3, behind the eye, is raised to 0.5 so the
    // projectile still starts in front.
    at = eye + forward * std::max(Vector3::Dot(at - eye, forward), 0.5f);
  }
  const std::string nickname = LocalNickname();
  if (rocket)
    RPGShoot(at.x, at.y, at.z, angles.x, angles.y, angles.z, nickname);
  else
    GrenadeLauncherShoot(at.x, at.y, at.z, angles.x, angles.y, angles.z, nickname);
  // The call above has already launched this client's projectile, hence Others: sending to All
  // would give the shooter a second one.
  if (NetworkIdentity* self = identity())
    self->Rpc(rocket ? "RPGShoot" : "GrenadeLauncherShoot", RpcTarget::Others, at.x, at.y, at.z,
              angles.x, angles.y, angles.z, nickname);
  // A launch takes a second round from the clip, on top of the common one.
  w.AMMO_IN_CLIP -= 1;
}

Routine WeaponManager::Delayed_AttackFinish(float seconds) {
  co_await Wait(seconds);
  attack = false;
  if (Animator* anim = animator.Get()) anim->SetBool("attack", false);
}

// ---- reload -----------------------------------------------------------------------------------

void WeaponManager::TryReload() {
  // Refused without reserve ammunition or until RELOAD_RATE has passed since this weapon's last
  // reload began. That lets Update call this on each frame the condition holds without starting
  // the reload over.
  Weapon* w = CurrentWeapon();
  if (!w || w->HAS_AMMO <= 0) return;
  const float now = world().time().fixedTime;
  if (now < w->NEXT_RELOAD_EVENT) return;
  reload = true;
  world().log().Info("StartReload");
  w->NEXT_RELOAD_EVENT = now + w->RELOAD_RATE;
  PlayClip(w->reload_sound);
  // The clip is filled kReloadFinishLead before the end, and the routine then waits out that lead,
  // so the two waits add up to RELOAD_RATE. For a rate of 2 s and a lead of 0.5 s, ammunition
  // would arrive at 1.5 s and the flag drop at 2 s.
  StartRoutine(Delayed_ReloadFinish(w->RELOAD_RATE - kReloadFinishLead, w));
}

// The weapon is passed as a handle because it is used after a wait, when it may be gone. The
// read-out is still refreshed and the reload flag still cleared in that case.
Routine WeaponManager::Delayed_ReloadFinish(float seconds, Handle<Weapon> weapon) {
  co_await Wait(seconds);
  // The reload fills the weapon it was started on, even if the player has switched since.
  if (Weapon* w = weapon.Get()) {
    // With a clip size of 30 and 10 rounds left, need is 20: a reserve of 50 becomes 30 and the
    // clip 30, while a reserve of 5 becomes 0 and the clip 15.
    const int need = w->CLIP_SIZE - w->AMMO_IN_CLIP;
    if (w->HAS_AMMO < need) {
      // Not enough for a full clip: what is left joins what the clip still holds.
      w->AMMO_IN_CLIP += w->HAS_AMMO;
      w->HAS_AMMO = 0;
    } else {
      w->HAS_AMMO -= need;
      w->AMMO_IN_CLIP = w->CLIP_SIZE;
    }
  }
  UpdateBulletText();
  co_await Wait(kReloadFinishLead);
  reload = false;
}

// ---- selection and ammunition -----------------------------------------------------------------

void WeaponManager::ChangeWeapon(int slot) {
  // A slot out of range is ignored before anything changes. Copies come through here too, from
  // Start and OnStreamRead, but without the sound and the read-out.
  if (slot < 0 || slot >= static_cast<int>(weapons.size())) return;
  const bool owner = IsOwner();
  const int before = shownSlot_;
  shownSlot_ = slot;
  if (owner)
    current_local_weapon = slot;
  else
    current_network_weapon = slot;
  // The others go off before the chosen one goes on, so two weapons are not active together. An
  // empty handle in the chosen slot leaves the hands empty.
  for (int i = 0; i < static_cast<int>(weapons.size()); ++i)
    if (i != slot)
      if (Weapon* w = weapons[i].Get()) w->entity().SetActive(false);
  if (Weapon* w = weapons[slot].Get()) w->entity().SetActive(true);
  if (owner) {
    // Choosing the slot already shown is silent, and so is a choice made while the earlier slot is
    // negative.
    if (before >= 0 && before != slot) PlayClip(switch_sound);
    UpdateBulletText();
  }
}

void WeaponManager::AddWeapon(int slot) {
  Weapon* w = WeaponAt(slot);
  if (!w) return;
  // The flags can be fewer than the weapons after SetHasWeaponsField, and the slot must exist
  // before it is read below.
  if (slot >= static_cast<int>(has_weapons.size())) has_weapons.resize(weapons.size(), false);
  if (!has_weapons[slot]) {
    has_weapons[slot] = true;
    // A newly gained weapon gets two clips only if its reserve is 0: with a clip size of 30, a
    // reserve of 0 becomes 60 and a reserve of 90 stays 90. A weapon already owned gets the 60 on
    // top in either case.
    if (w->HAS_AMMO == 0) w->HAS_AMMO += 2 * w->CLIP_SIZE;
    ChangeWeapon(slot);
    return;
  }
  w->HAS_AMMO += 2 * w->CLIP_SIZE;
  world().log().Info("{}", w->HAS_AMMO);
  UpdateBulletText();
}

void WeaponManager::UpdateBulletText() {
  // Without a current weapon the old text stays as it is. The count and the name are written
  // separately, so either shows even if the other has no place on the HUD.
  const Weapon* w = CurrentWeapon();
  if (!w) return;
  if (!gui_manager) gui_manager = GuiManager::Instance(world());
  if (GuiManager* gui = gui_manager.Get())
    if (Text* text = gui->bullets_text.Get())
      text->SetText(std::to_string(w->AMMO_IN_CLIP) + "/" + std::to_string(w->HAS_AMMO));
  if (WeaponHud* readouts = Hud())
    readouts->SetWeaponName(w->display_name.empty() ? w->entity().name() : w->display_name);
}

void WeaponManager::OnPlayerDeath() {
  network_attack = false;
  attack = false;
  // The flags above are cleared on copies as well, but the scope sits on the local player's HUD
  // and concerns the owner alone.
  if (!IsOwner()) return;
  // A dead player does not stay behind the scope: the view and the controls come back.
  if (Entity* hud = world().FindWithTag("PlayerCanvas"))
    if (Entity* scope = FindObject::Find(hud, "SniperAim"))
      if (auto* toggle = scope->GetComponent<SniperScopeToggle>()) {
        // The toggle is set without notifying its listeners, so the zoom has to be undone by the
        // direct ZoomOut call.
        if (Toggle* t = toggle->toggle.Get()) t->SetIsOnWithoutNotify(false);
        toggle->ZoomOut();
      }
}

// ---- the copies -------------------------------------------------------------------------------

void WeaponManager::CopyStep() {
  // The received network_attack is a lasting state, and the steps below turn it into separate
  // shots paced by ATTACK_RATE. While network_local_attack is set a shot is still being replayed,
  // and no new one starts until its routine clears the flag.
  ShowFlame(current_network_weapon == kFlameThrowerSlot && network_attack);
  if (!network_attack || network_local_attack) return;
  Weapon* w = WeaponAt(current_network_weapon);
  if (!w) return;
  const float now = world().time().fixedTime;
  if (now < w->NEXT_ATTACK_EVENT) return;
  network_local_attack = true;
  PlayClip(w->fire_sound);
  w->NEXT_ATTACK_EVENT = now + w->ATTACK_RATE;
  StartRoutine(Delayed_AttackFinish_Network(w->ATTACK_RATE - kAttackFinishLead));
  if (current_network_weapon != kGravityGunSlot) MuzzleFlash(*w);
}

Routine WeaponManager::Delayed_AttackFinish_Network(float seconds) {
  co_await Wait(seconds);
  network_local_attack = false;
}

bool WeaponManager::Attacking() const {
  if (attack) return true;
  // Between two shots of held automatic fire the attack flag drops for a moment; the flame would
  // flicker, and a copy that sampled that moment would cut its flame and replayed fire. Held fire
  // with a weapon that can still shoot counts as attacking.
  const Weapon* w = WeaponAt(current_local_weapon);
  const PlayerMyController* c = player_controller.Get();
  // Once the clip is at 0 and the attack flag has dropped, a held button no longer counts, so the
  // flame and the replay on copies pause for the reload.
  return w && current_local_weapon != kGravityGunSlot && !IsDead() && w->AMMO_IN_CLIP > 0 &&
         world().input().GetButton("Fire") && (!c || c->IS_AIMING());
}

// Sends three values in a fixed order: attacking, slot, camouflage name or nil. OnStreamRead takes
// them in that order, so both have to change together, and nil is sent in place of a missing name
// to keep the count at three.
void WeaponManager::OnStreamWrite(NetStream& stream) {
  stream.Send(NetValue(Attacking()));
  stream.Send(NetValue(static_cast<int32_t>(current_local_weapon)));
  // The camouflage name of the selected weapon travels here once the camouflage is dressed;
  // until then the weapon shows its default look, which is null.
  std::string camo;
  bool hasCamo = false;
  if (const Weapon* w = WeaponAt(current_local_weapon))
    if (const Component* c = w->entity().GetComponent("ApplyCamoInGame"))
      if (const FieldInfo* f = c->GetType().FindField("curCamo")) {
        const Json v = f->get(*c);
        if (v.is_string()) {
          camo = v.get<std::string>();
          hasCamo = true;
        }
      }
  stream.Send(hasCamo ? NetValue(camo) : NetValue::nil);
}

void WeaponManager::OnStreamRead(NetStream& stream) {
  // All three values are taken before the first return, so a bad slot leaves none of them unread.
  // If the first is not a boolean, the earlier network_attack stays.
  const NetValue& attacking = stream.Receive();
  if (attacking.Is(NetValue::Type::Bool)) network_attack = attacking.AsBool();
  const NetValue& slotValue = stream.Receive();
  const NetValue& camo = stream.Receive();
  if (!slotValue.Is(NetValue::Type::Int)) return;
  const int n = slotValue.AsInt();
  // A slot outside this copy's array leaves the selection and the camouflage alone.
  if (n < 0 || n >= static_cast<int>(weapons.size())) return;
  // Called just on a change, which spares switching the weapons off and on again for each update
  // received.
  if (n != current_network_weapon) ChangeWeapon(n);
  if (const Weapon* w = WeaponAt(n))
    if (Component* c = w->entity().GetComponent("ApplyCamoInGame"))
      if (const FieldInfo* f = c->GetType().FindField("curCamo")) {
        LoadContext ctx;
        ctx.world = &world();
        ctx.assets = &world().assets();
        // A value that is not a string sets curCamo to null, so a weapon back in its default look
        // does not keep the previous name.
        f->set(*c, camo.Is(NetValue::Type::String) ? Json(camo.AsString()) : Json(nullptr), ctx);
        // The copy dresses the weapon only when this device asks for it under the character's
        // name; otherwise the name travels and the copy keeps the default look.
        const SettingsStore* store = world().tryStore();
        const std::string key = "CurCamo" + entity().name();
        // For an entity named Player the key is CurCamoPlayer. A missing key or the value
        // "default" means the operation is not run, and one that takes arguments is passed over
        // because none are supplied.
        if (store && store->HasKey(key) && store->GetString(key) != "default")
          if (const OpInfo* op = c->GetType().FindOp("SendCamoOverNetwork"); op && op->arity == 0)
            op->invoke(*c, Json::array(), ctx);
      }
}

// ---- effects and projectiles on every client --------------------------------------------------

bool WeaponManager::FromThisCharactersPlayer(const char* method, const RpcInfo& info) {
  // A character without an identity accepts the call; otherwise the sender has to be the actor
  // controlling it. A refusal is logged the first time only, so repeated calls do not fill the
  // log.
  const NetworkIdentity* id = identity();
  if (!id || info.senderActorNr == id->controllerActorNr()) return true;
  // Only the character's own player shoots with it: anyone else could make projectiles and
  // impacts appear under another player's name.
  if (!refusedSender_)
    world().log().Warn("WeaponManager: {} from actor {} refused on view {}", method,
                       info.senderActorNr, id->viewId());
  refusedSender_ = true;
  return false;
}

void WeaponManager::ParticleHitCall(float px, float py, float pz, float nx, float ny, float nz,
                                    int kind, const RpcInfo& info) {
  if (FromThisCharactersPlayer("ParticleHit", info)) ParticleHit(px, py, pz, nx, ny, nz, kind);
}

void WeaponManager::RPGShootCall(float px, float py, float pz, float ax, float ay, float az,
                                 std::string nickname, const RpcInfo& info) {
  if (FromThisCharactersPlayer("RPGShoot", info))
    RPGShoot(px, py, pz, ax, ay, az, std::move(nickname));
}

void WeaponManager::GrenadeLauncherShootCall(float px, float py, float pz, float ax, float ay,
                                             float az, std::string nickname, const RpcInfo& info) {
  if (FromThisCharactersPlayer("GrenadeLauncherShoot", info))
    GrenadeLauncherShoot(px, py, pz, ax, ay, az, std::move(nickname));
}

void WeaponManager::ParticleHit(float px, float py, float pz, float nx, float ny, float nz,
                                int kind) {
  // HitRay sends kind 1 for a player and 0 for anything else, which selects blood or the plain
  // impact here.
  const Vector3 point(px, py, pz), normal(nx, ny, nz);
  const TemplateRef& effect = kind != 0 ? blood_particle : hit_particle;
  if (!effect.empty() && world().assets().HasTemplate(effect.name)) {
    // A normal of almost no length gives no direction to face, so the effect then keeps the
    // identity rotation.
    const Quaternion facing = normal.sqrMagnitude() > 1e-8f
                                  ? Quaternion::LookRotation(normal, Vector3::up)
                                  : Quaternion::identity;
    world().Instantiate(effect.name, point, facing);
  }
  // The streak of the bullet, from this client's view of the shooter's weapon.
  if (const Weapon* w = CurrentWeapon()) Tracer(*w, point);
}

void WeaponManager::MuzzleFlash(const Weapon& w) {
  if (w.muzzle_flash.empty() || !world().assets().HasTemplate(w.muzzle_flash.name)) return;
  Entity* muzzle = w.muzzle.Get();
  // A muzzle on a weapon that is switched off would put the flash where no gun is visible.
  if (!muzzle || !muzzle->activeInHierarchy()) return;
  world().Instantiate(w.muzzle_flash.name, muzzle->transform().position(),
                      muzzle->transform().rotation());
}

void WeaponManager::Tracer(const Weapon& w, Vector3 to) {
  if (w.tracer.empty() || !world().assets().HasTemplate(w.tracer.name)) return;
  const Entity* muzzle = w.muzzle.Get();
  if (!muzzle) return;
  const Vector3 from = muzzle->transform().position();
  const Vector3 along = to - from;
  const float length = along.magnitude();
  // Dropping very short streaks also keeps the division by length below away from zero.
  if (length < 0.05f) return;
  Entity* streak = world().Instantiate(w.tracer.name, from,
                                       Quaternion::LookRotation(along / length, Vector3::up));
  if (!streak) return;
  // The z scale is the distance, so a streak template one unit long reaches from muzzle to impact:
  // 12 units give a scale of (1, 1, 12).
  streak->transform().SetLocalScale({1, 1, length});
  world().Destroy(streak, kTracerSeconds);
}

// The shooter gets here straight from Launch and the other clients through RPGShootCall, with the
// same position, angles and nickname.
void WeaponManager::RPGShoot(float px, float py, float pz, float ax, float ay, float az,
                             std::string nickname) {
  SpawnProjectile(kRocketTemplate, {px, py, pz}, {ax, ay, az}, nickname);
}

void WeaponManager::GrenadeLauncherShoot(float px, float py, float pz, float ax, float ay, float az,
                                         std::string nickname) {
  SpawnProjectile(kGrenadeTemplate, {px, py, pz}, {ax, ay, az}, nickname);
}

void WeaponManager::SpawnProjectile(const char* templateName, Vector3 position, Vector3 angles,
                                    const std::string& nickname) {
  // Tested ahead of the launch so that the log tells a missing template from one that has no
  // Rocket.
  if (!world().assets().HasTemplate(templateName)) {
    world().log().Info("WeaponManager: no template {}, nothing launched", templateName);
    return;
  }
  // Local only: every client flies its own copy of the projectile.
  if (!Rocket::Launch(world(), templateName, position, Quaternion::Euler(angles), nickname))
    world().log().Info("WeaponManager: {} has no Rocket", templateName);
}

}  // namespace gb::game

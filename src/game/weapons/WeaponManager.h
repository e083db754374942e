// The character's weapons, on the root of "MyPlayer" beside its network identity: an array of
// weapon slots (0 the gravity gun, 1-4 the bonus weapons, 6 the sniper rifle, 8 the
// flamethrower). On the owning client it turns "Fire", "Reload" and "NextWeapon" into shots,
// reloads and selection, counts ammunition and shows it on the HUD; a shot is resolved there with
// rays from the main camera and told to the others by remote calls ("TakeDamage",
// "TakeDamageProp", "ParticleHit"); rockets and grenades are made on every client ("RPGShoot",
// "GrenadeLauncherShoot"). On the other clients the same component replays the owner's attacks
// from its stream block (selected slot, attack flag, camouflage name) as sound, animation,
// muzzle flashes and the flame.
//
//   auto* wm = character->GetComponent<WeaponManager>();
//   wm->AddWeapon(3);        // a shotgun bonus: the weapon with ammunition, or more ammunition
//   wm->current_weapon();    // the slot shown on this client
#pragma once

#include <string>
#include <vector>

#include "game/weapons/Weapon.h"
#include "platform/core/Math.h"
#include "platform/core/Ray.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Json.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb {
class AudioSource;
}

namespace gb::game {

class PlayerManager;
class PlayerMyController;
class GuiManager;
class WeaponHud;

class WeaponManager : public NetworkBehaviour, public StreamObserver {
  GB_COMPONENT(WeaponManager, NetworkBehaviour)
 public:
  static constexpr int kGravityGunSlot = 0;
  static constexpr int kSniperSlot = 6;              // aims without spread
  static constexpr int kFlameThrowerSlot = 8;        // the copies' flame follows this slot
  static constexpr float kRayReach = 1000;           // m, bullets and pellets
  static constexpr float kFlameReach = 7;            // m
  static constexpr int kRaysPerSpread = 3;           // shotgun pellets and flame rays per attack
  static constexpr float kAttackFinishLead = 0.05f;  // s the attack flag drops before the next
  static constexpr float kReloadFinishLead = 0.1f;   // s the ammunition moves before the end
  static constexpr float kTracerSeconds = 0.05f;     // s a bullet's streak stays
  static constexpr const char* kRocketTemplate = "Rocket";
  static constexpr const char* kGrenadeTemplate = "GrenadeLauncherAmmo";

  std::vector<Handle<Weapon>> weapons;   // the slots, in the template's order
  Handle<Entity> FlameThrowerFlame;      // shown while the flamethrower fires
  int current_local_weapon = 0;          // owner: the selected slot
  int current_network_weapon = 0;        // copies: the owner's slot as last received
  TemplateRef hit_particle;              // impact on anything but a player
  TemplateRef blood_particle;            // impact on a player
  Handle<Entity> rpg_point;              // where rockets start
  Handle<Entity> grenadelauncher_point;  // where grenades start
  Handle<Weapon> FlameThrower;           // the flamethrower's slot record
  bool attack = false;                   // owner: an attack is in progress
  bool reload = false;                   // owner: a reload is in progress
  bool network_attack = false;           // copies: the owner's attack flag as last received
  bool network_local_attack = false;     // copies: a replayed attack is in progress
  Handle<Animator> animator;
  Handle<AudioSource> fire_audio_source;
  Handle<PlayerManager> player_manager;
  Handle<GuiManager> gui_manager;
  Handle<PlayerMyController> player_controller;
  Handle<Component> gravi_gun;    // the slot-0 gravity gun ("take"), on the owner only
  std::vector<bool> has_weapons;  // slots the player has received; slot 0 from the start

  ClipRef switch_sound;     // owner, on selecting another slot
  ClipRef hit_sound;        // owner, when a shot hurts another player
  TemplateRef weapon_hud;   // the hit marker and weapon name, added under the HUD on the owner
  TemplateRef scope_panel;  // "SniperPanel", added under the HUD when it has none
  TemplateRef scope_aim;    // "SniperAim", likewise

  // ---- read-only properties ----
  int current_weapon() const;
  bool IS_RELOADING() const;
  float MOTION_TYPE_MOVEMENT_DIRECTIONAL() const;
  float MOTION_TYPE_MOVEMENT_BASE() const;
  float MOTION_TYPE_ATTACK() const;
  float MOTION_TYPE_RELOAD() const;
  // "Fire" is held; also sets the movement controller's aiming flag to that or a carried prop.
  bool ATTACK_CONDITION();
  bool RELOAD_CONDITION() const;

  // ---- operations ----
  void TryAttack();
  void TryReload();
  void ChangeWeapon(int slot);
  // A weapon bonus for that slot: the weapon with two clips of reserve, or two more clips.
  void AddWeapon(int slot);
  void UpdateBulletText();
  void OnPlayerDeath();

  // Receivers of the remote calls of the same names, and the shooter's own direct calls.
  void ParticleHit(float px, float py, float pz, float nx, float ny, float nz, int kind);
  void RPGShoot(float px, float py, float pz, float ax, float ay, float az, std::string nickname);
  void GrenadeLauncherShoot(float px, float py, float pz, float ax, float ay, float az,
                            std::string nickname);

  // Shots of this character seen through this client: what the tests and the tools count.
  int raysCast() const { return raysCast_; }

  bool IsOwner() const;
  Weapon* WeaponAt(int slot) const;
  Weapon* CurrentWeapon() const { return WeaponAt(current_weapon()); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnStreamWrite(NetStream& stream) override;
  void OnStreamRead(NetStream& stream) override;

  static void Reflect(TypeBuilder<WeaponManager>& t);

 private:
  // The remote calls as they arrive: honoured only from the player who controls the character.
  void ParticleHitCall(float px, float py, float pz, float nx, float ny, float nz, int kind,
                       const RpcInfo& info);
  void RPGShootCall(float px, float py, float pz, float ax, float ay, float az,
                    std::string nickname, const RpcInfo& info);
  void GrenadeLauncherShootCall(float px, float py, float pz, float ax, float ay, float az,
                                std::string nickname, const RpcInfo& info);
  bool FromThisCharactersPlayer(const char* method, const RpcInfo& info);

  Routine Delayed_AttackFinish(float seconds);
  Routine Delayed_ReloadFinish(float seconds, Handle<Weapon> weapon);
  Routine Delayed_AttackFinish_Network(float seconds);

  bool IsDead() const;
  bool Attacking() const;
  bool GravityGunHolds() const;
  std::string LocalNickname() const;
  void CopyStep();
  void AnimationStep();
  void ShowFlame(bool show);
  void SpreadRays(Weapon& w, int rays, float reach, bool centred, bool damageSelf, bool effects);
  void HitRay(Weapon& w, const Ray& ray, float reach, bool damageSelf, bool effects);
  void Launch(Weapon& w, bool rocket);
  void SpawnProjectile(const char* templateName, Vector3 position, Vector3 angles,
                       const std::string& nickname);
  void MuzzleFlash(const Weapon& w);
  void Tracer(const Weapon& w, Vector3 to);
  void PlayClip(const ClipRef& clip);
  void PrepareHud();
  WeaponHud* Hud() const;

  std::vector<int> HasWeaponsField() const;
  void SetHasWeaponsField(std::vector<int> flags);
  void ReadOnlyInt(int);
  void ReadOnlyBool(bool);
  void ReadOnlyFloat(float);

  Handle<Component> hud_;  // this character's WeaponHud under the HUD, on the owner
  int raysCast_ = 0;
  int shownSlot_ = -1;             // the slot whose weapon is in the hands on this client
  bool refusedSender_ = false;     // a refused remote call was logged
  bool aimForced_ = false;         // fire or a carried prop holds the aim now
  bool aimBeforeForcing_ = false;  // the player's own aim flag from before
};

}  // namespace gb::game

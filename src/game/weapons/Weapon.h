// The record of one weapon slot, on each weapon entity of the character: ammunition, rates,
// damage, spread, sounds and the look of its shots. Selecting the weapon activates its entity;
// the enable step then shows the sniper scope control for the sniper rifle, or zooms out and
// hides it for any other weapon (only for the local player's own character).
//
//   Weapon* w = weaponEntity->GetComponent<Weapon>();
//   if (!w->CLIP_EMPTY() && !w->IS_ATTACKING()) ...   // fixed-step time against the cooldowns
#pragma once

#include <string>

#include "game/weapons/WeaponType.h"
#include "platform/engine/Component.h"
#include "platform/engine/Json.h"
#include "platform/net/NetworkIdentity.h"

namespace gb::game {

class Weapon : public Component {
  GB_COMPONENT(Weapon, Component)
 public:
  static constexpr const char* kSniperName = "Sniper";  // the sniper rifle's entity name
  static constexpr float kDefaultFieldOfView = 60;      // degrees, the unzoomed view

  WeaponType type = WeaponType::Rifle;
  int HAS_AMMO = 0;                            // reserve bullets outside the clip
  int CLIP_SIZE = 0;                           // bullets a full clip holds
  int AMMO_IN_CLIP = 0;                        // bullets in the clip now
  float MOTION_TYPE_MOVEMENT_DIRECTIONAL = 0;  // animation blend values of this weapon
  float MOTION_TYPE_MOVEMENT_BASE = 0;
  float MOTION_TYPE_ATTACK = 0;
  float MOTION_TYPE_RELOAD = 0;
  float ATTACK_RATE = 0.35f;          // s between two attacks
  float RELOAD_RATE = 1;              // s, length of a reload
  float NEXT_ATTACK_EVENT = 0;        // s of fixed-step time before which it may not attack
  float NEXT_RELOAD_EVENT = 0;        // s of fixed-step time before which it may not reload
  float damage = 0;                   // hit points per hit
  float random = 0;                   // spread: half-width of the aim offset, viewport units
  Handle<NetworkIdentity> relayView;  // the character that carries it
  ClipRef fire_sound;                 // once per attack
  ClipRef reload_sound;               // once when a reload starts

  // The look of its shots, all optional.
  std::string display_name;  // the HUD's label next to the ammunition
  Handle<Entity> muzzle;     // where the flash and the tracers start
  TemplateRef muzzle_flash;  // made at the muzzle on each attack, on every client
  TemplateRef tracer;        // a streak from the muzzle to each impact, on every client
  float kick = 0;            // degrees the shooter's view jumps up per attack

  // Read-only queries on fixed-step time.
  bool IS_ATTACKING() const;
  bool CLIP_EMPTY() const { return AMMO_IN_CLIP <= 0; }
  bool IS_RELOADING() const;
  bool HAS_AMMO_BOOL() const { return HAS_AMMO > 0; }
  bool CLIP_FULL() const { return CLIP_SIZE == AMMO_IN_CLIP; }

  void OnEnable() override;

  static void Reflect(TypeBuilder<Weapon>& t);

 private:
  void ReadOnly(bool);
};

}  // namespace gb::game

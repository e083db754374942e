/*
 * Exposes a weapon's record to data and answers timing questions by comparing the fixed-step clock
 * with stored end times, so no timer has to be counted down. When the weapon's entity is enabled,
 * it also brings the local player's scope control and field of view into line with that weapon.
 */
#include "game/weapons/Weapon.h"

#include "game/util/FindObject.h"
#include "game/weapons/SniperScopeToggle.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"

namespace gb::game {

void Weapon::Reflect(TypeBuilder<Weapon>& t) {
  // In data "type" names the component itself, so the attack kind goes by "weaponType".
  t.Enum("weaponType", &Weapon::type, WeaponTypeNames())
      .Field("HAS_AMMO", &Weapon::HAS_AMMO)
      .Field("CLIP_SIZE", &Weapon::CLIP_SIZE)
      .Field("AMMO_IN_CLIP", &Weapon::AMMO_IN_CLIP)
      .Field("MOTION_TYPE_MOVEMENT_DIRECTIONAL", &Weapon::MOTION_TYPE_MOVEMENT_DIRECTIONAL)
      .Field("MOTION_TYPE_MOVEMENT_BASE", &Weapon::MOTION_TYPE_MOVEMENT_BASE)
      .Field("MOTION_TYPE_ATTACK", &Weapon::MOTION_TYPE_ATTACK)
      .Field("MOTION_TYPE_RELOAD", &Weapon::MOTION_TYPE_RELOAD)
      .Field("ATTACK_RATE", &Weapon::ATTACK_RATE)
      .Field("RELOAD_RATE", &Weapon::RELOAD_RATE)
      .Field("NEXT_ATTACK_EVENT", &Weapon::NEXT_ATTACK_EVENT)
      .Field("NEXT_RELOAD_EVENT", &Weapon::NEXT_RELOAD_EVENT)
      .Field("damage", &Weapon::damage)
      .Field("random", &Weapon::random)
      .Field("relayView", &Weapon::relayView)
      .Field("fire_sound", &Weapon::fire_sound)
      .Field("reload_sound", &Weapon::reload_sound)
      .Field("display_name", &Weapon::display_name)
      .Field("muzzle", &Weapon::muzzle)
      .Field("muzzle_flash", &Weapon::muzzle_flash)
      .Field("tracer", &Weapon::tracer)
      .Field("kick", &Weapon::kick)
      .Property("IS_ATTACKING", &Weapon::IS_ATTACKING, &Weapon::ReadOnly)
      .Property("CLIP_EMPTY", &Weapon::CLIP_EMPTY, &Weapon::ReadOnly)
      .Property("IS_RELOADING", &Weapon::IS_RELOADING, &Weapon::ReadOnly)
      .Property("HAS_AMMO_BOOL", &Weapon::HAS_AMMO_BOOL, &Weapon::ReadOnly)
      .Property("CLIP_FULL", &Weapon::CLIP_FULL, &Weapon::ReadOnly);
}

// Serves as the setter of all five computed properties: a write is logged and dropped, since their
// values follow from ammunition and time.
void Weapon::ReadOnly(bool) {
  world().log().Info("Weapon: that property is read-only");
}

bool Weapon::IS_ATTACKING() const {
  // With NEXT_ATTACK_EVENT at 10.35 this is true at 10.34 and false from 10.35 on; the initial 0
  // never blocks.
  return world().time().fixedTime < NEXT_ATTACK_EVENT;
}

bool Weapon::IS_RELOADING() const {
  return world().time().fixedTime < NEXT_RELOAD_EVENT;
}

void Weapon::OnEnable() {
  // Copies of other players' characters never touch the local HUD or camera.
  const NetworkIdentity* view = relayView.Get();
  // A character that never took part in a room (offline, in tests) is the local player's.
  if (!view || (view->viewId() != 0 && !view->isMine())) return;
  Entity* hud = world().FindWithTag("PlayerCanvas");
  Entity* scope = hud ? FindObject::Find(hud, "SniperAim") : nullptr;
  // The entity's name decides here, not the weapon type, so renaming the sniper rifle's entity
  // would take its scope away.
  if (entity().name() == kSniperName) {
    if (scope) scope->SetActive(true);
    return;
  }
  if (scope) {
    // Zooming out comes before hiding, because it also restores the movement controls and look
    // speeds that a scoped player would otherwise be left without.
    if (auto* toggle = scope->GetComponent<SniperScopeToggle>()) toggle->ZoomOut();
    scope->SetActive(false);
  }
  // Reset even when no scope control was found, so a narrowed view does not carry over to the next
  // weapon.
  if (Camera* cam = Camera::main(world())) cam->fieldOfView = kDefaultFieldOfView;
}

}  // namespace gb::game

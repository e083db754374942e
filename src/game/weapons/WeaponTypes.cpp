/*
 * Gathers the registration of the weapon components in one call; a component type left out here is
 * not added to the registry by it.
 */
#include "game/weapons/WeaponTypes.h"

#include "game/weapons/CameraKick.h"
#include "game/weapons/SniperScopeToggle.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponHud.h"
#include "game/weapons/WeaponManager.h"

namespace gb::game {

void RegisterWeaponTypes(TypeRegistry& types) {
  types.Add<Weapon>();
  types.Add<WeaponManager>();
  types.Add<SniperScopeToggle>();
  types.Add<WeaponHud>();
  types.Add<CameraKick>();
}

}  // namespace gb::game

/*
 * Hands the player character's component classes to a type registry, one Add call per class, and
 * keeps no state of its own.
 */
#include "game/player/PlayerTypes.h"

#include "game/player/AbstractTargetFollower.h"
#include "game/player/CameraClipGuard.h"
#include "game/player/CameraOrbitMy.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/FreeLookCam.h"
#include "game/player/NickName.h"
#include "game/player/PivotBasedCameraRig.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerMyController.h"
#include "game/player/PlayerTint.h"
#include "game/player/V_LookSync.h"

namespace gb::game {

// A class becomes known to the registry here only through its own Add line, so a new player
// component needs both its include above and a line below.
void RegisterPlayerTypes(TypeRegistry& types) {
  types.Add<PlayerMyController>();
  types.Add<CameraOrbitMy>();
  types.Add<CameraClipGuard>();
  types.Add<AbstractTargetFollower>();
  types.Add<PivotBasedCameraRig>();
  types.Add<FreeLookCam>();
  types.Add<CharacterAnimator>();
  types.Add<PlayerTint>();
  types.Add<PlayerManager>();
  types.Add<NickName>();
  types.Add<V_LookSync>();
}

}  // namespace gb::game

/*
 * Adds both control types to the registry the caller passes in.
 */
#include "game/match/TouchControlsTypes.h"

#include "game/match/Joystick.h"
#include "game/match/TouchPad.h"

namespace gb::game {

void RegisterTouchControlTypes(TypeRegistry& types) {
  types.Add<Joystick>();
  types.Add<TouchPad>();
}

}  // namespace gb::game

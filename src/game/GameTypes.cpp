#include "game/GameTypes.h"

#include "game/match/TouchControlsTypes.h"

namespace gb::game {

void RegisterGameTypes(TypeRegistry& types) { RegisterTouchControlTypes(types); }

}  // namespace gb::game

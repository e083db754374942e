#include "game/GameTypes.h"

#include "game/audio/SoundTypes.h"
#include "game/match/MatchTypes.h"
#include "game/match/TouchControlsTypes.h"
#include "game/player/PlayerTypes.h"

namespace gb::game {

void RegisterGameTypes(TypeRegistry& types) {
  RegisterMatchTypes(types);
  RegisterTouchControlTypes(types);
  RegisterPlayerTypes(types);
  RegisterSoundTypes(types);
}

}  // namespace gb::game

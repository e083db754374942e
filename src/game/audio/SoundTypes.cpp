/*
 * Adds the sound-playing components to the registry it is given; the caller decides when that
 * happens.
 */
#include "game/audio/SoundTypes.h"

#include "game/audio/CharacterSounds.h"
#include "game/audio/ImpactSounds.h"
#include "game/audio/RoomChimes.h"
#include "game/audio/UiSounds.h"

namespace gb::game {

void RegisterSoundTypes(TypeRegistry& types) {
  types.Add<CharacterSounds>();
  types.Add<ImpactSounds>();
  types.Add<RoomChimes>();
  types.Add<UiSounds>();
}

}  // namespace gb::game

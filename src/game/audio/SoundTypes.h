// Registers the game's sound-playing components.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterSoundTypes(TypeRegistry& types);

}  // namespace gb::game

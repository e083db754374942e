// Registers every component type of the game with a type registry (one call per folder).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterGameTypes(TypeRegistry& types);
// Every engine module's types, then the game's: what a client's world needs to load the data.
void RegisterAllTypes(TypeRegistry& types);
}  // namespace gb::game

// Registers every component type of the game with a type registry (one call per folder).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterGameTypes(TypeRegistry& types);
}

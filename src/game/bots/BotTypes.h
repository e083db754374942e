// Registers the bot components with a type registry (see MatchTypes.h).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterBotTypes(TypeRegistry& types);
}

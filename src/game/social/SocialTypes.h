// Registers the scores-and-chat components with a type registry (see MatchTypes.h).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterSocialTypes(TypeRegistry& types);
}

// Registers the sandbox components (props, gravity gun) with a type registry (see MatchTypes.h).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterSandboxTypes(TypeRegistry& types);
}

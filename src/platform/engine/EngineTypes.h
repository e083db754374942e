// Registers the engine's own component types (Animator) with a type registry.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb {
void RegisterEngineTypes(TypeRegistry& types);
}

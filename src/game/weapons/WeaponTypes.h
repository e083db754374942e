// Registers the weapon components with a type registry.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterWeaponTypes(TypeRegistry& types);

}  // namespace gb::game

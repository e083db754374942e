// Registers the small scene behaviours (spinners, turntable, quality selector, link buttons).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterUtilTypes(TypeRegistry& types);

}  // namespace gb::game

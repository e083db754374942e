// Reads a named bool or float field of a component reached through a plain Handle<Component>:
// how the character reads the parts that other components of the same template provide (the
// health component's "death", the gravity gun's "rotation", the weapon manager's motion types)
// without depending on their classes. An empty handle, or a component without that field,
// gives the fallback, so a character works the same whether those parts are there or not.
#pragma once

#include <string_view>

#include "platform/engine/Component.h"

namespace gb::game {

bool ReadBoolField(const Component* component, std::string_view field, bool fallback = false);
float ReadFloatField(const Component* component, std::string_view field, float fallback = 0);

}  // namespace gb::game

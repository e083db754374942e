// The engine's data value with the whole JSON library: include it where JSON values are built or
// read. Headers that only name `Json` get by with Reflection.h (the forward declarations).
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/Reflection.h"

// The camouflage, coins and advert component types. Call once at start-up:
//
//   RegisterCustomisationTypes(assets.types());
//
// Scenes then name them ("type": "Reklama").
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterCustomisationTypes(TypeRegistry& types);
}

// The lobby-and-match component types: start scene, consent, menu, room browser, match manager
// and the stand-ins of the HUD exit and the spawnable boxes. Call once at start-up:
//
//   RegisterMatchTypes(assets.types());
//
// Scenes and templates then name them ("type": "MainMenu", "type": "GameManager", ...). The
// match manager of a world is GameManager::Instance(world).
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {
void RegisterMatchTypes(TypeRegistry& types);
}

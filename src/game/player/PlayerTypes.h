// The player character's component types: the movement controller, the camera rig, the
// procedural animator of the primitive model and the per-player tint. Register them once at
// start-up, then build the character from its template:
//
//   RegisterPlayerTypes(assets.types());
//   Entity* me = net->Instantiate("MyPlayer", spawn.position(), spawn.rotation());
//
// docs/character.md describes the controller, the rig, the animator and the template's layout.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb::game {

void RegisterPlayerTypes(TypeRegistry& types);

}  // namespace gb::game

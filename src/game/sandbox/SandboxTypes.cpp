#include "game/sandbox/SandboxTypes.h"

#include "game/sandbox/IsInsideObject.h"
#include "game/sandbox/Prop.h"

namespace gb::game {

void RegisterSandboxTypes(TypeRegistry& types) {
  types.Add<Prop>();
  types.Add<IsInsideObject>();
}

}  // namespace gb::game

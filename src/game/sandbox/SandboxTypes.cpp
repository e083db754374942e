#include "game/sandbox/SandboxTypes.h"

#include "game/sandbox/GraviGun.h"
#include "game/sandbox/Prop.h"

namespace gb::game {

void RegisterSandboxTypes(TypeRegistry& types) {
  types.Add<Prop>();
  types.Add<GraviGun>();
}

}  // namespace gb::game

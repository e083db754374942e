/*
 * Adds each sandbox component class to the registry it is given. Only the classes named in the
 * function are added, so a new component needs its own line there and its include.
 */
#include "game/sandbox/SandboxTypes.h"

#include "game/sandbox/Bonus.h"
#include "game/sandbox/BonusManager.h"
#include "game/sandbox/DestroyTime.h"
#include "game/sandbox/GraviGun.h"
#include "game/sandbox/IsInsideObject.h"
#include "game/sandbox/Prop.h"
#include "game/sandbox/Rocket.h"
#include "game/sandbox/RocketRange.h"

namespace gb::game {

void RegisterSandboxTypes(TypeRegistry& types) {
  types.Add<Prop>();
  types.Add<GraviGun>();
  types.Add<Rocket>();
  types.Add<DestroyTime>();
  types.Add<RocketRange>();
  types.Add<IsInsideObject>();
  types.Add<BonusManager>();
  types.Add<Bonus>();
}

}  // namespace gb::game

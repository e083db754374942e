/*
 * Adds BotBrain, the one bot component here, to a registry.
 */
#include "game/bots/BotTypes.h"

#include "game/bots/BotBrain.h"

namespace gb::game {

void RegisterBotTypes(TypeRegistry& types) {
  types.Add<BotBrain>();
}

}  // namespace gb::game

/*
 * Adds the score manager and the chat manager to the registry passed in.
 */
#include "game/social/SocialTypes.h"

#include "game/social/ChatManager.h"
#include "game/social/ScoreManager.h"

namespace gb::game {

void RegisterSocialTypes(TypeRegistry& types) {
  types.Add<ScoreManager>();
  types.Add<ChatManager>();
}

}  // namespace gb::game

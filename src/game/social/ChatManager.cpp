#include "game/social/ChatManager.h"

#include "game/match/MatchInstances.h"
#include "platform/engine/World.h"

namespace gb::game {

ChatManager* ChatManager::Instance(const World& world) {
  return MatchInstances::Of(world).chatManager;
}

void ChatManager::Reflect(TypeBuilder<ChatManager>& t) {
  t.Field("message_template", &ChatManager::message_template)
      .Field("destroy_time", &ChatManager::destroy_time)
      .Op("PostMassage", &ChatManager::PostMassage)
      .Op("SendMessagePlayer", &ChatManager::SendMessagePlayer)
      .Op("PostKillMessage", &ChatManager::PostKillMessage)
      .Op("PostWarning", &ChatManager::PostWarning)
      .Op("PostGreenMessage", &ChatManager::PostGreenMessage);
}

void ChatManager::Awake() {
  MatchInstances::Of(world()).chatManager = this;
}

void ChatManager::OnDestroy() {
  if (Instance(world()) == this) MatchInstances::Of(world()).chatManager = nullptr;
}

// The feed itself is still to come.
void ChatManager::PostMassage(std::string) {}
void ChatManager::SendMessagePlayer(std::string) {}
void ChatManager::PostKillMessage(std::string, std::string) {}
void ChatManager::PostWarning(std::string) {}
void ChatManager::PostGreenMessage(std::string) {}

}  // namespace gb::game

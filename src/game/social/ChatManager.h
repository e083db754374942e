// The match's chat and event feed (on the "GameManager" entity, with its network identity):
// chat messages, kill lines and join/leave notices, each a HUD text line that removes itself
// destroy_time seconds after it was shown.
//
//   ChatManager::Instance(world())->SendMessagePlayer("hi");   // everybody sees "Ann: hi"
//   ChatManager::Instance(world())->PostKillMessage("Ann", "Ben");
#pragma once

#include <string>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class ChatManager : public NetworkBehaviour {
  GB_COMPONENT(ChatManager, NetworkBehaviour)
 public:
  // This world's chat manager, or null outside a match.
  static ChatManager* Instance(const World& world);

  TemplateRef message_template;  // one feed line: an entity with a Text
  float destroy_time = 2;        // s every line stays

  void Awake() override;
  void OnDestroy() override;

  // Shows one line with exactly this text; also the remote call "PostMassage".
  void PostMassage(std::string message);
  // A chat line from the local player, shown here and sent to the others.
  void SendMessagePlayer(std::string message);
  // The kill line: victim in green, killer in red.
  void PostKillMessage(std::string killer, std::string killed);
  void PostWarning(std::string message);
  void PostGreenMessage(std::string message);

  static void Reflect(TypeBuilder<ChatManager>& t);
};

}  // namespace gb::game

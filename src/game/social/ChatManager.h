// The match's chat and event feed (on the "GameManager" entity, with its network identity):
// chat messages, kill lines and join/leave notices, each a HUD text line under the HUD's `chat`
// container that removes itself destroy_time seconds after it was shown.
//
//   ChatManager::Instance(world())->SendMessagePlayer("hi");   // everybody sees "Ann: hi"
//   ChatManager::Instance(world())->PostKillMessage("Ann", "Ben");
//
// Line texts (mark-up is the UI's; names and messages go in as typed, mark-up and all):
//   chat   "<color=red>" + nickname + ":</color> " + message
//   kill   "<color=green>" + victim + "</color>  was killed by <color=red>" + killer + "</color> "
//   join   nickname + " Connected"        leave   nickname + " Disconnected"
//
// "PostMassage" carries a whole line from any peer, so every line shown is cleaned first: bytes
// that are not UTF-8 become U+FFFD, control characters spaces, and it is cut at kMaxLineBytes
// and kMaxLineChars. At most kMaxLines lines show at once; a new one removes the oldest early.
// A line that wraps is given the rows it needs, so it pushes the next one down.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb {
class Text;
}

namespace gb::game {

class ChatManager : public NetworkBehaviour {
  GB_COMPONENT(ChatManager, NetworkBehaviour)
 public:
  static constexpr std::size_t kMaxMessageChars = 120;  // characters of a typed message
  // Bytes of one line: the longest honest chat line (a 64-byte nickname and 120 four-byte
  // characters) fits.
  static constexpr std::size_t kMaxLineBytes = 600;
  // Characters of one line, mark-up included: the longest honest line (a 64-character nickname,
  // the chat mark-up and 120 characters) fits.
  static constexpr std::size_t kMaxLineChars = 210;
  static constexpr std::size_t kMaxLines = 8;  // lines shown at once

  // This world's chat manager, or null outside a match.
  static ChatManager* Instance(const World& world);

  TemplateRef message_template;  // one feed line: an entity with a Text
  float destroy_time = 2;        // s every line stays

  void Awake() override;
  void OnDestroy() override;

  // Shows one line with this text (cleaned, see above); also the remote call "PostMassage".
  void PostMassage(std::string message);
  // A chat line from the local player, shown here and sent to the others.
  void SendMessagePlayer(std::string message);
  // The kill line: victim in green, killer in red.
  void PostKillMessage(std::string killer, std::string killed);
  // A line whose whole text is red.
  void PostWarning(std::string message);
  // A line whose whole text is yellow.
  void PostGreenMessage(std::string message);

  void OnPlayerEnteredRoom(const NetPlayer& player) override;
  void OnPlayerLeftRoom(const NetPlayer& player) override;

  // The texts of the lines on show, oldest first (dumps, the inspector, scenarios).
  Json ShownLines() const;

  // What a line from anywhere becomes before it is shown.
  static std::string CleanLine(std::string_view line);
  // A typed message: cleaned and cut at kMaxMessageChars characters.
  static std::string CleanMessage(std::string_view message);

  static void Reflect(TypeBuilder<ChatManager>& t);

 private:
  // Shows the (cleaned) line; its text element, or null when there is nowhere to show it.
  Text* ShowLine(std::string_view line);
  // Grows a new line's height by the rows its text will wrap to.
  static void FitRows(Entity& entry, const Text& text);
  void SetReadOnlyJson(Json);

  std::vector<Handle<Entity>> lines_;  // the lines on show, oldest first
};

}  // namespace gb::game

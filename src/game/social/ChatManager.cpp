#include "game/social/ChatManager.h"

#include "platform/engine/Json.h"

#include <stdexcept>

#include "game/match/GuiManager.h"
#include "game/match/MatchInstances.h"
#include "platform/core/Utf8.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Text.h"

namespace gb::game {

namespace {
constexpr const char* kChatLineNickOpen = "<color=red>";
constexpr const char* kChatLineNickClose = ":</color> ";
constexpr const char* kKillLineVictimOpen = "<color=green>";
constexpr const char* kKillLineMiddle = "</color>  was killed by <color=red>";
constexpr const char* kKillLineEnd = "</color> ";
constexpr const char* kJoinLineSuffix = " Connected";
constexpr const char* kLeaveLineSuffix = " Disconnected";
const Color kWarningLineColor(1, 0, 0, 1);
const Color kNoticeLineColor(1, 0.9215686f, 0.0156863f, 1);
}  // namespace

ChatManager* ChatManager::Instance(const World& world) {
  return MatchInstances::Of(world).chatManager;
}

void ChatManager::Reflect(TypeBuilder<ChatManager>& t) {
  t.Field("message_template", &ChatManager::message_template)
      .Field("destroy_time", &ChatManager::destroy_time)
      .Property("lines", &ChatManager::ShownLines, &ChatManager::SetReadOnlyJson)
      .Op("PostMassage", &ChatManager::PostMassage)
      .Op("SendMessagePlayer", &ChatManager::SendMessagePlayer)
      .Op("PostKillMessage", &ChatManager::PostKillMessage)
      .Op("PostWarning", &ChatManager::PostWarning)
      .Op("PostGreenMessage", &ChatManager::PostGreenMessage);
}

void ChatManager::Awake() {
  MatchInstances::Of(world()).chatManager = this;
  RegisterRpc("PostMassage", &ChatManager::PostMassage);
}

void ChatManager::OnDestroy() {
  if (Instance(world()) == this) MatchInstances::Of(world()).chatManager = nullptr;
}

std::string ChatManager::CleanLine(std::string_view line) {
  // Sanitizing may triple a byte; what is cut off afterwards need not be looked at first.
  std::string clean = Utf8Sanitize(line.substr(0, std::min(line.size(), 4 * kMaxLineBytes)));
  // One line is one row of the feed: no line breaks, tabs or other control characters.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return Utf8Truncate(clean, kMaxLineBytes);
}

std::string ChatManager::CleanMessage(std::string_view message) {
  const std::string clean =
      Utf8Sanitize(message.substr(0, std::min(message.size(), 4 * kMaxMessageChars)));
  std::size_t end = 0;
  for (std::size_t chars = 0; end < clean.size() && chars < kMaxMessageChars; ++chars)
    end += Utf8CharLength(std::string_view(clean).substr(end));
  return clean.substr(0, end);
}

Text* ChatManager::ShowLine(std::string_view line) {
  GuiManager* gui = GuiManager::Instance(world());
  Entity* container = gui ? gui->chat.Get() : nullptr;
  if (!container) return nullptr;  // no HUD yet (or any more): the line is not shown
  Entity* entry = nullptr;
  try {
    entry = world().Instantiate(message_template.name, container);
  } catch (const DataError& e) {
    world().log().Error("ChatManager: cannot build the line: {}", e.what());
    return nullptr;
  }
  entry->transform().SetLocalScale(Vector3::one);
  Text* text = entry->GetComponentInChildren<Text>(true);
  if (text) {
    text->SetText(CleanLine(line));
  } else {
    world().log().Error("ChatManager: line template {} has no Text", message_template.name);
  }
  world().Destroy(entry, destroy_time);

  // A flood of lines would cover the screen for their lifetime: the oldest go early.
  std::erase_if(lines_, [](const Handle<Entity>& h) { return !h || h->destroyed(); });
  lines_.push_back(entry);
  while (lines_.size() > kMaxLines) {
    world().Destroy(lines_.front().Get());
    lines_.erase(lines_.begin());
  }
  return text;
}

void ChatManager::PostMassage(std::string message) {
  ShowLine(message);
}

void ChatManager::SendMessagePlayer(std::string message) {
  const std::string typed = CleanMessage(message);
  if (typed.empty()) return;
  NetworkService* net = world().tryNetwork();
  const std::string nickname = net ? net->localPlayer().nickname : std::string();
  const std::string line = CleanLine(kChatLineNickOpen + nickname + kChatLineNickClose + typed);
  PostMassage(line);
  if (NetworkIdentity* id = identity()) id->Rpc("PostMassage", RpcTarget::Others, line);
}

void ChatManager::PostKillMessage(std::string killer, std::string killed) {
  ShowLine(kKillLineVictimOpen + killed + kKillLineMiddle + killer + kKillLineEnd);
}

void ChatManager::PostWarning(std::string message) {
  if (Text* text = ShowLine(message)) text->color = kWarningLineColor;
}

void ChatManager::PostGreenMessage(std::string message) {
  if (Text* text = ShowLine(message)) text->color = kNoticeLineColor;
}

void ChatManager::OnPlayerEnteredRoom(const NetPlayer& player) {
  // The joiner's own arrival is not news to him.
  if (player.isLocal) return;
  PostMassage(player.nickname + kJoinLineSuffix);
}

void ChatManager::OnPlayerLeftRoom(const NetPlayer& player) {
  PostMassage(player.nickname + kLeaveLineSuffix);
}

Json ChatManager::ShownLines() const {
  Json out = Json::array();
  for (const Handle<Entity>& h : lines_) {
    const Entity* e = h.Get();
    if (!e || e->destroyed()) continue;
    const Text* text = e->GetComponentInChildren<Text>(true);
    out.push_back(text ? text->text() : std::string());
  }
  return out;
}

void ChatManager::SetReadOnlyJson(Json) {
  throw std::invalid_argument("read-only");
}

}  // namespace gb::game

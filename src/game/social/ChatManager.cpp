#include "game/social/ChatManager.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <stdexcept>

#include "game/match/GuiManager.h"
#include "game/match/MatchInstances.h"
#include "platform/core/Utf8.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextMarkup.h"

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
// The font is the renderer's, so a line is not measured here: its words are estimated from the
// bold face's advances by class of character (in ems, an em being the font size, rounded up)
// and wrapped as the UI wraps them (a word that does not fit starts a row; one longer than a
// row has a row of its own). Rows are kChatRowEms apart.
constexpr float kChatRowEms = 1.15f;

float ChatGlyphEms(unsigned char c) {
  if (c >= 0x80) return 1.0f;  // beyond ASCII: as wide as the widest Latin letters
  const auto in = [c](std::string_view set) { return set.find(static_cast<char>(c)) != set.npos; };
  if (in(" ijlI!.,:;'|")) return 0.36f;
  if (in("ftr")) return 0.52f;
  if (in("mwMW")) return 1.1f;
  return c >= 'A' && c <= 'Z' ? 0.8f : 0.7f;
}

// Byte length of the first `chars` characters of valid UTF-8 text (all of it when shorter).
std::size_t ChatPrefixBytes(std::string_view text, std::size_t chars) {
  std::size_t end = 0;
  for (std::size_t n = 0; end < text.size() && n < chars; ++n)
    end += std::max<std::size_t>(1, Utf8CharLength(text.substr(end)));
  return std::min(end, text.size());
}

// The rows plain UTF-8 text wraps to in a row rowEms wide.
int ChatRows(std::string_view text, float rowEms) {
  int rows = 1;
  float used = 0;  // ems of the current row
  for (std::size_t at = 0; at < text.size();) {
    const bool space = text[at] == ' ';
    float piece = 0;
    while (at < text.size() && (text[at] == ' ') == space) {
      piece += ChatGlyphEms(static_cast<unsigned char>(text[at]));
      at += std::max<std::size_t>(1, Utf8CharLength(text.substr(at)));
    }
    if (!space && used > 0 && used + piece > rowEms) {
      ++rows;
      used = 0;
    }
    if (space && used == 0 && rows > 1) continue;  // no leading spaces on a wrapped row
    used += piece;
  }
  return rows;
}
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
  // One line is one entry of the feed: no line breaks, tabs or other control characters.
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  clean.resize(ChatPrefixBytes(clean, kMaxLineChars));
  return Utf8Truncate(clean, kMaxLineBytes);
}

std::string ChatManager::CleanMessage(std::string_view message) {
  const std::string clean =
      Utf8Sanitize(message.substr(0, std::min(message.size(), 4 * kMaxMessageChars)));
  return clean.substr(0, ChatPrefixBytes(clean, kMaxMessageChars));
}

void ChatManager::FitRows(Entity& entry, const Text& text) {
  RectTransform* rt = entry.GetComponent<RectTransform>();
  if (!rt || rt->sizeDelta.y <= 0 || text.fontSize <= 0) return;
  // The layout has placed the line: its width in canvas units is its pixels over the scale,
  // and the scale is what its own height became.
  const Rect placed = rt->screenRect();
  if (placed.width <= 0 || placed.height <= 0) return;
  const float width = placed.width * rt->sizeDelta.y / placed.height;
  const int rows = ChatRows(StripMarkup(text.text()), width / static_cast<float>(text.fontSize));
  rt->sizeDelta.y += static_cast<float>(rows - 1) * kChatRowEms * text.fontSize;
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
    FitRows(*entry, *text);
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

/*
 * Turns kill announcements into kill counts, chat lines and scoreboard rows. An announcement
 * leaves through KillMessageToAll, arrives in KillMessageReceived, which compares the sender with
 * the victim, and goes on to KillMessage when the two match. The counts live in the player
 * properties, not here, so building the board means reading them back from the network service's
 * player list. Awake has to run first: it makes the manager reachable through Instance and gives
 * the remote call its handler.
 */
#include "game/social/ScoreManager.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <stdexcept>

#include "game/match/GuiManager.h"
#include "game/match/MatchInstances.h"
#include "game/social/ChatManager.h"
#include "game/social/PlayerProperties.h"
#include "game/util/FindObject.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Text.h"

namespace gb::game {

namespace {
constexpr const char* kScoreButton = "Score";
// Sizes the values written by GetScorePlayers and caps the cells read by ShownRows, so both treat
// a row's first three texts as its columns.
constexpr std::size_t kScoreRowTexts = 3;  // nickname, kills, deaths
}  // namespace

ScoreManager* ScoreManager::Instance(const World& world) {
  return MatchInstances::Of(world).scoreManager;
}

void ScoreManager::Reflect(TypeBuilder<ScoreManager>& t) {
  t.Field("player_button_template", &ScoreManager::player_button_template)
      .Field("players_button_list", &ScoreManager::players_button_list)
      .Property("rows", &ScoreManager::ShownRows, &ScoreManager::SetReadOnlyJson)
      .Op("KillMessage", &ScoreManager::KillMessage)
      .Op("KillMessageToAll", &ScoreManager::KillMessageToAll)
      .Op("GetScorePlayers", &ScoreManager::GetScorePlayers);
}

void ScoreManager::Awake() {
  MatchInstances::Of(world()).scoreManager = this;
  RegisterRpc("KillMessage", &ScoreManager::KillMessageReceived);
}

void ScoreManager::OnDestroy() {
  // The slot is cleared only while it still points here, so another manager that has registered
  // since is not dropped.
  if (Instance(world()) == this) MatchInstances::Of(world()).scoreManager = nullptr;
}

void ScoreManager::Start() {
  // Counts are per match: a new map scene starts them again.
  NetworkService* net = world().tryNetwork();
  if (!net || !net->inRoom()) return;
  const NetPlayer me = net->localPlayer();
  PlayerProperties::SetKills(*net, me, 0);
  PlayerProperties::SetDeaths(*net, me, 0);
}

void ScoreManager::Update() {
  if (!world().input().GetButtonDown(kScoreButton)) return;
  GuiManager* gui = GuiManager::Instance(world());
  Entity* board = gui ? gui->players_list.Get() : nullptr;
  if (!board) return;
  board->SetActive(!board->activeSelf());
  // activeSelf is read again after the toggle: opening rebuilds the rows, closing leaves them as
  // they are until the next build.
  if (board->activeSelf()) GetScorePlayers();
}

void ScoreManager::KillMessage(std::string killer, std::string killed) {
  NetworkService* net = world().tryNetwork();
  if (net && net->inRoom()) {
    const NetPlayer me = net->localPlayer();
    // Exact text: a suicide scores nothing, and neither does "Explosion" for anybody else.
    if (killer == me.nickname && killed != killer) PlayerProperties::AddKills(*net, me, 1);
  }
  // Outside the room check, so the line is posted for suicides and without a network too.
  if (ChatManager* chat = ChatManager::Instance(world())) chat->PostKillMessage(killer, killed);
}

void ScoreManager::KillMessageReceived(std::string killer, std::string killed,
                                       const RpcInfo& info) {
  NetworkService* net = world().tryNetwork();
  // Empty without a service or when the actor number matches no player; the announcement then
  // takes the uncounted path below.
  const std::optional<NetPlayer> sender =
      net ? net->Player(info.senderActorNr) : std::optional<NetPlayer>();
  if (sender && sender->nickname == killed) {
    KillMessage(std::move(killer), std::move(killed));
    return;
  }
  // insert reports true for an actor's first mismatch alone, so repeats do not fill the log, while
  // their chat lines are still posted.
  if (warnedSenders_.insert(info.senderActorNr).second)
    world().log().Warn("KillMessage: actor {} announced the death of '{}'; no kill counted",
                       info.senderActorNr, killed);
  if (ChatManager* chat = ChatManager::Instance(world())) chat->PostKillMessage(killer, killed);
}

void ScoreManager::KillMessageToAll(const std::string& killer, const std::string& killed) {
  // A true result from Rpc covers this client as well; going on to the direct call would post the
  // line twice.
  NetworkIdentity* id = identity();
  // Every client runs it, this one at once; outside a room only this one does.
  if (id && id->Rpc("KillMessage", RpcTarget::All, killer, killed)) return;
  KillMessage(killer, killed);
}

void ScoreManager::SortScorePlayers(std::vector<NetPlayer>& players) {
  // Kills/deaths of 5/2, 3/0 and 5/1 come out as 5/1, 5/2, 3/0. The sort is stable, which keeps
  // room order between full ties.
  std::stable_sort(players.begin(), players.end(), [](const NetPlayer& a, const NetPlayer& b) {
    const int ka = PlayerProperties::GetKills(a), kb = PlayerProperties::GetKills(b);
    if (ka != kb) return ka > kb;
    return PlayerProperties::GetDeaths(a) < PlayerProperties::GetDeaths(b);
  });
}

void ScoreManager::GetScorePlayers() {
  NetworkService* net = world().tryNetwork();
  std::vector<NetPlayer> players = net ? net->playerList() : std::vector<NetPlayer>();
  SortScorePlayers(players);

  // The old rows go before the root is looked up, so a missing root leaves an empty board, not a
  // stale one.
  for (const Handle<Entity>& row : players_button_list)
    if (Entity* e = row.Get()) world().Destroy(e);
  players_button_list.clear();

  GuiManager* gui = GuiManager::Instance(world());
  Entity* root = gui ? gui->players_list_root.Get() : nullptr;
  if (!root) return;
  for (const NetPlayer& player : players) {
    Entity* row = nullptr;
    try {
      row = world().Instantiate(player_button_template.name, root);
    } catch (const DataError& e) {
      world().log().Error("GetScorePlayers: cannot build the row: {}", e.what());
      return;
    }
    // Recorded before it is filled, so the next rebuild can destroy it whatever its texts turn out
    // to be.
    players_button_list.push_back(row);
    row->transform().SetLocalScale(Vector3::one);
    std::vector<Text*> texts;
    row->GetComponentsInChildren<Text>(texts, true);
    const std::string values[kScoreRowTexts] = {
        player.nickname, std::to_string(PlayerProperties::GetKills(player)),
        std::to_string(PlayerProperties::GetDeaths(player))};
    // Texts are matched by position and bounded by both counts: a row with two texts shows
    // nickname and kills, then the error below is logged.
    for (std::size_t i = 0; i < kScoreRowTexts && i < texts.size(); ++i)
      texts[i]->SetText(values[i]);
    if (texts.size() < kScoreRowTexts)
      world().log().Error("GetScorePlayers: row template {} has {} texts, not {}",
                          player_button_template.name, texts.size(), kScoreRowTexts);
    if (Entity* mark = FindObject::Find(row, kLocalRowMark)) mark->SetActive(player.isLocal);
  }
}

Json ScoreManager::ShownRows() const {
  Json out = Json::array();
  for (const Handle<Entity>& h : players_button_list) {
    const Entity* row = h.Get();
    // Rows that are gone or being destroyed are left out, so the result can be shorter than the
    // list.
    if (!row || row->destroyed()) continue;
    std::vector<Text*> texts;
    row->GetComponentsInChildren<Text>(texts, true);
    Json cells = Json::array();
    for (std::size_t i = 0; i < kScoreRowTexts && i < texts.size(); ++i)
      cells.push_back(texts[i]->text());
    out.push_back(std::move(cells));
  }
  return out;
}

// The "rows" property is registered with a setter; throwing makes a write fail visibly instead of
// being ignored.
void ScoreManager::SetReadOnlyJson(Json) {
  throw std::invalid_argument("read-only");
}

}  // namespace gb::game

// The match's score keeper (on the "GameManager" entity, with its network identity): counts the
// local player's kills when a kill announcement names it, posts the kill line, and shows the
// scoreboard on "Score" (Tab), sorted by kills.
//
//   ScoreManager::Instance(world())->KillMessageToAll("Ann", "Ben");   // remote call to all
//
// The announcement "KillMessage" (killer, killed) comes from the victim's own client, which
// names itself as `killed`. A copy whose sender is not the player called `killed` still shows
// its line but counts no kill: otherwise any client could hand out kills.
//
// The board is a snapshot: built when it opens (kills high to low, then deaths low to high,
// room order between equals), left as it is while it stays open.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class ScoreManager : public NetworkBehaviour {
  GB_COMPONENT(ScoreManager, NetworkBehaviour)
 public:
  // The child of a row shown only on the local player's own row.
  static constexpr const char* kLocalRowMark = "LocalMark";

  // This world's score manager, or null outside a match.
  static ScoreManager* Instance(const World& world);

  TemplateRef player_button_template;  // one scoreboard row: nickname, kills, deaths texts
  std::vector<Handle<Entity>> players_button_list;  // the rows shown

  void Awake() override;
  void OnDestroy() override;
  void Start() override;
  void Update() override;

  // A kill, on every client: the killer's own client counts it; every client posts the line.
  void KillMessage(std::string killer, std::string killed);
  // The remote call "KillMessage" as it arrives: counted only when it comes from the victim.
  void KillMessageReceived(std::string killer, std::string killed, const RpcInfo& info);
  // Sends "KillMessage" (killer, killed) to all clients through this manager's identity.
  void KillMessageToAll(const std::string& killer, const std::string& killed);
  // Rebuilds the scoreboard rows.
  void GetScorePlayers();
  // The board's order: kills high to low, then deaths low to high, equals as they came.
  static void SortScorePlayers(std::vector<NetPlayer>& players);

  // The texts of the rows on show, top to bottom: [nickname, kills, deaths] each (dumps, the
  // inspector, scenarios).
  Json ShownRows() const;

  static void Reflect(TypeBuilder<ScoreManager>& t);

 private:
  void SetReadOnlyJson(Json);

  std::set<int> warnedSenders_;  // actors whose mismatched announcement was logged
};

}  // namespace gb::game

// The match's score keeper (on the "GameManager" entity, with its network identity): counts the
// local player's kills when a kill announcement names it, posts the kill line, and shows the
// scoreboard on "Score" (Tab), sorted by kills.
//
//   ScoreManager::Instance(world())->KillMessageToAll("Ann", "Ben");   // remote call to all
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Json.h"
#include "platform/engine/Reflection.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class ScoreManager : public NetworkBehaviour {
  GB_COMPONENT(ScoreManager, NetworkBehaviour)
 public:
  // This world's score manager, or null outside a match.
  static ScoreManager* Instance(const World& world);

  TemplateRef player_button_template;  // one scoreboard row: nickname, kills, deaths texts
  std::vector<Handle<Entity>> players_button_list;  // the rows shown

  void Awake() override;
  void OnDestroy() override;
  void Start() override;
  void Update() override;

  // The remote call "KillMessage", on every client.
  void KillMessage(std::string killer, std::string killed);
  // Sends "KillMessage" (killer, killed) to all clients through this manager's identity.
  void KillMessageToAll(const std::string& killer, const std::string& killed);
  // Rebuilds the scoreboard rows.
  void GetScorePlayers();

  static void Reflect(TypeBuilder<ScoreManager>& t);
};

}  // namespace gb::game

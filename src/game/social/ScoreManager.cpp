#include "game/social/ScoreManager.h"

#include "game/match/MatchInstances.h"
#include "platform/engine/World.h"

namespace gb::game {

ScoreManager* ScoreManager::Instance(const World& world) {
  return MatchInstances::Of(world).scoreManager;
}

void ScoreManager::Reflect(TypeBuilder<ScoreManager>& t) {
  t.Field("player_button_template", &ScoreManager::player_button_template)
      .Field("players_button_list", &ScoreManager::players_button_list)
      .Op("KillMessage", &ScoreManager::KillMessage)
      .Op("GetScorePlayers", &ScoreManager::GetScorePlayers);
}

void ScoreManager::Awake() {
  MatchInstances::Of(world()).scoreManager = this;
}

void ScoreManager::OnDestroy() {
  if (Instance(world()) == this) MatchInstances::Of(world()).scoreManager = nullptr;
}

// The scores themselves are still to come.
void ScoreManager::Start() {}
void ScoreManager::Update() {}
void ScoreManager::KillMessage(std::string, std::string) {}
void ScoreManager::KillMessageToAll(const std::string&, const std::string&) {}
void ScoreManager::GetScorePlayers() {}

}  // namespace gb::game

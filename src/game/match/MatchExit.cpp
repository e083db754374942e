/*
 * Takes the player from a match back to the menu; without a network or ad service that step is
 * skipped and the scene still loads.
 */
#include "game/match/MatchExit.h"

#include "game/match/MatchScenes.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"

namespace gb::game {

void MatchExit::ExitLobby() {
  if (NetworkService* net = world().tryNetwork()) net->LeaveRoom();
  if (InterstitialService* ads = world().GetService<InterstitialService>())
    if (ads->IsLoaded()) ads->Show();
  world().LoadScene(kMenuScene);
}

}  // namespace gb::game

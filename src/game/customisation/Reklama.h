// The game's only contact with the advert services, and the owner of the coin balance.
//
// Two kinds of instance: the menu's (start_scene set) starts the services and gives a new install
// its 50 coins; each match scene's (on the "GameManager" entity, reached through the match
// manager's `reklama`) shows adverts during the match.
//
//   if (Reklama* ads = GameManager::Instance(world())->reklama.Get())
//     ads->ShowInterstitialTimer();   // at a death: only if loaded and the interval ran out
//   "onClick": [{"target": "GameManager", "component": "Reklama", "op": "ShowRewardAd"}]
//
// A rewarded video watched to the end adds 100 coins; a skipped or failed one adds nothing and,
// in a match, says so in the HUD's "RewardVideoInfo". The interstitial interval at a death starts
// only when an advert is actually shown: a death while none is loaded leaves the next death free
// to show one. Each instance has its own timer, which ends with its scene.
#pragma once

#include <string>

#include "platform/ads/RewardedVideoService.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Json.h"

namespace gb::game {

class Reklama : public Component {
  GB_COMPONENT(Reklama, Component)
 public:
  static constexpr float kDefaultInterval = 60;  // s between two interstitials at a death
  static constexpr int kStartingCoins = 50;
  static constexpr int kRewardCoins = 100;
  static constexpr const char* kCoinsKey = "Coins";
  static constexpr const char* kFirstTimeBalanceKey = "FirstTimeBalance";
  static constexpr const char* kCanvasName = "Canvas";
  static constexpr const char* kHudTag = "PlayerCanvas";

  bool start_scene = false;  // the menu's instance: starts the services, gives the first coins
  // The interstitial service's key; the settings string "ads.appKey" wins over it. Normally empty
  // here: the build's key lives in one place (the menu's AdvertStartup, or that setting).
  std::string appKey;
  std::string GameID;                         // the rewarded-video service's game identifier
  float time_between_add = kDefaultInterval;  // s
  bool timer_finish = true;                   // the interval has run out

  void Start() override;
  // Puts up the advert page (the "AdvertPanel" template) while a service shows an advert.
  void Update() override;

  // Offers a rewarded video; the result arrives in HandleShowResult.
  void ShowRewardAd();
  void HandleShowResult(ShowResult result);
  // Shows a loaded interstitial, whatever the interval says.
  void ShowInterstitial();
  // At a death: shows a loaded interstitial if the interval has run out, and starts it again.
  void ShowInterstitialTimer();
  // The interval: timer_finish is clear for t seconds.
  void TimerAdd(float t);

  // "Coins: " followed by the balance.
  static std::string BalanceText(int coins);
  // Writes the balance text under the menu's "Canvas" and the HUD tagged "PlayerCanvas", where
  // they exist.
  static void ShowBalance(World& world);

  static void Reflect(TypeBuilder<Reklama>& t);

 private:
  Routine TimerRoutine(float t);
  Handle<Entity> panel_;
  Handle<Entity> hud_;  // the HUD the balance was last written to
  void SayInHud(const std::string& message);
};

}  // namespace gb::game

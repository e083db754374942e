/*
 * Starts the advert services, shows their adverts and keeps the coin balance in the settings store
 * and on screen. With start_scene set, Start initialises the services and grants the first coins;
 * otherwise it only shows the balance. A rewarded video runs from ShowRewardAd through the
 * service's callback to HandleShowResult, which pays the coins. Update puts up the advert page
 * while a service is showing, and timer_finish spaces out the adverts of ShowInterstitialTimer.
 */
#include "game/customisation/Reklama.h"

#include "game/customisation/AdvertPanel.h"
#include "game/match/MatchScenes.h"
#include "game/util/FindObject.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Text.h"

namespace gb::game {

namespace {

constexpr const char* kReklamaNotInitialised = "Ads not initialized correctly try restart the app!";
constexpr const char* kReklamaContentNotReady =
    "Video is not ready yet, please wait then try again!";
constexpr const char* kReklamaPlacementNotReady = "Video is not ready yet.";
constexpr const char* kReklamaFailed = "Video failed to load!";
constexpr const char* kReklamaSkipped = "Video was skipped!";

// A name that is not found, or an entity without a Text, is passed over, so callers need not know
// which labels a page has.
void ReklamaWriteText(Entity* parent, const std::string& name, const std::string& text) {
  if (Entity* e = FindObject::Find(parent, name))
    if (Text* t = e->GetComponent<Text>()) t->SetText(text);
}

}  // namespace

void Reklama::Reflect(TypeBuilder<Reklama>& t) {
  t.Field("start_scene", &Reklama::start_scene)
      .Field("appKey", &Reklama::appKey)
      .Field("GameID", &Reklama::GameID)
      .Field("time_between_add", &Reklama::time_between_add)
      .Field("timer_finish", &Reklama::timer_finish)
      .Op("ShowRewardAd", &Reklama::ShowRewardAd)
      .Op("ShowInterstitial", &Reklama::ShowInterstitial)
      .Op("ShowInterstitialTimer", &Reklama::ShowInterstitialTimer)
      .Op("TimerAdd", &Reklama::TimerAdd);
}

std::string Reklama::BalanceText(int coins) {
  return "Coins: " + std::to_string(coins);
}

void Reklama::ShowBalance(World& world) {
  const SettingsStore* store = world.tryStore();
  if (!store) return;
  // Reads the store afresh, so a change to the coins has to be written there before this is
  // called. A missing entry shows as 0.
  const std::string text = BalanceText(store->GetInt(kCoinsKey, 0));
  if (Entity* canvas = world.Find(kCanvasName)) ReklamaWriteText(canvas, "Balance", text);
  if (Entity* hud = world.FindWithTag(kHudTag)) ReklamaWriteText(hud, "Balance", text);
}

void Reklama::Start() {
  if (!start_scene) {
    // The match's HUD shows the balance from the start, not only after a video.
    ShowBalance(world());
    return;
  }
  SettingsStore* store = world().tryStore();
  // A service that is already initialised is left alone, so coming back to the start scene does
  // not set it up again.
  if (InterstitialService* ads = world().GetService<InterstitialService>();
      ads && !ads->IsInitialized()) {
    std::string key = appKey;
    bool consent = false;
    if (store) {
      // A stored key replaces the scene's appKey even when it is empty, and then the service is
      // not initialised.
      if (store->HasKey(kAdAppKeyKey)) key = store->GetString(kAdAppKeyKey);
      // Personalised adverts only for a player who said yes on the consent page.
      consent = store->GetInt(kConsentSdkKey, 0) == 1;
    }
    if (!key.empty()) ads->Init(key, AdTypes::Interstitial, consent);
  }
  if (RewardedVideoService* rewarded = world().GetService<RewardedVideoService>();
      rewarded && !rewarded->IsInitialized() && !GameID.empty())
    rewarded->Init(GameID, /*testMode=*/false);
  // The flag marks the first start, not the balance, so a player who has spent everything down to
  // 0 is not given the starting coins again.
  if (store && store->GetInt(kFirstTimeBalanceKey, 0) != 1) {
    store->SetInt(kCoinsKey, kStartingCoins);
    store->SetInt(kFirstTimeBalanceKey, 1);
    store->Save();
  }
  ShowBalance(world());
}

void Reklama::Update() {
  // A match's HUD comes with the local character, after the scene started: it shows the balance
  // as soon as it is there (and again for the next character's HUD).
  if (!start_scene && !hud_.Get())
    if (Entity* hud = world().FindWithTag(kHudTag)) {
      // Remembering the HUD keeps the balance from being written again on each frame.
      hud_ = hud;
      ShowBalance(world());
    }
  if (panel_.Get() || !AdvertPanel::AnyShowing(world())) return;
  // One page at a time, whichever instance put it up (a page survives into a new scene only as
  // long as its advert does: the new scene's instance then puts up its own).
  if (world().Find(AdvertPanel::kTemplate)) return;
  // While this handle is valid, Update returns early without asking the services or searching by
  // name.
  panel_ = world().Instantiate(AdvertPanel::kTemplate);
}

void Reklama::SayInHud(const std::string& message) {
  if (Entity* hud = world().FindWithTag(kHudTag)) ReklamaWriteText(hud, "RewardVideoInfo", message);
}

void Reklama::ShowRewardAd() {
  RewardedVideoService* rewarded = world().GetService<RewardedVideoService>();
  if (!rewarded || !rewarded->IsInitialized()) SayInHud(kReklamaNotInitialised);
  world().log().Info("reward video loading");
  if (rewarded && rewarded->IsReady(RewardedVideoService::kRewardedPlacement)) {
    const PlacementContent content =
        rewarded->GetPlacementContent(RewardedVideoService::kRewardedPlacement);
    if (content.IsShowableVideo()) {
      world().log().Info("reward video shown");
      // The callback holds a handle because a bare this would dangle if the component were
      // destroyed before the video ended.
      Handle<Reklama> self(this);
      rewarded->Show(RewardedVideoService::kRewardedPlacement, [self](ShowResult result) {
        // The scene may have gone while the video played: then nobody is paid.
        if (Reklama* r = self.Get()) r->HandleShowResult(result);
      });
      return;
    }
    SayInHud(kReklamaContentNotReady);
    return;
  }
  if (!start_scene) SayInHud(kReklamaPlacementNotReady);
}

// Only Finished gets past the switch to the payment; Failed and Skipped return before the store is
// touched.
void Reklama::HandleShowResult(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
      if (!start_scene) SayInHud(kReklamaFailed);
      world().log().Error("The ad failed to be shown.");
      return;
    case ShowResult::Skipped:
      if (!start_scene) SayInHud(kReklamaSkipped);
      world().log().Info("The ad was skipped before reaching the end.");
      return;
    case ShowResult::Finished:
      break;
  }
  world().log().Info("The ad was successfully shown.");
  world().log().Info("reward video finished");
  if (SettingsStore* store = world().tryStore()) {
    // The balance is read at the moment of payment, so coins spent or earned since the video began
    // are kept in the sum.
    store->SetInt(kCoinsKey, store->GetInt(kCoinsKey, 0) + kRewardCoins);
    store->Save();
  }
  if (!start_scene)
    if (Entity* hud = world().FindWithTag(kHudTag))
      if (Entity* panel = FindObject::Find(hud, "RewardPanel")) panel->SetActive(false);
  // Has to follow the write above, since the text is made from the stored value.
  ShowBalance(world());
}

// Neither checks timer_finish nor starts the wait, so it is not held back by the spacing of
// ShowInterstitialTimer.
void Reklama::ShowInterstitial() {
  InterstitialService* ads = world().GetService<InterstitialService>();
  if (!ads || !ads->IsLoaded()) return;
  world().log().Info("ShowInterstitial: interstitial shown");
  ads->Show();
}

void Reklama::ShowInterstitialTimer() {
  InterstitialService* ads = world().GetService<InterstitialService>();
  // Returns before the timer is touched, so a call that finds no advert loaded does not use up a
  // wait.
  if (!ads || !ads->IsLoaded()) return;
  // With time_between_add at 60, a call 20 s after the last timed advert stops here, and one after
  // 70 s goes through.
  if (!timer_finish) return;
  TimerAdd(time_between_add);
  world().log().Info("ShowInterstitialTimer: interstitial shown; the next in {} s",
                     time_between_add);
  ads->Show();
}

// Also offered as a scene operation, so an event can hold back the timed interstitials for t
// seconds without showing one.
void Reklama::TimerAdd(float t) {
  StartRoutine(TimerRoutine(t));
}

// Holds timer_finish false for the length of the wait; the coroutine gives control back at Wait,
// so the game runs on meanwhile.
Routine Reklama::TimerRoutine(float t) {
  timer_finish = false;
  co_await Wait(t);
  timer_finish = true;
}

}  // namespace gb::game

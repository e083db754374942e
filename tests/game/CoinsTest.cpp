// The coin balance and the advert controller: the first coins of a new install, rewarded videos
// watched, skipped, failed or not ready, and interstitials at a death, on joining and on leaving.
// The menu's instance runs in the real menu scene; the match instance sits beside the real HUD.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/MatchRig.h"
#include "game/customisation/Reklama.h"
#include "game/util/FindObject.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {
namespace {

AdSettings QuickAds(AdOutcome outcome = AdOutcome::Auto, AdFill fill = AdFill::Always) {
  AdSettings s;
  s.initDelaySeconds = 0.1f;
  s.loadDelaySeconds = 0.2f;
  s.showSeconds = 1.0f;
  s.videoSeconds = 1.0f;
  s.outcome = outcome;
  s.fill = fill;
  return s;
}

class CoinsTest : public ::testing::Test {
 protected:
  // A client with the rewarded service beside the rig's interstitial one.
  MatchClient& Add(const std::string& scene, std::unique_ptr<SettingsStore> store = nullptr,
                   AdSettings ads = QuickAds()) {
    MatchClient& c = rig.AddClient("p", "", std::move(store));
    c.ads->SetSettings(ads);
    rewarded = std::make_unique<RewardedVideoService>(ads, c.world->log());
    c.world->SetService<RewardedVideoService>(rewarded.get());
    if (!scene.empty()) c.world->LoadSceneNow(scene);
    return c;
  }
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / MatchRig::kFrame + 0.5f); ++i) {
      rewarded->Tick(MatchRig::kFrame);
      rig.Step();
    }
  }
  // A match scene's instance beside the HUD.
  Reklama* MatchInstance(MatchClient& c, float interval = 60) {
    c.world->Instantiate("PlayerCanvas");
    Entity* e = c.world->CreateEntity("GameManager");
    Reklama* r = e->AddComponent<Reklama>();
    r->time_between_add = interval;
    rewarded->Init("gravbox-test", false);
    c.ads->Init(std::string(48, 'a'), AdTypes::Interstitial, false);
    Run(0.5f);  // both services have an advert ready
    return r;
  }
  static std::string HudText(MatchClient& c, const char* name) {
    Entity* hud = c.world->FindWithTag("PlayerCanvas");
    Entity* e = FindObject::Find(hud, name);
    Text* t = e ? e->GetComponent<Text>() : nullptr;
    return t ? t->text() : "<missing>";
  }
  static std::string MenuBalance(MatchClient& c) {
    Entity* e = FindObject::Find(c.world->Find("Canvas"), "Balance");
    Text* t = e ? e->GetComponent<Text>() : nullptr;
    return t ? t->text() : "<missing>";
  }

  MatchRig rig;
  std::unique_ptr<RewardedVideoService> rewarded;
};

TEST_F(CoinsTest, AFreshInstallStartsWithFiftyCoinsAndLaterStartsKeepTheBalance) {
  MatchClient& first = Add("MainMenu");
  Run(0.1f);
  EXPECT_EQ(first.store->GetInt("Coins"), 50);
  EXPECT_EQ(first.store->GetInt("FirstTimeBalance"), 1);
  EXPECT_EQ(MenuBalance(first), "Coins: 50");

  // The same device later, after spending and earning: the start leaves the balance alone.
  first.store->SetInt("Coins", 140);
  first.world->LoadSceneNow("MainMenu");
  Run(0.1f);
  EXPECT_EQ(first.store->GetInt("Coins"), 140);
  EXPECT_EQ(MenuBalance(first), "Coins: 140");
}

TEST_F(CoinsTest, TheMenuStartsBothAdvertServices) {
  MatchClient& c = Add("MainMenu");
  Run(0.5f);
  EXPECT_TRUE(c.ads->IsInitialized());
  EXPECT_TRUE(rewarded->IsInitialized());
  EXPECT_TRUE(rewarded->IsReady(RewardedVideoService::kRewardedPlacement));
  // The key is configuration and never shows in the log.
  for (const LogLine& line : c.world->log().Capture())
    EXPECT_EQ(line.text.find("0f3c9a7e5b21d4c86a0e"), std::string::npos) << line.text;
}

TEST_F(CoinsTest, ARewardedVideoPaysOnlyWhenWatchedToTheEnd) {
  struct Case {
    const char* name;
    AdOutcome outcome;
    bool closeEarly;
    int coins;            // after, from 40
    const char* message;  // in the HUD's RewardVideoInfo
    bool panelShown;      // the HUD's reward panel after the video
  };
  const Case cases[] = {
      {"watched", AdOutcome::Auto, false, 140, "", false},
      {"closed early", AdOutcome::Auto, true, 40, "Video was skipped!", true},
      {"skipped", AdOutcome::Skip, false, 40, "Video was skipped!", true},
      {"failed", AdOutcome::Fail, false, 40, "Video failed to load!", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto store = SettingsStore::OpenInMemory();
    store->SetInt("Coins", 40);
    store->SetInt("FirstTimeBalance", 1);
    MatchClient& c = Add("", std::move(store), QuickAds(k.outcome));
    Reklama* r = MatchInstance(c);
    Entity* panel = FindObject::Find(c.world->FindWithTag("PlayerCanvas"), "RewardPanel");
    ASSERT_NE(panel, nullptr);
    panel->SetActive(true);
    r->ShowRewardAd();
    Run(0.3f);
    if (k.closeEarly) rewarded->Close();
    Run(1.2f);
    EXPECT_EQ(c.store->GetInt("Coins"), k.coins);
    EXPECT_EQ(HudText(c, "RewardVideoInfo"), k.message);
    EXPECT_EQ(panel->activeSelf(), k.panelShown);
    if (k.coins == 140) {
      EXPECT_EQ(HudText(c, "Balance"), "Coins: 140");
    }
    rig.Remove(c).reset();
  }
}

TEST_F(CoinsTest, AVideoNotReadySaysSoInAMatchAndNothingInTheMenu) {
  auto store = SettingsStore::OpenInMemory();
  store->SetInt("Coins", 40);
  store->SetInt("FirstTimeBalance", 1);
  MatchClient& c = Add("", std::move(store), QuickAds(AdOutcome::Auto, AdFill::Never));
  Reklama* match = MatchInstance(c);
  match->ShowRewardAd();
  Run(1.2f);
  EXPECT_EQ(HudText(c, "RewardVideoInfo"), "Video is not ready yet.");
  EXPECT_EQ(c.store->GetInt("Coins"), 40);

  // The menu's instance stays quiet.
  Reklama* menu = c.world->CreateEntity("Menu")->AddComponent<Reklama>();
  menu->start_scene = true;
  Text* info = FindObject::Find(c.world->FindWithTag("PlayerCanvas"), "RewardVideoInfo")
                   ->GetComponent<Text>();
  info->SetText("");
  menu->ShowRewardAd();
  Run(1.2f);
  EXPECT_EQ(info->text(), "");
  EXPECT_EQ(c.store->GetInt("Coins"), 40);
}

TEST_F(CoinsTest, ARewardedServiceNeverStartedSaysSo) {
  MatchClient& c = Add("");
  c.world->Instantiate("PlayerCanvas");
  Reklama* r = c.world->CreateEntity("GameManager")->AddComponent<Reklama>();
  Run(0.1f);
  r->ShowRewardAd();
  Run(0.1f);
  EXPECT_EQ(HudText(c, "RewardVideoInfo"), "Video is not ready yet.");
  EXPECT_TRUE(c.LogHas("reward video loading"));
  // The first message is overwritten by the second in the one text, as both go there.
  r->ShowRewardAd();
  EXPECT_EQ(c.store->GetInt("Coins"), 0);
}

TEST_F(CoinsTest, InterstitialsAtADeathRespectTheIntervalOthersDoNot) {
  MatchClient& c = Add("");
  Reklama* r = MatchInstance(c, 60);
  // Two deaths 5 s apart: only the first shows one.
  r->ShowInterstitialTimer();
  Run(0.05f);
  EXPECT_EQ(c.ads->ShownCount(), 1);
  c.ads->Close();
  Run(5.0f);
  ASSERT_TRUE(c.ads->IsLoaded());
  r->ShowInterstitialTimer();
  Run(0.05f);
  EXPECT_EQ(c.ads->ShownCount(), 1);
  // Joining or leaving shows a loaded one even inside the interval.
  r->ShowInterstitial();
  Run(0.05f);
  EXPECT_EQ(c.ads->ShownCount(), 2);
  c.ads->Close();
  // After the interval a death shows one again.
  Run(56.0f);
  r->ShowInterstitialTimer();
  Run(0.05f);
  EXPECT_EQ(c.ads->ShownCount(), 3);
}

TEST_F(CoinsTest, ADeathWithNoInterstitialLoadedLeavesTheNextDeathFree) {
  MatchClient& c = Add("");
  Reklama* r = MatchInstance(c, 60);
  r->ShowInterstitialTimer();
  Run(0.05f);
  c.ads->Close();  // the next one is loading now
  Run(0.05f);
  ASSERT_FALSE(c.ads->IsLoaded());
  Reklama* other = c.world->CreateEntity("Other")->AddComponent<Reklama>();
  Run(0.05f);
  other->ShowInterstitialTimer();  // none loaded: nothing shown, no interval started
  other->ShowInterstitial();
  EXPECT_TRUE(other->timer_finish);
  Run(0.5f);
  EXPECT_EQ(c.ads->ShownCount(), 1);
  other->ShowInterstitialTimer();
  Run(0.05f);
  EXPECT_EQ(c.ads->ShownCount(), 2);
}

TEST_F(CoinsTest, TheAdvertPageComesUpWithTheAdvertAndGoesWithIt) {
  MatchClient& c = Add("");
  Reklama* r = MatchInstance(c, 60);
  r->ShowInterstitial();
  Run(0.1f);
  Entity* page = c.world->Find("AdvertPanel");
  ASSERT_NE(page, nullptr);
  Text* countdown = page->FindChild("Page/Countdown")->GetComponent<Text>();
  EXPECT_EQ(countdown->text(), "Closes in 1 s");
  Text* control = page->FindChild("Page/Close/Label")->GetComponent<Text>();
  EXPECT_EQ(control->text(), "Close");
  Run(1.1f);  // the interstitial's time is up
  EXPECT_EQ(c.world->Find("AdvertPanel"), nullptr);

  r->ShowRewardAd();
  Run(0.1f);
  page = c.world->Find("AdvertPanel");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->FindChild("Page/Close/Label")->GetComponent<Text>()->text(), "Skip");
  EXPECT_EQ(page->FindChild("Page/Countdown")->GetComponent<Text>()->text(), "Reward in 1 s");
}

}  // namespace
}  // namespace gb::game::match_test

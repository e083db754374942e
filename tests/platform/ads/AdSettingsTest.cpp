// Advert settings from the store, and the listener list the services use.
#include "platform/ads/AdSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdTestUtil.h"
#include "platform/ads/InterstitialService.h"
#include "platform/ads/RewardedVideoService.h"

namespace gb {
namespace {

// Checks how advert settings come out of a key-value store and how they then steer the services.
// The settings tests write keys starting with "ads." into a fresh in-memory store, call
// AdSettings::FromStore and compare the fields; the log is checked as a second result, empty for
// usable input and naming the key otherwise. One test passes a loaded profile to both services and
// ticks them by hand, because their delays only run down inside Tick. The last test stands apart
// and covers AdEvent, whose listener list may change while Invoke is walking it.
TEST(AdSettings, AnEmptyStoreGivesTheDefaults) {
  Logger log("test");
  auto store = SettingsStore::OpenInMemory(log);
  AdSettings s = AdSettings::FromStore(*store, log);
  EXPECT_EQ(s.initDelaySeconds, 1.0f);
  EXPECT_EQ(s.loadDelaySeconds, 2.0f);
  EXPECT_EQ(s.showSeconds, 5.0f);
  EXPECT_EQ(s.videoSeconds, 15.0f);
  EXPECT_EQ(s.outcome, AdOutcome::Auto);
  EXPECT_EQ(s.fill, AdFill::Always);
  // An absent key is an ordinary case, so falling back to the default must not warn.
  EXPECT_TRUE(log.Capture().empty());
}

TEST(AdSettings, StoredValuesOverrideTheDefaults) {
  Logger log("test");
  auto store = SettingsStore::OpenInMemory(log);
  // Zero is a usable delay and has to override the 1.0 default; only values below zero are
  // refused.
  store->SetFloat("ads.initDelaySeconds", 0.0f);
  store->SetFloat("ads.loadDelaySeconds", 0.5f);
  store->SetInt("ads.showSeconds", 3);  // whole seconds may be stored as an int
  store->SetFloat("ads.videoSeconds", 30.0f);
  store->SetString("ads.outcome", "skip");
  store->SetString("ads.fill", "never");
  AdSettings s = AdSettings::FromStore(*store, log);
  EXPECT_EQ(s.initDelaySeconds, 0.0f);
  EXPECT_EQ(s.loadDelaySeconds, 0.5f);
  EXPECT_EQ(s.showSeconds, 3.0f);
  EXPECT_EQ(s.videoSeconds, 30.0f);
  EXPECT_EQ(s.outcome, AdOutcome::Skip);
  EXPECT_EQ(s.fill, AdFill::Never);

  // Round trip: each word the store accepts must come back from ToString unchanged, which ties the
  // parser and the printer to one spelling.
  for (const char* word : {"auto", "finish", "skip", "fail"}) {
    store->SetString("ads.outcome", word);
    EXPECT_STREQ(ToString(AdSettings::FromStore(*store, log).outcome), word);
  }
  EXPECT_TRUE(log.Capture().empty());
}

TEST(AdSettings, UnusableValuesKeepTheDefaultAndAreLogged) {
  struct Case {
    const char* key;
    // Lambdas without captures convert to this plain function pointer. Each row picks its own
    // setter because a value of the wrong type, such as the string "15" for a number, is one of
    // the things under test.
    void (*set)(SettingsStore&, const char*);
  };
  const Case cases[] = {
      {"ads.loadDelaySeconds", [](SettingsStore& s, const char* k) { s.SetFloat(k, -1.0f); }},
      {"ads.showSeconds",
       [](SettingsStore& s, const char* k) {
         // NaN compares false with everything, so a plain "less than zero" check would let it
         // through.
         s.SetFloat(k, std::numeric_limits<float>::quiet_NaN());
       }},
      {"ads.videoSeconds", [](SettingsStore& s, const char* k) { s.SetString(k, "15"); }},
      {"ads.initDelaySeconds", [](SettingsStore& s, const char* k) { s.SetInt(k, -3); }},
      {"ads.outcome", [](SettingsStore& s, const char* k) { s.SetString(k, "Finish"); }},
      {"ads.fill", [](SettingsStore& s, const char* k) { s.SetInt(k, 1); }},
  };
  // All six fields are compared in every case, so one bad key is also shown not to disturb the
  // other five.
  const AdSettings defaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Logger log("test");
    auto store = SettingsStore::OpenInMemory(log);
    c.set(*store, c.key);
    AdSettings s = AdSettings::FromStore(*store, log);
    EXPECT_EQ(s.initDelaySeconds, defaults.initDelaySeconds);
    EXPECT_EQ(s.loadDelaySeconds, defaults.loadDelaySeconds);
    EXPECT_EQ(s.showSeconds, defaults.showSeconds);
    EXPECT_EQ(s.videoSeconds, defaults.videoSeconds);
    EXPECT_EQ(s.outcome, defaults.outcome);
    EXPECT_EQ(s.fill, defaults.fill);
    EXPECT_TRUE(testing::Logged(log, LogLevel::Warn, c.key));
  }
}

TEST(AdSettings, AProfileSteersBothServices) {
  Logger log("test");
  auto store = SettingsStore::OpenInMemory(log);
  store->SetFloat("ads.loadDelaySeconds", 0.5f);
  store->SetFloat("ads.initDelaySeconds", 0.25f);
  store->SetFloat("ads.videoSeconds", 1.0f);
  AdSettings settings = AdSettings::FromStore(*store, log);

  InterstitialService interstitial(settings, log);
  interstitial.Init(std::string(48, 'a'), AdTypes::Interstitial, true);
  // The interstitial waits for the load delay alone: 0.25 + 0.25 reaches 0.5 s. If the 0.25 s init
  // delay counted here too, it would not be loaded until 0.75 s.
  interstitial.Tick(0.25f);
  EXPECT_FALSE(interstitial.IsLoaded());
  interstitial.Tick(0.25f);
  EXPECT_TRUE(interstitial.IsLoaded());

  RewardedVideoService rewarded(settings, log);
  rewarded.Init("1234567", false);
  for (int i = 0; i < 3; ++i) rewarded.Tick(0.25f);  // 0.25 s init + 0.5 s load
  ASSERT_TRUE(rewarded.IsReady(RewardedVideoService::kRewardedPlacement));
  std::vector<ShowResult> results;
  rewarded.Show(RewardedVideoService::kRewardedPlacement,
                [&](ShowResult r) { results.push_back(r); });
  // Four steps of 0.25 s play out the 1 s video from the profile, and the default Auto outcome
  // turns a video watched to its end into Finished.
  for (int i = 0; i < 4; ++i) rewarded.Tick(0.25f);
  EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished}));
}

TEST(AdEvent, ListenersMayAddAndRemoveListenersWhileItRuns) {
  AdEvent<int> event;
  std::vector<std::string> heard;
  // Declared before the first listener because that lambda captures it by reference; the real id
  // is filled in below, before the first Invoke.
  int second = 0;
  event.AddListener([&](int v) {
    heard.push_back("first " + std::to_string(v));
    // In the second Invoke this id has already been removed, and removing it again must be
    // harmless.
    event.RemoveListener(second);  // skipped at once, even in this invocation
    event.AddListener([&](int w) { heard.push_back("added " + std::to_string(w)); });
  });
  second = event.AddListener([&](int v) { heard.push_back("second " + std::to_string(v)); });
  event.Invoke(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"first 1"}));
  // The two left are the first listener and the one it added; the added one was not called during
  // the Invoke that added it.
  EXPECT_EQ(event.ListenerCount(), 2u);
  heard.clear();
  event.Invoke(2);  // the first listener adds another each time
  EXPECT_EQ(heard, (std::vector<std::string>{"first 2", "added 2"}));
  event.RemoveAllListeners();
  event.Invoke(3);
  EXPECT_EQ(event.ListenerCount(), 0u);
}

}  // namespace
}  // namespace gb

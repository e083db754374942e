// The interstitial stand-in: load, show, close and reload on its own clock.
#include "platform/ads/InterstitialService.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/ads/AdTestUtil.h"

namespace gb {
namespace {

using testing::Clock;
using testing::Trace;

// Drives the interstitial service on simulated time and compares what it reports with an exact
// timeline. Clock advances the service in 0.25 s steps, and Recorder turns each event into a line
// stamped with the clock's time. State changes made by Show and Close are visible at once, while
// their events are heard on the next Tick, so many tests check both the state right after a call
// and the trace afterwards. Init with a well-formed key has to come before anything loads, and the
// cycle then repeats: load, show, close, reload.
const std::string kKey = "0123456789abcdefABCDEF0123456789abcdef0123456789";  // 48 hex digits

// Fields not set here keep their defaults, so fill stays Always unless a test changes it.
AdSettings Timings(float load, float show) {
  AdSettings s;
  s.loadDelaySeconds = load;
  s.showSeconds = show;
  return s;
}

// Records every event with the service time it was heard at.
struct Recorder {
  // The lambdas hold this object and the clock by reference, so a Recorder must stay where it was
  // built for as long as the service is ticked. Clock adds the step to now before it ticks the
  // service, so a stamp is the end of the step in which the event was raised.
  Recorder(InterstitialService& ads, Clock<InterstitialService>& clock) {
    ads.onLoaded.AddListener([&] { trace.Add(clock.now, "loaded"); });
    ads.onLoadFailed.AddListener([&] { trace.Add(clock.now, "load failed"); });
    ads.onShown.AddListener([&](const std::string& p) { trace.Add(clock.now, "shown " + p); });
    ads.onClosed.AddListener([&](const std::string& p) { trace.Add(clock.now, "closed " + p); });
  }
  Trace trace;
};

// Traced on the clock: the load ends at 2.00, Show is called there and heard at 2.25, the page
// ends at 2 + 5 = 7.00 and the reload at 9.00. The second Show uses the default placement name.
TEST(InterstitialService, LoadsShowsClosesAndReloadsOnItsDelays) {
  Logger log("test");
  InterstitialService ads(Timings(2.0f, 5.0f), log);
  Clock clock(ads);
  Recorder rec(ads, clock);
  EXPECT_EQ(ads.GetState(), InterstitialService::State::NotInitialized);

  ASSERT_TRUE(ads.Init(kKey, AdTypes::Interstitial, true));
  EXPECT_EQ(ads.GetState(), InterstitialService::State::Loading);
  clock.Run(1.75f);
  EXPECT_FALSE(ads.IsLoaded());
  clock.Run(0.25f);
  EXPECT_TRUE(ads.IsLoaded());

  ads.Show("death");
  EXPECT_TRUE(ads.IsShowing());  // at once; the event follows on the next Tick
  EXPECT_FALSE(ads.IsLoaded());
  EXPECT_EQ(ads.ShowingPlacement(), "death");
  // The countdown starts in Show itself, not at the "shown" event one step later; otherwise the
  // page would close at 7.25.
  EXPECT_EQ(ads.ShowRemainingSeconds(), 5.0f);
  clock.Run(4.75f);
  EXPECT_TRUE(ads.IsShowing());
  EXPECT_EQ(ads.ShowRemainingSeconds(), 0.25f);
  clock.Run(0.25f);
  EXPECT_FALSE(ads.IsShowing());
  EXPECT_EQ(ads.GetState(), InterstitialService::State::Loading);
  clock.Run(2.0f);
  EXPECT_TRUE(ads.IsLoaded());
  ads.Show();
  // Long enough to hear the second "shown" but far short of its 5 s, so the trace ends with that
  // page still up.
  clock.Run(1.0f);

  EXPECT_EQ(rec.trace.lines, (std::vector<std::string>{
                                 "2.00 loaded",
                                 "2.25 shown death",
                                 "7.00 closed death",
                                 "9.00 loaded",
                                 "9.25 shown DefaultInterstitial",
                             }));
  EXPECT_EQ(ads.ShownCount(), 2);
}

// Close is called at 3.00 and the 2 s reload counts from that call, giving 5.00. Counting from the
// "closed" event at 3.25 would give 5.25.
TEST(InterstitialService, CloseTakesThePageDownEarlyAndTheReloadCountsFromThere) {
  Logger log("test");
  InterstitialService ads(Timings(2.0f, 5.0f), log);
  Clock clock(ads);
  Recorder rec(ads, clock);
  ads.Init(kKey, AdTypes::Interstitial, true);
  clock.Run(2.0f);
  ads.Show("exit");
  clock.Run(1.0f);
  ads.Close();
  EXPECT_FALSE(ads.IsShowing());
  ads.Close();  // a second close changes nothing
  clock.Run(1.75f);
  EXPECT_FALSE(ads.IsLoaded());
  clock.Run(0.25f);
  EXPECT_TRUE(ads.IsLoaded());
  EXPECT_EQ(rec.trace.lines, (std::vector<std::string>{
                                 "2.00 loaded",
                                 "2.25 shown exit",
                                 "3.25 closed exit",  // heard on the Tick after Close
                                 "5.00 loaded",
                             }));
}

TEST(InterstitialService, ShowDoesNothingUnlessAnAdvertIsLoaded) {
  Logger log("test");
  InterstitialService ads(Timings(2.0f, 5.0f), log);
  Clock clock(ads);
  Recorder rec(ads, clock);
  ads.Show();  // not initialised
  // Longer than the load delay on purpose: time ticked before Init must not count, so the load
  // ends at 3 + 2 = 5.00 rather than at once.
  clock.Run(3.0f);
  ads.Init(kKey, AdTypes::Interstitial, true);
  ads.Show();  // still loading
  clock.Run(1.0f);
  EXPECT_FALSE(ads.IsShowing());
  clock.Run(1.0f);
  ads.Show("first");
  ads.Show("second");  // already showing: the page stays the first one
  clock.Run(0.25f);
  EXPECT_EQ(ads.ShowingPlacement(), "first");
  EXPECT_EQ(ads.ShownCount(), 1);
  EXPECT_EQ(rec.trace.lines, (std::vector<std::string>{"5.00 loaded", "5.25 shown first"}));
}

// The bad keys cover a length one short and one over, a wrong character at the end and in the
// middle, and text of the right byte count that is not ASCII. A refused key must leave the service
// untouched, so a later Init can still succeed.
TEST(InterstitialService, MalformedApplicationKeysAreRefusedWithoutLoggingThem) {
  const std::string badKeys[] = {
      "",
      kKey.substr(0, 47),
      kKey + "0",
      kKey.substr(0, 47) + "g",
      kKey.substr(0, 24) + " " + kKey.substr(25),
      kKey.substr(0, 46) + "\xC3\xA9",  // 48 bytes, not hexadecimal
  };
  for (const std::string& key : badKeys) {
    SCOPED_TRACE("key of " + std::to_string(key.size()) + " bytes");
    Logger log("test");
    InterstitialService ads(Timings(0.5f, 5.0f), log);
    Clock clock(ads);
    EXPECT_FALSE(ads.Init(key, AdTypes::Interstitial, true));
    EXPECT_FALSE(ads.IsInitialized());
    // Four times the load delay, so a load started by the refused Init would have finished by now.
    clock.Run(2.0f);
    EXPECT_FALSE(ads.IsLoaded());
    EXPECT_TRUE(testing::Logged(log, LogLevel::Error, "application key refused"));
    // A shorter key has no eight-character piece to look for, and searching for the empty string
    // would match every log line.
    if (key.size() >= 8) {
      EXPECT_FALSE(testing::LogContains(log, key.substr(0, 8)));
    }
    // A good key afterwards still initialises.
    EXPECT_TRUE(ads.Init(kKey, AdTypes::Interstitial, true));
  }
  Logger log("test");
  InterstitialService ads(Timings(0.5f, 5.0f), log);
  ASSERT_TRUE(ads.Init(kKey, AdTypes::Interstitial | AdTypes::RewardedVideo, true));
  EXPECT_TRUE(testing::LogContains(log, "application key set"));
  // An accepted key must stay out of the log as well. It is cut into six pieces of eight
  // characters, at offsets 0 to 40, so that logging just a part of it is caught too.
  for (std::size_t at = 0; at + 8 <= kKey.size(); at += 8)
    EXPECT_FALSE(testing::LogContains(log, kKey.substr(at, 8)));
}

TEST(InterstitialService, WithoutFillLoadsFailAndAreRetried) {
  Logger log("test");
  AdSettings settings = Timings(2.0f, 5.0f);
  settings.fill = AdFill::Never;
  InterstitialService ads(settings, log);
  Clock clock(ads);
  Recorder rec(ads, clock);
  ads.Init(kKey, AdTypes::Interstitial, true);
  clock.Run(4.0f);
  EXPECT_FALSE(ads.IsLoaded());
  settings.fill = AdFill::Always;
  ads.SetSettings(settings);
  clock.Run(2.0f);
  EXPECT_TRUE(ads.IsLoaded());
  settings.fill = AdFill::Never;
  ads.SetSettings(settings);  // the loaded advert goes too
  EXPECT_FALSE(ads.IsLoaded());
  EXPECT_EQ(rec.trace.lines,
            (std::vector<std::string>{"2.00 load failed", "4.00 load failed", "6.00 loaded"}));
}

// The first Init decides everything: the second returns false and changes neither the advert types
// nor the refused consent.
TEST(InterstitialService, InitWithoutTheInterstitialTypeLoadsNothingAndInitIsOnce) {
  Logger log("test");
  InterstitialService ads(Timings(0.5f, 5.0f), log);
  Clock clock(ads);
  EXPECT_TRUE(ads.Init(kKey, AdTypes::RewardedVideo, false));
  EXPECT_TRUE(ads.IsInitialized());
  EXPECT_FALSE(ads.Init(kKey, AdTypes::Interstitial, true));  // ignored
  clock.Run(3.0f);
  // Idle means initialised with nothing to load. Three seconds is six load delays, so a load would
  // have shown itself.
  EXPECT_EQ(ads.GetState(), InterstitialService::State::Idle);
  EXPECT_FALSE(ads.HasConsent());
}

TEST(InterstitialService, ConsentIsKeptAndCanChange) {
  Logger log("test");
  InterstitialService ads(Timings(0.5f, 5.0f), log);
  ads.Init(kKey, AdTypes::Interstitial, false);
  EXPECT_FALSE(ads.HasConsent());
  ads.SetConsent(true);
  EXPECT_TRUE(ads.HasConsent());
  EXPECT_TRUE(testing::Logged(log, LogLevel::Info, "consent given"));
}

// Show is called from within the onLoaded event, so the service must cope with a state change
// while it is raising events. Over 7 s adverts are shown at 1, 3, 5 and 7 s and closed at 2, 4 and
// 6 s, which gives four shows and three closes.
TEST(InterstitialService, ListenersRunInsideTickAndMayShowAgain) {
  Logger log("test");
  InterstitialService ads(Timings(1.0f, 1.0f), log);
  Clock clock(ads);
  int closed = 0;
  // Show every advert as soon as it loads, the way a looping attract screen would.
  ads.onLoaded.AddListener([&] { ads.Show("loop"); });
  ads.onClosed.AddListener([&](const std::string&) { ++closed; });
  ads.Init(kKey, AdTypes::Interstitial, true);
  clock.Run(1.0f);
  EXPECT_TRUE(ads.IsShowing());
  clock.Run(6.0f);  // load 1 s + show 1 s per cycle
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(ads.ShownCount(), 4);
}

// A negative step would push the load further away, and a NaN added to a running time would leave
// it NaN for good. After all three bad steps a single 1 s tick must still complete the 1 s load.
TEST(InterstitialService, BadDeltaTimesDoNotAdvanceTheClock) {
  Logger log("test");
  InterstitialService ads(Timings(1.0f, 5.0f), log);
  ads.Init(kKey, AdTypes::Interstitial, true);
  for (float dt : {-5.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}) ads.Tick(dt);
  EXPECT_FALSE(ads.IsLoaded());
  ads.Tick(1.0f);
  EXPECT_TRUE(ads.IsLoaded());
}

}  // namespace
}  // namespace gb

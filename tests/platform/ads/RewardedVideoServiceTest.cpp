// The rewarded-video stand-in: initialisation, placements and exactly one result per Show.
#include "platform/ads/RewardedVideoService.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdTestUtil.h"

namespace gb {
namespace {

using testing::Clock;
// Drives the rewarded-video service on simulated time and checks that each Show yields a single
// result, at a known moment. Init starts an initialisation delay, then the placement loads, and
// only then can Show play a video; in other states Show still answers, with Failed. Results and
// failures arrive through the callback during a later Tick, never inside Show, which lets a
// callback call Show again. Clock supplies the 0.25 s steps, and Results stores each answer with
// its arrival time.
constexpr const char* kVideo = RewardedVideoService::kRewardedPlacement;

// Initialisation takes 1 s and loading 2 s, so the placement is ready 3 s after Init; that is why
// many tests run the clock for 3 s before Show.
AdSettings Timings(AdOutcome outcome = AdOutcome::Auto) {
  AdSettings s;
  s.initDelaySeconds = 1.0f;
  s.loadDelaySeconds = 2.0f;
  s.videoSeconds = 15.0f;
  s.outcome = outcome;
  return s;
}

// Every result a Show produced, with the time it arrived.
struct Results {
  std::vector<ShowResult> got;
  std::vector<float> at;
  // got and at are filled together, so equal indexes belong to one result. The callback keeps a
  // pointer to this object and a reference to the clock, so both must stay in place until the
  // result has arrived.
  RewardedVideoService::ResultCallback Callback(Clock<RewardedVideoService>& clock) {
    return [this, &clock](ShowResult r) {
      got.push_back(r);
      at.push_back(clock.now);
    };
  }
};

TEST(RewardedVideoService, InitialisesThenLoadsThePlacement) {
  Logger log("test");
  RewardedVideoService ads(Timings(), log);
  Clock clock(ads);
  std::vector<std::string> heard;
  ads.onInitialized.AddListener([&] { heard.push_back("initialised"); });
  ads.onReady.AddListener([&](const std::string& p) { heard.push_back("ready " + p); });

  // The placement goes from NotAvailable to Waiting when initialisation ends, and becomes ready
  // when its load ends.
  EXPECT_EQ(ads.GetPlacementState(kVideo), PlacementState::NotAvailable);
  ASSERT_TRUE(ads.Init("1234567", false));
  // Init returning true means the request was accepted; the service counts as initialised only
  // after its 1 s delay.
  EXPECT_FALSE(ads.IsInitialized());
  EXPECT_FALSE(ads.IsTestMode());
  clock.Run(1.0f);
  EXPECT_TRUE(ads.IsInitialized());
  EXPECT_EQ(ads.GetPlacementState(kVideo), PlacementState::Waiting);
  EXPECT_FALSE(ads.GetPlacementContent(kVideo).IsShowableVideo());
  clock.Run(1.75f);
  EXPECT_FALSE(ads.IsReady(kVideo));
  clock.Run(0.25f);
  EXPECT_TRUE(ads.IsReady(kVideo));
  PlacementContent content = ads.GetPlacementContent(kVideo);
  EXPECT_TRUE(content.IsShowableVideo());
  EXPECT_TRUE(content.rewarded);
  EXPECT_EQ(content.placement, kVideo);

  EXPECT_FALSE(ads.IsReady("video"));  // not one of its placements
  // An unknown placement is answered with ordinary, not showable content rather than an error, so
  // callers may ask about any name.
  EXPECT_EQ(ads.GetPlacementContent("video").state, PlacementState::NotAvailable);
  EXPECT_FALSE(ads.GetPlacementContent("video").IsShowableVideo());
  EXPECT_EQ(heard, (std::vector<std::string>{"initialised", "ready rewardedVideo"}));
}

// A video that runs out reports in the Tick that ends it, at 15.0 s. One closed at 3.0 s reports
// on the following step, at 3.25 s. A forced Finish or Skip changes which result is given but not
// when, while a forced Fail reports on the first step after Show.
TEST(RewardedVideoService, EachShowEndsWithExactlyOneResult) {
  struct Case {
    const char* name;
    AdOutcome outcome;
    std::optional<float> closeAfter;  // seconds into the video; none: watched to the end
    ShowResult expected;
    float endsAfter;  // seconds from Show until the result arrives
  };
  const Case cases[] = {
      {"watched", AdOutcome::Auto, std::nullopt, ShowResult::Finished, 15.0f},
      {"closed early", AdOutcome::Auto, 3.0f, ShowResult::Skipped, 3.25f},
      {"forced finish, closed early", AdOutcome::Finish, 3.0f, ShowResult::Finished, 3.25f},
      {"forced finish, watched", AdOutcome::Finish, std::nullopt, ShowResult::Finished, 15.0f},
      {"forced skip, watched", AdOutcome::Skip, std::nullopt, ShowResult::Skipped, 15.0f},
      {"forced fail", AdOutcome::Fail, std::nullopt, ShowResult::Failed, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logger log("test");
    RewardedVideoService ads(Timings(c.outcome), log);
    Clock clock(ads);
    ads.Init("1234567", false);
    clock.Run(3.0f);
    ASSERT_TRUE(ads.IsReady(kVideo));

    Results results;
    ads.Show(kVideo, results.Callback(clock));
    EXPECT_TRUE(results.got.empty()) << "the result never arrives inside Show";
    // A forced failure never starts a video, so the service is not showing even right after Show.
    EXPECT_EQ(ads.IsShowing(), c.outcome != AdOutcome::Fail);
    if (c.closeAfter) {
      clock.Run(*c.closeAfter);
      ads.Close();
    }
    // Outlasts the 15 s video and leaves time for a wrongly repeated result to turn up; the second
    // Close and the extra second look for one more.
    clock.Run(20.0f);
    ads.Close();  // nothing left to close
    clock.Run(1.0f);

    ASSERT_EQ(results.got.size(), 1u);
    EXPECT_EQ(results.got[0], c.expected);
    // Show was called at 3.0 s on the clock, so arrival is 3.0 plus the case's offset, such as 3.0
    // + 3.25 = 6.25.
    EXPECT_EQ(results.at[0], 3.0f + c.endsAfter);
    EXPECT_FALSE(ads.IsShowing());
  }
}

// Whatever the reason, a Show that cannot play gives the same answer: no video, nothing inside the
// call, and Failed one step later. This holds even before Init, so Tick must deliver results on a
// service that was never initialised.
TEST(RewardedVideoService, ShowFailsAtTheNextTickWhenItCannotPlay) {
  struct Case {
    const char* name;
    AdFill fill;
    float initialisedFor;  // seconds ticked after Init before Show (negative: no Init)
    const char* placement;
  };
  const Case cases[] = {
      {"not initialised", AdFill::Always, -1.0f, kVideo},
      {"initialising", AdFill::Always, 0.5f, kVideo},
      {"still loading", AdFill::Always, 2.0f, kVideo},
      {"no fill", AdFill::Never, 10.0f, kVideo},
      {"unknown placement", AdFill::Always, 10.0f, "video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logger log("test");
    AdSettings settings = Timings();
    settings.fill = c.fill;
    RewardedVideoService ads(settings, log);
    Clock clock(ads);
    if (c.initialisedFor >= 0) {
      ads.Init("1234567", true);
      // The times pick the phase: 0.5 s is inside the 1 s initialisation, 2.0 s is inside the load
      // that ends at 3.0 s, and 10 s is well past both.
      clock.Run(c.initialisedFor);
    }
    Results results;
    ads.Show(c.placement, results.Callback(clock));
    EXPECT_FALSE(ads.IsShowing());
    EXPECT_TRUE(results.got.empty());
    const float shownAt = clock.now;
    // Long enough for a placement that was still loading to become ready; the failed request must
    // not be kept and played then.
    clock.Run(20.0f);
    ASSERT_EQ(results.got.size(), 1u);
    EXPECT_EQ(results.got[0], ShowResult::Failed);
    EXPECT_EQ(results.at[0], shownAt + 0.25f);
  }
}

// The refused request gets its own Failed through its own callback and leaves the running video's
// clock alone, so the first still ends at 3 + 15 = 18 s.
TEST(RewardedVideoService, ASecondShowWhilePlayingFailsAndTheFirstGoesOn) {
  Logger log("test");
  RewardedVideoService ads(Timings(), log);
  Clock clock(ads);
  ads.Init("1234567", false);
  clock.Run(3.0f);
  Results first, second;
  ads.Show(kVideo, first.Callback(clock));
  clock.Run(1.0f);
  ads.Show(kVideo, second.Callback(clock));
  clock.Run(14.0f);
  EXPECT_EQ(second.got, (std::vector<ShowResult>{ShowResult::Failed}));
  EXPECT_EQ(first.got, (std::vector<ShowResult>{ShowResult::Finished}));
  EXPECT_EQ(first.at[0], 18.0f);
}

// The video starts at 3 s and is closed at 8 s. The 2 s reload counts from Close, so the placement
// is still Waiting at 9.75 s and ready at 10 s.
TEST(RewardedVideoService, ThePlacementReloadsAfterEachVideo) {
  Logger log("test");
  RewardedVideoService ads(Timings(), log);
  Clock clock(ads);
  std::vector<std::string> ended;
  ads.onEnded.AddListener(
      [&](const std::string& p, ShowResult r) { ended.push_back(p + " " + ToString(r)); });
  ads.Init("1234567", false);
  clock.Run(3.0f);
  ads.Show(kVideo, nullptr);  // a show without a callback is allowed
  // Starting a video uses up the loaded advert at once, not when the video ends.
  EXPECT_FALSE(ads.IsReady(kVideo));
  EXPECT_EQ(ads.ShowingPlacement(), kVideo);
  clock.Run(5.0f);
  EXPECT_EQ(ads.VideoRemainingSeconds(), 10.0f);
  ads.Close();
  clock.Run(1.75f);
  EXPECT_EQ(ads.GetPlacementState(kVideo), PlacementState::Waiting);
  clock.Run(0.25f);
  EXPECT_TRUE(ads.IsReady(kVideo));
  EXPECT_EQ(ended, (std::vector<std::string>{"rewardedVideo skipped"}));
}

TEST(RewardedVideoService, ACallbackMayShowAgainWithoutRecursion) {
  Logger log("test");
  AdSettings settings = Timings();
  settings.fill = AdFill::Never;
  RewardedVideoService ads(settings, log);
  Clock clock(ads);
  ads.Init("1234567", false);
  int attempts = 0;
  // Retrying from the callback must not recurse: each retry's result waits for the next Tick.
  std::function<void(ShowResult)> retry = [&](ShowResult) {
    // The limit of 100 keeps a recursing service from running on without end: it would then report
    // 100 attempts, and the check for 10 would fail cleanly.
    if (++attempts < 100) ads.Show(kVideo, retry);
  };
  ads.Show(kVideo, retry);
  // Each Tick delivers the one waiting result, whose callback queues the next, so ten ticks make
  // exactly ten attempts. A service that also delivered results queued during the same Tick would
  // run through to the limit.
  for (int i = 0; i < 10; ++i) ads.Tick(0.25f);
  EXPECT_EQ(attempts, 10);
}

TEST(RewardedVideoService, InitNeedsAGameIdAndHappensOnce) {
  Logger log("test");
  RewardedVideoService ads(Timings(), log);
  EXPECT_FALSE(ads.Init("", false));
  EXPECT_TRUE(testing::Logged(log, LogLevel::Error, "empty game id"));
  // Five times the initialisation delay, to show that the refused Init started nothing; it does
  // not use up the single allowed Init either.
  ads.Tick(5.0f);
  EXPECT_FALSE(ads.IsInitialized());
  EXPECT_TRUE(ads.Init("1234567", true));
  // Refused although the first Init is still in its delay, and the test mode from the first call
  // stays.
  EXPECT_FALSE(ads.Init("7654321", false));
  EXPECT_TRUE(ads.IsTestMode());
}

}  // namespace
}  // namespace gb

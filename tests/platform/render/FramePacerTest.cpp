// The frame cap: a paced loop keeps to the schedule its cap defines (checked on made-up times,
// and in real time only that it never runs faster), menus are held to 60, and the cap persists in
// the settings store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/render/FramePacer.h"
#include "platform/store/SettingsStore.h"

namespace gb::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Frames a paced loop makes in the given time, each frame doing workMs of work first.
int FramesIn(FramePacer& pacer, int fps, double seconds, double workMs = 0) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  int frames = 0;
  while (Clock::now() < end) {
    if (workMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(workMs));
    pacer.Wait(fps);
    ++frames;
  }
  return frames;
}

using Ms = std::chrono::duration<double, std::milli>;

// The schedule, fed made-up frame start times: deadlines one period apart while frames keep up,
// whatever each frame's own work took.
TEST(FramePacerTest, DeadlinesFallOnePeriodApart) {
  for (int fps : {30, 60, 120, 1000}) {
    SCOPED_TRACE(fps);
    const Ms period(1000.0 / fps);
    FramePacer pacer;
    const Clock::time_point t0{};
    Clock::time_point due = pacer.Schedule(t0, fps);
    EXPECT_NEAR(Ms(due - t0).count(), period.count(), 1e-3);
    for (int frame = 1; frame <= 100; ++frame) {
      // Each frame starts when the last was due plus up to 90 % of a period of work.
      const auto start =
          due + std::chrono::duration_cast<Clock::duration>(period * (frame % 10) / 11.0);
      due = pacer.Schedule(start, fps);
    }
    EXPECT_NEAR(Ms(due - t0).count(), 101 * period.count(), 0.01) << "the rate holds on average";
  }
}

TEST(FramePacerTest, AStalledFrameIsNotMadeUpWithABurst) {
  FramePacer pacer;
  const Clock::time_point t0{};
  Clock::time_point due = pacer.Schedule(t0, 60);
  due = pacer.Schedule(due, 60);
  const Clock::time_point stalled = due + std::chrono::milliseconds(200);  // twelve frames lost
  due = pacer.Schedule(stalled, 60);
  EXPECT_EQ(due, stalled) << "the frame after a stall is due at once";
  const Clock::time_point next = pacer.Schedule(due, 60);
  EXPECT_NEAR(Ms(next - due).count(), 1000.0 / 60, 1e-3) << "then one period, no rush to catch up";
  // Late by less than a period: the next deadline keeps the old rhythm.
  const Clock::time_point late = next + std::chrono::milliseconds(10);
  EXPECT_NEAR(Ms(pacer.Schedule(late, 60) - next).count(), 1000.0 / 60, 1e-3);
}

// In real time only the bound that load cannot break is checked: a paced loop never runs faster
// than its cap (a busy machine can only make it slower).
TEST(FramePacerTest, ALoopNeverRunsFasterThanItsCap) {
  for (int fps : {60, 120}) {
    SCOPED_TRACE(fps);
    FramePacer pacer;
    pacer.Wait(fps);  // the count starts here
    const int frames = FramesIn(pacer, fps, 0.5, 1.0);
    EXPECT_LE(frames, fps * 0.5 + 2);
    EXPECT_LE(pacer.averageRate(), fps * 1.02);
  }
}

TEST(FramePacerTest, UnlimitedDoesNotSleep) {
  FramePacer pacer;
  pacer.Wait(0);
  pacer.Wait(0);
  EXPECT_EQ(pacer.lastWaitMilliseconds(), 0.0f);
}

TEST(FramePacerTest, MenusAreHeldToSixtyWhateverTheCap) {
  struct Case {
    int cap, inMatch, inMenu, menuScene;
  };
  // A menu that shows a 3D scene (the showcase behind the main page) is held to 30: on software
  // GL each of its frames is a full 3D pass.
  const Case cases[] = {
      {20, 20, 20, 20}, {30, 30, 30, 30}, {60, 60, 60, 30}, {120, 120, 60, 30}, {0, 0, 60, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    FramePacer pacer;
    ASSERT_TRUE(pacer.SetCap(c.cap));
    EXPECT_EQ(pacer.EffectiveCap(true), c.inMatch);
    EXPECT_EQ(pacer.EffectiveCap(true, true), c.inMatch);
    EXPECT_EQ(pacer.EffectiveCap(false), c.inMenu);
    EXPECT_EQ(pacer.EffectiveCap(false, true), c.menuScene);
  }
}

class FramePacerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gb-pacer-" + std::to_string(getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FramePacerStoreTest, TheCapPersistsAcrossRuns) {
  {
    auto store = SettingsStore::Open(dir);
    FramePacer pacer(store.get());
    EXPECT_EQ(pacer.cap(), FramePacer::kDefaultCap);
    EXPECT_EQ(FramePacer::kDefaultCap, 60);
    EXPECT_TRUE(pacer.SetCap(120));
  }  // no Save here: SetCap saved it
  {
    auto store = SettingsStore::Open(dir);
    EXPECT_EQ(store->GetInt("FrameCap", -1), 120);
    FramePacer pacer(store.get());
    EXPECT_EQ(pacer.cap(), 120);
    EXPECT_TRUE(pacer.SetCap(0));
  }
  auto store = SettingsStore::Open(dir);
  EXPECT_EQ(FramePacer(store.get()).cap(), 0);
}

TEST_F(FramePacerStoreTest, OutOfRangeCapsAreRefused) {
  auto store = SettingsStore::Open(dir);
  FramePacer pacer(store.get());
  for (int bad : {-1, 5, 9, 1001}) {
    EXPECT_FALSE(pacer.SetCap(bad)) << bad;
    EXPECT_EQ(pacer.cap(), 60);
  }
  store->SetInt("FrameCap", 3);
  EXPECT_EQ(FramePacer(store.get()).cap(), 60) << "a bad saved value keeps the default";
  store->SetString("FrameCap", "120");
  EXPECT_EQ(FramePacer(store.get()).cap(), 60);
}

}  // namespace
}  // namespace gb::test

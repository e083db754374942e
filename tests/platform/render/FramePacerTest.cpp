// The frame cap: a paced loop runs at the rate the cap defines (counted over about a second of
// real time, since the rate is the behaviour), menus are held to 60, and the cap persists in the
// settings store.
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

TEST(FramePacerTest, ALoopRunsAtItsCapWithinTenPercent) {
  for (int fps : {30, 60, 120}) {
    SCOPED_TRACE(fps);
    FramePacer pacer;
    pacer.Wait(fps);  // the count starts here
    const int frames = FramesIn(pacer, fps, 1.0, 2.0);
    EXPECT_GE(frames, fps * 0.9);
    EXPECT_LE(frames, fps * 1.1);
    EXPECT_NEAR(pacer.averageRate(), fps, fps * 0.1);
  }
}

TEST(FramePacerTest, AStalledFrameIsNotMadeUpWithABurst) {
  FramePacer pacer;
  pacer.Wait(60);
  pacer.Wait(60);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // twelve frames' time lost
  pacer.Wait(60);
  const int frames = FramesIn(pacer, 60, 0.5);
  EXPECT_LE(frames, 33) << "no rush of frames to catch up";
  EXPECT_GE(frames, 27);
}

TEST(FramePacerTest, UnlimitedDoesNotSleep) {
  FramePacer pacer;
  pacer.Wait(0);
  pacer.Wait(0);
  EXPECT_EQ(pacer.lastWaitMilliseconds(), 0.0f);
}

TEST(FramePacerTest, MenusAreHeldToSixtyWhateverTheCap) {
  struct Case {
    int cap, inMatch, inMenu;
  };
  const Case cases[] = {{30, 30, 30}, {60, 60, 60}, {120, 120, 60}, {0, 0, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    FramePacer pacer;
    ASSERT_TRUE(pacer.SetCap(c.cap));
    EXPECT_EQ(pacer.EffectiveCap(true), c.inMatch);
    EXPECT_EQ(pacer.EffectiveCap(false), c.inMenu);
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

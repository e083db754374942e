// `gravbox play --headless` idling in the menus paces its frames: at the saved "FrameCap", and
// at most 60 per second outside a match. Runs the real binary for about five seconds (start-up
// included) and reads the rate it logs on exit (a rate the cap defines, not a speed).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "app/CommandRun.h"

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/store/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

class PlayPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gb-playpacing-" + std::to_string(getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Frames per second of a headless run of about five seconds with this cap saved.
  double RateWithCap(int cap) {
    {
      auto store = gb::SettingsStore::Open(dir);
      store->SetInt("FrameCap", cap);
      store->Save();
    }
    const std::string cmd = "timeout -s TERM 5 " + std::string(GRAVBOX_BINARY) +
                            " play --headless --profile " + dir.string() + " --data " +
                            GRAVBOX_DATA_DIR + " 2>&1";
    const std::string out = gb::test::RunCommand(cmd).output;
    std::smatch m;
    const std::regex line(R"(frame pacing: (\d+) frames in ([0-9.]+) s, ([0-9.]+) per second)");
    if (!std::regex_search(out, m, line)) {
      ADD_FAILURE() << "no pacing line in:\n" << out;
      return 0;
    }
    EXPECT_GT(std::stod(m[2]), 1.0) << "paced for over a second after start-up";
    return std::stod(m[3]);
  }

  fs::path dir;
};

TEST_F(PlayPacing, AHeadlessMenuRunsAtTheCapAndAtMostSixty) {
  struct Case {
    int cap;
    double expected;  // frames per second in the menus
  };
  for (const Case& c : {Case{30, 30}, Case{120, 60}, Case{0, 60}}) {
    SCOPED_TRACE(c.cap);
    const double rate = RateWithCap(c.cap);
    // Never faster than the rule allows; a busy machine (tests in parallel, sanitizers) can only
    // make it slower, so below the rate only a loop that plainly is not paced by it fails.
    EXPECT_LE(rate, c.expected * 1.05);
    EXPECT_GE(rate, c.expected * 0.5);
  }
}

}  // namespace

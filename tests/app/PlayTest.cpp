// `gravbox play --headless` as a user runs it: the frame count it was asked for, and a settings
// store that cannot be opened.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "app/CommandRun.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using PlayRun = gb::test::CommandRun;

// --server points at a port nobody listens on: the run never connects (nothing presses
// Connect), and no room service is started in the process.
PlayRun RunPlay(const std::string& args) {
  const std::string cmd = std::string(GRAVBOX_BINARY) + " play --headless --server 127.0.0.1:9" +
                          " --data " + GRAVBOX_DATA_DIR + " " + args + " 2>&1";
  return gb::test::RunCommand(cmd);
}

class PlayCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gb-playtest-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(PlayCli, HeadlessRunsExactlyTheFramesAskedFor) {
  for (int frames : {1, 7, 30}) {
    const PlayRun r =
        RunPlay("--frames " + std::to_string(frames) + " --profile " + (dir / "p").string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("stopped after " + std::to_string(frames) + " frames"),
              std::string::npos)
        << "--frames " << frames << "\n"
        << r.output;
  }
}

TEST_F(PlayCli, AStoreThatCannotBeOpenedIsReportedAndTheGameRunsOnMemory) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& profile);
  };
  const Case cases[] = {
      {"the store is a directory",
       [](const fs::path& p) { fs::create_directories(p / "settings.sqlite"); }},
      {"the store is a dangling link",
       [](const fs::path& p) {
         fs::create_directories(p);
         fs::create_symlink(p / "gone" / "away.sqlite", p / "settings.sqlite");
       }},
  };
  for (const Case& c : cases) {
    const fs::path profile = dir / c.name;
    c.make(profile);
    const PlayRun r = RunPlay("--frames 3 --profile '" + profile.string() + "'");
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("settings will not be saved"), std::string::npos) << c.name << "\n"
                                                                              << r.output;
    EXPECT_NE(r.output.find("stopped after 3 frames"), std::string::npos) << c.name;
  }
}

}  // namespace

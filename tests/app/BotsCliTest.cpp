// `gravbox bots` as a user runs it: options it refuses, and a run against a service with no such
// room that connects, is told so, and stops on time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/CommandRun.h"
#include "platform/engine/Json.h"

namespace {

gb::test::CommandRun RunBotsCli(const std::string& args) {
  const std::string cmd =
      std::string(GRAVBOX_BINARY) + " bots --data " + GRAVBOX_DATA_DIR + " " + args + " 2>&1";
  return gb::test::RunCommand(cmd);
}

TEST(BotsCli, RefusesBadOptions) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--room A", "--server"},
      {"--server 127.0.0.1:9", "--room"},
      {"--server 127.0.0.1:0 --room A", "--server takes HOST or HOST:PORT"},
      {"--server 127.0.0.1:9 --room A --skill superb", "superb"},
      {"--server 127.0.0.1:9 --room A --count 0", "--count"},
      {"--server 127.0.0.1:9 --room A --count 33", "--count"},
      {"--server 127.0.0.1:9 --room A --seconds -1", "--seconds"},
      {"--server 127.0.0.1:9 --room A --count 0 --observers 0", "--count"},
      {"--server 127.0.0.1:9 --room A --count 30 --observers 3", "--count is 1..32"},
      {"--server 127.0.0.1:9 --room A --loss 1.5", "--loss"},
      {"--server 127.0.0.1:9 --room A --loss -0.1", "--loss"},
      {"--server 127.0.0.1:9 --room A --delay -5", "--delay"},
      {"--server 127.0.0.1:9 --room A --jitter -5", "--jitter"},
      {"--server 127.0.0.1:9 --room A --quiet -1", "--quiet"},
      {"--server 127.0.0.1:9 --room A --spawn -1", "--spawn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const gb::test::CommandRun r = RunBotsCli(c.args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

// Nothing listens on port 9: the bots try to connect, never get in, and stop after the time.
TEST(BotsCli, StopsAfterItsSecondsWithoutARoom) {
  const gb::test::CommandRun r =
      RunBotsCli("--server 127.0.0.1:9 --room Arena --count 2 --skill easy --seconds 1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("2 easy bot(s) for room 'Arena' on 127.0.0.1:9"), std::string::npos)
      << r.output;
}

// A report is written even when the room was never reached: the views say so, and the memory
// samples cover the run; an observer on a bad link is a client like the others.
TEST(BotsCli, WritesItsViewsAtTheEndOfTheRun) {
  const std::string report = ::testing::TempDir() + "bots-cli-report.json";
  std::remove(report.c_str());
  const gb::test::CommandRun r = RunBotsCli(
      "--server 127.0.0.1:9 --room Arena --count 1 --observer --loss 0.2 --delay 100 --jitter 10 "
      "--quiet 1 --seconds 2.5 --report " +
      report);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("1 observer(s) watching"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("links: 20 % loss, 100 ms delay, 10 ms jitter"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("bots go quiet for the last 1 s"), std::string::npos) << r.output;
  std::ifstream in(report);
  const gb::Json j = gb::Json::parse(in, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r.output;
  EXPECT_EQ(j["version"], 1);
  ASSERT_EQ(j["clients"].size(), 2u);
  EXPECT_EQ(j["clients"][0]["nickname"], "[bot] Bot 1");
  EXPECT_EQ(j["clients"][1]["nickname"], "Observer 1");
  for (const gb::Json& v : j["clients"]) {
    EXPECT_EQ(v["inRoom"], false);
    EXPECT_EQ(v["actor"], 0);
    EXPECT_TRUE(v["players"].empty());
  }
  // One sample a second over the 2.5 s run, and one at its end.
  EXPECT_GE(j["rss"].size(), 3u);
  EXPECT_GT(j["rss"][0]["kib"].get<long>(), 0);

  // Views outside the room agree on nothing: the check says so and fails.
  const gb::test::CommandRun check =
      gb::test::RunCommand(std::string(GRAVBOX_BINARY) + " soak-check " + report + " 2>&1");
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("views in the room  FAIL    '[bot] Bot 1' is not in a room"),
            std::string::npos)
      << check.output;
  std::remove(report.c_str());
}

}  // namespace

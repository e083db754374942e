// `gravbox bots` as a user runs it: options it refuses, and a run against a service with no such
// room that connects, is told so, and stops on time.
#include <gtest/gtest.h>

#include <string>

#include "app/CommandRun.h"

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

}  // namespace

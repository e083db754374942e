// `gravbox serve --shards 2` as players meet it: two bot processes make and play two rooms at
// once; the second room lives on the second shard, which the game's clients reach by the lobby's
// redirect without being told anything else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CommandRun.h"
#include "platform/net/protocol/EnetTransport.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ShardServe, TwoRoomsArePlayedAtOnceOnTwoShards) {
  // A port that was free a moment ago; a taken second port moves shard 1 elsewhere by itself.
  std::string error;
  uint16_t port = 0;
  {
    auto probe = EnetTransport::Listen(0, 1, {}, &error);
    ASSERT_TRUE(probe) << error;
    port = probe->Port();
  }
  const fs::path dir = fs::temp_directory_path() / ("gb-shardserve-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string bin = GRAVBOX_BINARY;
  const std::string data = GRAVBOX_DATA_DIR;
  const std::string server = "127.0.0.1:" + std::to_string(port);
  auto bots = [&](const std::string& room, const std::string& map) {
    return "'" + bin + "' bots --server " + server + " --room " + room + " --count 2 --map " + map +
           " --seconds 11 --data '" + data + "' >'" + (dir / (room + ".log")).string() + "' 2>&1";
  };
  const std::string cmd = "'" + bin + "' serve --port " + std::to_string(port) + " --shards 2 >'" +
                          (dir / "serve.log").string() + "' 2>&1 & S=$!; sleep 0.5; " +
                          bots("North", "Desert") + " & N=$!; sleep 0.3; " +
                          bots("South", "Field") +
                          "; wait $N; kill -TERM $S; wait $S; echo serve=$?";
  const test::CommandRun run = test::RunCommand(cmd);
  EXPECT_NE(run.output.find("serve=0"), std::string::npos) << run.output;
  const std::string serve = ReadText(dir / "serve.log");
  const std::string north = ReadText(dir / "North.log");
  const std::string south = ReadText(dir / "South.log");
  EXPECT_EQ(CountOf(north, "is in room 'North'"), 2) << north;
  EXPECT_EQ(CountOf(south, "is in room 'South'"), 2) << south;
  // One of the rooms was sent to the other shard, and its players were led there.
  EXPECT_NE(serve.find("on shard 1"), std::string::npos) << serve;
  EXPECT_GE(CountOf(north + south, "\" is on 127.0.0.1:"), 2) << north << south;
  // The status lines (every 5 s) count both shards' rooms and players.
  EXPECT_NE(serve.find("2 rooms, 4 players"), std::string::npos) << serve;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace gb

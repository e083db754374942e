// Bots as the hosting process runs them: complete clients on the process's own room service
// that connect, join the named room under "[bot] " nicknames and play there; a full room sends
// the newest bot away so a person can still come in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "app/Bots.h"
#include "app/GameClient.h"
#include "game/match/GameVersion.h"
#include "platform/core/Log.h"
#include "platform/net/EmbeddedHost.h"
#include "platform/net/NetworkService.h"
#include "platform/store/SettingsStore.h"

namespace gb::app {
namespace {

namespace fs = std::filesystem;

// The room service without a UDP port: only the in-process players of this test.
EmbeddedHostOptions InProcessOnly() {
  EmbeddedHostOptions o;
  o.lan = false;
  return o;
}

struct BotSwarmRig {
  explicit BotSwarmRig(int maxPlayers)
      : log(Log::Default()), host(log, InProcessOnly()), data(GRAVBOX_DATA_DIR) {
    dir = fs::temp_directory_path() / ("gb-botswarm-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ClientConfig config;
    config.name = "person";
    config.profileDir = dir;
    config.server = host.address();
    config.inProcessListener = &host.listener();
    config.prepareStore = [](SettingsStore& store) {
      store.SetString("Nickname", "Ann");
      store.SetInt("result_gdpr", 1);
      store.SetInt("result_gdpr_sdk", 1);
      store.SetString("ads.fill", "never");
    };
    person = std::make_unique<GameClient>(data, config);
    person->world().LoadSceneNow("MainMenu");
    person->net().SetNickName("Ann");
    person->net().ConnectUsingSettings(game::GameVersion());
    Run(1.0);
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.props["Map"] = std::string("Desert");
    EXPECT_TRUE(person->net().CreateRoom("Arena", options));
    Run(1.0);
  }
  ~BotSwarmRig() {
    swarm.reset();
    person.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      now += BotSwarm::kFrame;
      host.Pump(now);
      person->Tick(BotSwarm::kFrame);
      if (swarm) swarm->Tick(BotSwarm::kFrame);
    }
  }
  int RoomPlayers() {
    const auto room = person->net().currentRoom();
    return room ? room->playerCount : -1;
  }

  Logger& log;
  EmbeddedHost host;
  GameData data;
  fs::path dir;
  std::unique_ptr<GameClient> person;
  std::unique_ptr<BotSwarm> swarm;
  double now = 0;
};

TEST(BotSwarmTest, BotsJoinTheRoomUnderMarkedNicknamesAndAreCounted) {
  BotSwarmRig rig(10);
  ASSERT_EQ(rig.RoomPlayers(), 1);
  rig.swarm = std::make_unique<BotSwarm>(rig.data, rig.host.address(), &rig.host.listener(),
                                         "Arena", "hard", 9, rig.log);
  rig.swarm->Add(2);
  rig.Run(4.0);
  EXPECT_EQ(rig.swarm->inRoom(), 2);
  EXPECT_EQ(rig.RoomPlayers(), 3);
  std::vector<std::string> names;
  for (const NetPlayer& p : rig.person->net().playerList()) names.push_back(p.nickname);
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "[bot] Bot 1", "[bot] Bot 2"}));
  // Nobody looks at or listens to a bot's world; the person's is an ordinary one.
  for (int i = 0; i < rig.swarm->size(); ++i)
    EXPECT_TRUE(rig.swarm->client(i).world().options().unobserved) << i;
  EXPECT_FALSE(rig.person->world().options().unobserved);
  rig.swarm->LeaveAll();
  rig.Run(1.0);
  EXPECT_EQ(rig.RoomPlayers(), 1);
}

TEST(BotSwarmTest, AFullRoomSendsTheNewestBotAway) {
  BotSwarmRig rig(3);
  rig.swarm = std::make_unique<BotSwarm>(rig.data, rig.host.address(), &rig.host.listener(),
                                         "Arena", "normal", 3, rig.log);
  rig.swarm->Add(2);
  rig.Run(6.0);
  // Ann and two bots fill the three seats; the second bot gives its seat up, the first stays.
  EXPECT_EQ(rig.swarm->size(), 1);
  EXPECT_EQ(rig.RoomPlayers(), 2);
  std::vector<std::string> names;
  for (const NetPlayer& p : rig.person->net().playerList()) names.push_back(p.nickname);
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "[bot] Bot 1"}));
}

}  // namespace
}  // namespace gb::app

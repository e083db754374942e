// Bots as the hosting process runs them: complete clients on the process's own room service
// that connect, join the named room under "[bot] " nicknames and play there; a full room sends
// the newest bot away so a person can still come in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <set>

#include "app/Bots.h"
#include "app/GameClient.h"
#include "app/SoakReport.h"
#include "game/bots/BotBrain.h"
#include "game/match/GameVersion.h"
#include "game/sandbox/Prop.h"
#include "game/vehicles/VehicleSeat.h"
#include "platform/core/Log.h"
#include "platform/input/VirtualInput.h"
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

// The soak's swarm: bots that spawn from the spawn menu once they play, an observer that only
// watches, and a quiet end where the bots let go of the input; then every view agrees.
TEST(BotSwarmTest, ObserversWatchBotsSpawnAndGoQuietSoTheViewsAgree) {
  BotSwarmRig rig(10);
  rig.swarm = std::make_unique<BotSwarm>(rig.data, rig.host.address(), &rig.host.listener(),
                                         "Arena", "normal", 5, rig.log);
  rig.swarm->SetSpawnCount(2);
  rig.swarm->Add(2);
  rig.swarm->AddObservers(1);
  rig.Run(8.0);
  ASSERT_EQ(rig.swarm->inRoom(), 3);
  const auto clients = rig.swarm->clients();
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[2].first, "Observer 1");
  EXPECT_TRUE(clients[2].second->world().FindObjectsOfType<game::BotBrain>(true).empty());
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(clients[i].second->world().FindObjectsOfType<game::BotBrain>(true).size(), 1u);

  // Each bot spawned two things, starting at its own place on the list: Box and Football from
  // the first, Football and Oil Drum from the second.
  std::multiset<std::string> names;
  for (game::Prop* prop : rig.person->world().FindObjectsOfType<game::Prop>(true))
    names.insert(prop->entity().name());
  EXPECT_EQ(names, (std::multiset<std::string>{"Box", "Football", "Football", "Oil Drum"}));

  rig.swarm->SetQuiet(true);
  rig.Run(0.1);
  for (int i = 0; i < 2; ++i) {
    VirtualInput& input = clients[i].second->world().input();
    for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"})
      EXPECT_EQ(input.GetAxisRaw(axis), 0.0f) << axis;
    for (const char* button : {"Fire", "Jump", "Reload"})
      EXPECT_FALSE(input.GetButton(button)) << button;
  }
  rig.Run(4.0);

  SoakRecorder recorder;
  std::vector<std::pair<std::string, GameClient*>> all = clients;
  all.emplace_back("Ann", rig.person.get());
  for (auto& [nick, client] : all) recorder.Remember(*client, nick);
  rig.Run(1.0);
  Json report;
  report["clients"] = Json::array();
  for (auto& [nick, client] : all) report["clients"].push_back(recorder.View(*client, nick));
  for (const Json& view : report["clients"]) {
    EXPECT_EQ(view["players"].size(), 4u);
    EXPECT_EQ(view["props"].size(), 4u);
  }
  SoakInput input;
  input.name = "swarm";
  input.report = report;
  const SoakTable table = CheckSoak({input}, SoakTolerances{});
  for (const SoakRow& row : table.rows) EXPECT_TRUE(row.passed) << row.check << ": " << row.detail;
  EXPECT_TRUE(table.passed());
}

// A bot that spawned a car gets in as a person does (the vehicle key while the enter button
// shows); every client then sees it in the driver's seat, and going quiet keeps it there.
TEST(BotSwarmTest, ABotGetsIntoTheCarItSpawnedAndEveryoneSeesItDrive) {
  BotSwarmRig rig(10);
  rig.swarm = std::make_unique<BotSwarm>(rig.data, rig.host.address(), &rig.host.listener(),
                                         "Arena", "normal", 5, rig.log);
  // The fifth bot starts at the fifth thing on the list: a Hatchback, as soon as it stands.
  rig.swarm->SetSpawnCount(1);
  rig.swarm->Add(5);
  rig.Run(2.0);
  ASSERT_EQ(rig.swarm->inRoom(), 5);
  const auto clients = rig.swarm->clients();
  GameClient& fifth = *clients[4].second;
  const int actor = fifth.net().localPlayer().actorNumber;
  // It goes for the car between its fights with the others, within its walk's time limit.
  std::vector<game::VehicleSeat*> seats;
  for (double t = 2; t < 2 + game::BotMind::kCarReachTimeout + 8; t += 0.5) {
    seats = fifth.world().FindObjectsOfType<game::VehicleSeat>(true);
    if (seats.size() == 1 && seats[0]->driverActor == actor) break;
    rig.Run(0.5);
  }
  ASSERT_EQ(seats.size(), 1u);
  EXPECT_TRUE(seats[0]->canDrive);
  EXPECT_EQ(seats[0]->driverActor, actor);

  rig.swarm->SetQuiet(true);
  rig.Run(3.0);
  SoakRecorder recorder;
  Json report;
  report["clients"] = Json::array();
  std::vector<std::pair<std::string, GameClient*>> all = clients;
  all.emplace_back("Ann", rig.person.get());
  for (auto& [nick, client] : all) {
    const Json view = recorder.View(*client, nick);
    ASSERT_EQ(view["vehicles"].size(), 1u) << nick;
    EXPECT_EQ(view["vehicles"][0]["template"], "Hatchback");
    EXPECT_EQ(view["vehicles"][0]["seats"][0]["occupant"], actor) << nick;
    report["clients"].push_back(view);
  }
  SoakInput input;
  input.name = "swarm";
  input.report = report;
  const SoakTable table = CheckSoak({input}, SoakTolerances{});
  for (const SoakRow& row : table.rows) EXPECT_TRUE(row.passed) << row.check << ": " << row.detail;
}

}  // namespace
}  // namespace gb::app

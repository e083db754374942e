#include "app/Bots.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/GameClient.h"
#include "app/Play.h"
#include "app/SoakReport.h"
#include "game/bots/BotBrain.h"
#include "game/bots/BotMind.h"
#include "game/match/GameManager.h"
#include "game/match/GameVersion.h"
#include "game/match/ServerList.h"
#include "game/vehicles/VehicleSeat.h"
#include "platform/core/Log.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkService.h"
#include "platform/net/protocol/EnetTransport.h"
#include "platform/store/SettingsStore.h"

namespace gb::app {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t gBotsStop = 0;
void OnBotsSignal(int) {
  gBotsStop = 1;
}

// s between a run's views being taken and its bots leaving the room.
constexpr double kBotsReportLead = 2;

// What the bots spawn from the spawn menu, in turn: the props of every kind of body, and a car.
constexpr const char* kBotsSpawnList[] = {
    "Box",          "Football", "Oil Drum",         "Large Crate", "Hatchback",
    "Traffic Cone", "Tyre",     "Explosive Barrel", "Plank",       "Pickup"};

}  // namespace

struct BotSwarm::Bot {
  std::string nickname;
  fs::path profileDir;
  std::unique_ptr<GameClient> game;
  double nextConnect = 0;  // s: when to connect again
  double nextJoin = 0;     // s: when to ask for the room again
  bool announced = false;
  bool observer = false;  // no brain: it only watches
  int spawnLeft = 0;      // things still to spawn from the spawn menu
  int spawned = 0;
  double nextSpawn = 0;
  double boardUntil = -1;  // s: till when it tries to get into the car it spawned
  double nextPress = 0;
  bool pressing = false;  // holds the vehicle key this frame
};

BotSwarm::BotSwarm(GameData& data, ServerAddress address, LocalTransport* inProcess,
                   std::string room, std::string skill, uint64_t seed, Logger& log)
    : data_(data),
      address_(std::move(address)),
      inProcess_(inProcess),
      room_(std::move(room)),
      skill_(std::move(skill)),
      seed_(seed),
      log_(log) {}

BotSwarm::~BotSwarm() {
  while (!bots_.empty()) Remove(bots_.size() - 1);
}

void BotSwarm::Add(int count) {
  for (int i = 0; i < count && size() < kMaxCount; ++i) {
    ++named_;
    AddClient(game::BotBrain::BotNickname("Bot " + std::to_string(named_)), true);
  }
}

void BotSwarm::AddObservers(int count) {
  for (int i = 0; i < count && size() < kMaxCount; ++i) {
    ++observed_;
    AddClient("Observer " + std::to_string(observed_), false);
  }
}

void BotSwarm::AddClient(std::string nickname, bool brain) {
  auto bot = std::make_unique<Bot>();
  bot->nickname = std::move(nickname);
  bot->observer = !brain;
  bot->spawnLeft = brain ? spawnCount_ : 0;
  bot->spawned = named_ - 1;  // each bot starts at its own place on the list
  std::string pattern = (fs::temp_directory_path() / "gravbox-bot-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    log_.Error("bots: cannot make a temporary profile folder");
    return;
  }
  bot->profileDir = pattern;
  ClientConfig config;
  config.name = brain ? "bot" + std::to_string(named_) : "observer" + std::to_string(observed_);
  config.profileDir = bot->profileDir;
  config.seed = seed_ + static_cast<uint64_t>(brain ? named_ : 1000 + observed_) * 7919;
  config.headless = true;
  config.unobserved = true;  // windowless: nobody sees or hears its world
  config.server = address_;
  config.inProcessListener = inProcess_;
  const std::string nick = bot->nickname;
  config.prepareStore = [nick](SettingsStore& store) {
    store.SetString("Nickname", nick);
    store.SetInt("result_gdpr", 1);
    store.SetInt("result_gdpr_sdk", 1);
    store.SetString("ads.fill", "never");
  };
  bot->game = std::make_unique<GameClient>(data_, config);
  const FaultSettings faults = faults_;
  if (!address_.inProcess &&
      (faults.lossPercent > 0 || faults.delayMs > 0 || faults.jitterMs > 0)) {
    // The bot's links (to the lobby and to a room's shard) are the real ones behind the fault
    // injection, on the wall clock.
    const uint64_t linkSeed = config.seed ^ 0x9e3779b97f4a7c15ull;
    bot->game->net().SetLinkWrapper(
        [faults, linkSeed](std::unique_ptr<Transport> link) -> std::unique_ptr<Transport> {
          return std::make_unique<FaultyTransport>(std::move(link), faults, linkSeed, [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
          });
        });
  }
  if (brain) bot->game->AddBot(skill_, static_cast<int>((config.seed % 1000003) + 1));
  bot->game->world().LoadSceneNow("MainMenu");
  bots_.push_back(std::move(bot));
}

// Presses the spawn menu's button for the next thing on the list, once its character stands.
void BotSwarm::SpawnFromMenu(Bot& bot) {
  if (bot.spawnLeft <= 0 || quiet_ || now_ < bot.nextSpawn) return;
  game::GameManager* match = game::GameManager::Instance(bot.game->world());
  if (!match || !match->player.Get()) return;
  const size_t n = std::size(kBotsSpawnList);
  const std::string what = kBotsSpawnList[static_cast<size_t>(bot.spawned) % n];
  match->SpawnOjectGui(what);
  if (what == "Hatchback" || what == "Pickup") {
    bot.boardUntil = now_ + kBoardSeconds;
    // Its brain goes for a free car at its next thought: the one it spawned in front of it.
    for (game::BotBrain* brain : bot.game->world().FindObjectsOfType<game::BotBrain>())
      brain->WantCar();
  }
  ++bot.spawned;
  --bot.spawnLeft;
  bot.nextSpawn = now_ + kSpawnGapSeconds;
}

// After spawning a car a bot tries to get in for kBoardSeconds, as a person does: while the
// enter button shows (it stands in a car's volume) and it drives nothing, it presses the vehicle
// key, one frame every 0.5 s. Once in, its brain's walking input drives the car.
void BotSwarm::Board(Bot& bot) {
  VirtualInput& input = bot.game->world().input();
  if (bot.pressing) {
    input.SetButton(game::VehicleSeat::kVehicleButton, false);
    bot.pressing = false;
    return;
  }
  if (quiet_ || now_ >= bot.boardUntil || now_ < bot.nextPress) return;
  bool standing = false;
  for (game::VehicleSeat* seat : bot.game->world().FindObjectsOfType<game::VehicleSeat>()) {
    if (seat->canDrive) return;
    standing = standing || seat->curPlayer.Get() != nullptr;
  }
  if (!standing) return;
  input.SetButton(game::VehicleSeat::kVehicleButton, true);
  bot.pressing = true;
  bot.nextPress = now_ + 0.5;
}

void BotSwarm::SetQuiet(bool quiet) {
  quiet_ = quiet;
  for (auto& bot : bots_) {
    for (game::BotBrain* brain : bot->game->world().FindObjectsOfType<game::BotBrain>(true))
      brain->SetEnabled(!quiet);
  }
}

std::vector<std::pair<std::string, GameClient*>> BotSwarm::clients() const {
  std::vector<std::pair<std::string, GameClient*>> out;
  for (const auto& bot : bots_) out.emplace_back(bot->nickname, bot->game.get());
  return out;
}

void BotSwarm::Remove(size_t index) {
  std::unique_ptr<Bot> bot = std::move(bots_[index]);
  bots_.erase(bots_.begin() + static_cast<std::ptrdiff_t>(index));
  if (bot->game) {
    bot->game->net().Disconnect();
    for (int i = 0; i < 10; ++i) bot->game->Tick(kFrame);
    bot->game->store().Save();
  }
  bot->game.reset();
  std::error_code ec;
  fs::remove_all(bot->profileDir, ec);
}

void BotSwarm::LeaveAll() {
  while (!bots_.empty()) Remove(bots_.size() - 1);
}

GameClient& BotSwarm::client(int i) {
  return *bots_[static_cast<size_t>(i)]->game;
}

int BotSwarm::inRoom() const {
  int n = 0;
  for (const auto& bot : bots_) n += bot->game->net().state() == ConnectionState::InRoom ? 1 : 0;
  return n;
}

// Connects, then joins the room; a refused or lost try is tried again later.
void BotSwarm::Drive(Bot& bot) {
  NetworkService& net = bot.game->net();
  const ConnectionState state = net.state();
  if (state == ConnectionState::InRoom) {
    if (!bot.announced) log_.Info("{} is in room '{}'", bot.nickname, room_);
    bot.announced = true;
    SpawnFromMenu(bot);
    Board(bot);
    return;
  }
  bot.announced = false;
  if (state == ConnectionState::Disconnected && now_ >= bot.nextConnect) {
    net.SetNickName(bot.nickname);
    net.ConnectUsingSettings(game::GameVersion());
    bot.nextConnect = now_ + kRetrySeconds;
  } else if (state == ConnectionState::ConnectedToLobby && now_ >= bot.nextJoin) {
    // Through the menu's room list, which loads the room's map once in.
    const std::vector<NetRoom> listed = net.rooms();
    const bool there = std::any_of(listed.begin(), listed.end(),
                                   [&](const NetRoom& r) { return r.name == room_; });
    game::ServerList* list = nullptr;
    for (game::ServerList* l : bot.game->world().FindObjectsOfType<game::ServerList>()) list = l;
    if (!there && !createMap_.empty() && list) {
      // Two bots may both ask: one creates it, the other is refused and joins at its next try.
      list->SetMap(createMap_);
      list->CreateRoom(room_);
      bot.nextJoin = now_ + kCreateRetrySeconds;
      return;
    }
    if (list)
      list->ConnectRoom(room_);
    else
      net.JoinRoom(room_);
    bot.nextJoin = now_ + kRetrySeconds;
  }
}

void BotSwarm::Tick(float dt) {
  now_ += dt;
  for (auto& bot : bots_) Drive(*bot);
  // A full room: the newest bot in it gives its seat up for the next person.
  if (now_ - lastLeave_ >= kLeaveGapSeconds) {
    for (size_t i = bots_.size(); i-- > 0;) {
      const std::optional<NetRoom> r = bots_[i]->game->net().currentRoom();
      if (!r || bots_[i]->game->net().state() != ConnectionState::InRoom) continue;
      if (r->maxPlayers > 0 && r->playerCount >= r->maxPlayers) {
        log_.Info("{} leaves the full room '{}' to free a seat", bots_[i]->nickname, room_);
        Remove(i);
        lastLeave_ = now_;
      }
      break;
    }
  }
  for (auto& bot : bots_) bot->game->Tick(dt);
}

int RunBots(const BotsOptions& options) {
  Logger& log = Log::Default();
  ServerAddress address;
  if (!ParseServer(options.server, address)) {
    std::cerr << "gravbox bots: --server takes HOST or HOST:PORT (port 1..65535), not '"
              << options.server << "'\n";
    return 2;
  }
  if (!game::ParseBotSkill(options.skill)) {
    std::cerr << "gravbox bots: --skill is easy, normal or hard, not '" << options.skill << "'\n";
    return 2;
  }
  if (options.count < 0 || options.observers < 0 || options.count + options.observers < 1 ||
      options.count + options.observers > BotSwarm::kMaxCount) {
    std::cerr << "gravbox bots: --count is 1.." << BotSwarm::kMaxCount
              << " (0 with --observers; bots and observers together at most " << BotSwarm::kMaxCount
              << ")\n";
    return 2;
  }
  if (options.hz < 10 || options.hz > 240) {
    std::cerr << "gravbox bots: --hz is 10..240\n";
    return 2;
  }
  if (!(options.loss >= 0 && options.loss <= 1) || !(options.delayMs >= 0) ||
      !(options.jitterMs >= 0) || !(options.quiet >= 0)) {
    std::cerr << "gravbox bots: --loss is 0..1; --delay, --jitter and --quiet are not negative\n";
    return 2;
  }
  if (!options.map.empty() &&
      std::find(std::begin(game::ServerList::kMaps), std::end(game::ServerList::kMaps),
                options.map) == std::end(game::ServerList::kMaps)) {
    std::cerr << "gravbox bots: --map is one of the game's maps (Desert, Field, ...), not '"
              << options.map << "'\n";
    return 2;
  }
  if (options.room.empty()) {
    std::cerr << "gravbox bots: --room names the room to join\n";
    return 2;
  }

  GameData data(options.dataDir);
  const uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  BotSwarm swarm(data, address, nullptr, options.room, options.skill, seed, log);
  swarm.SetCreateMap(options.map);
  swarm.SetSpawnCount(options.spawn);
  swarm.SetFaults({.lossPercent = options.loss * 100,
                   .delayMs = options.delayMs,
                   .jitterMs = options.jitterMs});
  swarm.Add(options.count);
  swarm.AddObservers(options.observers);

  gBotsStop = 0;
  struct sigaction action {};
  action.sa_handler = OnBotsSignal;
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  log.Info("{} {} bot(s) for room '{}' on {}:{}", options.count, options.skill, options.room,
           address.host, address.port);
  if (options.observers > 0) log.Info("{} observer(s) watching", options.observers);
  if (options.loss > 0 || options.delayMs > 0 || options.jitterMs > 0)
    log.Info("links: {:.0f} % loss, {:.0f} ms delay, {:.0f} ms jitter", options.loss * 100,
             options.delayMs, options.jitterMs);

  // The run's moments, on the wall clock so that processes started together end together: the
  // bots go quiet, the props' poses are remembered (to tell which keep still), the views are
  // taken, and kBotsReportLead seconds later the bots leave, so the other processes' views,
  // taken at about the same time, still see them in the room.
  const double seconds = options.seconds;
  const double lead = seconds >= 4 * kBotsReportLead ? kBotsReportLead : 0;
  const double viewAt = seconds - lead;
  const double rememberAt = viewAt - std::min(1.0, viewAt / 4);
  const double quietAt = seconds - options.quiet;
  SoakRecorder recorder;
  bool quiet = false, remembered = false, written = false;
  auto writeReport = [&](double now) {
    if (written || options.report.empty()) return;
    written = true;
    if (!remembered)
      for (const auto& [nickname, client] : swarm.clients()) recorder.Remember(*client, nickname);
    std::vector<Json> views;
    for (const auto& [nickname, client] : swarm.clients())
      views.push_back(recorder.View(*client, nickname));
    std::string error;
    if (WriteSoakReport(options.report, views, recorder, now, &error))
      log.Info("views of {} client(s) written to {}", views.size(), options.report);
    else
      log.Error("bots: {}", error);
  };

  const float frame = 1.0f / static_cast<float>(options.hz);
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double now = 0;
  while (!gBotsStop && (seconds <= 0 || now < seconds)) {
    if (!quiet && options.quiet > 0 && seconds > 0 && now >= quietAt) {
      quiet = true;
      swarm.SetQuiet(true);
      log.Info("bots go quiet for the last {:.0f} s", options.quiet);
    }
    if (!options.report.empty() && seconds > 0 && !remembered && now >= rememberAt) {
      remembered = true;
      for (const auto& [nickname, client] : swarm.clients()) recorder.Remember(*client, nickname);
    }
    if (seconds > 0 && now >= viewAt) writeReport(now);
    recorder.SampleRss(now);
    swarm.Tick(frame);
    next += std::chrono::microseconds(static_cast<int64_t>(frame * 1e6));
    std::this_thread::sleep_until(next);
    now = elapsed();
  }
  recorder.SampleRss(now + SoakRecorder::kRssInterval);
  writeReport(now);
  swarm.LeaveAll();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return 0;
}

}  // namespace gb::app

#include "app/Bots.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/GameClient.h"
#include "app/Play.h"
#include "game/bots/BotBrain.h"
#include "game/bots/BotMind.h"
#include "game/match/GameVersion.h"
#include "game/match/ServerList.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkService.h"
#include "platform/store/SettingsStore.h"

namespace gb::app {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t gBotsStop = 0;
void OnBotsSignal(int) {
  gBotsStop = 1;
}

}  // namespace

struct BotSwarm::Bot {
  std::string nickname;
  fs::path profileDir;
  std::unique_ptr<GameClient> game;
  double nextConnect = 0;  // s: when to connect again
  double nextJoin = 0;     // s: when to ask for the room again
  bool announced = false;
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
    auto bot = std::make_unique<Bot>();
    ++named_;
    bot->nickname = game::BotBrain::BotNickname("Bot " + std::to_string(named_));
    std::string pattern = (fs::temp_directory_path() / "gravbox-bot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      log_.Error("bots: cannot make a temporary profile folder");
      return;
    }
    bot->profileDir = pattern;
    ClientConfig config;
    config.name = "bot" + std::to_string(named_);
    config.profileDir = bot->profileDir;
    config.seed = seed_ + static_cast<uint64_t>(named_) * 7919;
    config.headless = true;
    config.unobserved = true;
    config.server = address_;
    config.inProcessListener = inProcess_;
    const std::string nickname = bot->nickname;
    config.prepareStore = [nickname](SettingsStore& store) {
      store.SetString("Nickname", nickname);
      store.SetInt("result_gdpr", 1);
      store.SetInt("result_gdpr_sdk", 1);
      store.SetString("ads.fill", "never");
    };
    bot->game = std::make_unique<GameClient>(data_, config);
    bot->game->AddBot(skill_, static_cast<int>((config.seed % 1000003) + 1));
    bot->game->world().LoadSceneNow("MainMenu");
    bots_.push_back(std::move(bot));
  }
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
  if (options.count < 1 || options.count > BotSwarm::kMaxCount) {
    std::cerr << "gravbox bots: --count is 1.." << BotSwarm::kMaxCount << "\n";
    return 2;
  }
  if (options.hz < 10 || options.hz > 240) {
    std::cerr << "gravbox bots: --hz is 10..240\n";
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
  swarm.Add(options.count);

  gBotsStop = 0;
  struct sigaction action {};
  action.sa_handler = OnBotsSignal;
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  log.Info("{} {} bot(s) for room '{}' on {}:{}", options.count, options.skill, options.room,
           address.host, address.port);
  const float frame = 1.0f / static_cast<float>(options.hz);
  auto next = std::chrono::steady_clock::now();
  double now = 0;
  while (!gBotsStop && (options.seconds <= 0 || now < options.seconds)) {
    swarm.Tick(frame);
    now += frame;
    next += std::chrono::microseconds(static_cast<int64_t>(frame * 1e6));
    std::this_thread::sleep_until(next);
  }
  swarm.LeaveAll();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return 0;
}

}  // namespace gb::app

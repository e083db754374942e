#include "app/Bots.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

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

constexpr float kBotsFrame = 1.0f / 60;
constexpr double kBotsRetrySeconds = 5;  // between two tries to connect or join
constexpr int kBotsMaxCount = 32;

volatile std::sig_atomic_t gBotsStop = 0;
void OnBotsSignal(int) {
  gBotsStop = 1;
}

struct BotClient {
  std::string nickname;
  fs::path profileDir;
  std::unique_ptr<GameClient> game;
  double nextConnect = 0;  // s: when to connect again
  double nextJoin = 0;     // s: when to ask for the room again
  bool announced = false;
};

// Connects, then joins the room; a refused or lost try is tried again later.
void BotsDrive(BotClient& bot, const std::string& room, double now, Logger& log) {
  NetworkService& net = bot.game->net();
  const ConnectionState state = net.state();
  if (state == ConnectionState::InRoom) {
    if (!bot.announced) log.Info("{} is in room '{}'", bot.nickname, room);
    bot.announced = true;
    return;
  }
  bot.announced = false;
  if (state == ConnectionState::Disconnected && now >= bot.nextConnect) {
    net.ConnectUsingSettings(game::GameVersion());
    bot.nextConnect = now + kBotsRetrySeconds;
  } else if (state == ConnectionState::ConnectedToLobby && now >= bot.nextJoin) {
    // Through the menu's room list, which loads the room's map once in.
    bool asked = false;
    for (game::ServerList* list : bot.game->world().FindObjectsOfType<game::ServerList>()) {
      list->ConnectRoom(room);
      asked = true;
      break;
    }
    if (!asked) net.JoinRoom(room);
    bot.nextJoin = now + kBotsRetrySeconds;
  }
}

}  // namespace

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
  if (options.count < 1 || options.count > kBotsMaxCount) {
    std::cerr << "gravbox bots: --count is 1.." << kBotsMaxCount << "\n";
    return 2;
  }
  if (options.room.empty()) {
    std::cerr << "gravbox bots: --room names the room to join\n";
    return 2;
  }

  GameData data(options.dataDir);
  std::vector<std::unique_ptr<BotClient>> bots;
  const uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int i = 0; i < options.count; ++i) {
    auto bot = std::make_unique<BotClient>();
    bot->nickname = game::BotBrain::BotNickname("Bot " + std::to_string(i + 1));
    std::string pattern = (fs::temp_directory_path() / "gravbox-bot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::cerr << "gravbox bots: cannot make a temporary profile folder\n";
      return 1;
    }
    bot->profileDir = pattern;
    ClientConfig config;
    config.name = "bot" + std::to_string(i + 1);
    config.profileDir = bot->profileDir;
    config.seed = seed + static_cast<uint64_t>(i) * 7919;
    config.headless = true;
    config.server = address;
    const std::string nickname = bot->nickname;
    config.prepareStore = [nickname](SettingsStore& store) {
      store.SetString("Nickname", nickname);
      store.SetInt("result_gdpr", 1);
      store.SetInt("result_gdpr_sdk", 1);
      store.SetString("ads.fill", "never");
    };
    bot->game = std::make_unique<GameClient>(data, config);
    bot->game->AddBot(options.skill, static_cast<int>((config.seed % 1000003) + 1));
    bot->game->world().LoadSceneNow("MainMenu");
    bots.push_back(std::move(bot));
  }

  gBotsStop = 0;
  struct sigaction action {};
  action.sa_handler = OnBotsSignal;
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  log.Info("{} {} bot(s) for room '{}' on {}:{}", options.count, options.skill, options.room,
           address.host, address.port);
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  double now = 0;
  while (!gBotsStop && (options.seconds <= 0 || now < options.seconds)) {
    for (auto& bot : bots) {
      BotsDrive(*bot, options.room, now, log);
      bot->game->Tick(kBotsFrame);
    }
    now += kBotsFrame;
    next += std::chrono::microseconds(static_cast<int64_t>(kBotsFrame * 1e6));
    std::this_thread::sleep_until(next);
  }

  for (auto& bot : bots) {
    bot->game->net().Disconnect();
    for (int i = 0; i < 10; ++i) bot->game->Tick(kBotsFrame);
  }
  std::vector<fs::path> profiles;
  for (auto& bot : bots) profiles.push_back(bot->profileDir);
  bots.clear();
  for (const fs::path& dir : profiles) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return 0;
}

}  // namespace gb::app

/*
 * Runs one player's client from start-up to exit, together with the room service when no server
 * address is given. Start-up goes from profile and log through data, host, window and client; bad
 * data, a bad address or a window that will not open returns at once with a message. Then a single
 * loop drives window events, the service, the client, the bots of the player's own room, drawing,
 * and a sleep to the frame cap. A signal, a quit request, a finished screenshot or the headless
 * frame count ends the loop, after which bots leave and settings are saved.
 */
#include "app/Play.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/Bots.h"
#include "app/GameClient.h"
#include "game/match/ServerList.h"
#include "platform/net/EmbeddedHost.h"
#include "platform/net/HostInfo.h"
#include "platform/render/FramePacer.h"
#include "platform/render/FrontEnd.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"

namespace gb::app {

namespace {

// A volatile sig_atomic_t is what a signal handler may portably write. The handler does nothing
// else, and the loop sees the change at the top of its next frame.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
  gStop = 1;
}

// The first IPv4 address of this machine that others on the network can reach.
std::string LanAddress() {
  std::string found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface can be listed without an address, so the null test must come before the family
    // is read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) == 0) continue;
    found = text;
    break;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

// Brackets mark an IPv6 host. Without them a text with two or more colons is taken whole as a
// host, so `::1` has no port while `box:4000` splits into `box` and 4000. With no port in the
// text, out.port keeps the value the caller put there. out may already be changed when a bad port
// returns false, so it must not be used then.
bool ParseServer(const std::string& text, ServerAddress& out) {
  std::string host = text;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port = text.substr(close + 2);
    }
  } else if (const size_t colon = text.rfind(':');
             colon != std::string::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) return false;
  out.host = host;
  out.inProcess = false;
  if (!port.empty()) {
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // Trailing characters leave *end nonzero, so `80x` fails; a number too big for long comes back
    // as the largest long and fails the upper bound.
    if (*end || p < 1 || p > 65535) return false;
    out.port = static_cast<uint16_t>(p);
  }
  return true;
}

namespace {

// The hosting process fills the room its player created with the bots asked for on the creation
// page (the room property "Bots"), leaving a seat free: they play there while its player stays
// in that room as its master, and leave with it.
void HostBots(std::unique_ptr<BotSwarm>& bots, GameData& data, EmbeddedHost& host,
              GameClient& client, Logger& log, float dt) {
  NetworkService& net = client.net();
  const std::optional<NetRoom> room = net.inRoom() ? net.currentRoom() : std::nullopt;
  // Compares names too, since the player can go from one room to another between two calls.
  if (bots && (!room || room->name != bots->room())) {
    bots->LeaveAll();
    bots.reset();
  }
  if (!bots && room && net.isMasterClient()) {
    const auto it = room->customProperties.find(game::ServerList::kBotsProperty);
    const int asked = it == room->customProperties.end() ? 0 : it->second.AsInt(0);
    // One seat stays open after the bots join: with maxPlayers 8, one player inside and 10 asked
    // for, seats is 6. maxPlayers 0 sets no bound, so asked stands. A full room gives -1, which
    // the max below turns into 0.
    const int seats = room->maxPlayers > 0 ? room->maxPlayers - room->playerCount - 1 : asked;
    const int count = std::max(0, std::min({asked, seats, BotSwarm::kMaxCount}));
    if (count > 0) {
      log.Info("{} bot(s) join room '{}'", count, room->name);
      const uint64_t seed =
          static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      bots = std::make_unique<BotSwarm>(data, host.address(), &host.listener(), room->name,
                                        "normal", seed, log);
      bots->Add(count);
    }
  }
  if (bots) bots->Tick(dt);
}

}  // namespace

int RunPlay(const PlayOptions& options) {
  Logger& log = Log::Default();
  const std::filesystem::path profile =
      options.profileDir.empty() ? SettingsStore::DefaultProfileDir() : options.profileDir;
  std::error_code ec;
  std::filesystem::create_directories(profile, ec);
  Log::SetFile((profile / "gravbox.log").string(), LogLevel::Info);

  std::unique_ptr<GameData> data;
  try {
    data = std::make_unique<GameData>(options.dataDir);
  } catch (const DataError& e) {
    std::cerr << "gravbox: bad game data: " << e.what() << "\n";
    return 1;
  }

  ClientConfig config;
  config.name = "player";
  config.profileDir = profile;
  config.seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Declared before the client, as data and window are, so that it is destroyed after the client,
  // which connects through its listener.
  std::unique_ptr<EmbeddedHost> host;
  if (options.server.empty()) {
    host = std::make_unique<EmbeddedHost>(log);
    config.server = host->address();
    config.inProcessListener = &host->listener();
  } else if (!ParseServer(options.server, config.server)) {
    std::cerr << "gravbox: --server takes HOST or HOST:PORT (port 1..65535), not '"
              << options.server << "'\n";
    return 2;
  }

  std::unique_ptr<Window> window;
  if (!options.headless) {
    std::string error;
    window = Window::Create({}, &error);
    if (!window) {
      std::cerr << "gravbox: cannot open the game window: " << error
                << "\n(run with --headless to play without one)\n";
      return 1;
    }
  }

  GameClient client(*data, config, window.get());
  World& world = client.world();
  HostInfo hostInfo;
  if (host && host->lanOpen()) {
    const std::string ip = LanAddress();
    hostInfo.joinAddress =
        (ip.empty() ? std::string("127.0.0.1") : ip) + ":" + std::to_string(host->udpPort());
    log.Info("hosting the room service: others join with --server {}", hostInfo.joinAddress);
  }
  if (host) {
    hostInfo.otherConnections = [&host] {
      // The count can be 0 before our own player has connected, hence the clamp.
      return std::max(0, host->service().GetStats().clients - 1);  // our own player is one
    };
  }
  world.SetService<HostInfo>(&hostInfo);

  std::unique_ptr<FrontEnd> front;
  if (window) {
    front = std::make_unique<FrontEnd>(*window, world);
    front->screenshotDir = profile;
    // --frames defaults to 0, which is raised to 1 here because a picture needs at least one drawn
    // frame.
    if (!options.screenshot.empty())
      front->ScheduleScreenshot(options.screenshot, std::max(1, options.frames));
  }
  if (!options.scene.empty()) {
    if (!data->assets.HasScene(options.scene)) {
      std::cerr << "gravbox: no scene named '" << options.scene << "' in " << options.dataDir
                << "\n";
      return 2;
    }
    world.LoadSceneNow(options.scene);
  } else if (!data->assets.sceneIndex().empty()) {
    world.LoadSceneNow(data->assets.sceneIndex().front());
  }

  // Nothing else holds the loop to a rate when vsync is not honoured (software GL, Xvfb,
  // headless): the pacer sleeps out each frame to the cap, at most 60 per second in menus.
  FramePacer pacer(&client.store());
  client.renderer().framePacer = &pacer;
  client.renderer().inMatch = [&client] { return client.net().inRoom(); };

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::unique_ptr<BotSwarm> bots;  // the bots of a room our player created with some
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto last = start;
  int frame = 0;
  while (!gStop && !world.application().quitRequested()) {
    const auto now = Clock::now();
    // After a stall of, say, 2 s the game moves on by 0.1 s, not by the whole gap.
    const float dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
    last = now;
    if (front) {
      front->PumpEvents();
      if (front->quitRequested()) break;
    }
    // The service takes its turn before the client, whose own frame begins with network dispatch.
    if (host) host->Pump(std::chrono::duration<double>(now - start).count());
    // On the first frame the clock has barely moved, so a nominal 1/60 s is used.
    client.Tick(frame == 0 ? 1.0f / 60 : dt);
    if (host) HostBots(bots, *data, *host, client, log, frame == 0 ? 1.0f / 60 : dt);
    if (front) {
      front->Present();
      if (front->screenshotTaken()) break;
    }
    ++frame;
    // With a window, --frames only times the screenshot; here it ends a headless run.
    if (!front) {
      if (options.frames > 0 && frame >= options.frames) break;
    }
    // A menu whose last frame drew the 3D scene (the showcase beside the main page) is held
    // lower than one an opaque page covers.
    const bool menuScene = front && !client.renderer().stats().sceneCovered;
    pacer.Wait(pacer.EffectiveCap(client.net().inRoom(), menuScene));
  }
  if (bots) bots->LeaveAll();
  log.Info("stopped after {} frames", world.time().frameCount);
  log.Info("frame pacing: {} frames in {:.2f} s, {:.1f} per second (cap {}, menus {})",
           pacer.frames(), pacer.seconds(), pacer.averageRate(), pacer.cap(),
           pacer.EffectiveCap(false));
  client.store().Save();
  // The result counts only once a picture was taken; a run the player ended earlier is no failure.
  if (front && front->screenshotTaken() && !front->screenshotResult()) {
    std::cerr << "gravbox: could not write the screenshot " << options.screenshot << "\n";
    return 1;
  }
  return 0;
}

}  // namespace gb::app

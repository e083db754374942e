// Bots as load: N bots in one process, each a complete headless client as `gravbox bots` makes
// them (BotSwarm), in rooms of up to 10 on a map, against the room service in the same process.
// Stepped as fast as the machine goes (simulated time, not real time): after everyone is seated
// and a warm-up, the bots' CPU time (this thread's CPU clock over the swarm's frames; the service
// is timed apart) is divided by bots x simulated seconds. Once at 60 frames a second, once at 20;
// a fresh service and fresh bots for each. Also the resident memory each bot adds.
//
//   build/bench/bench_bots_cpu [--bots 10] [--map Desert] [--warmup 5] [--seconds 20] [--data DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoom.h"
#include "app/Bots.h"
#include "app/GameClient.h"
#include "game/bots/BotBrain.h"
#include "game/match/GameManager.h"
#include "game/match/ServerList.h"
#include "platform/core/Log.h"
#include "platform/net/EmbeddedHost.h"
#include "platform/net/NetworkService.h"

namespace {

using namespace gb;

constexpr int kBotsPerRoom = 10;
// Rooms get two seats more than their bots, so the full-room rule (a bot gives its seat up in a
// full room) never thins them out.
constexpr int kBotsRoomSeats = 12;

double BotsCpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double BotsRssMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

std::string BotsArgText(int argc, char** argv, const char* name, const char* def) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return def;
}

struct BotsPhase {
  int hz = 0;
  int seated = 0;
  double seatSeconds = 0;         // simulated, from the first frame to the last bot in its room
  double botMsPerSecond = 0;      // CPU ms per bot per simulated second (the bots' frames)
  double serviceMsPerSecond = 0;  // CPU ms of the in-process service per simulated second
  double wallSpeed = 0;           // simulated seconds per wall second while measured
  double rssPerBotMiB = 0;
  int playing = 0;    // bots with a character in the match at the end
  int chatLines = 0;  // lines said after kills, over the whole run
};

class BotsBench {
 public:
  BotsBench(app::GameData& data, int bots, std::string map)
      : data_(data), bots_(bots), map_(std::move(map)) {}

  BotsPhase Run(int hz, double warmup, double seconds) {
    BotsPhase out;
    out.hz = hz;
    const float dt = 1.0f / static_cast<float>(hz);
    Logger& log = Log::Default();
    EmbeddedHostOptions hostOptions;
    hostOptions.lan = false;
    EmbeddedHost host(log, hostOptions);
    const double rssBefore = BotsRssMiB();
    std::vector<std::unique_ptr<app::BotSwarm>> swarms;
    for (int made = 0, room = 1; made < bots_; ++room) {
      const int n = std::min(kBotsPerRoom, bots_ - made);
      auto swarm = std::make_unique<app::BotSwarm>(data_, host.address(), &host.listener(),
                                                   "bench bots " + std::to_string(room), "normal",
                                                   1000u * static_cast<unsigned>(room), log);
      swarm->SetCreateMap(map_);
      swarm->Add(n);
      // The creation page's player limit, as a host would pick it (the menu is loaded).
      for (int i = 0; i < swarm->size(); ++i)
        for (game::ServerList* list :
             swarm->client(i).world().FindObjectsOfType<game::ServerList>())
          list->max_players = kBotsRoomSeats;
      made += n;
      swarms.push_back(std::move(swarm));
    }

    double now = 0;
    double serviceCpu = 0, botsCpu = 0;
    auto frame = [&] {
      const double s0 = BotsCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      host.Pump(now);
      const double s1 = BotsCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      for (auto& swarm : swarms) swarm->Tick(dt);
      const double s2 = BotsCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      serviceCpu += s1 - s0;
      botsCpu += s2 - s1;
      now += dt;
    };
    auto seated = [&] {
      int n = 0;
      for (auto& swarm : swarms) n += swarm->inRoom();
      return n;
    };
    while (seated() < bots_ && now < 60) frame();
    out.seated = seated();
    out.seatSeconds = now;
    const double warmEnd = now + warmup;
    while (now < warmEnd) frame();

    serviceCpu = botsCpu = 0;
    const int frames = static_cast<int>(seconds * hz + 0.5);
    const auto wall0 = bench_room::Clock::now();
    for (int f = 0; f < frames; ++f) frame();
    const double wall = std::chrono::duration<double>(bench_room::Clock::now() - wall0).count();
    const double simulated = static_cast<double>(frames) / hz;
    out.botMsPerSecond = botsCpu * 1e3 / (simulated * bots_);
    out.serviceMsPerSecond = serviceCpu * 1e3 / simulated;
    out.wallSpeed = wall > 0 ? simulated / wall : 0;
    out.rssPerBotMiB = (BotsRssMiB() - rssBefore) / bots_;
    for (auto& swarm : swarms)
      for (int i = 0; i < swarm->size(); ++i) {
        World& w = swarm->client(i).world();
        for (game::GameManager* gm : w.FindObjectsOfType<game::GameManager>())
          out.playing += gm->player.Get() ? 1 : 0;
        for (game::BotBrain* brain : w.FindObjectsOfType<game::BotBrain>())
          out.chatLines += brain->chatLines;
      }
    if (seated() < bots_)
      std::printf("warning: %d of %d bots in their rooms at the end (%d at the start)\n", seated(),
                  bots_, out.seated);
    for (auto& swarm : swarms) swarm->LeaveAll();
    swarms.clear();
    host.Pump(now);
    return out;
  }

 private:
  app::GameData& data_;
  int bots_;
  std::string map_;
};

}  // namespace

int main(int argc, char** argv) {
  Log::SetStderrLevel(LogLevel::Warn);
  const int bots = std::clamp(static_cast<int>(bench_room::Arg(argc, argv, "--bots", 10)), 1, 200);
  const double warmup = bench_room::Arg(argc, argv, "--warmup", 5);
  const double seconds = bench_room::Arg(argc, argv, "--seconds", 20);
  const std::string map = BotsArgText(argc, argv, "--map", "Desert");
  if (std::find(std::begin(game::ServerList::kMaps), std::end(game::ServerList::kMaps), map) ==
      std::end(game::ServerList::kMaps)) {
    std::fprintf(stderr, "bench_bots_cpu: --map is one of the game's maps, not '%s'\n",
                 map.c_str());
    return 2;
  }
  const double processStart = BotsCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  app::GameData data(bench_room::DataDir(argc, argv));
  std::printf("%d bots in %d room(s) on %s, %.0f s warm-up, %.0f simulated s measured\n", bots,
              (bots + kBotsPerRoom - 1) / kBotsPerRoom, map.c_str(), warmup, seconds);
  std::printf("game data loaded: %.0f ms CPU, %.1f MiB resident\n",
              (BotsCpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) * 1e3, BotsRssMiB());

  BotsBench bench(data, bots, map);
  BotsPhase at[2];
  const int rates[2] = {60, 20};
  for (int i = 0; i < 2; ++i) {
    at[i] = bench.Run(rates[i], warmup, seconds);
    std::printf(
        "%d Hz: %d/%d seated in %.1f simulated s; service %.2f ms/s; %.1fx real time; "
        "%d playing, %d kill lines said\n",
        at[i].hz, at[i].seated, bots, at[i].seatSeconds, at[i].serviceMsPerSecond, at[i].wallSpeed,
        at[i].playing, at[i].chatLines);
  }
  std::printf("cpu per bot at 60 Hz: %.2f ms/s\n", at[0].botMsPerSecond);
  std::printf("cpu per bot at 20 Hz: %.2f ms/s\n", at[1].botMsPerSecond);
  std::printf("bots per core at 20 Hz: %.0f\n",
              at[1].botMsPerSecond > 0 ? 1000.0 / at[1].botMsPerSecond : 0.0);
  // The first run's figure: the second reuses memory the first gave back.
  std::printf("memory per bot: %.1f MiB resident\n", at[0].rssPerBotMiB);
  return 0;
}

// Bots as complete headless clients (each its own world, settings store and connection) with a
// BotBrain, stepped by whoever owns the swarm on its one thread.
//
// `gravbox bots` runs N of them at 60 frames a second: each connects to the service, joins the
// named room and plays there until the time is up (or Ctrl+C); a bot whose room is not there
// (yet) tries again every few seconds. `gravbox play` hosting the service runs a swarm for a
// room its player created with bots (the room property "Bots").
//
// When a bot leaves as people join: a bot in a full room leaves it (one at a time, the newest
// first), so the room always keeps a seat free for the next person while it has bots; a bot that
// left is gone for good.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetTypes.h"
#include "platform/net/protocol/FaultyTransport.h"

namespace gb {
class LocalTransport;
class Logger;
}  // namespace gb

namespace gb::app {

struct GameData;
class GameClient;

struct BotsOptions {
  std::string server;  // HOST[:PORT]
  std::string room;
  int count = 1;
  std::string skill = "normal";
  std::string map;     // when set, a bot that finds no room of that name creates it on this map
  double seconds = 0;  // 0: until interrupted
  int hz = 60;         // frames a second each bot's world runs (and thinks) at
  float loss = 0;      // 0..1: share of unreliable packets lost each way on every bot's link
  float delayMs = 0;   // ms added each way to every packet
  float jitterMs = 0;  // ms, uniform extra delay (reorders unreliable packets)
  int observers = 0;   // windowless clients without a brain that join the room and only watch
  std::string report;  // when set: every client's own view is written here as JSON at the end
  double quiet = 0;    // s: for the run's last quiet seconds the bots give no input
  int spawn = 0;       // things each bot spawns from the spawn menu once it plays, one a second
  std::filesystem::path dataDir;
};

int RunBots(const BotsOptions& options);

class BotSwarm {
 public:
  static constexpr float kFrame = 1.0f / 60;
  static constexpr double kRetrySeconds = 5;        // between two tries to connect or join
  static constexpr double kCreateRetrySeconds = 1;  // after asking to create the room
  static constexpr double kLeaveGapSeconds = 2;     // between two bots leaving a full room
  static constexpr int kMaxCount = 32;
  static constexpr double kSpawnGapSeconds = 1;  // the spawn menu's gate is 0.6 s
  static constexpr double kBoardSeconds = 4;     // a bot tries to get into the car it spawned

  // inProcess: the hosting process's own listener (address.inProcess), else null.
  BotSwarm(GameData& data, ServerAddress address, LocalTransport* inProcess, std::string room,
           std::string skill, uint64_t seed, Logger& log);
  ~BotSwarm();

  // count more bots, named "[bot] Bot 1", "[bot] Bot 2", ... on in order.
  void Add(int count);
  // count clients without a brain, "Observer 1", "Observer 2", ...: they join the room and watch.
  void AddObservers(int count);
  // The links of the clients added from now on go through this bad network (none when all 0).
  void SetFaults(const FaultSettings& faults) { faults_ = faults; }
  // Quiet bots give no input: everything released, they stay where they are (a driver keeps
  // its seat, a dead bot stays dead), so the room's state settles.
  void SetQuiet(bool quiet);
  // Each bot added from now on spawns count things from the spawn menu once it plays (props,
  // every fifth a car), one each kSpawnGapSeconds; quiet bots spawn nothing.
  void SetSpawnCount(int count) { spawnCount_ = count; }
  // Every client of the swarm with its nickname, in the order they were added.
  std::vector<std::pair<std::string, GameClient*>> clients() const;
  // One frame of every bot: connecting and joining, the full-room rule, then its world.
  void Tick(float dt);
  // Polite disconnects, a few frames to send them, and the bots are gone.
  void LeaveAll();
  int size() const { return static_cast<int>(bots_.size()); }
  int inRoom() const;
  // A bot that finds no room of its name in the lobby creates it on this map ("": it waits).
  void SetCreateMap(std::string map) { createMap_ = std::move(map); }
  const std::string& room() const { return room_; }
  // The i-th bot's client (benchmarks reach its world and connection).
  GameClient& client(int i);

 private:
  struct Bot;
  void Drive(Bot& bot);
  void AddClient(std::string nickname, bool brain);
  void SpawnFromMenu(Bot& bot);
  void Board(Bot& bot);
  void Remove(size_t index);

  GameData& data_;
  ServerAddress address_;
  LocalTransport* inProcess_;
  std::string room_, skill_, createMap_;
  uint64_t seed_;
  Logger& log_;
  std::vector<std::unique_ptr<Bot>> bots_;
  int named_ = 0;
  int observed_ = 0;
  FaultSettings faults_;
  int spawnCount_ = 0;
  bool quiet_ = false;
  double now_ = 0;
  double lastLeave_ = -1e9;
};

}  // namespace gb::app

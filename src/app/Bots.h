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

  // inProcess: the hosting process's own listener (address.inProcess), else null.
  BotSwarm(GameData& data, ServerAddress address, LocalTransport* inProcess, std::string room,
           std::string skill, uint64_t seed, Logger& log);
  ~BotSwarm();

  // count more bots, named "[bot] Bot 1", "[bot] Bot 2", ... on in order.
  void Add(int count);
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
  void Remove(size_t index);

  GameData& data_;
  ServerAddress address_;
  LocalTransport* inProcess_;
  std::string room_, skill_, createMap_;
  uint64_t seed_;
  Logger& log_;
  std::vector<std::unique_ptr<Bot>> bots_;
  int named_ = 0;
  double now_ = 0;
  double lastLeave_ = -1e9;
};

}  // namespace gb::app

// `gravbox bots`: N bots in one process, each a complete headless client (its own world, settings
// store and connection) with a BotBrain, all stepped by one thread at 60 frames a second. Each
// connects to the service, joins the named room and plays there until the time is up (or
// Ctrl+C); a bot whose room is not there (yet) or is full tries again every few seconds.
#pragma once

#include <filesystem>
#include <string>

namespace gb::app {

struct BotsOptions {
  std::string server;  // HOST[:PORT]
  std::string room;
  int count = 1;
  std::string skill = "normal";
  double seconds = 0;  // 0: until interrupted
  std::filesystem::path dataDir;
};

int RunBots(const BotsOptions& options);

}  // namespace gb::app

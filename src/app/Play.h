// `gravbox play`: the game in a window (or headless), hosting the room service unless --server.
#pragma once

#include <filesystem>
#include <string>

#include "platform/net/NetTypes.h"

namespace gb::app {

struct PlayOptions {
  std::string server;                // HOST[:PORT]; empty: host the service in this process
  std::filesystem::path profileDir;  // empty: the default profile folder
  bool headless = false;
  std::string screenshot;  // write a PNG after `frames` frames and exit
  int frames = 0;
  std::filesystem::path dataDir;
  std::string scene;  // start here instead of the build list's first scene
};

int RunPlay(const PlayOptions& options);

// "host", "host:port" or "[v6]:port" -> address; false when the port is not a number 1..65535.
bool ParseServer(const std::string& text, ServerAddress& out);

}  // namespace gb::app

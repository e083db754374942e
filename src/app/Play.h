// `gravbox play`: the game in a window (or headless), hosting the room service unless --server.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace gb::app

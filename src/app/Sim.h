// `gravbox sim`: several scripted clients and an in-process room service stepped in lockstep.
// The scenario format is in docs/scenarios.md.
#pragma once

#include <filesystem>
#include <string>

namespace gb::app {

struct SimOptions {
  std::filesystem::path scenario;
  std::filesystem::path dataDir;
  std::string outFile;  // empty: standard output
};

// 0 when every expectation held, 1 when some failed (listed on stderr), 2 for a malformed
// scenario (with the JSON path of the fault).
int RunSim(const SimOptions& options);

}  // namespace gb::app

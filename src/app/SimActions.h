// The actions and observations a scenario can script on one client (see docs/scenarios.md).
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "platform/engine/Reflection.h"

namespace gb {
class FaultyTransport;
}

namespace gb::app {

class GameClient;

// A fault in the scenario file, at a JSON path.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string path_, const std::string& message)
      : std::runtime_error(message), path(std::move(path_)) {}
  std::string path;
};

struct SimContext {
  GameClient& client;
  double now;
  double frameTime;  // s per frame of the scenario
  std::map<std::string, double>& buttonsUntil;
  std::map<std::string, double>& axesUntil;
  std::map<std::string, double>& keysUntil;
  FaultyTransport* faults;
  size_t& logCursor;
};

// Checks an entry's shape before the run starts (throws ScenarioError).
void ValidateEntry(const Json& entry, const std::string& path);
// Carries out a "do" entry; false with a reason when it cannot (the run then fails).
bool DoAction(SimContext& ctx, const Json& entry, std::string& error);
// The value of an "observe"/"expect" entry.
Json Observe(SimContext& ctx, const Json& entry, const std::string& what);
// Expected matches actual: numbers within tolerance, objects by the expected keys only (extra
// actual keys are ignored), arrays element by element and of equal length.
bool JsonMatches(const Json& actual, const Json& expected, double tolerance);

}  // namespace gb::app

// The attacks of the abuse suite. Each runs against a fresh `gravbox serve` while the honest probe
// times its round trip, stays within its own deadline, and reports whether its own check held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gb::abuse {

class ServeProcess;

struct AttackContext {
  uint16_t port = 0;
  ServeProcess* serve = nullptr;
  bool longRun = false;
  int peersPerAddress = 8;  // raw connections per source address (127.0.0.2, ...)
  double deadline = 0;      // s on Now(): every loop of the attack ends by then
  int64_t churnJoins = 0;   // 0: the profile's count
  int slotConnections = 0;  // 0: the profile's count
  bool Expired() const;
  bool ServeAlive() const;
};

struct AttackOutcome {
  bool checkOk = false;
  std::string detail;  // one line: what was done and what the check saw
};

struct Attack {
  std::string name;
  std::string what;
  double shortSeconds;  // budget in the short run
  double longSeconds;   // budget in the long run
  std::function<AttackOutcome(AttackContext&)> run;
};

const std::vector<Attack>& AllAttacks();

}  // namespace gb::abuse

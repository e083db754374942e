// Helpers for the advert stand-in tests: a frame loop and a recorder of timed events.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/core/Log.h"

namespace gb::testing {

// Ticks a service in fixed steps and keeps the service time so events can be stamped.
template <class Service>
class Clock {
 public:
  explicit Clock(Service& service, float step = 0.25f) : service_(service), step_(step) {}
  void Run(float seconds) {
    // Steps are powers of two, so the sum is exact and event times compare exactly.
    for (float done = 0; done < seconds; done += step_) Tick(step_);
  }
  void Tick(float dt) {
    now += dt;
    service_.Tick(dt);
  }
  float now = 0;

 private:
  Service& service_;
  float step_;
};

struct Trace {
  std::vector<std::string> lines;
  void Add(float t, const std::string& what) { lines.push_back(fmt::format("{:.2f} {}", t, what)); }
};

inline bool LogContains(const Logger& log, const std::string& part) {
  for (const auto& line : log.Capture())
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

inline bool Logged(const Logger& log, LogLevel level, const std::string& part) {
  for (const auto& line : log.Capture())
    if (line.level == level && line.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace gb::testing

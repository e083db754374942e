// Keeps what peers send from flooding the log: the first line of each cause and sender is
// written at once, the ones after it within the interval are only counted, and when the
// interval is over the count comes out on one line:
//
//   LogLimiter limiter;                                    // 10 s windows
//   limiter.Write(log, LogLevel::Warn, "bad arguments", sender, text, now);
//   limiter.Flush(log, now);                               // each frame
//   // -> "remote call TakeDamage ... dropped: ... (1234 more in the last 10 s)"
//
// The table is bounded: past kMaxKeys causes and senders, the rest share one entry.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/Log.h"

namespace gb {

class LogLimiter {
 public:
  static constexpr std::size_t kMaxKeys = 256;

  explicit LogLimiter(double intervalSeconds = 10) : interval_(intervalSeconds) {}

  // now: seconds on any monotonic clock, the same for every call.
  void Write(Logger& log, LogLevel level, std::string_view cause, int sender, std::string_view text,
             double now);
  // Writes the counts of the windows that have ended and forgets them.
  void Flush(Logger& log, double now);

 private:
  struct Window {
    double start = 0;
    std::size_t suppressed = 0;
    LogLevel level = LogLevel::Warn;
    std::string last;  // the newest suppressed line
  };
  double interval_;
  std::map<std::pair<std::string, int>, Window> windows_;
};

}  // namespace gb

/*
 * Limits log output per cause and sender: Write logs the first line of a window, then counts later
 * ones and keeps the newest, until Flush sums them up and drops the window.
 */
#include "platform/net/LogLimiter.h"

#include <fmt/format.h>

namespace gb {

void LogLimiter::Write(Logger& log, LogLevel level, std::string_view cause, int sender,
                       std::string_view text, double now) {
  // Ended windows go first, which frees their keys and lets this line open a new one.
  Flush(log, now);
  std::pair<std::string, int> key(cause, sender);
  if (windows_.size() >= kMaxKeys && !windows_.count(key)) key = {"(other causes)", 0};
  auto it = windows_.find(key);
  if (it == windows_.end()) {
    log.Write(level, text);
    windows_.emplace(std::move(key), Window{now, 0, level, {}});
    return;
  }
  ++it->second.suppressed;
  it->second.level = level;
  it->second.last.assign(text);
}

void LogLimiter::Flush(Logger& log, double now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    const Window& w = it->second;
    if (now < w.start + interval_) {
      ++it;
      continue;
    }
    if (w.suppressed > 0)
      log.Write(w.level,
                fmt::format("{} ({} more in the last {:g} s)", w.last, w.suppressed, interval_));
    it = windows_.erase(it);
  }
}

}  // namespace gb

// Process sinks shared by every Logger, and the per-logger capture.
#include "platform/core/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace gb {

namespace {

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Off:
      break;
  }
  return spdlog::level::off;
}

// Every Logger writes into one distributing sink, so a file opened later reaches all of them.
struct ProcessSinks {
  // Guards fileSink and the two levels once construction is over. Log calls don't take it: they
  // read the atomic threshold instead.
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> all =
      std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> stderrSink =
      std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink;
  LogLevel stderrLevel = LogLevel::Info;
  LogLevel fileLevel = LogLevel::Off;
  bool badEnvLevel = false;

  ProcessSinks() {
    if (const char* env = std::getenv("GRAVBOX_LOG_LEVEL"); env && *env) {
      // ParseLevel leaves stderrLevel alone when it fails, so Info stays in force. Nothing can be
      // logged from here, since a Logger's constructor calls Sinks(), whose static is still being
      // built; the flag lets Default() report it later.
      badEnvLevel = !Log::ParseLevel(env, stderrLevel);
    }
    stderrSink->set_pattern("[%H:%M:%S.%e] [%n] [%l] %v");
    stderrSink->set_level(ToSpd(stderrLevel));
    all->add_sink(stderrSink);
    // The distributor lets everything through, and each attached sink then applies its own level.
    all->set_level(spdlog::level::trace);
    UpdateThreshold();
  }

  // Publishes the lowest level that either sink accepts, so Write can skip spdlog after one atomic
  // load. With stderr at Warn and a file at Debug the threshold is Debug, and the stderr sink
  // itself rejects the extra lines. After construction, callers hold the mutex.
  void UpdateThreshold() {
    const LogLevel lowest = fileSink ? std::min(stderrLevel, fileLevel) : stderrLevel;
    Log::detail::sinkLevel.store(static_cast<int>(lowest), std::memory_order_relaxed);
  }
};

// Built on first use, so a Logger with static storage in another source file finds the sinks ready
// whatever the initialisation order.
ProcessSinks& Sinks() {
  static ProcessSinks sinks;
  return sinks;
}

}  // namespace

struct Logger::Sink {
  spdlog::logger logger;
};

// The sink is built from the member name, because loggerName has already been moved from. This
// needs name to be declared before sink in the class.
Logger::Logger(std::string loggerName)
    : name(std::move(loggerName)),
      sink(std::make_unique<Sink>(Sink{spdlog::logger(name, Sinks().all)})) {
  sink->logger.set_level(spdlog::level::trace);  // filtering happens in IsEnabled and the sinks
}

Logger::~Logger() = default;

void Logger::Write(LogLevel level, std::string_view text) {
  if (!IsEnabled(level)) return;
  // Capture comes before the threshold test, so it also receives lines that neither stderr nor the
  // file would show.
  if (capturing) capture.Add(level, name, text);
  if (static_cast<int>(level) >= Log::detail::sinkLevel.load(std::memory_order_relaxed)) {
    // The string_view overload passes the text through without formatting it.
    sink->logger.log(ToSpd(level), spdlog::string_view_t(text.data(), text.size()));
  }
}

void LogCapture::Add(LogLevel level, std::string_view logger, std::string_view text) {
  std::lock_guard lock(mutex);
  // With a limit of 1000, the line that finds it full drops 250 and leaves 751 stored. The max
  // keeps limits below 4 dropping one line. A limit of 0 means unbounded.
  if (limit != 0 && lines.size() >= limit) {
    // Drop the oldest quarter at once so a flood costs amortised O(1) per line.
    const std::size_t drop = std::max<std::size_t>(1, limit / 4);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped += drop;
  }
  lines.push_back(LogLine{level, std::string(logger), std::string(text)});
}

std::vector<LogLine> LogCapture::Take() {
  std::lock_guard lock(mutex);
  std::vector<LogLine> out;
  // The swap empties the capture under the lock without copying lines; the dropped count carries
  // on.
  out.swap(lines);
  return out;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex);
  lines.clear();
}

void LogCapture::SetLimit(std::size_t maxLines) {
  std::lock_guard lock(mutex);
  limit = maxLines;
  // Trims to exactly the new limit, oldest first, unlike the quarter that Add drops.
  if (limit != 0 && lines.size() > limit) {
    const std::size_t drop = lines.size() - limit;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped += drop;
  }
}

namespace Log {

Logger& Default() {
  static Logger logger("gravbox");
  // Runs once, after logger and therefore the sinks exist. It uses logger directly, since calling
  // Default() here would re-enter this initialiser.
  static const bool warned = [] {
    if (Sinks().badEnvLevel) logger.Warn("GRAVBOX_LOG_LEVEL not understood, using info");
    return true;
  }();
  (void)warned;
  return logger;
}

bool SetFile(const std::string& path, LogLevel level) {
  ProcessSinks& sinks = Sinks();
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> opened;
  if (!path.empty()) {
    try {
      // Passing false appends to an existing file. Opening happens before the current sink is
      // touched, so on failure logging carries on to the old file.
      opened = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
    } catch (const spdlog::spdlog_ex& e) {
      Default().Error("cannot open log file {}: {}", path, e.what());
      return false;
    }
    opened->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %v");
    opened->set_level(ToSpd(level));
  }
  {
    std::lock_guard lock(sinks.mutex);
    // The old sink leaves the distributor before the new one joins, so no line goes to both files.
    // An empty path leaves opened null, which just detaches the file.
    if (sinks.fileSink) {
      sinks.fileSink->flush();
      sinks.all->remove_sink(sinks.fileSink);
    }
    sinks.fileSink = opened;
    sinks.fileLevel = opened ? level : LogLevel::Off;
    if (opened) sinks.all->add_sink(opened);
    sinks.UpdateThreshold();
  }
  return true;
}

void SetStderrLevel(LogLevel level) {
  ProcessSinks& sinks = Sinks();
  std::lock_guard lock(sinks.mutex);
  sinks.stderrLevel = level;
  // Both the sink's own level and the shared threshold must move: a line has to pass each of them
  // to reach stderr.
  sinks.stderrSink->set_level(ToSpd(level));
  sinks.UpdateThreshold();
}

LogLevel StderrLevel() {
  ProcessSinks& sinks = Sinks();
  std::lock_guard lock(sinks.mutex);
  return sinks.stderrLevel;
}

void Flush() {
  Sinks().all->flush();
}

// Ignores case, so "WARNING" gives Warn, and "trace" maps to Debug. out is written only on a
// match, which lets callers preset a default.
bool ParseLevel(std::string_view text, LogLevel& out) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Name {
    const char* text;
    LogLevel level;
  };
  static constexpr Name names[] = {{"trace", LogLevel::Debug},  {"debug", LogLevel::Debug},
                                   {"info", LogLevel::Info},    {"warn", LogLevel::Warn},
                                   {"warning", LogLevel::Warn}, {"error", LogLevel::Error},
                                   {"off", LogLevel::Off}};
  for (const Name& n : names) {
    if (lower == n.text) {
      out = n.level;
      return true;
    }
  }
  return false;
}

// Each name returned here is one that ParseLevel accepts and maps back to the same level.
const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warn:
      return "warn";
    case LogLevel::Error:
      return "error";
    case LogLevel::Off:
      break;
  }
  return "off";
}

}  // namespace Log
}  // namespace gb

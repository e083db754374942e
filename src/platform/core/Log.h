// Named loggers over the process's log sinks (stderr, an optional file) with a per-logger capture.
//
//   Logger log("server");                      // one per client world, or Log::Default()
//   log.Info("room {} created by {}", name, nick);
//   log.Write(LogLevel::Warn, text);           // plain text, never parsed as a format
//   for (const LogLine& line : log.TakeCaptured()) ...   // lines since the last take
//
// stderr shows Info and above unless GRAVBOX_LOG_LEVEL says otherwise (debug, info, warn, error,
// off). Log::SetFile adds a file sink. Every logger also keeps its own capture of all lines from
// Debug up, whatever the sink levels, so tests and the sim harness can read what a client logged;
// the capture keeps the newest lines up to a limit and counts the ones it dropped.
// SetCapturing(false) turns it off, and then a level no sink shows costs one comparison.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gb {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

struct LogLine {
  LogLevel level = LogLevel::Info;
  std::string logger;  // name of the logger that wrote it
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// The lines one logger wrote, newest last. Safe to write from several threads; Lines() is for the
// thread that owns the logger (the world's main thread).
class LogCapture {
 public:
  static constexpr std::size_t kDefaultLimit = 10000;

  explicit LogCapture(std::size_t maxLines = kDefaultLimit) : limit(maxLines) {}
  void Add(LogLevel level, std::string_view logger, std::string_view text);
  const std::vector<LogLine>& Lines() const { return lines; }
  // Returns the lines captured so far and forgets them.
  std::vector<LogLine> Take();
  void Clear();
  // At most limit lines are kept; older ones are dropped and counted (0 means no limit).
  void SetLimit(std::size_t maxLines);
  std::size_t Dropped() const { return dropped; }

 private:
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
  std::size_t limit;
  std::size_t dropped = 0;
};

namespace Log {
namespace detail {
// Lowest level any process sink shows; read on every call, so kept inline and atomic.
inline std::atomic<int> sinkLevel{static_cast<int>(LogLevel::Info)};
}  // namespace detail
}  // namespace Log

class Logger {
 public:
  explicit Logger(std::string name);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  const std::string& Name() const { return name; }

  template <class... Args>
  void Debug(fmt::format_string<Args...> format, Args&&... args) {
    Emit(LogLevel::Debug, format, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Info(fmt::format_string<Args...> format, Args&&... args) {
    Emit(LogLevel::Info, format, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Warn(fmt::format_string<Args...> format, Args&&... args) {
    Emit(LogLevel::Warn, format, std::forward<Args>(args)...);
  }
  template <class... Args>
  void Error(fmt::format_string<Args...> format, Args&&... args) {
    Emit(LogLevel::Error, format, std::forward<Args>(args)...);
  }
  // Writes text as it is: braces, dollars and percent signs are not interpreted.
  void Write(LogLevel level, std::string_view text);

  // True when a line at this level would go anywhere (a sink or the capture).
  bool IsEnabled(LogLevel level) const {
    if (level == LogLevel::Off) return false;
    return capturing ||
           static_cast<int>(level) >= Log::detail::sinkLevel.load(std::memory_order_relaxed);
  }

  // Capture of every line from Debug up (on by default).
  void SetCapturing(bool on) { capturing = on; }
  bool IsCapturing() const { return capturing; }
  const std::vector<LogLine>& Capture() const { return capture.Lines(); }
  std::vector<LogLine> TakeCaptured() { return capture.Take(); }
  LogCapture& Captured() { return capture; }

 private:
  template <class... Args>
  void Emit(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    if (!IsEnabled(level)) return;
    Write(level, fmt::format(format, std::forward<Args>(args)...));
  }

  struct Sink;  // the spdlog logger behind this one
  std::string name;
  std::unique_ptr<Sink> sink;
  bool capturing = true;
  LogCapture capture;
};

namespace Log {
// The process-level logger ("gravbox") for messages that belong to no world.
Logger& Default();
// Sends every logger's lines at level and above to a file (appending, creating missing folders).
// An empty path closes the file. Returns false, and logs why on Default(), when the file cannot be
// opened.
bool SetFile(const std::string& path, LogLevel level = LogLevel::Debug);
void SetStderrLevel(LogLevel level);
LogLevel StderrLevel();
void Flush();
// "debug", "info", "warn"/"warning", "error", "off" (any case); false for anything else.
bool ParseLevel(std::string_view text, LogLevel& out);
const char* LevelName(LogLevel level);
}  // namespace Log

}  // namespace gb

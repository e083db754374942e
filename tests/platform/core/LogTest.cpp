// Loggers: capture per logger, text passed through untouched, file sink and levels.
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gb {
namespace {

// Keeps stderr quiet during a test and restores the level afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be read before the next line changes it, or teardown would restore Off.
    saved = Log::StderrLevel();
    Log::SetStderrLevel(LogLevel::Off);
  }
  void TearDown() override {
    // The file sink belongs to the whole process. Resetting it here covers a test that an ASSERT
    // ended early, so its file does not receive the next test's lines.
    Log::SetFile("");
    Log::SetStderrLevel(saved);
  }
  LogLevel saved = LogLevel::Info;
};

TEST_F(LogTest, CapturesEveryLevelWithLoggerNameWhateverTheSinkLevel) {
  Logger log("alice");
  log.Debug("d {}", 1);
  log.Info("i {}", 2.5);
  log.Warn("w {}", "x");
  log.Error("e");
  // The debug line is expected although stderr is off: capture does not depend on what the sink
  // shows.
  const std::vector<LogLine> expected = {{LogLevel::Debug, "alice", "d 1"},
                                         {LogLevel::Info, "alice", "i 2.5"},
                                         {LogLevel::Warn, "alice", "w x"},
                                         {LogLevel::Error, "alice", "e"}};
  // Capture only looks, while TakeCaptured also empties, so this order lets both see the same four
  // lines.
  EXPECT_EQ(log.Capture(), expected);
  EXPECT_EQ(log.TakeCaptured(), expected);
  EXPECT_TRUE(log.Capture().empty());
  EXPECT_TRUE(log.TakeCaptured().empty());
  log.Write(LogLevel::Info, "again");
  ASSERT_EQ(log.Capture().size(), 1u);  // takes see only lines since the last take
}

TEST_F(LogTest, MessageTextIsNeverAFormatString) {
  Logger log("bob");
  const std::string texts[] = {"{}",       "$$",   "{0} {1}", "{{}}", "100%",
                               "%s %n %d", "b$$c", "{:>10}",  ""};
  for (const std::string& text : texts) {
    // Each text goes in twice, once as the whole message and once as an argument, because the two
    // routes could treat braces differently.
    log.Write(LogLevel::Info, text);
    log.Info("{}", text);
  }
  const std::vector<LogLine> lines = log.TakeCaptured();
  // Text i sits at positions 2i and 2i + 1, so the 9 texts make 18 lines. The ASSERT guards the
  // indexing below.
  ASSERT_EQ(lines.size(), 2 * std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(lines[2 * i].text, texts[i]);
    EXPECT_EQ(lines[2 * i + 1].text, texts[i]);
  }
}

TEST_F(LogTest, LoggersKeepSeparateCaptures) {
  // The names are equal on purpose: captures belong to the logger object and not to its name.
  Logger a("same"), b("same");
  a.Info("to a");
  EXPECT_EQ(a.Capture().size(), 1u);
  EXPECT_TRUE(b.Capture().empty());
  Log::Default().Info("process line");
  EXPECT_TRUE(a.Capture().size() == 1u && b.Capture().empty());
  // The default logger is shared by the process and may already hold other lines, so only the
  // newest one is checked.
  EXPECT_EQ(Log::Default().TakeCaptured().back().logger, "gravbox");
}

TEST_F(LogTest, CaptureOffMakesUnshownLevelsDisabled) {
  Logger log("quiet");
  // With capture off, only the stderr level decides: Warn passes, Debug and Info do not. Turning
  // capture on again enables Debug, since someone now keeps the line.
  log.SetCapturing(false);
  Log::SetStderrLevel(LogLevel::Warn);
  EXPECT_FALSE(log.IsEnabled(LogLevel::Debug));
  EXPECT_FALSE(log.IsEnabled(LogLevel::Info));
  EXPECT_TRUE(log.IsEnabled(LogLevel::Warn));
  log.Info("not shown");
  EXPECT_TRUE(log.Capture().empty());
  log.SetCapturing(true);
  EXPECT_TRUE(log.IsEnabled(LogLevel::Debug));
  // Off is a threshold and not a level for lines, so it stays disabled even while capturing.
  EXPECT_FALSE(log.IsEnabled(LogLevel::Off));
}

TEST_F(LogTest, CaptureKeepsTheNewestLinesUpToItsLimit) {
  Logger log("flood");
  log.Captured().SetLimit(8);
  for (int i = 0; i < 20; ++i) log.Info("line {}", i);
  const std::vector<LogLine>& lines = log.Capture();
  EXPECT_LE(lines.size(), 8u);
  EXPECT_EQ(lines.back().text, "line 19");
  // Every line is either kept or counted as dropped. The number kept may be below the limit, so
  // the checks work from the actual size.
  EXPECT_EQ(lines.size() + log.Captured().Dropped(), 20u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i - 1].text, "line " + std::to_string(20 - lines.size() + i - 1));
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST_F(LogTest, FileSinkGetsLinesFromEveryLoggerAtItsLevel) {
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / "gravbox_log_test.log";
  // Clears what an earlier run may have left, so old text cannot satisfy the searches below.
  std::filesystem::remove(path);
  Logger early("early");  // created before the file opens, still reaches it
  ASSERT_TRUE(Log::SetFile(path.string(), LogLevel::Info));
  Logger late("late");
  early.Info("braces {} stay", "{}");
  late.Debug("below the file level");
  late.Error("dollars $$ stay");
  Log::Flush();
  Log::SetFile("");
  late.Info("after close");
  // Read only after the flush and the close, so buffered lines have reached the disk. The line
  // logged after closing must be missing.
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("[early] [info] braces {} stay"), std::string::npos) << text;
  EXPECT_NE(text.find("[late] [error] dollars $$ stay"), std::string::npos) << text;
  EXPECT_EQ(text.find("below the file level"), std::string::npos);
  EXPECT_EQ(text.find("after close"), std::string::npos);

  // A path under a plain file (the log just written) cannot be opened.
  EXPECT_FALSE(Log::SetFile((path / "x.log").string()));
  // Removed last because the check just above needs a plain file in place of a folder.
  std::filesystem::remove(path);
}

TEST(LogLevels, ParseAndName) {
  const struct {
    const char* text;
    bool ok;
    LogLevel level;
  } cases[] = {{"debug", true, LogLevel::Debug}, {"INFO", true, LogLevel::Info},
               {"Warn", true, LogLevel::Warn},   {"warning", true, LogLevel::Warn},
               {"error", true, LogLevel::Error}, {"off", true, LogLevel::Off},
               {"trace", true, LogLevel::Debug}, {"verbose", false, LogLevel::Info},
               {"", false, LogLevel::Info}};
  for (const auto& c : cases) {
    // Starts at Info so that a failed parse can be seen to leave the caller's value alone:
    // "verbose" returns false and the level is still Info.
    LogLevel level = LogLevel::Info;
    EXPECT_EQ(Log::ParseLevel(c.text, level), c.ok) << c.text;
    EXPECT_EQ(level, c.level) << c.text;
  }
  EXPECT_STREQ(Log::LevelName(LogLevel::Warn), "warn");
}

}  // namespace
}  // namespace gb

// What the store file survives: unreadable files (moved aside, never wiped) and a process killed
// at any moment of a save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "platform/store/SettingsStore.h"
#include "platform/store/StoreTestUtil.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempProfile;
using testing::WriteFile;

// Exercises recovery and save atomicity on real files in a temporary profile. The recovery tests
// put a bad file in place, open a store over it, then compare the moved file's name and bytes with
// what was there before. The kill test forks a writer that reports finished saves through a pipe;
// the parent kills it, reopens the store and checks that all keys come from one save, no older
// than the last report. The counter found on disk carries over into the next round.
bool Logged(Logger& log, LogLevel level, const std::string& part) {
  for (const auto& line : log.Capture())
    if (line.level == level && line.text.find(part) != std::string::npos) return true;
  return false;
}

// Gives local time in the form that recovery puts in its file names, so a test can occupy those
// names beforehand. The 15 characters and terminator fit the buffer.
std::string Stamp(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// A real store file spread over many pages.
void WriteBigStore(const fs::path& dir, Logger& log) {
  // The values alone come to 80,000 bytes, so cutting the file in half is sure to lose content.
  // The store object is gone before the caller resizes the file.
  auto store = SettingsStore::Open(dir, log);
  for (int i = 0; i < 400; ++i)
    store->SetString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
  ASSERT_TRUE(store->Save());
}

struct BadFile {
  const char* name;
  void (*make)(const fs::path& dir, Logger& log);
};

const BadFile kBadFiles[] = {
    {"garbage bytes",
     [](const fs::path& dir, Logger&) {
       std::string bytes;
       // A fixed formula gives the same bytes on every run, starting 0, 138, 25.
       for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
       WriteFile(dir / "settings.sqlite", bytes);
     }},
    {"text file",
     [](const fs::path& dir, Logger&) { WriteFile(dir / "settings.sqlite", "Coins=3000\n"); }},
    {"truncated store",
     [](const fs::path& dir, Logger& log) {
       WriteBigStore(dir, log);
       fs::resize_file(dir / "settings.sqlite", fs::file_size(dir / "settings.sqlite") / 2);
     }},
    {"header only",
     [](const fs::path& dir, Logger& log) {
       WriteBigStore(dir, log);
       // 100 bytes is exactly SQLite's database header, so the file starts like a real one but
       // lacks even a whole first page.
       fs::resize_file(dir / "settings.sqlite", 100);
     }},
    {"someone else's database",
     [](const fs::path& dir, Logger&) {
       sqlite3* db = nullptr;
       sqlite3_open((dir / "settings.sqlite").c_str(), &db);
       // SQLite can read this file, so recovery has to be triggered by the table's unexpected
       // columns, not by damage.
       sqlite3_exec(db, "CREATE TABLE settings (name TEXT); INSERT INTO settings VALUES ('x')",
                    nullptr, nullptr, nullptr);
       sqlite3_close(db);
     }},
};

TEST(SettingsStoreFile, UnreadableFileIsMovedAsideAndReplacedByAnEmptyStore) {
  const std::regex movedName(R"(settings\.sqlite\.corrupt-\d{8}-\d{6})");
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.name);
    TempProfile profile;
    Logger log("test");
    bad.make(profile.dir(), log);
    // Must be read before Open, which moves the file away and puts a new one at this path.
    const std::string original = ReadFile(profile.file());
    log.TakeCaptured();

    auto store = SettingsStore::Open(profile.dir(), log);
    ASSERT_TRUE(store->RecoveredFromCorruption());
    const fs::path moved = store->CorruptFilePath();
    EXPECT_EQ(moved.parent_path(), profile.dir());
    EXPECT_TRUE(std::regex_match(moved.filename().string(), movedName)) << moved;
    EXPECT_TRUE(ReadFile(moved) == original) << "the moved file differs from the original";
    EXPECT_TRUE(Logged(log, LogLevel::Error, moved.string()));
    EXPECT_TRUE(store->Keys().empty());

    // The replacement is a working store, and a healthy reopen reports nothing.
    store->SetInt("Coins", 50);
    ASSERT_TRUE(store->Save());
    store.reset();
    auto reopened = SettingsStore::Open(profile.dir(), log);
    EXPECT_FALSE(reopened->RecoveredFromCorruption());
    EXPECT_EQ(reopened->GetInt("Coins"), 50);
  }
}

TEST(SettingsStoreFile, MovingAsideNeverOverwritesAnEarlierFile) {
  TempProfile profile;
  Logger log("test");
  // Occupy the dated names of the next few seconds, as earlier recoveries would have.
  const std::time_t now = std::time(nullptr);
  std::set<fs::path> taken;
  // The range reaches a second back and five ahead, so the clock may tick during the test and
  // recovery still finds its dated name occupied.
  for (std::time_t t = now - 1; t <= now + 5; ++t) {
    fs::path p = profile.dir() / ("settings.sqlite.corrupt-" + Stamp(t));
    WriteFile(p, "earlier " + p.filename().string());
    taken.insert(p);
  }
  for (int round = 0; round < 2; ++round) {
    WriteFile(profile.file(), "garbage round " + std::to_string(round));
    auto store = SettingsStore::Open(profile.dir(), log);
    ASSERT_TRUE(store->RecoveredFromCorruption());
    EXPECT_FALSE(taken.count(store->CorruptFilePath())) << store->CorruptFilePath();
    EXPECT_EQ(ReadFile(store->CorruptFilePath()), "garbage round " + std::to_string(round));
    taken.insert(store->CorruptFilePath());
  }
  for (const fs::path& p : taken) {
    if (ReadFile(p).rfind("earlier ", 0) == 0) {
      EXPECT_EQ(ReadFile(p), "earlier " + p.filename().string());
    }
  }
  // Seven placeholders, two moved files and the store make 10. A leftover side file would break
  // the count too.
  EXPECT_EQ(std::distance(fs::directory_iterator(profile.dir()), fs::directory_iterator()),
            static_cast<long>(taken.size()) + 1);  // every file kept, plus the new store
}

// The writer child: every save writes a counter and three keys derived from it, so a torn save
// would show as keys that disagree. Reports each finished save through the pipe.
std::string Filler(int i) {
  // Consecutive saves differ in both length and letter, so a mix of two is noticed. Filler(8) is
  // 3700 times 'i'.
  return std::string(3000 + (i % 7) * 700, static_cast<char>('a' + i % 26));
}

// Runs in the forked child and leaves only through _exit, which skips the exit handlers and static
// destructors inherited from the test program. Reporting comes after Save, so a number in the pipe
// stands for a finished save.
[[noreturn]] void RunWriter(const fs::path& dir, int reportFd, int first) {
  Logger log("writer");
  auto store = SettingsStore::Open(dir, log);
  for (int i = first; i < first + 1000000; ++i) {
    store->SetInt("counter", i);
    store->SetString("counter.text", std::to_string(i));
    store->SetFloat("counter.half", static_cast<float>(i) * 0.5f);
    store->SetString("filler", Filler(i));
    if (!store->Save()) _exit(2);
    if (write(reportFd, &i, sizeof i) != sizeof i) _exit(3);
  }
  _exit(0);
}

TEST(SettingsStoreFile, KilledDuringSavesKeepsAConsistentSavedState) {
  TempProfile profile;
  Logger log("test");
  std::mt19937 rng(20240611);
  int saved = 0;  // counter as found on disk after the previous kill
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // Starting above the last counter keeps the values rising across rounds, which the "went
      // backwards" check relies on.
      RunWriter(profile.dir(), fds[1], saved + 1);
    }
    // While the parent holds a write end, read would never see end of file, and the draining loop
    // below would hang.
    close(fds[1]);

    // Let it finish a few saves (none at all in some rounds: killed while opening), then kill
    // it at a random moment.
    int reported = saved;
    const int wantReports = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int n = 0, v = 0; n < wantReports && read(fds[0], &v, sizeof v) == sizeof v; ++n)
      reported = v;
    usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(rng));  // where the kill lands
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Reports sent before the kill remain in the pipe. If the parent had read up to 32 and the
    // child reached 35, this raises the bound to 35. The disk may hold 36, saved but not yet
    // reported.
    for (int v = 0; read(fds[0], &v, sizeof v) == sizeof v;) reported = v;  // saves before death
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited with " << WEXITSTATUS(status);

    auto store = SettingsStore::Open(profile.dir(), log);
    ASSERT_FALSE(store->RecoveredFromCorruption());
    const int counter = store->GetInt("counter");
    EXPECT_GE(counter, reported) << "a reported save was lost";
    EXPECT_GE(counter, saved) << "went backwards";
    // Counters start at 1, so 0 means that no save ever landed, and then no other key may exist
    // either.
    if (counter > 0) {
      EXPECT_EQ(store->GetString("counter.text"), std::to_string(counter));
      EXPECT_EQ(store->GetFloat("counter.half"), static_cast<float>(counter) * 0.5f);
      EXPECT_TRUE(store->GetString("filler") == Filler(counter)) << "filler of another save";
    } else {
      EXPECT_TRUE(store->Keys().empty());
    }
    saved = counter;
    // The next round would build on the broken state and bury the first failure.
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(saved, 30) << "the writer hardly saved: the test exercised little";
}

}  // namespace
}  // namespace gb

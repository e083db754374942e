// A store that cannot be opened at all: OpenOrMemory reports why and runs on memory instead of
// throwing, and a good file is never touched by that.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/store/SettingsStore.h"
#include "platform/store/StoreTestUtil.h"

namespace gb {
namespace {

namespace fs = std::filesystem;
using testing::TempProfile;

// Opens the settings store where the file cannot be used and checks the fallback from both sides.
// Open must throw, while OpenOrMemory must return a working store that has no file path, gives a
// reason and logs an error. The later tests cover a file locked by a second SQLite connection,
// which must be usable again after the lock is released, and a healthy profile, which must give no
// reason.
TEST(SettingsStoreFallback, AStoreThatCannotBeOpenedRunsOnMemoryAndSaysWhy) {
  struct Case {
    const char* name;
    void (*make)(const TempProfile& p);
  };
  const Case cases[] = {
      {"a directory in the file's place",
       [](const TempProfile& p) { fs::create_directories(p.file()); }},
      {"a dangling link in the file's place",
       [](const TempProfile& p) { fs::create_symlink(p.dir() / "gone" / "x.sqlite", p.file()); }},
      {"a file where the profile folder should be",
       [](const TempProfile& p) { testing::WriteFile(p.dir() / "profile", "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProfile p;
    c.make(p);
    // Only the last case creates "profile", as a plain file, so there the store is pointed at that
    // file as if it were a folder. The other two cases spoil the settings file itself and open the
    // scratch folder.
    const fs::path profile = fs::exists(p.dir() / "profile") ? p.dir() / "profile" : p.dir();
    Logger log("store");
    EXPECT_THROW(SettingsStore::Open(profile, log), std::runtime_error) << "Open still throws";
    auto store = SettingsStore::OpenOrMemory(profile, log);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->cannotSaveReason().empty());
    EXPECT_TRUE(store->FilePath().empty()) << "memory only";
    store->SetString("Nickname", "Ann");
    // Save reports success on the memory store too, so a true result does not prove that anything
    // reached the disk; cannotSaveReason is what tells the two apart.
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(store->GetString("Nickname"), "Ann");
    bool logged = false;
    for (const LogLine& l : log.Capture())
      logged |= l.level == LogLevel::Error && l.text.find("will not be saved") != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST(SettingsStoreFallback, AFileLockedByAnotherConnectionIsLeftAloneAndTheGameRunsOnMemory) {
  TempProfile p;
  { SettingsStore::Open(p.dir())->Save(); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(p.file().c_str(), &other), SQLITE_OK);
  // In WAL mode BEGIN EXCLUSIVE alone still lets other connections read, so the exclusive locking
  // mode is set first.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  Logger log("store");
  auto store = SettingsStore::OpenOrMemory(p.dir(), log);
  EXPECT_FALSE(store->cannotSaveReason().empty());
  EXPECT_FALSE(store->RecoveredFromCorruption()) << "a locked file is not a broken one";
  sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  // The lock lasts as long as this connection, so it has to be closed before the plain Open below
  // can succeed.
  sqlite3_close(other);
  EXPECT_TRUE(fs::exists(p.file()));
  EXPECT_TRUE(SettingsStore::Open(p.dir())->cannotSaveReason().empty());
}

TEST(SettingsStoreFallback, AUsableStoreHasNoReason) {
  TempProfile p;
  auto store = SettingsStore::OpenOrMemory(p.dir());
  EXPECT_TRUE(store->cannotSaveReason().empty());
  EXPECT_EQ(store->FilePath(), p.file());
}

}  // namespace
}  // namespace gb

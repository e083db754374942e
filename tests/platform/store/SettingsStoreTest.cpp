// Values, types, save semantics and folder handling of the settings store.
#include "platform/store/SettingsStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "platform/store/StoreTestUtil.h"

namespace gb {
namespace {

using testing::TempProfile;
using Value = std::variant<int, float, std::string>;

// Checks what the settings store promises about values, types, saving and folders, mostly by
// writing through one store, destroying it and reading the same profile through a second one. Put
// and ExpectHolds run a table of awkward keys and values through that round trip, and LoggedLine
// searches the captured log for an expected message. Later tests hold a competing SQLite lock,
// block a folder with a file, and change environment variables behind a guard that restores them.
bool LoggedLine(Logger& log, LogLevel level, const std::string& part) {
  for (const auto& line : log.Capture())
    if (line.level == level && line.text.find(part) != std::string::npos) return true;
  return false;
}

// The variant holds one alternative at a time, so just one of the three setters runs and the
// stored type follows the C++ type of the value.
void Put(SettingsStore& store, const std::string& key, const Value& value) {
  if (auto* i = std::get_if<int>(&value)) store.SetInt(key, *i);
  if (auto* f = std::get_if<float>(&value)) store.SetFloat(key, *f);
  if (auto* s = std::get_if<std::string>(&value)) store.SetString(key, *s);
}

// The fallbacks -7, -7.0f and "default" appear nowhere in kEntries, so a getter that falls back
// cannot pass for a stored value. Keep it that way when adding entries. A missing key ends only
// this helper, and the caller's loop goes on to the next entry.
void ExpectHolds(const SettingsStore& store, const std::string& key, const Value& value) {
  SCOPED_TRACE("key " + key);
  ASSERT_TRUE(store.HasKey(key));
  if (auto* i = std::get_if<int>(&value)) {
    EXPECT_EQ(store.KeyType(key), SettingsStore::Type::Int);
    EXPECT_EQ(store.GetInt(key, -7), *i);
  } else if (auto* f = std::get_if<float>(&value)) {
    EXPECT_EQ(store.KeyType(key), SettingsStore::Type::Float);
    float got = store.GetFloat(key, -7.0f);
    // NaN compares unequal to itself, so EXPECT_EQ would fail even on a correct round trip.
    if (std::isnan(*f)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, *f);  // exact: a float survives the double column
    }
  } else {
    EXPECT_EQ(store.KeyType(key), SettingsStore::Type::String);
    EXPECT_EQ(store.GetString(key, "default"), std::get<std::string>(value));
  }
}

struct Entry {
  std::string key;
  Value value;
};

// Edge cases for both columns. Strings with a NUL inside pass their length, 3 for the value and 12
// for the key, because the plain constructor would stop at the NUL. 1e-38f lies below the smallest
// normal float, and SQLite turns a bound NaN into NULL, so both ask more of the store than an
// ordinary number. Keys must stay distinct, since the round-trip test compares their count with
// the table size.
const Entry kEntries[] = {
    {"Coins", 140},
    {"min", std::numeric_limits<int>::min()},
    {"max", std::numeric_limits<int>::max()},
    {"zero", 0},
    {"ads.showSeconds", 5.25f},
    {"tiny", 1e-38f},
    {"negative", -123.456f},
    {"inf", std::numeric_limits<float>::infinity()},
    {"nan", std::numeric_limits<float>::quiet_NaN()},
    {"Nickname", std::string("Player42")},
    {"empty", std::string()},
    {"unicode", std::string("Gr\xC3\xBC\xC3\x9F \xE2\x9C\x93")},
    {"nul", std::string("a\0b", 3)},
    {"'; DROP TABLE settings; --", std::string("x' OR '1'='1")},
    {std::string("key\0with nul", 12), 3},
    {"", std::string("empty key")},
};

TEST(SettingsStore, ValuesRoundTripThroughTheFileWithTheirTypes) {
  TempProfile profile;
  Logger log("test");
  {
    auto store = SettingsStore::Open(profile.dir(), log);
    for (const Entry& e : kEntries) Put(*store, e.key, e.value);
    for (const Entry& e : kEntries) ExpectHolds(*store, e.key, e.value);  // visible before Save
    ASSERT_TRUE(store->Save());
  }
  // The first store is gone by now, so these values can only come from the file.
  auto reopened = SettingsStore::Open(profile.dir(), log);
  EXPECT_FALSE(reopened->RecoveredFromCorruption());
  // Catches two keys merged into one as well as stray extra rows, which the check of each entry
  // would not show.
  EXPECT_EQ(reopened->Keys().size(), std::size(kEntries));
  for (const Entry& e : kEntries) ExpectHolds(*reopened, e.key, e.value);
}

TEST(SettingsStore, GettingAKeyOfAnotherTypeReturnsTheDefault) {
  TempProfile profile;
  Logger log("test");
  {
    auto store = SettingsStore::Open(profile.dir(), log);
    store->SetInt("i", 5);
    store->SetFloat("f", 2.5f);
    store->SetString("s", "7");
    store->Save();
  }
  auto store = SettingsStore::Open(profile.dir(), log);  // types come back from the file
  // Defaults are chosen so that a conversion would show: the int 5 would read as 5.0 rather than
  // 9.5, the float 2.5 as 2 rather than 9, and the string "7" as 7 rather than 9.
  EXPECT_EQ(store->GetFloat("i", 9.5f), 9.5f);
  EXPECT_EQ(store->GetString("i", "d"), "d");
  EXPECT_EQ(store->GetInt("f", 9), 9);
  EXPECT_EQ(store->GetString("f", "d"), "d");
  EXPECT_EQ(store->GetInt("s", 9), 9);  // no parsing of "7"
  EXPECT_EQ(store->GetFloat("s", 9.5f), 9.5f);
  EXPECT_EQ(store->GetInt("absent", 9), 9);
  EXPECT_EQ(store->GetInt("absent"), 0);
  EXPECT_EQ(store->GetString("absent"), "");
  EXPECT_FALSE(store->KeyType("absent").has_value());

  store->SetString("i", "now a string");  // a set replaces the type too
  EXPECT_EQ(store->GetInt("i", 9), 9);
  EXPECT_EQ(store->GetString("i"), "now a string");
}

TEST(SettingsStore, OnlySavedChangesReachTheFile) {
  TempProfile profile;
  Logger log("test");
  {
    auto store = SettingsStore::Open(profile.dir(), log);
    store->SetInt("Coins", 50);
    store->SetString("Nickname", "Ann");
    ASSERT_TRUE(store->Save());
    EXPECT_FALSE(store->HasUnsavedChanges());
    // From here on a replaced value, a deleted key and a new key are all pending; each must be
    // visible in this store and absent from the next one.
    store->SetInt("Coins", 150);
    store->DeleteKey("Nickname");
    store->SetInt("FirstTimeBalance", 1);
    EXPECT_TRUE(store->HasUnsavedChanges());
    EXPECT_EQ(store->GetInt("Coins"), 150);
    EXPECT_FALSE(store->HasKey("Nickname"));
  }  // destroyed without Save: like a crash, the last save stands
  // The warning comes when the store is destroyed, so it can be looked for only after the block
  // has ended.
  EXPECT_TRUE(LoggedLine(log, LogLevel::Warn, "unsaved"));

  auto store = SettingsStore::Open(profile.dir(), log);
  EXPECT_EQ(store->GetInt("Coins"), 50);
  EXPECT_EQ(store->GetString("Nickname"), "Ann");
  EXPECT_FALSE(store->HasKey("FirstTimeBalance"));
}

TEST(SettingsStore, DeletesAreSavedLikeSets) {
  TempProfile profile;
  Logger log("test");
  {
    auto store = SettingsStore::Open(profile.dir(), log);
    for (const char* key : {"a", "b", "c"}) store->SetInt(key, 1);
    store->Save();
    store->DeleteKey("a");
    // Deleting a key that does not exist must neither fail nor disturb the save that follows.
    store->DeleteKey("never-there");
    store->Save();
  }
  {
    auto store = SettingsStore::Open(profile.dir(), log);
    // Comparing vectors checks the order of Keys as well as its contents.
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"b", "c"}));
    store->DeleteAll();
    store->SetInt("after", 2);  // a set after DeleteAll in the same save survives it
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"after"}));
    store->Save();
  }
  auto store = SettingsStore::Open(profile.dir(), log);
  EXPECT_EQ(store->Keys(), (std::vector<std::string>{"after"}));
  EXPECT_EQ(store->GetInt("after"), 2);
}

TEST(SettingsStore, SaveThatCannotWriteKeepsTheChangesPending) {
  TempProfile profile;
  Logger log("test");
  auto store = SettingsStore::Open(profile.dir(), log);
  store->SetInt("Coins", 50);
  ASSERT_TRUE(store->Save());

  // Another process holding the write lock (a second game on the same profile).
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(profile.file().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so the Save
  // below meets a lock that is already held.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("Coins", 150);
  EXPECT_FALSE(store->Save());
  EXPECT_TRUE(store->HasUnsavedChanges());
  EXPECT_EQ(store->GetInt("Coins"), 150);
  EXPECT_TRUE(LoggedLine(log, LogLevel::Error, "saving"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // Nothing is set again between the failed save and this one, so the 150 read back at the end
  // proves that the pending change was kept.
  EXPECT_TRUE(store->Save());
  // Closes the first store before the file is opened again, so the value is read without the old
  // connection around.
  store.reset();
  EXPECT_EQ(SettingsStore::Open(profile.dir(), log)->GetInt("Coins"), 150);
}

TEST(SettingsStore, OpenMakesNestedFoldersAndNamesTheOneItCannotMake) {
  TempProfile profile;
  Logger log("test");
  // Neither "a" nor "a/b" exists yet, so Open has to create two levels.
  auto nested = profile.dir() / "a" / "b";
  auto store = SettingsStore::Open(nested, log);
  EXPECT_EQ(store->FilePath(), nested / "settings.sqlite");
  EXPECT_TRUE(std::filesystem::exists(nested / "settings.sqlite"));

  auto blocked = profile.dir() / "file";
  testing::WriteFile(blocked, "not a folder");
  try {
    // The parent is a regular file, so the folder cannot be created. The message must contain the
    // whole path, not just its last part.
    SettingsStore::Open(blocked / "profile", log);
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((blocked / "profile").string()), std::string::npos)
        << e.what();
  }
}

TEST(SettingsStore, AFileThatCannotBeOpenedIsNotMovedAside) {
  TempProfile profile;
  Logger log("test");
  std::filesystem::create_directory(profile.file());  // a folder where the file should be
  EXPECT_THROW(SettingsStore::Open(profile.dir(), log), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(profile.file()));
  // Looks for a renamed copy next to the original: being unable to open something must not be
  // treated as corruption.
  for (const auto& entry : std::filesystem::directory_iterator(profile.dir()))
    EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos);
}

TEST(SettingsStore, InMemoryStoreBehavesLikeTheFile) {
  Logger log("test");
  auto store = SettingsStore::OpenInMemory(log);
  EXPECT_TRUE(store->FilePath().empty());
  store->SetInt("Coins", 3);
  EXPECT_TRUE(store->Save());
  EXPECT_EQ(store->GetInt("Coins"), 3);
  // The strict type rule holds in memory as well: an int read as a float gives the default.
  EXPECT_EQ(store->GetFloat("Coins", 1.5f), 1.5f);
}

// Puts one environment variable back when the scope ends, even if an assertion returns early. The
// environment belongs to the whole process, so a leftover value would leak into later tests.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The value is copied because a later setenv may invalidate the pointer getenv returned. An
    // empty old_ means the variable was unset, which differs from set to an empty string.
    if (const char* v = getenv(name)) old_ = v;
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Null removes the variable, while "" leaves it set but empty; the profile folder test needs
  // both.
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsStore, DefaultProfileDirFollowsXdgDataHome) {
  ScopedEnv xdg("XDG_DATA_HOME");
  ScopedEnv home("HOME");
  home.Set("/home/ann");
  struct Case {
    const char* xdg;
    const char* expected;
  };
  // An absolute path is used as it is, with the game's folder added. Unset, empty and relative
  // values all fall back to the folder under HOME, which is pinned above so the result does not
  // depend on who runs the test.
  const Case cases[] = {
      {"/data/xdg", "/data/xdg/gravbox"},
      {nullptr, "/home/ann/.local/share/gravbox"},
      {"", "/home/ann/.local/share/gravbox"},
      {"relative/dir", "/home/ann/.local/share/gravbox"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    xdg.Set(c.xdg);
    EXPECT_EQ(SettingsStore::DefaultProfileDir(), std::filesystem::path(c.expected))
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace gb

// The device's persistent key-value store: ints, floats and strings by key, on SQLite.
//
//   auto store = SettingsStore::Open(SettingsStore::DefaultProfileDir());
//   int coins = store->GetInt("Coins");          // 0 when absent
//   store->SetInt("Coins", coins + 100);          // visible to every Get at once...
//   store->Save();                                // ...and on disk only after Save
//   if (store->RecoveredFromCorruption()) tell the player; the old file is CorruptFilePath().
//
// Sets stay in memory until Save() writes all of them in one transaction, so a crash at any
// moment leaves every key with either its old or its new saved value. Destroying the store does
// NOT save: the app calls Save() on a clean quit (and the game after each change it cares about);
// unsaved changes dropped by the destructor are logged. A Get of a key stored with another type
// returns the default. Not thread-safe: use it from the main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace gb {

class SettingsStore {
 public:
  enum class Type { Int, Float, String };

  static constexpr const char* kFileName = "settings.sqlite";

  // $XDG_DATA_HOME/gravbox when that is an absolute path, else ~/.local/share/gravbox.
  static std::filesystem::path DefaultProfileDir();

  // Creates profileDir if needed and opens (or creates) settings.sqlite inside it. A file that is
  // not a readable store is logged, moved aside as settings.sqlite.corrupt-YYYYMMDD-HHMMSS (local
  // time, never over an existing file) and replaced by an empty store. Throws std::runtime_error
  // naming the path when the folder cannot be made or the file cannot be opened at all (no
  // permission, locked by another process): a good file is never moved aside for those.
  static std::unique_ptr<SettingsStore> Open(const std::filesystem::path& profileDir,
                                             Logger& log = Log::Default());
  // A store that lives only as long as the object (tests, headless tools).
  static std::unique_ptr<SettingsStore> OpenInMemory(Logger& log = Log::Default());
  // Open, and when that throws (a directory or a dangling link in the file's place, a folder
  // that cannot be written, a file locked by another process) an error line and a memory-only
  // store whose cannotSaveReason() says why: the game runs on, it only cannot keep its settings.
  static std::unique_ptr<SettingsStore> OpenOrMemory(const std::filesystem::path& profileDir,
                                                     Logger& log = Log::Default());

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  ~SettingsStore();

  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetString(std::string_view key, std::string def = "") const;
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  // The type a key holds now (unsaved sets included), or nullopt when absent.
  std::optional<Type> KeyType(std::string_view key) const;
  // Every key present now, sorted.
  std::vector<std::string> Keys() const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every change since the last Save in one transaction. On failure (disk full, read-only
  // file) logs the error, keeps the changes pending and returns false.
  bool Save();
  bool HasUnsavedChanges() const { return clearAll_ || !dirty_.empty(); }

  // The file in use; empty for an in-memory store.
  const std::filesystem::path& FilePath() const { return path_; }
  // True when Open found an unreadable file and started over; CorruptFilePath() is where the old
  // file went.
  bool RecoveredFromCorruption() const { return !corruptPath_.empty(); }
  const std::filesystem::path& CorruptFilePath() const { return corruptPath_; }
  // Why the settings live in memory only (OpenOrMemory could not open the file); empty when
  // they are saved to a file, or when a memory store was asked for.
  const std::string& cannotSaveReason() const { return cannotSaveReason_; }

 private:
  using Value = std::variant<int, float, std::string>;

  SettingsStore(Logger& log, std::filesystem::path path);
  // Opens and checks the file; false (with the reason) when the file is not a readable store,
  // throws for every other failure.
  bool TryOpen(const std::string& target, std::string& reason);
  void Close() noexcept;
  void Set(std::string_view key, Value value);
  const Value* Find(std::string_view key) const;

  Logger* log_;
  std::filesystem::path path_;
  std::filesystem::path corruptPath_;
  std::string cannotSaveReason_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  std::map<std::string, Value, std::less<>> values_;  // what Get sees: saved plus unsaved
  std::set<std::string, std::less<>> dirty_;          // keys set or deleted since the last Save
  bool clearAll_ = false;                             // DeleteAll since the last Save
};

}  // namespace gb

// SettingsStore on SQLite: one table (key, type, value), WAL journal, synchronous=FULL.
#include "platform/store/SettingsStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace gb {

namespace fs = std::filesystem;

namespace {

// Keeps typed settings in an in-memory map and mirrors them to a SQLite table. Opening checks the
// database and loads its rows into the map; getters then read that map alone. Setters and deletes
// change the map and record the key as dirty, and saving turns the dirty keys into upserts or
// deletes inside one transaction. A file judged unreadable is closed, renamed and replaced by an
// empty one, while other open failures throw, which the memory fallback catches. A
// clear-everything flag shared by deletion and saving makes the table-wide delete run before newer
// sets are written.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "type TEXT NOT NULL CHECK (type IN ('int', 'float', 'string')), "
    "value)";
// The loader reads these columns by position (0, 1, 2), so their order matters. Preparing this
// statement also serves as the test that an existing table has the expected columns.
constexpr const char* kSelectAll = "SELECT key, type, value FROM settings";
constexpr const char* kUpsert =
    "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)";
// The key is parameter 1 here and in kUpsert, which lets Save bind it the same way whichever
// statement it picks.
constexpr const char* kErase = "DELETE FROM settings WHERE key = ?1";

// Extended result codes carry the primary code in their low byte, so the mask is needed once they
// are switched on: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff gives 11, SQLITE_CORRUPT.
bool IsCorruptCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs sql to completion; the first column of the first row goes to firstRow when given.
int Exec(sqlite3* db, const char* sql, std::string* firstRow = nullptr) {
  // Only the first statement in sql is run, since the tail is not asked for. firstRow stays
  // untouched when no row comes back.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool first = true;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first && firstRow) {
      // The text belongs to the statement and is invalid after the next step, so it is copied at
      // once.
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      *firstRow = text ? reinterpret_cast<const char*>(text) : "";
    }
    first = false;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string LocalStamp(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves an unreadable store (and the journal files that belong to it) to a dated name that no
// existing file has, so nothing is lost and nothing older is overwritten.
fs::path MoveAside(const fs::path& file) {
  const std::string base = file.string() + ".corrupt-" + LocalStamp(std::time(nullptr));
  fs::path target = base;
  std::error_code ec;
  // The plain name is tried first, then "-1" up to "-1000". symlink_status does not follow links,
  // so a dangling link counts as taken; a leftover "-wal" also blocks a name, because SQLite would
  // pair it with the moved file.
  for (int n = 1;
       fs::exists(fs::symlink_status(target, ec)) || fs::exists(target.string() + "-wal"); ++n) {
    if (n > 1000)
      throw std::runtime_error("settings store: no free name to move '" + file.string() +
                               "' aside");
    target = base + "-" + std::to_string(n);
  }
  fs::rename(file, target);  // throws filesystem_error with both paths
  // The journals follow the database under the matching new name. Left behind, they could be
  // applied to the fresh file created at the old path, and the moved copy would lose the changes
  // they hold.
  for (const char* suffix : {"-wal", "-journal"}) {
    fs::path side = file.string() + suffix;
    if (fs::exists(side, ec)) fs::rename(side, target.string() + suffix);
  }
  fs::remove(file.string() + "-shm", ec);  // shared-memory index, rebuilt from the WAL
  return target;
}

// The order must match the alternatives of Value and the enumerators of Type, and the words must
// match the CHECK in the table and the loader's comparisons.
const char* TypeName(std::size_t index) {
  static constexpr const char* names[] = {"int", "float", "string"};
  return names[index];
}

}  // namespace

fs::path SettingsStore::DefaultProfileDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    fs::path dir(xdg);
    if (dir.is_absolute()) return dir / "gravbox";  // relative values are invalid by XDG rules
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with a null result when the user has no entry, hence the separate test
    // of found.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  // With no home known the folder is relative, so it depends on the working directory.
  if (home.empty()) return fs::path("gravbox");
  return fs::path(home) / ".local" / "share" / "gravbox";
}

// Does no I/O; the factories call TryOpen next. The logger is kept by pointer and used as late as
// the destructor, so it must outlive the store.
SettingsStore::SettingsStore(Logger& log, fs::path path) : log_(&log), path_(std::move(path)) {}

std::unique_ptr<SettingsStore> SettingsStore::Open(const fs::path& profileDir, Logger& log) {
  std::error_code ec;
  fs::create_directories(profileDir, ec);
  if (ec || !fs::is_directory(profileDir)) {
    throw std::runtime_error("settings store: cannot create the profile folder '" +
                             profileDir.string() +
                             "': " + (ec ? ec.message() : std::string("a file is in the way")));
  }
  std::unique_ptr<SettingsStore> store(new SettingsStore(log, profileDir / kFileName));
  const std::string file = store->path_.string();
  std::string reason;
  if (store->TryOpen(file, reason)) return store;

  // A false return leaves the connection open. It must be closed before the file is renamed, and
  // before the second TryOpen overwrites db_.
  store->Close();
  fs::path moved;
  try {
    moved = MoveAside(store->path_);
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error("settings store: '" + file + "' is unreadable (" + reason +
                             ") and could not be moved aside: " + e.what());
  }
  log.Error(
      "settings store: '{}' is not a readable store ({}); moved it to '{}' and started an "
      "empty store",
      file, reason, moved.string());
  store->corruptPath_ = moved;
  if (!store->TryOpen(file, reason)) {
    throw std::runtime_error("settings store: a new '" + file + "' is unreadable too: " + reason);
  }
  return store;
}

std::unique_ptr<SettingsStore> SettingsStore::OpenInMemory(Logger& log) {
  std::unique_ptr<SettingsStore> store(new SettingsStore(log, {}));
  std::string reason;
  if (!store->TryOpen(":memory:", reason))
    throw std::runtime_error("settings store: in-memory store failed: " + reason);
  return store;
}

std::unique_ptr<SettingsStore> SettingsStore::OpenOrMemory(const fs::path& profileDir,
                                                           Logger& log) {
  std::string reason;
  try {
    return Open(profileDir, log);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // Messages thrown by Open already start with this prefix; it is cut so that the log line does
  // not show it twice and the stored reason reads on its own.
  constexpr std::string_view prefix = "settings store: ";
  if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  log.Error("settings store: {}; the settings will not be saved (running on a memory-only store)",
            reason);
  // Save on this store still succeeds, into memory, so cannotSaveReason() is what tells a caller
  // that nothing reaches the disk.
  auto store = OpenInMemory(log);
  store->cannotSaveReason_ = reason;
  return store;
}

// Has three outcomes: true with the map loaded and the statements prepared, false with a reason
// when the content is unreadable, or an exception for other failures. The state is reset first
// because Open may call it twice on one object.
bool SettingsStore::TryOpen(const std::string& target, std::string& reason) {
  values_.clear();
  dirty_.clear();
  clearAll_ = false;
  int rc =
      sqlite3_open_v2(target.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&](const std::string& what) {
    // The message text belongs to the connection, so it is copied before Close. SQLite can return
    // a null handle, for which only the code's generic text is available.
    std::string message = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    Close();
    throw std::runtime_error("settings store: cannot open '" + target + "' (" + message + ")");
  };
  if (rc != SQLITE_OK) fail("open");
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 2000);  // another process of ours may hold the write lock briefly

  // Step by step so an unreadable file is told apart from one we may not touch.
  auto check = [&](int code, const char* what) {
    if (code == SQLITE_OK) return true;
    if (IsCorruptCode(code)) {
      reason = std::string(what) + ": " + sqlite3_errmsg(db_);
      return false;
    }
    // fail always throws, so the return after it is never reached.
    fail(what);
    return false;
  };
  // Only reads until the file is known to be ours, so one moved aside keeps its exact bytes.
  std::string verdict;
  if (!check(Exec(db_, "PRAGMA quick_check", &verdict), "integrity check")) return false;
  // quick_check reports damage as result rows while the call itself succeeds, so the first row has
  // to be compared with "ok" too.
  if (verdict != "ok") {
    reason = "integrity check: " + verdict;
    return false;
  }
  std::string tables;
  if (!check(Exec(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'settings'", &tables),
             "schema"))
    return false;
  sqlite3_stmt* select = nullptr;
  // A new file has no such table and goes straight on to its creation below.
  if (tables != "0") {
    rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &select, nullptr);
    if (rc != SQLITE_OK) {
      // A plain SQLITE_ERROR here means the query does not fit the table, for example a missing
      // column, so the file counts as unreadable. Other codes go through check, which throws
      // unless they mean corruption.
      if ((rc & 0xff) != SQLITE_ERROR) return check(rc, "schema");
      reason = std::string("not a settings table: ") + sqlite3_errmsg(db_);
      return false;
    }
    sqlite3_finalize(select);
    select = nullptr;
  }
  if (!check(Exec(db_, "PRAGMA journal_mode=WAL"), "journal mode")) return false;
  if (!check(Exec(db_, "PRAGMA synchronous=FULL"), "synchronous")) return false;
  if (!check(Exec(db_, kCreateTable), "create table")) return false;
  rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &select, nullptr);
  if (!check(rc, "read")) return false;
  int skipped = 0;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    // The byte count is asked for after the text, so it describes the UTF-8 form just fetched, and
    // keys with embedded zero bytes keep their full length.
    std::string key(keyText ? keyText : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
    const char* typeText = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
    std::string_view type = typeText ? typeText : "";
    int valueType = sqlite3_column_type(select, 2);
    if (type == "int" && valueType == SQLITE_INTEGER) {
      sqlite3_int64 v = sqlite3_column_int64(select, 2);
      // SQLite integers have 64 bits. A stored 3000000000 exceeds the int maximum of 2147483647,
      // so the row falls through to the skipped count instead of being truncated.
      if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
        values_.emplace(std::move(key), static_cast<int>(v));
        continue;
      }
    } else if (type == "float" && (valueType == SQLITE_FLOAT || valueType == SQLITE_INTEGER)) {
      values_.emplace(std::move(key), static_cast<float>(sqlite3_column_double(select, 2)));
      continue;
    } else if (type == "float" && valueType == SQLITE_NULL) {
      // SQLite stores NaN as NULL.
      values_.emplace(std::move(key), std::numeric_limits<float>::quiet_NaN());
      continue;
    } else if (type == "string" && valueType == SQLITE_TEXT) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
      values_.emplace(std::move(key),
                      std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(select, 2))));
      continue;
    }
    // A skipped row is absent from the map but stays in the table until its key is saved or
    // deleted, or DeleteAll is saved.
    ++skipped;
  }
  sqlite3_finalize(select);
  if (rc != SQLITE_DONE) {
    values_.clear();
    if (!check(rc, "read")) return false;
  }
  if (skipped > 0)
    log_->Warn("settings store: skipped {} unreadable row(s) in '{}'", skipped, target);

  // These can be prepared only now, because preparing needs the table to exist. They are kept for
  // reuse by Save and released in Close.
  if (sqlite3_prepare_v2(db_, kUpsert, -1, &upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, kErase, -1, &erase_, nullptr) != SQLITE_OK) {
    fail("prepare");
  }
  return true;
}

// Can be called repeatedly: the pointers are nulled, and finalizing a null statement does nothing.
// Statements go before the connection they belong to.
void SettingsStore::Close() noexcept {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(erase_);
  upsert_ = erase_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

SettingsStore::~SettingsStore() {
  if (HasUnsavedChanges()) {
    try {
      // A pending DeleteAll counts as one change, so DeleteAll followed by sets of two keys
      // reports 3. The catch keeps a throwing logger from ending the program out of a destructor.
      log_->Warn("settings store: {} unsaved change(s) dropped; Save() was not called",
                 dirty_.size() + (clearAll_ ? 1 : 0));
    } catch (...) {
    }
  }
  Close();
}

// The pointer refers into the map and stays valid until that entry is erased; a later Set of the
// same key changes the value behind it.
const SettingsStore::Value* SettingsStore::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

int SettingsStore::GetInt(std::string_view key, int def) const {
  const Value* v = Find(key);
  // Nothing is converted between types: after SetInt("a", 3), GetFloat("a") returns its default.
  return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : def;
}

float SettingsStore::GetFloat(std::string_view key, float def) const {
  const Value* v = Find(key);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : def;
}

std::string SettingsStore::GetString(std::string_view key, std::string def) const {
  const Value* v = Find(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : def;
}

// Replaces the value whatever type it had. The key is marked dirty even if the value is unchanged,
// and once only, as Save looks up the current value.
void SettingsStore::Set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void SettingsStore::SetInt(std::string_view key, int value) {
  Set(key, value);
}
void SettingsStore::SetFloat(std::string_view key, float value) {
  Set(key, value);
}
void SettingsStore::SetString(std::string_view key, std::string_view value) {
  Set(key, std::string(value));
}

bool SettingsStore::HasKey(std::string_view key) const {
  return Find(key) != nullptr;
}

std::optional<SettingsStore::Type> SettingsStore::KeyType(std::string_view key) const {
  const Value* v = Find(key);
  if (!v) return std::nullopt;
  // Relies on Type listing its enumerators in the order of Value's alternatives.
  return static_cast<Type>(v->index());
}

std::vector<std::string> SettingsStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& entry : values_) keys.push_back(entry.first);
  return keys;
}

void SettingsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
  // Marked even when the key was absent; Save then runs a DELETE that matches no row, which is
  // harmless.
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void SettingsStore::DeleteAll() {
  values_.clear();
  // Earlier marks are dropped because the table-wide delete covers them. Keys set afterwards are
  // marked again and written after that delete.
  dirty_.clear();
  clearAll_ = true;
}

bool SettingsStore::Save() {
  if (!HasUnsavedChanges()) return true;
  if (!db_) return false;
  // Leaves dirty_ and clearAll_ alone, so a later Save retries the same changes. The error is
  // logged first, since the calls below may replace the connection's message.
  auto fail = [&](const char* what) {
    log_->Error("settings store: saving '{}' failed while {}: {}", path_.string(), what,
                sqlite3_errmsg(db_));
    sqlite3_reset(upsert_);
    sqlite3_reset(erase_);
    // Autocommit is off only inside a transaction. When BEGIN failed, or SQLite has already rolled
    // back by itself, there is nothing to undo.
    if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    return false;
  };
  // IMMEDIATE takes the write lock up front, so another writer is met here, after the busy
  // timeout, and not halfway through the changes.
  if (Exec(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return fail("starting the transaction");
  if (clearAll_ && Exec(db_, "DELETE FROM settings") != SQLITE_OK) return fail("deleting all keys");
  for (const std::string& key : dirty_) {
    const Value* value = Find(key);
    // The map decides: a dirty key still present is upserted, a missing one erased. Setting "a",
    // deleting it and saving therefore yields one DELETE.
    sqlite3_stmt* stmt = value ? upsert_ : erase_;
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying. That holds because dirty_
    // and values_ do not change in this loop and the bindings are cleared after the step.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) {
      sqlite3_bind_text(stmt, 2, TypeName(value->index()), -1, SQLITE_STATIC);
      if (const int* i = std::get_if<int>(value)) {
        sqlite3_bind_int(stmt, 3, *i);
      } else if (const float* f = std::get_if<float>(value)) {
        // Each finite float is exactly representable as a double, so narrowing it again on load
        // gives back the same value.
        sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
      } else {
        const std::string& s = std::get<std::string>(*value);
        sqlite3_bind_text(stmt, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      }
    }
    int rc = sqlite3_step(stmt);
    // A statement must be reset before it can be bound again for the next key; rc already holds
    // the outcome of the step.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) return fail(value ? "writing a key" : "deleting a key");
  }
  if (Exec(db_, "COMMIT") != SQLITE_OK) return fail("committing");
  // Cleared only after COMMIT succeeded, so a failure at any earlier step keeps the changes
  // pending.
  dirty_.clear();
  clearAll_ = false;
  return true;
}

}  // namespace gb

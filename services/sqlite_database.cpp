// The embedded engine: one file in WAL mode, a connection per worker, each
// with its statements prepared once.

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "services/database.h"
#include "services/state_folder.h"

namespace services {

namespace {

constexpr int kBusyTimeoutMs = 10000;

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(const std::string& path, std::mutex& writer, bool durable) : writer_(writer) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // WAL lets readers run beside the one writer; FULL makes every commit
    // durable before its answer leaves, so an acknowledged sign-in survives
    // a crash of the machine, not only of the process.
    UseWal();
    Exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
  }

  ~SqliteConnection() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  SqlResult Run(const std::string& sql, const SqlParams& params) override {
    sqlite3_stmt* statement = Prepared(sql);
    // Writers of this process queue on a mutex: SQLite's own wait for its
    // write lock sleeps in growing steps, which put tens of milliseconds on
    // the slowest answers. Other processes are still waited for by SQLite.
    std::unique_lock<std::mutex> writing(writer_, std::defer_lock);
    if (!holding_ && !sqlite3_stmt_readonly(statement)) writing.lock();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      int bound = SQLITE_OK;
      if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
        bound = sqlite3_bind_int64(statement, index, *number);
      } else if (const auto* text = std::get_if<std::string>(&params[i])) {
        bound = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
      } else {
        bound = sqlite3_bind_null(statement, index);
      }
      if (bound != SQLITE_OK) Fail("bind");
    }
    SqlResult result;
    for (;;) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) {
        sqlite3_reset(statement);
        Fail("step", step);
      }
      SqlRow row;
      const int count = sqlite3_column_count(statement);
      row.columns.reserve(static_cast<std::size_t>(count));
      for (int c = 0; c < count; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.columns.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          row.columns.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
        }
      }
      result.rows.push_back(std::move(row));
    }
    result.changed = sqlite3_changes(db_);
    sqlite3_reset(statement);
    return result;
  }

  void Begin() override {
    writer_.lock();
    holding_ = true;
    try {
      Run("BEGIN IMMEDIATE", {});
    } catch (...) {
      Release();
      throw;
    }
  }
  // Deferred: in WAL mode the first read fixes the snapshot and no write lock is taken.
  void BeginRead() override { Run("BEGIN", {}); }
  void Commit() override {
    Run("COMMIT", {});
    Release();
  }
  void Rollback() override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Release();
  }
  // BEGIN IMMEDIATE already holds the file's write lock.
  void LockSchema() override {}

 private:
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw DatabaseError(std::string(sql) + ": " + message);
    }
  }

  // The journal mode is kept in the file, so only the first connection to a
  // new file changes it. The change needs the file alone, and while another
  // process holds it SQLite answers busy at once instead of waiting (a wait
  // there could deadlock): the change is asked again until the busy timeout.
  // A file already in WAL mode is left as it is.
  void UseWal() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
      std::string mode;
      int code = JournalMode("PRAGMA journal_mode", mode);
      if (code == SQLITE_OK && mode == "wal") return;
      if (code == SQLITE_OK) code = JournalMode("PRAGMA journal_mode=WAL", mode);
      if (code == SQLITE_OK && mode == "wal") return;
      const int primary = code & 0xff;
      if (code != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
        throw DatabaseError(std::string("PRAGMA journal_mode=WAL: ") + sqlite3_errmsg(db_));
      }
      if (std::chrono::steady_clock::now() >= until) {
        throw DatabaseError(std::string("PRAGMA journal_mode=WAL: ") +
                            (code == SQLITE_OK ? "the file stays in " + mode + " mode" : sqlite3_errmsg(db_)));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Runs a journal_mode pragma; `mode` is the mode it answers.
  int JournalMode(const char* sql, std::string& mode) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (code == SQLITE_OK) {
      code = sqlite3_step(statement);
      if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        mode = text ? text : "";
        code = SQLITE_OK;
      } else if (code == SQLITE_DONE) {
        code = SQLITE_OK;
      }
    }
    sqlite3_finalize(statement);
    return code;
  }

  sqlite3_stmt* Prepared(const std::string& sql) {
    const auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
      Fail("prepare");
    }
    statements_.emplace(sql, statement);
    return statement;
  }

  [[noreturn]] void Fail(const char* what, int code = 0) {
    if (code == 0) code = sqlite3_extended_errcode(db_);
    const std::string message = std::string(what) + ": " + sqlite3_errmsg(db_);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) throw ConflictError(message);
    throw DatabaseError(message);
  }

  void Release() {
    if (!holding_) return;
    holding_ = false;
    writer_.unlock();
  }

  std::mutex& writer_;
  bool holding_ = false;  // inside a transaction, with the writer mutex
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(std::string path, bool durable) : path_(std::move(path)), durable_(durable) {}
  std::unique_ptr<Connection> Connect() override {
    return std::make_unique<SqliteConnection>(path_, writer_, durable_);
  }
  std::string Engine() const override { return "sqlite"; }

 private:
  std::string path_;
  bool durable_;
  std::mutex writer_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, bool durable) {
  // It holds password hashes and the keys of live join tickets; SQLite gives
  // its journal files the database's own mode.
  std::string error;
  if (path != ":memory:" && !MakeDatabaseOwnerOnly(path, &error)) throw DatabaseError("cannot open " + error);
  auto database = std::make_unique<SqliteDatabase>(path, durable);
  database->Connect();  // fails now, with the reason, rather than on the first request
  return database;
}

}  // namespace services

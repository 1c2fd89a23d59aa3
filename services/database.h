#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The store's one view of a database engine: statements with numbered
// parameters (?1, ?2, ...) over one connection at a time. SQLite and
// PostgreSQL implement it; everything above speaks only this.
namespace services {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;

// One result row; every column comes back as text, or empty for NULL.
struct SqlRow {
  std::vector<std::optional<std::string>> columns;

  bool Null(std::size_t i) const { return !columns.at(i).has_value(); }
  const std::string& Text(std::size_t i) const;
  std::int64_t Int(std::size_t i) const;
};

struct SqlResult {
  std::vector<SqlRow> rows;
  std::int64_t changed = 0;  // rows inserted, updated or deleted
};

// The database could not carry out a statement (unreachable, full, broken).
// Callers answer such requests as temporarily unavailable.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A unique key was already taken; the caller decides what that means.
class ConflictError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Prepared once per connection and kept; the text is the cache key.
  virtual SqlResult Run(const std::string& sql, const SqlParams& params = {}) = 0;
  // A transaction that writes: SQLite takes its write lock at once so two
  // writers never deadlock on the upgrade.
  virtual void Begin() = 0;
  // A transaction that only reads, every statement from the same state of
  // the database; ended by Commit or Rollback like the other.
  virtual void BeginRead() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Runs the schema steps once even when several processes start together.
  virtual void LockSchema() = 0;
  // Tells the other processes on the same database that something changed
  // on `channel`; within a transaction, once it commits. Nothing on an
  // engine that cannot tell them.
  virtual void Notify(const std::string& channel, const std::string& payload) {
    static_cast<void>(channel);
    static_cast<void>(payload);
  }
};

// What any process on the same database tells on one channel, heard on a
// connection of its own.
class Listener {
 public:
  virtual ~Listener() = default;
  // Waits up to `within` (less when interrupted) and adds what was told to
  // `heard`. False when the connection was lost or opened again, so that
  // something may have gone unheard.
  virtual bool Wait(std::chrono::milliseconds within, std::vector<std::string>* heard) = 0;
  // Any thread: ends the Wait under way, or the next one, at once.
  virtual void Interrupt() = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual std::unique_ptr<Connection> Connect() = 0;
  virtual std::string Engine() const = 0;  // "sqlite" or "postgresql"
  // Null on an engine that cannot tell other processes anything.
  virtual std::unique_ptr<Listener> Listen(const std::string& channel) {
    static_cast<void>(channel);
    return nullptr;
  }
};

// Opens a SQLite file (created when missing), or throws DatabaseError.
// `durable`: every commit reaches the disk before it returns (synchronous
// FULL); otherwise a commit survives the process's crash but may be lost
// with the machine's (NORMAL), for a tenth of the write latency on a busy disk.
std::unique_ptr<Database> OpenSqlite(const std::string& path, bool durable = true);
// Connects to "postgresql://..." (or "postgres://..."), or throws DatabaseError.
std::unique_ptr<Database> OpenPostgres(const std::string& url);

}  // namespace services

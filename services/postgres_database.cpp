// The shared engine: every process of the service on one PostgreSQL, each
// worker with a connection of its own and its statements prepared once on it.

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "services/database.h"

namespace services {

namespace {

constexpr char kUniqueViolation[] = "23505";
// The server's last message and the end of its stream may come apart.
constexpr int kIdleReads = 4;
// Any fixed number shared by every process of the service.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(5132001)";

// "?1" to "$1": the store writes one dialect of parameters.
std::string PostgresParameters(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out.push_back('$');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

struct ResultHolder {
  PGresult* result = nullptr;
  ~ResultHolder() { PQclear(result); }
};

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& url) {
    conn_ = PQconnectdb(url.c_str());
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      const std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      conn_ = nullptr;
      throw DatabaseError("cannot connect to PostgreSQL: " + message);
    }
    Simple("SET client_min_messages TO warning");
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  SqlResult Run(const std::string& sql, const SqlParams& params) override {
    Reconnect();
    const std::string& name = Prepared(sql, params.size());
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*number);
        values[i] = texts[i].c_str();
      } else if (const auto* text = std::get_if<std::string>(&params[i])) {
        values[i] = text->c_str();
      }
    }
    ResultHolder holder;
    holder.result = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                   nullptr, 0);
    Check(holder.result);
    SqlResult result;
    const int rows = PQntuples(holder.result);
    const int columns = PQnfields(holder.result);
    result.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      SqlRow row;
      row.columns.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(holder.result, r, c)) {
          row.columns.emplace_back();
        } else {
          row.columns.emplace_back(std::string(PQgetvalue(holder.result, r, c),
                                               static_cast<std::size_t>(PQgetlength(holder.result, r, c))));
        }
      }
      result.rows.push_back(std::move(row));
    }
    const char* tuples = PQcmdTuples(holder.result);
    result.changed = tuples && *tuples ? std::atoll(tuples) : 0;
    return result;
  }

  void Begin() override { Open("BEGIN"); }
  // Read committed would give each statement its own snapshot.
  void BeginRead() override { Open("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void Commit() override {
    Simple("COMMIT");
    open_ = false;
  }
  void Rollback() override {
    open_ = false;
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      ResultHolder holder;
      holder.result = PQexec(conn_, "ROLLBACK");
    }
  }
  void LockSchema() override { Simple(kSchemaLock); }
  void Notify(const std::string& channel, const std::string& payload) override {
    Run("SELECT pg_notify(?1, ?2)", {channel, payload});
  }

 private:
  // A connection lost between requests is opened again; its statements
  // went with it. The server that drops an idle connection (a restart, a
  // terminated backend) says so on its socket before closing it, and libpq
  // only learns of it by reading: an idle connection with something to read
  // reads it first, so that its end is found before a statement is sent
  // and the request loses nothing. Unasked, a worker's connection is sent
  // only notices and that end. Lost inside a transaction, the connection is
  // not opened again until the transaction is rolled back: a new one would
  // run the rest of its statements, and its COMMIT, each on its own.
  void Reconnect() {
    for (int read = 0; read < kIdleReads && PQstatus(conn_) == CONNECTION_OK &&
                       PQtransactionStatus(conn_) == PQTRANS_IDLE && Readable();
         ++read) {
      if (PQconsumeInput(conn_) == 0) break;
    }
    if (PQstatus(conn_) == CONNECTION_OK) return;
    if (open_) throw DatabaseError("PostgreSQL lost inside a transaction, which is undone");
    PQreset(conn_);
    statements_.clear();
    if (PQstatus(conn_) != CONNECTION_OK) throw DatabaseError(std::string("PostgreSQL lost: ") + PQerrorMessage(conn_));
  }

  bool Readable() const {
    pollfd polled{PQsocket(conn_), POLLIN, 0};
    return ::poll(&polled, 1, 0) > 0;
  }

  // A transaction's first statement, sent on a connection that broke
  // without a word (its farewell still on the way), commits nothing: the
  // connection is opened again and the transaction begun there. A break
  // later in a transaction, or during an autocommit statement, may have
  // come after the commit, so such a request is answered as the outage.
  void Open(const char* begin) {
    try {
      Simple(begin);
    } catch (const ConflictError&) {
      throw;
    } catch (const DatabaseError&) {
      if (PQstatus(conn_) == CONNECTION_OK) throw;
      Simple(begin);
    }
    open_ = true;
  }

  void Simple(const char* sql) {
    Reconnect();
    ResultHolder holder;
    holder.result = PQexec(conn_, sql);
    Check(holder.result);
  }

  const std::string& Prepared(const std::string& sql, std::size_t count) {
    const auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    std::string name = "zm" + std::to_string(statements_.size() + 1);
    ResultHolder holder;
    holder.result = PQprepare(conn_, name.c_str(), PostgresParameters(sql).c_str(), static_cast<int>(count), nullptr);
    Check(holder.result);
    return statements_.emplace(sql, std::move(name)).first->second;
  }

  void Check(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    if (state && std::strcmp(state, kUniqueViolation) == 0) throw ConflictError(message);
    throw DatabaseError(message);
  }

  PGconn* conn_ = nullptr;
  bool open_ = false;  // a transaction begun and not yet committed or rolled back
  std::unordered_map<std::string, std::string> statements_;
};

// A connection that only listens. Lost, it is opened again at a next wait,
// which then says that something may have gone unheard.
class PostgresListener final : public Listener {
 public:
  PostgresListener(std::string url, std::string channel)
      : url_(std::move(url)), channel_(std::move(channel)), interrupt_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (interrupt_ < 0) throw DatabaseError("no event descriptor for the listener");
    // Away now, the database is listened to from the first wait it answers.
    if (!Open()) {
      PQfinish(conn_);
      conn_ = nullptr;
    }
  }
  ~PostgresListener() override {
    PQfinish(conn_);
    close(interrupt_);
  }

  bool Wait(std::chrono::milliseconds within, std::vector<std::string>* heard) override {
    if (PQstatus(conn_) != CONNECTION_OK) {
      PQfinish(conn_);
      conn_ = nullptr;
      // Nothing is written while the database is away; once it is back,
      // what was told meanwhile went unheard.
      if (Open()) return false;
      PQfinish(conn_);
      conn_ = nullptr;
      Pause(within);
      return true;
    }
    pollfd polled[2] = {{PQsocket(conn_), POLLIN, 0}, {interrupt_, POLLIN, 0}};
    if (poll(polled, 2, static_cast<int>(within.count())) < 0) return true;
    if (polled[1].revents != 0) Drain();
    if (polled[0].revents != 0 && PQconsumeInput(conn_) != 1) return false;
    while (PGnotify* notice = PQnotifies(conn_)) {
      heard->emplace_back(notice->extra ? notice->extra : "");
      PQfreemem(notice);
    }
    return PQstatus(conn_) == CONNECTION_OK;
  }

  void Interrupt() override {
    const std::uint64_t one = 1;
    if (write(interrupt_, &one, sizeof one) < 0) {
      // Already pending: the wait ends all the same.
    }
  }

 private:
  // A connection that does not listen is not kept: the next wait opens one again.
  bool Open() {
    conn_ = PQconnectdb(url_.c_str());
    if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
      char* quoted = PQescapeIdentifier(conn_, channel_.c_str(), channel_.size());
      if (quoted != nullptr) {
        const std::string listen = std::string("LISTEN ") + quoted;
        PQfreemem(quoted);
        ResultHolder holder;
        holder.result = PQexec(conn_, listen.c_str());
        if (holder.result && PQresultStatus(holder.result) == PGRES_COMMAND_OK) return true;
      }
    }
    return false;
  }

  // The database is away: the wait lasts its time, or until interrupted.
  void Pause(std::chrono::milliseconds within) {
    pollfd polled{interrupt_, POLLIN, 0};
    if (poll(&polled, 1, static_cast<int>(within.count())) > 0) Drain();
  }

  void Drain() {
    std::uint64_t count = 0;
    if (read(interrupt_, &count, sizeof count) < 0) {
      // Nothing pending.
    }
  }

  const std::string url_;
  const std::string channel_;
  const int interrupt_;
  PGconn* conn_ = nullptr;
};

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string url) : url_(std::move(url)) {}
  std::unique_ptr<Connection> Connect() override { return std::make_unique<PostgresConnection>(url_); }
  std::string Engine() const override { return "postgresql"; }
  std::unique_ptr<Listener> Listen(const std::string& channel) override {
    return std::make_unique<PostgresListener>(url_, channel);
  }

 private:
  std::string url_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& url) {
  auto database = std::make_unique<PostgresDatabase>(url);
  database->Connect();
  return database;
}

}  // namespace services

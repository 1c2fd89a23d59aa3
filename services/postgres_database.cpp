// The shared engine: every process of the service on one PostgreSQL, each
// worker with a connection of its own and its statements prepared once on it.

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "services/database.h"

namespace services {

namespace {

constexpr char kUniqueViolation[] = "23505";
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

  void Begin() override { Simple("BEGIN"); }
  // Read committed would give each statement its own snapshot.
  void BeginRead() override { Simple("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void Commit() override { Simple("COMMIT"); }
  void Rollback() override {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      ResultHolder holder;
      holder.result = PQexec(conn_, "ROLLBACK");
    }
  }
  void LockSchema() override { Simple(kSchemaLock); }

 private:
  // A connection lost between requests is opened again; its statements
  // went with it.
  void Reconnect() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    statements_.clear();
    if (PQstatus(conn_) != CONNECTION_OK) throw DatabaseError(std::string("PostgreSQL lost: ") + PQerrorMessage(conn_));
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
  std::unordered_map<std::string, std::string> statements_;
};

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string url) : url_(std::move(url)) {}
  std::unique_ptr<Connection> Connect() override { return std::make_unique<PostgresConnection>(url_); }
  std::string Engine() const override { return "postgresql"; }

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

#pragma once

// A throw-away PostgreSQL cluster for the tests, started once per test
// process in a temporary folder and stopped when the process ends. It
// listens only on a Unix socket in that folder. PostgreSQL refuses to run as
// root, so under root the cluster belongs to the system user "zmpg",
// created when missing.

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace zm_test {

inline constexpr char kPostgresBin[] = "/usr/lib/postgresql/15/bin";
inline constexpr char kPostgresUser[] = "zmpg";

class TestPostgres {
 public:
  // The process's cluster; check available() before use.
  static TestPostgres& Shared() {
    static TestPostgres* shared = [] {
      auto* cluster = new TestPostgres();
      std::atexit([] { Shared().StopCluster(); });
      return cluster;
    }();
    return *shared;
  }

  bool available() const { return available_; }
  const std::string& reason() const { return reason_; }

  // The server as an operator handles it: "restart" and "stop" end every
  // connection (fast mode) and wait until done, "start" until it takes
  // connections again. False when it failed.
  bool Control(const std::string& action) const {
    const std::string command =
        AsOwner(std::string(kPostgresBin) + "/pg_ctl -D " + (folder_ / "data").string() + " -l " +
                (folder_ / "server.log").string() + " -w -t 120 -m fast -o \"-k " + folder_.string() + " -p " +
                std::to_string(port_) + " -c listen_addresses='' -c fsync=off -c max_connections=300\" " + action +
                " >/dev/null 2>&1");
    return std::system(command.c_str()) == 0;
  }

  // A new empty database of the cluster, as a connection URL.
  std::string NewDatabase() {
    const std::string name = "zm" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    PGconn* admin = PQconnectdb(Url("postgres").c_str());
    if (PQstatus(admin) != CONNECTION_OK) {
      PQfinish(admin);
      return {};
    }
    PGresult* created = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(created) == PGRES_COMMAND_OK;
    PQclear(created);
    PQfinish(admin);
    return ok ? Url(name) : std::string();
  }

 private:
  TestPostgres() { Start(); }


  std::string Url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + folder_.string() + "&port=" + std::to_string(port_) +
           "&user=postgres";
  }

  // The command run as the cluster's owner.
  std::string AsOwner(const std::string& command) const {
    if (geteuid() != 0) return command;
    return std::string("runuser -u ") + kPostgresUser + " -- " + command;
  }

  void Start() {
    if (!std::filesystem::exists(std::filesystem::path(kPostgresBin) / "initdb")) {
      reason_ = std::string("PostgreSQL 15 is not installed (no ") + kPostgresBin + "/initdb); scripts/setup.sh installs it";
      return;
    }
    if (geteuid() == 0 && getpwnam(kPostgresUser) == nullptr &&
        std::system((std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kPostgresUser +
                     " >/dev/null 2>&1").c_str()) != 0) {
      reason_ = "could not create the system user zmpg for PostgreSQL";
      return;
    }
    char pattern[] = "/tmp/zmpg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      reason_ = "no temporary folder";
      return;
    }
    folder_ = pattern;
    if (geteuid() == 0) {
      const passwd* owner = getpwnam(kPostgresUser);
      if (owner == nullptr || chown(folder_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
        reason_ = "could not hand the cluster folder to zmpg";
        return;
      }
    }
    port_ = 20000 + static_cast<int>(getpid() % 30000);
    const std::string bin = kPostgresBin;
    const std::string data = (folder_ / "data").string();
    const std::string init = AsOwner(bin + "/initdb -D " + data + " -A trust -U postgres -E UTF8 --no-sync >" +
                                     (folder_ / "initdb.log").string() + " 2>&1");
    if (std::system(init.c_str()) != 0) {
      reason_ = "initdb failed; see " + (folder_ / "initdb.log").string();
      return;
    }
    if (!Control("start")) {
      reason_ = "the PostgreSQL server did not start; see " + (folder_ / "server.log").string();
      return;
    }
    started_ = true;
    available_ = true;
  }

  void StopCluster() {
    if (started_) {
      const std::string stop = AsOwner(std::string(kPostgresBin) + "/pg_ctl -D " + (folder_ / "data").string() +
                                       " -m immediate -w stop >/dev/null 2>&1");
      if (std::system(stop.c_str()) != 0) {
        // Left for the temporary folder's cleanup.
      }
      started_ = false;
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  std::filesystem::path folder_;
  int port_ = 0;
  bool available_ = false;
  bool started_ = false;
  std::string reason_;
  std::atomic<int> databases_{0};
};

}  // namespace zm_test

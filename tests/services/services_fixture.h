#pragma once

// The real zelmoran_services on loopback over a fresh database of either
// engine: SQLite in the test's folder, or a new database of the test
// process's own PostgreSQL cluster. Its clock moves only when the test says.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "services/database.h"
#include "tests/server/temp_dir.h"
#include "tests/support/connect_from.h"
#include "tests/support/services_process.h"
#include "tests/support/test_postgres.h"

namespace zm_services_test {

using nlohmann::json;

inline constexpr char kPassword[] = "correct horse battery";
inline constexpr char kServerId[] = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
inline constexpr char kOtherServerId[] = "0d6a3c1e-2b4f-4a59-9e7d-8c1b2a3f4e5d";
inline constexpr char kServerAddress[] = "127.0.0.1:8303";
// The game servers' instances as the tests register them.
inline constexpr char kInstanceId[] = "0d6f4a2e-8b1c-4e3d-9f5a-7c2b1e0d9a8f";
inline constexpr char kOtherInstanceId[] = "5e1a9c7b-3d2f-4b8e-a6c4-9f0e1d2c3b4a";

struct Reply {
  int status = 0;
  json body;  // null when the answer was not JSON
  std::string text;
  httplib::Headers headers;
  std::string Code() const { return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : ""; }
};

inline std::string EngineName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

class ServicesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      zm_test::TestPostgres& cluster = zm_test::TestPostgres::Shared();
      if (!cluster.available()) GTEST_SKIP() << "no PostgreSQL for this test: " << cluster.reason();
      database_ = cluster.NewDatabase();
      ASSERT_FALSE(database_.empty()) << "could not create a test database";
    } else {
      database_ = "sqlite:" + (temp_.path() / "services.sqlite3").string();
    }
    SetClock(0);
  }

  // Every test ends with a clean stop: a sanitizer's report or a hang of
  // the service fails the test that caused it.
  void TearDown() override {
    if (service_) {
      EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
    }
  }

  std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"--state", temp_.path().string(), "--database", database_, "--argon2", "1,8",
                                  "--clock-offset-file", (temp_.path() / "clock").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // A running service; `extra` adds or overrides settings.
  std::unique_ptr<zm_test::ServicesProcess> Launch(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = Args({"--listen", "127.0.0.1:0", "--threads", "8"});
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<zm_test::ServicesProcess>(args);
  }

  void Start(std::vector<std::string> extra = {}) {
    service_ = Launch(std::move(extra));
    origin_ = service_->origin();
  }

  zm_test::ServicesRun Verb(std::vector<std::string> verb, const std::string& input = "") const {
    std::vector<std::string> args = Args();
    args.insert(args.end(), verb.begin(), verb.end());
    return zm_test::RunServices(args, input);
  }

  // The id of a new account.
  std::string AddPlayer(const std::string& name, bool admin = false) {
    std::vector<std::string> verb{"--add-player", name};
    if (admin) verb.push_back("--admin");
    const zm_test::ServicesRun run = Verb(verb, std::string(kPassword) + "\n");
    EXPECT_EQ(run.code, 0) << run.err;
    std::smatch id;
    const std::regex pattern("([0-9a-f-]{36})");
    return std::regex_search(run.out, id, pattern) ? id[1].str() : std::string();
  }

  // The secret printed for a new server.
  std::string AddServer(const std::string& id, const std::string& address = "") {
    std::vector<std::string> verb{"--add-server", id};
    if (!address.empty()) verb.insert(verb.end(), {"--address", address});
    const zm_test::ServicesRun run = Verb(verb);
    EXPECT_EQ(run.code, 0) << run.err;
    std::smatch secret;
    const std::regex pattern("secret ([A-Za-z0-9_-]+)");
    return std::regex_search(run.out, secret, pattern) ? secret[1].str() : std::string();
  }

  void SetClock(long long seconds) const { std::ofstream(temp_.path() / "clock") << seconds; }

 public:
  static Reply Send(const std::string& origin, const std::string& method, const std::string& path,
                    const std::string& body, const std::string& bearer = "",
                    const std::string& contentType = "application/json", httplib::Headers headers = {},
                    const std::string& source = "") {
    httplib::Client client(origin);
    // Another loopback address stands for another machine.
    if (!source.empty()) {
      client.set_socket_options([source](socket_t sock) { zm_test::BindFrom(sock, source.c_str()); });
    }
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    httplib::Result result = method == "GET"      ? client.Get(path.c_str(), headers)
                             : method == "DELETE" ? client.Delete(path.c_str(), headers, body, contentType.c_str())
                                                  : client.Post(path.c_str(), headers, body, contentType.c_str());
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.headers = result->headers;
    reply.body = json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
  }

 protected:
  Reply Post(const std::string& path, const json& body, const std::string& bearer = "") const {
    return Send(origin_, "POST", path, body.dump(), bearer);
  }
  Reply Get(const std::string& path, const std::string& bearer = "") const {
    return Send(origin_, "GET", path, "", bearer);
  }

  json Login(const std::string& name, const std::string& password = kPassword) const {
    const Reply reply = Post("/v1/game/password/login", {{"login", name}, {"password", password}});
    EXPECT_EQ(reply.status, 200) << reply.text;
    return reply.body;
  }

  // The test's database, opened beside the service.
  std::unique_ptr<services::Database> OpenDatabase() const {
    return database_.rfind("sqlite:", 0) == 0 ? services::OpenSqlite(database_.substr(7))
                                              : services::OpenPostgres(database_);
  }

  // Rows of every table, to show that a refused request wrote nothing.
  std::map<std::string, long long> Rows() const {
    // The database outlives its connection, which holds its writers' lock.
    const std::unique_ptr<services::Database> database = OpenDatabase();
    std::unique_ptr<services::Connection> connection = database->Connect();
    std::map<std::string, long long> rows;
    for (const char* table : {"accounts", "sign_ins", "access_tokens", "refresh_tokens", "device_codes", "play_sessions",
                              "servers", "join_tickets", "web_sessions", "rate_limits", "known_places"}) {
      rows[table] = connection->Run(std::string("SELECT COUNT(*) FROM ") + table).rows.at(0).Int(0);
    }
    // Spent and redeemed marks count as writes too.
    rows["refresh_used"] =
        connection->Run("SELECT COUNT(*) FROM refresh_tokens WHERE used_at IS NOT NULL").rows.at(0).Int(0);
    rows["tickets_redeemed"] =
        connection->Run("SELECT COUNT(*) FROM join_tickets WHERE redeemed_at IS NOT NULL").rows.at(0).Int(0);
    rows["sign_ins_ended"] = connection->Run("SELECT COUNT(*) FROM sign_ins WHERE revoked_at IS NOT NULL").rows.at(0).Int(0);
    return rows;
  }

  zm_test::TempDir temp_;
  std::string database_;
  std::unique_ptr<zm_test::ServicesProcess> service_;
  std::string origin_;
};

// A browser's visit to the website: keeps the session cookie and reads each
// form's token from the page, as a person's browser would.
class Browser {
 public:
  // `source`: the loopback address the browser's machine sends from.
  explicit Browser(std::string origin, std::string source = "") : origin_(std::move(origin)), source_(std::move(source)) {}

  Reply Get(const std::string& path) {
    return Keep(ServicesTest::Send(origin_, "GET", path, "", "", "", Cookies(), source_));
  }

  // Submits the fields with the token of the page last read.
  Reply Submit(const std::string& path, std::map<std::string, std::string> fields, bool withToken = true) {
    if (withToken) fields.emplace("csrf", csrf_);
    std::string body;
    for (const auto& [name, value] : fields) {
      if (!body.empty()) body += "&";
      body += httplib::detail::encode_query_param(name) + "=" + httplib::detail::encode_query_param(value);
    }
    return Keep(
        ServicesTest::Send(origin_, "POST", path, body, "", "application/x-www-form-urlencoded", Cookies(), source_));
  }

  const std::string& csrf() const { return csrf_; }
  std::string cookie;
  std::string device;  // the device cookie of a browser that signed in

 private:
  httplib::Headers Cookies() const {
    std::string line = cookie.empty() ? "" : "zm_session=" + cookie;
    if (!device.empty()) line += (line.empty() ? "" : "; ") + std::string("zm_device=") + device;
    httplib::Headers headers;
    if (!line.empty()) headers.emplace("Cookie", line);
    return headers;
  }

  Reply Keep(Reply reply) {
    for (const auto& header : reply.headers) {
      if (header.first != "Set-Cookie") continue;
      std::smatch found;
      if (std::regex_search(header.second, found, std::regex("^zm_session=([^;]*)"))) cookie = found[1].str();
      if (std::regex_search(header.second, found, std::regex("^zm_device=([^;]*)"))) device = found[1].str();
    }
    std::smatch token;
    if (std::regex_search(reply.text, token, std::regex("name=\"csrf\" value=\"([^\"]+)\""))) csrf_ = token[1].str();
    return reply;
  }

  std::string origin_;
  std::string source_;
  std::string csrf_;
};

}  // namespace zm_services_test

// What the service knows outlives its process: a restart, a hard kill under
// load, and two processes sharing one PostgreSQL as one service.

#include <sys/socket.h>
#include <netinet/in.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/crypto/crypto.h"
#include "tests/services/services_fixture.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_services_test {
namespace {

using PersistenceTest = ServicesTest;

TEST_P(PersistenceTest, RestartKeepsAccountsSignInsAndSessions) {
  AddPlayer("Alice");
  Start();
  const json signIn = Login("Alice");
  const std::string token = signIn["accessToken"];
  const std::string id =
      Post("/v1/game/sessions", {{"launchId", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"}, {"version", "1"}}, token).body["id"];
  ASSERT_EQ(Post("/v1/game/sessions/" + id + "/heartbeat", {{"sequence", 1}}, token).status, 200);
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();

  Start();
  EXPECT_EQ(Get("/v1/game/me", token).body["displayName"], "Alice");
  const Reply beat = Post("/v1/game/sessions/" + id + "/heartbeat", {{"sequence", 2}}, token);
  EXPECT_TRUE(beat.body["session"]["endedAt"].is_null()) << beat.text;
  EXPECT_EQ(Post("/v1/game/refresh", {{"refreshToken", signIn["refreshToken"]}}).status, 200);
  EXPECT_EQ(service_->Stop(SIGINT), 0);
}

TEST_P(PersistenceTest, KilledUnderLoadKeepsEverythingItAcknowledged) {
  Start({"--rate-limits", "1000000,1000000,1000000,1000000"});
  std::mutex mutex;
  std::vector<std::string> accounts;
  std::vector<std::string> tokens;
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t) {
    clients.emplace_back([&, t] {
      for (int n = 0; !stop; ++n) {
        const std::string name = "p" + std::to_string(t) + "-" + std::to_string(n);
        Browser browser(origin_);
        if (browser.Get("/signup").status != 200) return;
        const Reply created =
            browser.Submit("/signup", {{"displayName", name}, {"password", kPassword}, {"passwordRepeat", kPassword}});
        if (created.status != 303) return;
        {
          std::lock_guard<std::mutex> lock(mutex);
          accounts.push_back(name);
        }
        const Reply login = Send(origin_, "POST", "/v1/game/password/login",
                                 json{{"login", name}, {"password", kPassword}}.dump());
        if (login.status != 200) return;
        std::lock_guard<std::mutex> lock(mutex);
        tokens.push_back(login.body["accessToken"]);
      }
    });
  }
  // Killed while requests are in flight, once a good number was answered.
  for (int wait = 0; wait < 3000; ++wait) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (tokens.size() >= 40) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  service_->Kill();
  stop = true;
  for (std::thread& client : clients) client.join();
  ASSERT_GE(tokens.size(), 1u) << service_->Errors();

  Start({"--rate-limits", "1000000,1000000,1000000,1000000"});
  for (const std::string& name : accounts) {
    EXPECT_EQ(Post("/v1/game/password/login", {{"login", name}, {"password", kPassword}}).status, 200) << name;
  }
  for (const std::string& token : tokens) EXPECT_EQ(Get("/v1/game/me", token).status, 200);
}

// A document built from several reads, such as a player's queue place and
// assignment, which a grouping swaps in one commit, reads one state of the
// database however many commits land between its statements.
TEST_P(PersistenceTest, AReadTransactionSeesOneStateWhileOthersCommit) {
  std::unique_ptr<services::Database> database =
      database_.rfind("sqlite:", 0) == 0 ? services::OpenSqlite(database_.substr(7)) : services::OpenPostgres(database_);
  std::unique_ptr<services::Connection> reader = database->Connect();
  std::unique_ptr<services::Connection> writer = database->Connect();
  writer->Run("CREATE TABLE places (player BIGINT NOT NULL)");
  writer->Run("INSERT INTO places (player) VALUES (1)");
  const auto players = [&] {
    std::vector<std::int64_t> found;
    for (const services::SqlRow& row : reader->Run("SELECT player FROM places ORDER BY player").rows) {
      found.push_back(row.Int(0));
    }
    return found;
  };

  reader->BeginRead();
  EXPECT_EQ(players(), std::vector<std::int64_t>{1});
  writer->Begin();
  writer->Run("DELETE FROM places");
  writer->Run("INSERT INTO places (player) VALUES (2), (3)");
  writer->Commit();
  EXPECT_EQ(players(), std::vector<std::int64_t>{1});
  reader->Commit();
  EXPECT_EQ(players(), (std::vector<std::int64_t>{2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Engines, PersistenceTest, ::testing::Values("sqlite", "postgresql"), EngineName);

class SharedPostgresTest : public ServicesTest {};

TEST_P(SharedPostgresTest, TwoProcessesActAsOneService) {
  AddPlayer("Alice");
  const std::string secret = AddServer(kServerId);
  Start();
  const std::unique_ptr<zm_test::ServicesProcess> other = Launch();
  const std::string second = other->origin();

  // Signed in on one, refreshed on the other; the spent token is spent on both.
  const json signIn = Login("Alice");
  const Reply renewed = Send(second, "POST", "/v1/game/refresh", json{{"refreshToken", signIn["refreshToken"]}}.dump());
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  EXPECT_EQ(Get("/v1/game/me", renewed.body["accessToken"]).status, 200);
  EXPECT_EQ(Post("/v1/game/refresh", {{"refreshToken", signIn["refreshToken"]}}).status, 401);

  // A ticket made on one and redeemed on the other cannot be redeemed again anywhere.
  const json fresh = Login("Alice");
  const json ticket = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, fresh["accessToken"]).body;
  const infra::adapters::accounts::Digest256 challenge = infra::adapters::accounts::RandomBytes();
  const std::string redeem =
      json{{"ticketId", ticket["ticketId"]},
           {"challengeHex", infra::adapters::accounts::Hex(challenge)},
           {"proofHex", infra::adapters::accounts::Hex(infra::adapters::accounts::CreateJoinProof(
                            ticket["ticketId"], kServerId,
                            infra::adapters::accounts::DecodeSecret(ticket["ticketSecret"]), challenge))}}
          .dump();
  EXPECT_EQ(Send(second, "POST", "/v1/server/tickets/redeem", redeem, secret).status, 200);
  EXPECT_EQ(Send(origin_, "POST", "/v1/server/tickets/redeem", redeem, secret).status, 409);

  // Both race for one fresh ticket: exactly one wins.
  const json raced = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, fresh["accessToken"]).body;
  const std::string racedBody =
      json{{"ticketId", raced["ticketId"]},
           {"challengeHex", infra::adapters::accounts::Hex(challenge)},
           {"proofHex", infra::adapters::accounts::Hex(infra::adapters::accounts::CreateJoinProof(
                            raced["ticketId"], kServerId,
                            infra::adapters::accounts::DecodeSecret(raced["ticketSecret"]), challenge))}}
          .dump();
  std::atomic<int> admitted{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < 8; ++i) {
    racers.emplace_back([&, i] {
      if (Send(i % 2 ? second : origin_, "POST", "/v1/server/tickets/redeem", racedBody, secret).status == 200) ++admitted;
    });
  }
  for (std::thread& racer : racers) racer.join();
  EXPECT_EQ(admitted.load(), 1);

  // Wrong passwords count on both.
  Start({"--rate-limits", "100,2,100,100"});
  const std::unique_ptr<zm_test::ServicesProcess> limited = Launch({"--rate-limits", "100,2,100,100"});
  Post("/v1/game/password/login", {{"login", "Alice"}, {"password", "guess"}});
  Send(limited->origin(), "POST", "/v1/game/password/login", json{{"login", "Alice"}, {"password", "guess"}}.dump());
  EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}}).status, 429);
}

// Processes started together on an empty database bring its schema up once
// between them, and both serve.
TEST_P(SharedPostgresTest, ProcessesStartingTogetherShareOneSchema) {
  std::unique_ptr<zm_test::ServicesProcess> started[3];
  std::vector<std::thread> starting;
  for (auto& process : started) {
    starting.emplace_back([&] {
      try {
        process = Launch();
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    });
  }
  for (std::thread& thread : starting) thread.join();
  std::unique_ptr<services::Database> database = services::OpenPostgres(database_);
  // Each schema step applied once, whichever process took it.
  const services::SqlResult steps =
      database->Connect()->Run("SELECT COUNT(*), MAX(version) FROM schema_migrations");
  EXPECT_GE(steps.rows.at(0).Int(0), 1);
  EXPECT_EQ(steps.rows.at(0).Int(0), steps.rows.at(0).Int(1));
  for (auto& process : started) {
    ASSERT_TRUE(process);
    EXPECT_EQ(Send(process->origin(), "GET", "/v1/game/me", "").status, 401);
    EXPECT_EQ(process->Stop(), 0) << process->Errors();
  }
}

// The database's connections are cut under the service: it answers as
// unavailable (never as broken) and carries on once it has connected again.
TEST_P(SharedPostgresTest, LostConnectionsAreOpenedAgain) {
  AddPlayer("Alice");
  Start({"--threads", "2"});
  const std::string token = Login("Alice")["accessToken"];
  {
    std::unique_ptr<services::Database> database = services::OpenPostgres(database_);
    const services::SqlResult cut = database->Connect()->Run(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
        "pid <> pg_backend_pid()");
    ASSERT_GE(cut.rows.size(), 1u);
  }
  int answered = 0;
  for (int attempt = 0; attempt < 10 && answered == 0; ++attempt) {
    const Reply me = Get("/v1/game/me", token);
    if (me.status == 200) {
      ++answered;
    } else {
      EXPECT_EQ(me.status, 503) << me.text;
      EXPECT_EQ(me.Code(), "service_unavailable");
    }
  }
  EXPECT_EQ(answered, 1);
}

// A connection cut inside a transaction fails the rest of it, its commit
// too, rather than running them each on its own on a new connection; the
// next transaction connects again.
TEST_P(SharedPostgresTest, AConnectionLostInsideATransactionFailsItRatherThanCarryOnAlone) {
  std::unique_ptr<services::Database> database = services::OpenPostgres(database_);
  std::unique_ptr<services::Connection> other = database->Connect();
  other->Run("CREATE TABLE carried (n BIGINT NOT NULL)");
  const auto count = [&] { return other->Run("SELECT COUNT(*) FROM carried").rows.at(0).Int(0); };
  std::unique_ptr<services::Connection> cut = database->Connect();
  cut->Begin();
  cut->Run("INSERT INTO carried (n) VALUES (1)");
  const std::int64_t pid = cut->Run("SELECT pg_backend_pid()").rows.at(0).Int(0);
  other->Run("SELECT pg_terminate_backend(?1)", {pid});
  ASSERT_TRUE(zm_test::WaitUntil([&] {
    return other->Run("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?1", {pid}).rows.at(0).Int(0) == 0;
  }));
  EXPECT_THROW(cut->Run("INSERT INTO carried (n) VALUES (2)"), services::DatabaseError);
  EXPECT_THROW(cut->Run("INSERT INTO carried (n) VALUES (3)"), services::DatabaseError);
  EXPECT_THROW(cut->Commit(), services::DatabaseError);
  cut->Rollback();
  EXPECT_EQ(count(), 0);
  cut->Begin();
  cut->Run("INSERT INTO carried (n) VALUES (4)");
  cut->Commit();
  EXPECT_EQ(count(), 1);
}

TEST_P(SharedPostgresTest, AProcessWithAnotherSignInKeyIsStoppedUntilGivenTheDatabasesKey) {
  AddPlayer("Alice");
  Start();
  ASSERT_EQ(Login("Alice")["player"]["displayName"], "Alice");
  // A second process with a state folder of its own makes a key of its own.
  zm_test::TempDir second;
  std::vector<std::string> args = Args({"--listen", "127.0.0.1:0", "--state", second.path().string()});
  const zm_test::ServicesRun refused = zm_test::RunServices(args);
  EXPECT_EQ(refused.code, 1) << refused.err;
  EXPECT_EQ(refused.out.find("ready"), std::string::npos);
  EXPECT_NE(refused.err.find((second.path() / "sign-in.key").string() +
                             " was missing and the new one made is not the key this database was given"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("copy sign-in.key from the state folder of a service already on this database into " +
                             second.path().string()),
            std::string::npos)
      << refused.err;

  // Given the first one's sign-in key, it is still refused for its website
  // key, whose forms the first would refuse, and the line names both.
  std::filesystem::copy_file(temp_.path() / "sign-in.key", second.path() / "sign-in.key",
                             std::filesystem::copy_options::overwrite_existing);
  const zm_test::ServicesRun formsRefused = zm_test::RunServices(args);
  EXPECT_EQ(formsRefused.code, 1) << formsRefused.err;
  EXPECT_EQ(formsRefused.out.find("ready"), std::string::npos);
  std::smatch named;
  ASSERT_TRUE(std::regex_search(formsRefused.err, named,
                                std::regex(" is not the key this database was given \\(fingerprint ([0-9a-f]{16}); this "
                                           "one ([0-9a-f]{16})\\): copy website.key from the state folder")))
      << formsRefused.err;
  EXPECT_NE(named[1].str(), named[2].str());
  EXPECT_NE(formsRefused.err.find((second.path() / "website.key").string()), std::string::npos) << formsRefused.err;

  // Given both, it signs in from the places the first knows.
  std::filesystem::copy_file(temp_.path() / "website.key", second.path() / "website.key",
                             std::filesystem::copy_options::overwrite_existing);
  zm_test::ServicesProcess other(args);
  EXPECT_EQ(other.Errors().find("sign-in.key"), std::string::npos) << other.Errors();
  EXPECT_EQ(Send(other.origin(), "POST", "/v1/game/password/login",
                 json{{"login", "Alice"}, {"password", kPassword}}.dump())
                .status,
            200);
  EXPECT_EQ(other.Stop(SIGTERM), 0) << other.Errors();
}

TEST_P(SharedPostgresTest, ARestartOfTheDatabaseFailsNoRequestAndAnOutageIsTold) {
  AddPlayer("Alice");
  Start();
  const std::string token = Login("Alice")["accessToken"];
  // Answers of 64 requests sent at once, by status; enough to take every
  // pooled connection.
  const auto burst = [&] {
    std::vector<int> statuses(64);
    std::vector<std::thread> clients;
    for (int& status : statuses) clients.emplace_back([&] { status = Get("/v1/game/me", token).status; });
    for (std::thread& client : clients) client.join();
    std::map<int, int> counted;
    for (const int status : statuses) ++counted[status];
    return counted;
  };
  const std::map<int, int> allAnswered{{200, 64}};
  zm_test::TestPostgres& cluster = zm_test::TestPostgres::Shared();
  ASSERT_EQ(burst(), allAnswered);
  ASSERT_TRUE(cluster.Control("restart"));
  EXPECT_EQ(burst(), allAnswered) << "just after the restart";
  EXPECT_EQ(Get("/v1/game/me", token).status, 200);
  EXPECT_EQ(burst(), allAnswered) << "later";
  ASSERT_TRUE(cluster.Control("restart"));
  EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}}).status, 200);
  EXPECT_EQ(burst(), allAnswered) << "after a second restart";

  // A database that is really away is told as such, and found again.
  ASSERT_TRUE(cluster.Control("stop"));
  const Reply away = Get("/v1/game/me", token);
  const bool started = cluster.Control("start");
  EXPECT_EQ(away.status, 503) << away.text;
  EXPECT_EQ(away.Code(), "service_unavailable");
  ASSERT_TRUE(started);
  EXPECT_EQ(burst(), allAnswered) << "once it is back";
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedPostgresTest, ::testing::Values("postgresql"), EngineName);

// How the program ends when it cannot start.
class StartTest : public ServicesTest {};

TEST_P(StartTest, RefusesWhatItCannotServe) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const struct {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {"port in use", {"--listen", "127.0.0.1:" + port}, 1, "cannot listen on 127.0.0.1:"},
      {"plain HTTP off loopback", {"--listen", "0.0.0.0:0"}, 2, "only on the loopback address"},
      {"database that cannot open", {"--listen", "127.0.0.1:0", "--database", "sqlite:/proc/no/such/file"}, 1, "database"},
      {"database of a kind not spoken", {"--listen", "127.0.0.1:0", "--database", "mysql://x@y/z"}, 2,
       "mysql:// is not a database this service speaks"},
      {"unknown argument", {"--frobnicate"}, 2, "unknown argument"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = Args();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const zm_test::ServicesRun run = zm_test::RunServices(args);
    EXPECT_EQ(run.code, c.code) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.out.find("ready"), std::string::npos) << c.what;
  }
  close(taken);

  // Every setting of the service is listed with the service, not with a verb.
  const zm_test::ServicesRun help = zm_test::RunServices({"--help"});
  EXPECT_EQ(help.code, 0);
  const std::string serving = help.out.substr(0, help.out.find("zelmoran_services --"));
  for (const char* setting : {"--listen", "--database", "--releases-dir", "--content-dir", "--maps-dir", "--modes"}) {
    EXPECT_NE(serving.find(setting), std::string::npos) << setting << " in\n" << help.out;
  }

  // A schema newer than the program is left alone.
  ASSERT_EQ(Verb({"--ban", "nobody"}).code, 1);  // creates and migrates the database
  {
    std::unique_ptr<services::Database> database = services::OpenSqlite(database_.substr(7));
    database->Connect()->Run("INSERT INTO schema_migrations (version, applied_at) VALUES (999, 0)");
  }
  const zm_test::ServicesRun newer = Verb({"--ban", "nobody"});
  EXPECT_EQ(newer.code, 1);
  EXPECT_NE(newer.err.find("newer"), std::string::npos) << newer.err;
}

// A second service started on the port a running one serves: it says so and
// ends, and every request still reaches the first, which knows the player.
TEST_P(StartTest, ASecondServiceOnAServedPortRefusesAndTheFirstKeepsServing) {
  AddPlayer("Alice");
  Start();
  const std::string port = origin_.substr(origin_.rfind(':') + 1);
  std::string refused;
  try {
    const zm_test::ServicesProcess second(Args({"--listen", "127.0.0.1:" + port}));
    ADD_FAILURE() << "a second service serves " << second.origin() << " too";
  } catch (const std::runtime_error& error) {
    refused = error.what();
  }
  EXPECT_NE(refused.find("(exit 1): zelmoran_services: cannot listen on 127.0.0.1:" + port + ": the address is in use"),
            std::string::npos)
      << refused;
  for (int i = 0; i < 8; ++i) {
    const json signIn = Login("Alice");
    ASSERT_TRUE(signIn.contains("accessToken")) << signIn.dump();
    EXPECT_EQ(Get("/v1/game/me", signIn["accessToken"]).status, 200);
  }
}

// Operators' commands at the same time on one SQLite state, first on a new
// file and then beside the running service: each one succeeds. On the new
// file the first command to open it takes it to WAL mode, holding its write
// lock in the rollback mode a new file starts in; the test holds that lock
// itself while the commands start, as the first of them would.
TEST_P(StartTest, ConcurrentOperatorCommandsAllSucceed) {
  constexpr int kAtOnce = 14;
  const auto addPlayers = [&](const std::string& prefix, const std::function<void()>& meanwhile) {
    std::vector<zm_test::ServicesRun> runs(kAtOnce);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
      threads.emplace_back([&, i] {
        runs[i] = Verb({"--add-player", prefix + std::to_string(i)}, std::string(kPassword) + "\n");
      });
    }
    meanwhile();
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kAtOnce; ++i) EXPECT_EQ(runs[i].code, 0) << prefix << i << ": " << runs[i].err;
  };
  sqlite3* first = nullptr;
  ASSERT_EQ(sqlite3_open(database_.substr(7).c_str(), &first), SQLITE_OK);
  // Its commit waits for the commands' reads of the file to end.
  sqlite3_busy_timeout(first, 10000);
  ASSERT_EQ(sqlite3_exec(first, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  addPlayers("Early", [&] {
    // Long enough for the commands to open the file under the lock; on a
    // slower machine some open it after, which they must survive too.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(sqlite3_exec(first, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(first);
  });
  Start();
  addPlayers("Late", [] {});
  for (const char* prefix : {"Early", "Late"}) {
    for (int i = 0; i < kAtOnce; i += 5) {
      EXPECT_TRUE(Login(prefix + std::to_string(i)).contains("accessToken")) << prefix << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, StartTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
}  // namespace zm_services_test

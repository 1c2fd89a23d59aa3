// A managed duel for real: two players signed in through the game client's
// account adapter queue with the service, are grouped onto a real
// zelmoran_server running as a managed instance of the service's backend,
// join it with the tickets and proofs their adapters make, play the round out
// and read the result in their profile, history, statistics and credits. The
// service is restarted while the server holds undelivered events.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/matchmaking_documents.h"
#include "infra/adapters/accounts/client/profile_documents.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/service_secret.h"
#include "tests/server/free_udp_port.h"
#include "tests/support/stand_in_game_backend.h"
#include "tests/server/live_game_client.h"
#include "tests/server/server_process.h"
#include "tests/server/test_maps.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

constexpr char kInstanceId[] = "0d6f4a2e-8b1c-4e3d-9f5a-7c2b1e0d9a8f";

// One short round, so the match ends by the clock.
constexpr char kModes[] = R"({"modes": [
  {"id": "casual_duel", "label": "Duel", "players": 2, "minPlayers": 2, "fillSeconds": 0, "rounds": 1,
   "roundSeconds": 2, "eliminationsToWin": 5, "maxMatchSeconds": 60, "reconnectSeconds": 30,
   "pauseOnDisconnect": true, "credits": {"win": 20, "loss": 8}}]})";

uint16_t FreeTcpPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  return ntohs(address.sin_port);
}

// A player: the client's account adapter for the service, and a network
// client that signs in to the server with the adapter's proof and gets ready
// once the match state arrives.
struct Duellist {
  std::string name;
  std::unique_ptr<infra::adapters::AccountAdapter> account;
  std::string token;  // for the test's own reads
  zm_test::LiveGameClient client;
  std::string ticketId;
  bool connected = false;
  bool asked = false;
  bool proved = false;
  bool ready = false;

  // Drains the adapter's account events; true once `done` held for one.
  bool Await(const std::function<bool(const application::client::AccountEvent&)>& done) {
    return zm_test::WaitUntil([&] {
      while (auto event = account->Poll()) {
        if (done(*event)) return true;
      }
      return false;
    });
  }

  void Step(uint16_t port) {
    if (!connected) {
      connected = client.Connect(port);
      if (!connected) return;
      client.Send(zm_test::Capability(3));
      client.Send(zm_test::Capability(4));
      client.Send(application::MsgAccountHello{});
    }
    client.Service();
    if (!asked) {
      if (const auto challenge = client.Last<application::MsgAccountChallenge>()) {
        account->ProveJoin(1, challenge->serverId, challenge->challenge);
        asked = true;
      }
    }
    if (asked && !proved) {
      while (auto event = account->Poll()) {
        if (const auto* ready = std::get_if<application::client::JoinProofReady>(&*event)) {
          application::MsgAccountProof proof;
          proof.ticketId = ready->ticketId;
          proof.proof = ready->proof;
          client.Send(proof);
          proved = true;
        }
      }
    }
    if (!ready) {
      if (const auto seen = client.Last<application::MsgManagedMatchState>()) {
        client.Send(application::MsgManagedClientReady{seen->mapGeneration, seen->allocationId});
        ready = true;
      }
    }
  }
};

class OnlineMatchTest : public ServicesTest {
 protected:
  long long Count(const std::string& sql) const {
    std::unique_ptr<services::Database> database = database_.rfind("sqlite:", 0) == 0
                                                       ? services::OpenSqlite(database_.substr(7))
                                                       : services::OpenPostgres(database_);
    return database->Connect()->Run(sql).rows.at(0).Int(0);
  }

  std::vector<std::string> ServiceArgs() const {
    return {"--listen", "127.0.0.1:" + std::to_string(servicePort_), "--modes", (temp_.path() / "modes.json").string()};
  }

  uint16_t servicePort_ = FreeTcpPort();
};

TEST_P(OnlineMatchTest, TwoPlayersAreGroupedPlayTheManagedDuelAndFindTheResultInTheirRecords) {
  static const int enetReady = enet_initialize();
  ASSERT_EQ(enetReady, 0);
  std::ofstream(temp_.path() / "modes.json") << kModes;
  const std::string aliceId = AddPlayer("Alice");
  const std::string bobId = AddPlayer("Bob");
  const uint16_t gamePort = zm_test::FreeUdpPort();
  const zm_test::ServicesRun added =
      Verb({"--add-instance", kInstanceId, "--address", "127.0.0.1:" + std::to_string(gamePort)});
  ASSERT_EQ(added.code, 0) << added.err;
  const std::size_t at = added.out.find("secret ");
  ASSERT_NE(at, std::string::npos);
  const std::string secret = added.out.substr(at + 7, added.out.find('\n', at) - at - 7);
  Start(ServiceArgs());

  ASSERT_TRUE(zm_test::WriteSmallTileMap(temp_.path() / "arena.zmmap", true));
  std::ofstream(temp_.path() / "c.json") << "{\"port\": " << zm_test::FreeUdpPort() << ", \"map\": \"arena.zmmap\"}";
  zm_test::ServerProcess server(temp_.path(), {"c.json"},
                                {{"ZELMORAN_MANAGED", "1"},
                                 {"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                 {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"},
                                 {"ZELMORAN_GAME_SERVER_ID", kInstanceId},
                                 {"ZELMORAN_GAME_SERVER_SECRET", secret},
                                 {"ZELMORAN_API_ORIGIN", origin_},
                                 {"ZELMORAN_GAME_BACKEND_ORIGIN", origin_},
                                 {"ZELMORAN_GAME_STATE_DIRECTORY", (temp_.path() / "instance").string()},
                                 {"ZELMORAN_MANAGED_MODE", "casual_duel"},
                                 {"ZELMORAN_MANAGED_CAPACITY", "2"},
                                 {"ZELMORAN_GAME_PORT", std::to_string(gamePort)}});
  ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();

  Duellist alice;
  Duellist bob;
  alice.name = "Alice";
  bob.name = "Bob";
  for (Duellist* player : {&alice, &bob}) {
    infra::adapters::AccountAdapterOptions options;
    options.accountOrigin = origin_;
    options.websiteOrigin = origin_;
    options.playerWebsiteOrigin = "";
    options.vaultDirectory = (temp_.path() / ("client-" + player->name) / "accounts").string();
    options.clientVersion = "0.4.302";
    options.allowLoopback = true;
    player->account = std::make_unique<infra::adapters::AccountAdapter>(options);
    player->account->BeginPasswordLogin(player->name, kPassword);
    ASSERT_TRUE(player->Await([](const application::client::AccountEvent& event) {
      const auto* status = std::get_if<application::client::AccountStatus>(&event);
      return status && status->phase == application::client::AccountPhase::SignedIn;
    }));
    player->token = Login(player->name)["accessToken"];
  }
  // The mode is offered once the instance has reported itself ready.
  ASSERT_TRUE(zm_test::WaitUntil([&] {
    const Reply modes = Get("/v1/multiplayer/modes", alice.token);
    return modes.status == 200 && modes.body["items"][0]["available"] == true;
  }));
  const auto matchmaking = [](Duellist& player) {
    std::optional<application::client::MatchmakingEvent> answer;
    EXPECT_TRUE(zm_test::WaitUntil([&] {
      answer = player.account->PollMatchmaking();
      return answer.has_value();
    }));
    return answer.value_or(application::client::MatchmakingEvent{});
  };
  for (Duellist* player : {&alice, &bob}) {
    player->account->JoinMatchmaking("casual_duel", "", 1);
    const application::client::MatchmakingEvent joined = matchmaking(*player);
    ASSERT_EQ(joined.error, "");
    ASSERT_TRUE(joined.snapshot);
  }
  // Read as the matchmaking page does, until the match can be joined.
  for (Duellist* player : {&alice, &bob}) {
    ASSERT_TRUE(zm_test::WaitUntil([&] {
      player->account->ReadMatchmaking(2);
      const application::client::MatchmakingEvent read = matchmaking(*player);
      return read.snapshot && read.snapshot->assignment && read.snapshot->assignment->state == "ready";
    })) << server.Err() << service_->Errors();
  }
  const json assignment = Get("/v1/multiplayer/me", alice.token).body["assignment"];
  EXPECT_EQ(assignment["instanceId"], kInstanceId);
  EXPECT_EQ(assignment["port"], gamePort);
  EXPECT_EQ(assignment["participants"].size(), 2u);
  // The documents are the ones the game client reads.
  EXPECT_NO_THROW(infra::adapters::accounts::ReadMatchmakingModes(Get("/v1/multiplayer/modes", alice.token).text));
  EXPECT_NO_THROW(infra::adapters::accounts::ReadMatchmakingSnapshot(Get("/v1/multiplayer/me", alice.token).text));
  EXPECT_EQ(Post("/v1/multiplayer/queue", {{"idempotencyKey", "again"}, {"mode", "casual_duel"}}, alice.token).Code(),
            "already_assigned");

  // The service goes away and comes back on the same address while the
  // server reports the players' arrivals.
  service_->Stop();
  service_ = Launch(ServiceArgs());

  const Reply resolved = Get("/v1/game/servers/resolve?address=127.0.0.1%3A" + std::to_string(gamePort), alice.token);
  EXPECT_EQ(resolved.body["serverId"], kInstanceId);
  EXPECT_EQ(resolved.body["managed"], true);
  // Each adapter asks for the seat of its assignment.
  for (Duellist* player : {&alice, &bob}) {
    player->account->PrepareJoin("127.0.0.1:" + std::to_string(gamePort), 1);
    std::string failure;
    ASSERT_TRUE(player->Await([&](const application::client::AccountEvent& event) {
      if (const auto* failed = std::get_if<application::client::JoinFailed>(&event)) failure = failed->message;
      return std::holds_alternative<application::client::JoinTicketReady>(event) || !failure.empty();
    }));
    ASSERT_EQ(failure, "") << player->name;
  }
  const bool finished = zm_test::WaitUntil(
      [&] {
        alice.Step(gamePort);
        bob.Step(gamePort);
        return Count("SELECT COUNT(*) FROM matches WHERE state = 'cancelled' OR state = 'completed'") > 0 &&
               Count("SELECT COUNT(*) FROM instances WHERE match_id IS NULL") == 1;
      },
      std::chrono::seconds(90));
  ASSERT_TRUE(finished) << server.Err() << service_->Errors();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM matches WHERE state = 'completed'"), 1);
  // Each event of the instance's outbox is taken once.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'match_finished'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) - COUNT(DISTINCT event_id) FROM instance_events"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'player_connected'"), 2);

  long long credits = 0;
  for (Duellist* player : {&alice, &bob}) {
    const Reply history = Get("/v1/multiplayer/history?limit=5", player->token);
    ASSERT_EQ(history.status, 200) << history.text;
    ASSERT_EQ(history.body["items"].size(), 1u);
    const json& match = history.body["items"][0];
    EXPECT_EQ(match["id"], assignment["matchId"]);
    EXPECT_EQ(match["state"], "completed");
    EXPECT_EQ(match["participants"].size(), 2u);
    EXPECT_TRUE(history.body["nextCursor"].is_null());
    const Reply statistics = Get("/v1/multiplayer/statistics", player->token);
    ASSERT_EQ(statistics.status, 200) << statistics.text;
    EXPECT_EQ(statistics.body["completed"], 1);
    EXPECT_EQ(statistics.body["wins"].get<int>() + statistics.body["draws"].get<int>() +
                  statistics.body["losses"].get<int>(),
              1);
    EXPECT_TRUE(Get("/v1/multiplayer/me", player->token).body["assignment"].is_null());
    const std::string id = player == &alice ? aliceId : bobId;
    // The profile page's read, through the adapter.
    player->account->ReadPlayerProfile(7, id, "");
    std::optional<application::client::PlayerProfileEvent> profile;
    ASSERT_TRUE(zm_test::WaitUntil([&] {
      profile = player->account->PollPlayerProfile();
      return profile.has_value();
    }));
    EXPECT_EQ(profile->error, "");
    ASSERT_TRUE(profile->summary && profile->summary->statistics);
    EXPECT_EQ(profile->summary->statistics->completed, 1u);
    ASSERT_TRUE(profile->history);
    ASSERT_EQ(profile->history->items.size(), 1u);
    EXPECT_GE(profile->history->items[0].rank, 1);
    credits += Count("SELECT balance FROM wallets WHERE account_id = '" + id + "'");
  }
  // A win and a loss, or two shared first places.
  EXPECT_TRUE(credits == 28 || credits == 16) << credits;
}

INSTANTIATE_TEST_SUITE_P(Engines, OnlineMatchTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test

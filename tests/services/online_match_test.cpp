// Managed duels for real: two players signed in through the game client's
// account adapter queue with the service, are grouped onto a real
// zelmoran_server running as a managed instance of the service's backend,
// join it with the tickets and proofs their adapters make, play and read the
// result in their profile, history, statistics, ratings and credits, which
// tell the outcome the server showed each of them at the end. The service
// goes away while the server holds undelivered events, and what a player
// bought and wears reaches the other player's roster.

#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <thread>

#include "application/client/online/managed_match_flow.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/client/session/client_flows.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/client/client_fakes.h"
#include "application/client/settings/client_settings.h"
#include "application/client/settings/preferences.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/matchmaking_documents.h"
#include "infra/adapters/accounts/client/profile_documents.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/service_secret.h"
#include "tests/server/free_udp_port.h"
#include "tests/support/free_port.h"
#include "tests/support/stand_in_game_backend.h"
#include "tests/server/live_game_client.h"
#include "tests/server/server_process.h"
#include "tests/server/test_maps.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

// One short round, so the match ends by the clock.
constexpr char kClockModes[] = R"({"modes": [
  {"id": "casual_duel", "label": "Duel", "players": 2, "minPlayers": 2, "fillSeconds": 0, "rounds": 1,
   "roundSeconds": 2, "eliminationsToWin": 5, "maxMatchSeconds": 60, "reconnectSeconds": 30,
   "pauseOnDisconnect": true, "credits": {"win": 20, "loss": 8}}]})";

// One round that the first elimination decides, long before its clock. The
// credits are those of the shop test below: the winner can afford an offer
// of 350, the loser has one credit too few for it.
constexpr char kDecidedModes[] = R"({"modes": [
  {"id": "ranked_duel", "label": "Duel classé", "players": 2, "minPlayers": 2, "fillSeconds": 0, "rounds": 1,
   "roundSeconds": 180, "eliminationsToWin": 1, "maxMatchSeconds": 900, "reconnectSeconds": 120,
   "pauseOnDisconnect": true, "credits": {"win": 400, "loss": 349}},
  {"id": "casual_duel", "label": "Duel", "players": 2, "minPlayers": 2, "fillSeconds": 0, "rounds": 1,
   "roundSeconds": 180, "eliminationsToWin": 1, "maxMatchSeconds": 900, "reconnectSeconds": 120,
   "pauseOnDisconnect": true, "credits": {"win": 30, "loss": 10}}]})";

// One round to the clock unless the first elimination decides it sooner.
constexpr char kRatedModes[] = R"({"modes": [
  {"id": "ranked_duel", "label": "Duel classé", "players": 2, "minPlayers": 2, "fillSeconds": 0, "rounds": 1,
   "roundSeconds": 5, "eliminationsToWin": 1, "maxMatchSeconds": 900, "reconnectSeconds": 120,
   "pauseOnDisconnect": true, "credits": {"win": 150, "loss": 100, "draw": 120}}]})";

// The duel room with a pit in the floor at each end, against the walls: a
// robot that walks away from the other falls out of the world.
application::MapDocument PitDuelRoomMap() {
  application::MapDocument document = zm_test::DuelRoomMap();
  for (int x : {1, 2, 11, 12}) document.map.SetTile(x, 7, core::TileType::Death, 0);
  return document;
}

constexpr uint8_t kPlaying = 2;
constexpr uint8_t kFinished = 5;
constexpr uint8_t kMistralAppearance = 2;
constexpr int kMistralPrice = 350;

// A player: the client's account adapter for the service, and a network
// client that signs in to the server with the adapter's proof, gets ready
// once the match state arrives, streams its inputs at the game's step rate
// and tells the server what it wears.
struct Duellist {
  std::string name;
  std::string id;
  infra::adapters::AccountAdapterOptions options;
  std::unique_ptr<infra::adapters::AccountAdapter> account;
  std::string token;  // for the test's own reads
  std::unique_ptr<zm_test::LiveGameClient> client = std::make_unique<zm_test::LiveGameClient>();
  bool connected = false;
  bool asked = false;
  bool proved = false;
  bool ready = false;
  bool dressed = false;
  application::CosmeticLoadout wears;
  // Fires at the other robot while set and the match is being played.
  bool shooting = false;
  // Steps to and fro while set, a fifth of a second each way, without firing.
  bool pacing = false;
  // Walks away from the other robot while set.
  bool fleeing = false;
  // The first finished state the server sent this connection.
  std::optional<application::MsgManagedMatchState> final;
  uint32_t tick = 0;
  std::chrono::steady_clock::time_point firstInput;
  std::deque<application::MsgInput> recent;

  // A fresh connection for the next match; the account stays signed in.
  void Reconnect() {
    client = std::make_unique<zm_test::LiveGameClient>();
    connected = asked = proved = ready = dressed = false;
    final.reset();
    tick = 0;
    recent.clear();
  }

  // Drains the adapter's account events; true once `done` held for one.
  bool Await(const std::function<bool(const application::client::AccountEvent&)>& done) {
    return zm_test::WaitUntil([&] {
      while (auto event = account->Poll()) {
        if (done(*event)) return true;
      }
      return false;
    });
  }

  std::optional<int> Slot() const {
    if (const auto welcome = client->Last<application::MsgWelcome>()) return static_cast<int>(welcome->slot);
    return std::nullopt;
  }

  uint8_t Phase() const {
    const auto state = client->Last<application::MsgManagedMatchState>();
    return state ? state->phase : 0;
  }

  std::optional<application::SnapshotPlayer> Other() const {
    const auto snapshot = client->Last<application::MsgSnapshot>();
    const std::optional<int> slot = Slot();
    if (!snapshot || !slot) return std::nullopt;
    for (uint8_t i = 0; i < snapshot->playerCount; ++i) {
      if (snapshot->players[i].id != *slot) return snapshot->players[i];
    }
    return std::nullopt;
  }

  // Aims a lob at the other robot: the grenade falls 1400 units/s² and
  // leaves at 1000 units/s, so the aim is raised by the fall over the way.
  application::MsgInput Input() const {
    application::MsgInput input;
    const std::optional<int> slot = Slot();
    if (Phase() != kPlaying || !slot) return input;
    if (pacing) {
      (tick / 10 % 2 == 0 ? input.input.right : input.input.left) = 1;
      return input;
    }
    if (!shooting && !fleeing) return input;
    const auto self = client->PlayerInLastSnapshot(*slot);
    const auto other = Other();
    if (!self || !other) return input;
    if (fleeing) {
      (other->position.x > self->position.x ? input.input.left : input.input.right) = 1;
      return input;
    }
    const float dx = other->position.x - self->position.x;
    const float dy = other->position.y - self->position.y;
    input.aimOffset = {dx, dy - 0.0007f * dx * dx};
    input.input.fire = 1;
    return input;
  }

  void SendInputs() {
    const auto now = std::chrono::steady_clock::now();
    if (tick == 0) firstInput = now;
    const uint32_t due = 1 + static_cast<uint32_t>((now - firstInput) / std::chrono::milliseconds(20));
    if (due <= tick) return;
    while (tick < due) {
      application::MsgInput input = Input();
      input.tick = ++tick;
      recent.push_back(input);
      if (recent.size() > application::kMaxBatchInputs) recent.pop_front();
    }
    const auto state = client->Last<application::MsgManagedMatchState>();
    const auto snapshot = client->Last<application::MsgSnapshot>();
    application::MsgInputBatch batch;
    batch.version = 2;
    batch.mapGeneration = state ? state->mapGeneration : 0;
    batch.lastSnapshotTick = snapshot ? snapshot->tick : 0;
    batch.count = static_cast<uint8_t>(recent.size());
    std::copy(recent.begin(), recent.end(), batch.inputs.begin());
    client->Send(application::NetworkMessage(batch), false);
  }

  void Step(uint16_t port) {
    if (!connected) {
      connected = client->Connect(port);
      if (!connected) return;
      client->Send(zm_test::Capability(3));
      client->Send(zm_test::Capability(4));
      client->Send(application::MsgAccountHello{});
    }
    client->Service();
    if (!final) {
      const auto state = client->Last<application::MsgManagedMatchState>();
      if (state && state->phase == kFinished) final = *state;
    }
    if (!asked) {
      if (const auto challenge = client->Last<application::MsgAccountChallenge>()) {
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
          client->Send(proof);
          proved = true;
        }
      }
    }
    // As the game client does: the first cosmetic layout offered, the
    // newest, is taken, then the loadout worn goes out in it.
    if (!dressed) {
      const auto offers = client->All<application::MsgCosmeticCapabilities>();
      if (!offers.empty()) {
        // Later offers of lower versions change nothing.
        client->Send(application::MsgCosmeticCapabilities{offers.front().version});
        application::MsgCosmeticRequest request;
        request.version = offers.front().version;
        request.loadout = wears;
        client->Send(request);
        dressed = true;
      }
    }
    if (!ready) {
      if (const auto seen = client->Last<application::MsgManagedMatchState>()) {
        client->Send(application::MsgManagedClientReady{seen->mapGeneration, seen->allocationId});
        ready = true;
      }
    }
    if (ready) SendInputs();
  }
};

class OnlineMatchTest : public ServicesTest {
 protected:
  std::unique_ptr<services::Database> Open() const {
    return database_.rfind("sqlite:", 0) == 0 ? services::OpenSqlite(database_.substr(7))
                                              : services::OpenPostgres(database_);
  }
  // One connection for the test's own reads, which poll while the players play.
  services::SqlResult Read(const std::string& sql, const std::vector<services::SqlValue>& values = {}) const {
    if (!reading_) {
      readDatabase_ = Open();
      reading_ = readDatabase_->Connect();
    }
    return reading_->Run(sql, values);
  }
  long long Count(const std::string& sql) const { return Read(sql).rows.at(0).Int(0); }

  std::vector<std::string> ServiceArgs() const {
    return {"--listen", "127.0.0.1:" + std::to_string(servicePort_), "--modes", (temp_.path() / "modes.json").string()};
  }

  // The service with its modes and one managed instance registered, and the
  // instance's server running the map in one of the modes.
  void StartOnline(const char* modes, const std::string& mode, const application::MapDocument& map) {
    static const int enetReady = enet_initialize();
    ASSERT_EQ(enetReady, 0);
    std::ofstream(temp_.path() / "modes.json") << modes;
    gamePort_ = zm_test::FreeUdpPort();
    const zm_test::ServicesRun added =
        Verb({"--add-instance", kInstanceId, "--address", "127.0.0.1:" + std::to_string(gamePort_)});
    ASSERT_EQ(added.code, 0) << added.err;
    const std::size_t at = added.out.find("secret ");
    ASSERT_NE(at, std::string::npos);
    const std::string secret = added.out.substr(at + 7, added.out.find('\n', at) - at - 7);
    alice_.id = AddPlayer("Alice");
    bob_.id = AddPlayer("Bob");
    Start(ServiceArgs());

    ASSERT_TRUE(infra::SaveMapToFile(map, temp_.path() / "arena.zmmap"));
    std::ofstream(temp_.path() / "c.json") << "{\"port\": " << zm_test::FreeUdpPort() << ", \"map\": \"arena.zmmap\"}";
    server_ = std::make_unique<zm_test::ServerProcess>(
        temp_.path(), std::vector<std::string>{"c.json"},
        std::map<std::string, std::string>{{"ZELMORAN_MANAGED", "1"},
                                                         {"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                                         {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"},
                                                         {"ZELMORAN_GAME_SERVER_ID", kInstanceId},
                                                         {"ZELMORAN_GAME_SERVER_SECRET", secret},
                                                         {"ZELMORAN_API_ORIGIN", origin_},
                                                         {"ZELMORAN_GAME_BACKEND_ORIGIN", origin_},
                                                         {"ZELMORAN_GAME_STATE_DIRECTORY",
                                                          (temp_.path() / "instance").string()},
                                                         {"ZELMORAN_MANAGED_MODE", mode},
                                                         {"ZELMORAN_MANAGED_CAPACITY", "2"},
                                                         {"ZELMORAN_GAME_PORT", std::to_string(gamePort_)}});
    ASSERT_TRUE(server_->WaitForOutput("[Server] Running at 50 Hz")) << server_->Out() << server_->Err();

    alice_.name = "Alice";
    bob_.name = "Bob";
    for (Duellist* player : {&alice_, &bob_}) {
      infra::adapters::AccountAdapterOptions options;
      options.accountOrigin = origin_;
      options.websiteOrigin = origin_;
      options.playerWebsiteOrigin = "";
      options.vaultDirectory = (temp_.path() / ("client-" + player->name) / "accounts").string();
      options.clientVersion = "0.4.302";
      options.allowLoopback = true;
      player->options = options;
      player->account = std::make_unique<infra::adapters::AccountAdapter>(options);
      player->account->BeginPasswordLogin(player->name, kPassword);
      ASSERT_TRUE(player->Await([](const application::client::AccountEvent& event) {
        const auto* status = std::get_if<application::client::AccountStatus>(&event);
        return status && status->phase == application::client::AccountPhase::SignedIn;
      }));
      player->token = Login(player->name)["accessToken"];
    }
  }

  // The adapter's next answer of one kind, read as the client's frame does.
  template <typename Poll>
  static auto NextAnswer(Poll poll) {
    decltype(poll()) answer;
    EXPECT_TRUE(zm_test::WaitUntil([&] {
      answer = poll();
      return answer.has_value();
    }));
    return answer.value_or(typename decltype(answer)::value_type{});
  }

  application::client::MatchmakingEvent Matchmaking(Duellist& player) {
    return NextAnswer([&] { return player.account->PollMatchmaking(); });
  }

  // Both queue through their adapters and read, as the matchmaking page
  // does, until the match can be joined.
  void Queue(const std::string& mode) {
    ASSERT_TRUE(zm_test::WaitUntil([&] {
      const Reply modes = Get("/v1/multiplayer/modes", alice_.token);
      if (modes.status != 200) return false;
      for (const json& item : modes.body["items"]) {
        if (item["id"] == mode && item["available"] == true) return true;
      }
      return false;
    }));
    for (Duellist* player : {&alice_, &bob_}) {
      player->account->JoinMatchmaking(mode, "", 1);
      const application::client::MatchmakingEvent joined = Matchmaking(*player);
      ASSERT_EQ(joined.error, "");
      ASSERT_TRUE(joined.snapshot);
    }
    for (Duellist* player : {&alice_, &bob_}) {
      ASSERT_TRUE(zm_test::WaitUntil([&] {
        player->account->ReadMatchmaking(2);
        const application::client::MatchmakingEvent read = Matchmaking(*player);
        return read.snapshot && read.snapshot->assignment && read.snapshot->assignment->state == "ready";
      })) << server_->Err() << service_->Errors();
    }
  }

  // Each adapter asks for the seat of its assignment.
  void TakeSeats() {
    for (Duellist* player : {&alice_, &bob_}) {
      player->account->PrepareJoin("127.0.0.1:" + std::to_string(gamePort_), 1);
      std::string failure;
      ASSERT_TRUE(player->Await([&](const application::client::AccountEvent& event) {
        if (const auto* failed = std::get_if<application::client::JoinFailed>(&event)) failure = failed->message;
        return std::holds_alternative<application::client::JoinTicketReady>(event) || !failure.empty();
      }));
      ASSERT_EQ(failure, "") << player->name;
    }
  }

  // Both play until `done` holds: they are serviced four times a tick, and
  // `done`, which may read the database, is asked ten times a second and
  // once more at the limit.
  bool Play(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto ask = std::chrono::steady_clock::now();
    for (;;) {
      alice_.Step(gamePort_);
      bob_.Step(gamePort_);
      const auto now = std::chrono::steady_clock::now();
      if (now >= ask || now > deadline) {
        if (done()) return true;
        if (now > deadline) return false;
        ask = now + std::chrono::milliseconds(100);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The match was recorded and the instance is free for the next one.
  bool Settled(long long matches) const {
    return Count("SELECT COUNT(*) FROM matches WHERE state = 'cancelled' OR state = 'completed'") == matches &&
           Count("SELECT COUNT(*) FROM instances WHERE match_id IS NULL") == 1;
  }

  std::string Outcome(const std::string& accountId) const {
    return Read("SELECT outcome FROM match_players WHERE account_id = ?1 ORDER BY match_id", {accountId}).rows.at(0).Text(0);
  }

  // The player's rating in the mode as the matchmaking page reads it.
  std::optional<double> Rating(Duellist& player, const std::string& mode) {
    player.account->ReadMatchmaking(3);
    const application::client::MatchmakingEvent read = Matchmaking(player);
    if (!read.snapshot) return std::nullopt;
    for (const auto& rating : read.snapshot->ratings) {
      if (rating.mode == mode) return rating.rating;
    }
    return std::nullopt;
  }

  // The outcome the result screen shows: the client's own reading of the
  // final state the server sent the player, and the place in it.
  static std::pair<application::client::MatchOutcome, int> Shown(const Duellist& player) {
    const std::optional<int> slot = player.Slot();
    if (!player.final || !slot) return {application::client::MatchOutcome::None, 0};
    application::client::internal::ClientManagedMatchState kept;
    if (!application::client::internal::ReceiveManagedMatch(kept, *player.final, player.id,
                                                             player.final->mapGeneration, *slot, 0.0)) {
      return {application::client::MatchOutcome::None, 0};
    }
    for (uint8_t i = 0; i < player.final->participantCount; ++i) {
      if (player.final->participants[i].playerId == player.id) {
        return {kept.view.outcome, player.final->participants[i].placement};
      }
    }
    return {kept.view.outcome, 0};
  }

  // The profile page's read of the player's newest match and statistics.
  application::client::PlayerProfileEvent Profile(Duellist& player) {
    player.account->ReadPlayerProfile(7, player.id, "");
    return NextAnswer([&] { return player.account->PollPlayerProfile(); });
  }

  application::client::ShopEvent Shop(Duellist& player) {
    return NextAnswer([&] { return player.account->PollShop(); });
  }

  application::client::AccountPreferencesEvent Preferences(Duellist& player) {
    return NextAnswer([&] { return player.account->PollAccountPreferences(); });
  }

  uint16_t servicePort_ = zm_test::FreeLoopbackPort();
  uint16_t gamePort_ = 0;
  mutable std::unique_ptr<services::Database> readDatabase_;
  mutable std::unique_ptr<services::Connection> reading_;
  std::unique_ptr<zm_test::ServerProcess> server_;
  Duellist alice_;
  Duellist bob_;
};

TEST_P(OnlineMatchTest, TwoPlayersAreGroupedPlayTheManagedDuelAndFindTheResultInTheirRecords) {
  ASSERT_NO_FATAL_FAILURE(StartOnline(kClockModes, "casual_duel", zm_test::SmallTileMap(true)));
  ASSERT_NO_FATAL_FAILURE(Queue("casual_duel"));
  const json assignment = Get("/v1/multiplayer/me", alice_.token).body["assignment"];
  EXPECT_EQ(assignment["instanceId"], kInstanceId);
  EXPECT_EQ(assignment["port"], gamePort_);
  EXPECT_EQ(assignment["participants"].size(), 2u);
  // The documents are the ones the game client reads.
  EXPECT_NO_THROW(infra::adapters::accounts::ReadMatchmakingModes(Get("/v1/multiplayer/modes", alice_.token).text));
  EXPECT_NO_THROW(infra::adapters::accounts::ReadMatchmakingSnapshot(Get("/v1/multiplayer/me", alice_.token).text));
  EXPECT_EQ(Post("/v1/multiplayer/queue", {{"idempotencyKey", "again"}, {"mode", "casual_duel"}}, alice_.token).Code(),
            "already_assigned");

  // The service goes away and comes back on the same address while the
  // server reports the players' arrivals.
  service_->Stop();
  service_ = Launch(ServiceArgs());

  const Reply resolved =
      Get("/v1/game/servers/resolve?address=127.0.0.1%3A" + std::to_string(gamePort_), alice_.token);
  EXPECT_EQ(resolved.body["serverId"], kInstanceId);
  EXPECT_EQ(resolved.body["managed"], true);
  ASSERT_NO_FATAL_FAILURE(TakeSeats());
  ASSERT_TRUE(Play([&] { return Settled(1); }, std::chrono::seconds(90))) << server_->Err() << service_->Errors();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM matches WHERE state = 'completed'"), 1);
  // Each event of the instance's outbox is taken once.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'match_finished'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) - COUNT(DISTINCT event_id) FROM instance_events"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'player_connected'"), 2);

  long long credits = 0;
  for (Duellist* player : {&alice_, &bob_}) {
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
    // The profile page's read, through the adapter.
    player->account->ReadPlayerProfile(7, player->id, "");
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
    credits += Count("SELECT balance FROM wallets WHERE account_id = '" + player->id + "'");
  }
  // A win and a loss, or two shared first places.
  EXPECT_TRUE(credits == 28 || credits == 16) << credits;
}

// One shot decides the ranked duel: the records say who won, the ratings
// move apart, and the credits of the win buy what the loss's do not. What
// the winner wears then reaches the loser's roster in the next match.
TEST_P(OnlineMatchTest, AnEliminationDecidesTheDuelAndTheWinnersPurchaseIsWornInTheNextMatch) {
  ASSERT_NO_FATAL_FAILURE(StartOnline(kDecidedModes, "ranked_duel", zm_test::DuelRoomMap()));
  ASSERT_NO_FATAL_FAILURE(Queue("ranked_duel"));
  ASSERT_NO_FATAL_FAILURE(TakeSeats());
  alice_.shooting = true;
  ASSERT_TRUE(Play([&] { return Settled(1); })) << server_->Err() << service_->Errors();
  ASSERT_EQ(Count("SELECT COUNT(*) FROM matches WHERE state = 'completed' AND reason = 'rounds'"), 1);

  EXPECT_EQ(Outcome(alice_.id), "win");
  EXPECT_EQ(Outcome(bob_.id), "loss");
  for (Duellist* player : {&alice_, &bob_}) {
    const bool winner = player == &alice_;
    const Reply statistics = Get("/v1/multiplayer/statistics", player->token);
    ASSERT_EQ(statistics.status, 200) << statistics.text;
    EXPECT_EQ(statistics.body["completed"], 1) << player->name;
    EXPECT_EQ(statistics.body["wins"], winner ? 1 : 0) << player->name;
    EXPECT_EQ(statistics.body["losses"], winner ? 0 : 1) << player->name;
    EXPECT_EQ(statistics.body["draws"], 0) << player->name;
    EXPECT_EQ(statistics.body["eliminations"], winner ? 1 : 0) << player->name;
    EXPECT_EQ(Count("SELECT balance FROM wallets WHERE account_id = '" + player->id + "'"), winner ? 400 : 349);
    // The history as the profile page reads it: both places and rating changes.
    player->account->ReadPlayerProfile(7, player->id, "");
    std::optional<application::client::PlayerProfileEvent> profile;
    ASSERT_TRUE(zm_test::WaitUntil([&] {
      profile = player->account->PollPlayerProfile();
      return profile.has_value();
    }));
    ASSERT_EQ(profile->error, "");
    ASSERT_TRUE(profile->history);
    ASSERT_EQ(profile->history->items.size(), 1u);
    const auto& match = profile->history->items[0];
    EXPECT_EQ(match.rank, winner ? 1 : 2) << player->name;
    EXPECT_FALSE(match.sharedFirst);
    EXPECT_EQ(match.eliminations, winner ? 1 : 0);
    EXPECT_EQ(match.reason, "rounds");
    ASSERT_TRUE(match.ratingDelta.has_value());
    EXPECT_EQ(*match.ratingDelta > 0, winner) << *match.ratingDelta;
    EXPECT_EQ(*match.ratingDelta < 0, !winner) << *match.ratingDelta;
  }
  // Both started from the same rating; the winner's went up, the loser's down.
  const std::optional<double> aliceRating = Rating(alice_, "ranked_duel");
  const std::optional<double> bobRating = Rating(bob_, "ranked_duel");
  ASSERT_TRUE(aliceRating && bobRating);
  EXPECT_GT(*aliceRating, 1000.0);
  EXPECT_LT(*bobRating, 1000.0);
  EXPECT_DOUBLE_EQ(*aliceRating - 1000.0, 1000.0 - *bobRating);

  // The loss's credits are one short of the offer, the win's enough.
  bob_.account->PurchaseShopOffer(11, bob_.id, "mistral", kMistralPrice);
  EXPECT_EQ(Shop(bob_).error, "insufficient_credits");
  alice_.account->PurchaseShopOffer(12, alice_.id, "mistral", kMistralPrice);
  const application::client::ShopEvent bought = Shop(alice_);
  ASSERT_EQ(bought.error, "");
  ASSERT_TRUE(bought.shop);
  EXPECT_EQ(bought.shop->balance, 400 - kMistralPrice);
  EXPECT_EQ(bought.shop->owned, std::vector<std::string>{"mistral"});
  EXPECT_EQ(Count("SELECT balance FROM wallets WHERE account_id = '" + bob_.id + "'"), 349);

  // Wearing it is a change of the account's preferences, written over the
  // revision read; the next game reads them back.
  alice_.account->ReadAccountPreferences(13, alice_.id);
  const application::client::AccountPreferencesEvent read = Preferences(alice_);
  ASSERT_EQ(read.result, application::client::kPreferencesRead);
  application::client::ClientSettings settings;
  settings.skin_robot_appearance = kMistralAppearance;
  alice_.account->WriteAccountPreferences(14, alice_.id, static_cast<uint32_t>(read.document.revision),
                                          application::client::ExtractPreferences(settings));
  ASSERT_EQ(Preferences(alice_).result, application::client::kPreferencesWritten);
  alice_.account->ReadAccountPreferences(15, alice_.id);
  const application::client::AccountPreferencesEvent stored = Preferences(alice_);
  ASSERT_EQ(stored.result, application::client::kPreferencesRead);
  application::client::ClientSettings applied;
  application::client::ApplyPreferences(applied, stored.document.settings);
  ASSERT_EQ(applied.skin_robot_appearance, kMistralAppearance);
  alice_.wears.robotAppearance = applied.skin_robot_appearance;
  // Bob asks for the same look without owning it, with a colour anyone may
  // wear: the server keeps the look off him and relays the colour.
  constexpr application::Colorway kFreeColour = 2;
  bob_.wears.robotAppearance = kMistralAppearance;
  bob_.wears.characterSkin = kFreeColour;

  alice_.shooting = false;
  alice_.Reconnect();
  bob_.Reconnect();
  ASSERT_NO_FATAL_FAILURE(Queue("ranked_duel"));
  ASSERT_NO_FATAL_FAILURE(TakeSeats());
  // The last loadout the viewer was told for the wearer's slot.
  const auto worn = [](const Duellist& viewer, const Duellist& wearer) -> std::optional<application::CosmeticLoadout> {
    const std::optional<int> slot = wearer.Slot();
    if (!slot) return std::nullopt;
    std::optional<application::CosmeticLoadout> last;
    for (const auto& cosmetics : viewer.client->All<application::MsgPlayerCosmetics>()) {
      if (cosmetics.slot == *slot) last = cosmetics.loadout;
    }
    return last;
  };
  const auto shows = [&](const Duellist& viewer, const Duellist& wearer, uint8_t appearance, uint8_t colour) {
    const std::optional<application::CosmeticLoadout> loadout = worn(viewer, wearer);
    return loadout && loadout->robotAppearance == appearance && loadout->characterSkin == colour;
  };
  ASSERT_TRUE(Play([&] {
    return shows(bob_, alice_, kMistralAppearance, 0) && shows(alice_, alice_, kMistralAppearance, 0) &&
           shows(alice_, bob_, 0, kFreeColour) && shows(bob_, bob_, 0, kFreeColour);
  })) << server_->Err() << service_->Errors();
}

// Three ranked duels of one round: a draw to the clock in which Bob falls
// out of the world again and again, a win of Alice's by an elimination, and
// a draw in which Alice falls while she is rated above Bob. Each time the
// profile, history, statistics, rating and credits tell what the result
// screen showed: a draw with the same place for both, whoever died more,
// scored half a game in the rating and paid the draw's credits.
TEST_P(OnlineMatchTest, TheRecordsTellTheOutcomeTheResultScreenShowedWinLossOrDraw) {
  using application::client::MatchOutcome;
  ASSERT_NO_FATAL_FAILURE(StartOnline(kRatedModes, "ranked_duel", PitDuelRoomMap()));
  struct Side {
    MatchOutcome shown;
    int place;
    const char* recorded;
    int credits;
  };
  struct Duel {
    const char* name;
    Duellist* shooter;
    Duellist* faller;
    Side alice;
    Side bob;
  };
  const Duel duels[] = {
      {"a draw, Bob falling", nullptr, &bob_, {MatchOutcome::Draw, 1, "draw", 120}, {MatchOutcome::Draw, 1, "draw", 120}},
      {"Alice's win", &alice_, nullptr, {MatchOutcome::Victory, 1, "win", 150}, {MatchOutcome::Defeat, 2, "loss", 100}},
      {"a draw, Alice falling", nullptr, &alice_, {MatchOutcome::Draw, 1, "draw", 120},
       {MatchOutcome::Draw, 1, "draw", 120}},
  };
  std::map<Duellist*, double> rating{{&alice_, 1000.0}, {&bob_, 1000.0}};
  std::map<Duellist*, long long> wallet{{&alice_, 0}, {&bob_, 0}};
  std::map<Duellist*, std::array<int, 3>> tally{{&alice_, {0, 0, 0}}, {&bob_, {0, 0, 0}}};  // wins, draws, losses
  long long played = 0;
  for (const Duel& duel : duels) {
    SCOPED_TRACE(duel.name);
    for (Duellist* player : {&alice_, &bob_}) {
      player->Reconnect();
      player->shooting = player == duel.shooter;
      player->fleeing = player == duel.faller;
    }
    ASSERT_NO_FATAL_FAILURE(Queue("ranked_duel"));
    ASSERT_NO_FATAL_FAILURE(TakeSeats());
    ++played;
    ASSERT_TRUE(Play([&] { return alice_.final && bob_.final && Settled(played); }))
        << server_->Err() << service_->Errors();
    const std::string matchId = alice_.final->matchId;
    // The ratings this match was played at.
    const std::map<Duellist*, double> before = rating;
    for (Duellist* player : {&alice_, &bob_}) {
      SCOPED_TRACE(player->name);
      const Side& side = player == &alice_ ? duel.alice : duel.bob;
      Duellist* other = player == &alice_ ? &bob_ : &alice_;
      const std::pair<MatchOutcome, int> shown = Shown(*player);
      EXPECT_EQ(shown.first, side.shown);
      EXPECT_EQ(shown.second, side.place);

      EXPECT_EQ(Read("SELECT outcome FROM match_players WHERE match_id = ?1 AND account_id = ?2", {matchId, player->id})
                    .rows.at(0)
                    .Text(0),
                side.recorded);
      const application::client::PlayerProfileEvent profile = Profile(*player);
      ASSERT_EQ(profile.error, "");
      ASSERT_TRUE(profile.history && !profile.history->items.empty());
      const application::client::PlayerHistoryMatch& match = profile.history->items[0];
      EXPECT_EQ(match.id, matchId);
      EXPECT_EQ(match.rank, side.place);
      EXPECT_EQ(match.sharedFirst, side.shown == MatchOutcome::Draw);
      ASSERT_TRUE(match.deaths.has_value());
      if (duel.faller != nullptr) { EXPECT_EQ(*match.deaths > 0, player == duel.faller) << *match.deaths; }

      // One game of the rating, scored 1, a half or 0 from the places.
      const int otherPlace = (player == &alice_ ? duel.bob : duel.alice).place;
      const double score = side.place < otherPlace ? 1.0 : side.place == otherPlace ? 0.5 : 0.0;
      const double expected = 1.0 / (1.0 + std::pow(10.0, (before.at(other) - before.at(player)) / 400.0));
      const double change = std::round(32.0 * (score - expected) * 100.0) / 100.0;
      ASSERT_TRUE(match.ratingDelta.has_value());
      EXPECT_NEAR(*match.ratingDelta, change, 0.005);
      rating[player] += change;
      const std::optional<double> now = Rating(*player, "ranked_duel");
      ASSERT_TRUE(now.has_value());
      EXPECT_NEAR(*now, rating[player], 0.005);

      std::array<int, 3>& counts = tally[player];
      ++counts[side.shown == MatchOutcome::Victory ? 0 : side.shown == MatchOutcome::Draw ? 1 : 2];
      ASSERT_TRUE(profile.summary && profile.summary->statistics);
      EXPECT_EQ(profile.summary->statistics->completed, static_cast<uint64_t>(played));
      EXPECT_EQ(profile.summary->statistics->wins, static_cast<uint64_t>(counts[0]));
      EXPECT_EQ(profile.summary->statistics->draws, static_cast<uint64_t>(counts[1]));
      EXPECT_EQ(profile.summary->statistics->losses, static_cast<uint64_t>(counts[2]));

      wallet[player] += side.credits;
      player->account->ReadShop(20 + static_cast<uint64_t>(played), player->id);
      const application::client::ShopEvent shop = Shop(*player);
      ASSERT_EQ(shop.error, "");
      ASSERT_TRUE(shop.shop);
      EXPECT_EQ(shop.shop->balance, wallet[player]);
    }
  }
  // The first draw moved no rating; the second took from the higher one
  // what it gave the lower one.
  EXPECT_GT(rating[&alice_], 1000.0);
  EXPECT_LT(rating[&alice_], 1016.0);
  EXPECT_NEAR(rating[&alice_] - 1000.0, 1000.0 - rating[&bob_], 0.011);
}

// Two ranked duels in a row, Alice's through the game client itself, the
// second asked for from the first one's result page. While the client joins,
// the matchmaking page's rank of the player and its roster, and in the arena
// before the round, the lobby's cards, carry the rating and the ranked count
// the service gives each player: none played before the first (the start
// rating), one before the second.
TEST_P(OnlineMatchTest, TheCardsOfARankedDuelShowTheRatingsTheServiceKnowsAlsoInTheNextOne) {
  using application::client::internal::ClientContext;
  ASSERT_NO_FATAL_FAILURE(StartOnline(kRatedModes, "ranked_duel", PitDuelRoomMap()));
  // The client signs in from what Alice's first sign-in left in its vault.
  alice_.account.reset();
  infra::adapters::AccountAdapter account(alice_.options);
  application::client::ProfileFrameHistoryPort profile(account);
  infra::adapters::SteadyClockAdapter clock;
  zm_client_test::FakePorts ports;
  application::client::internal::ClientController controller{nullptr, nullptr};
  int match = 0;
  bool searched = false;
  bool bobSeated = false;
  bool done = false;
  std::array<int, 2> joiningFrames{}, joiningRated{}, lobbyFrames{}, lobbyRated{};
  // Each participant of the arena's state found among the ratings the lobby
  // shows, as its cards look them up.
  const auto rated = [&](const application::client::ManagedMatchView& view, int played) {
    const application::MsgManagedMatchState& state = *view.state;
    if (state.participantCount != 2) return false;
    for (uint8_t i = 0; i < state.participantCount; ++i) {
      const auto found = std::find_if(view.participants.begin(), view.participants.end(), [&](const auto& m) {
        return m.playerId == state.participants[i].playerId && m.rating && m.played == played;
      });
      if (found == view.participants.end()) return false;
    }
    return true;
  };
  ports.runtime.frameCap = 40000;
  ports.runtime.quitWhen = [&] { return done; };
  ports.runtime.onBeginFrame = [&](int) {
    ClientContext& ctx = controller.Context();
    const application::client::MatchmakingView& view = ctx.matchmakingState.view;
    if (match == 0 && ctx.screen == 0 && !searched) ctx.menu.currentPage = 2;
    if (match == 0 && !searched && application::client::internal::CanPlayPublic(ctx.accountState) &&
        view.snapshotReceived) {
      application::client::MenuActions actions;
      actions.matchmakingQueue = "ranked_duel";
      actions.joinMatchmaking = true;
      application::client::internal::HandleMatchmakingActions(ctx, actions);
      searched = view.busy;
    }
    // From the first result, the player asks for the same queue again.
    if (match == 0 && ctx.screen == 0 && ctx.menu.currentPage == 13 && bob_.final && Settled(1)) {
      application::client::MenuActions actions;
      actions.requestedPage = 2;
      actions.queueAgain = true;
      application::client::internal::HandleManagedResultNavigation(ctx, actions);
      ctx.menu.currentPage = 2;
      bob_.Reconnect();
      bobSeated = false;
      match = 1;
    }
    // Bob joins the queue once Alice waits in it, and takes his seat.
    if (searched && !bobSeated && view.snapshot.queue) {
      bob_.account->JoinMatchmaking("ranked_duel", "", 11);
      const application::client::MatchmakingEvent joined = Matchmaking(bob_);
      ASSERT_EQ(joined.error, "");
      ASSERT_TRUE(zm_test::WaitUntil([&] {
        bob_.account->ReadMatchmaking(12);
        const application::client::MatchmakingEvent read = Matchmaking(bob_);
        return read.snapshot && read.snapshot->assignment && read.snapshot->assignment->state == "ready";
      })) << server_->Err() << service_->Errors();
      bob_.account->PrepareJoin("127.0.0.1:" + std::to_string(gamePort_), 1);
      ASSERT_TRUE(bob_.Await([](const application::client::AccountEvent& event) {
        return std::holds_alternative<application::client::JoinTicketReady>(event);
      }));
      bobSeated = true;
    }
    if (bobSeated) bob_.Step(gamePort_);
    const size_t m = static_cast<size_t>(match);
    if (view.joining && view.snapshot.assignment) {
      ++joiningFrames[m];
      const auto& people = view.snapshot.assignment->participants;
      // The player's own rank beside the group, from the mode's rating.
      const auto own = std::find_if(view.snapshot.ratings.begin(), view.snapshot.ratings.end(),
                                    [](const auto& r) { return r.mode == "ranked_duel"; });
      joiningRated[m] += people.size() == 2 && own != view.snapshot.ratings.end() && own->played == match &&
                         std::all_of(people.begin(), people.end(), [&](const auto& p) {
                           return p.rating && p.played == match;
                         });
    }
    const application::client::ManagedMatchView& managed = ctx.hud.managedMatch;
    if (ctx.screen == 4 && managed.state) {
      const uint8_t phase = managed.state->phase;
      if (phase == 0 || phase == 1 || phase == 3) {
        ++lobbyFrames[m];
        lobbyRated[m] += rated(managed, match);
      }
      done = match == 1 && phase == kPlaying;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  application::client::ClientPorts bundle = ports.Bundle();
  bundle.clock = &clock;
  bundle.account = &account;
  bundle.matchmaking = &account;
  bundle.playerProfile = &profile;
  application::client::ClientApplication app(
      bundle, controller, std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{}));
  app.Run();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(done) << "match " << match << ": " << controller.Context().statusMessage << " / "
                    << controller.Context().matchmakingState.view.error << "\n" << server_->Err();
  for (size_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(m == 0 ? "first duel" : "second duel");
    EXPECT_GT(joiningFrames[m], 0);
    EXPECT_EQ(joiningRated[m], joiningFrames[m]);
    EXPECT_GT(lobbyFrames[m], 0);
    EXPECT_EQ(lobbyRated[m], lobbyFrames[m]);
  }
}

// The service is away for half a minute of a match under way: the players
// play on, the decisive elimination happens while nobody hears of it, and
// once the service is back on its address the server's events come in
// order, each once, and the result is recorded once.
TEST_P(OnlineMatchTest, TheServerCatchesUpWithTheServiceAfterLosingItInTheMiddleOfAMatch) {
  ASSERT_NO_FATAL_FAILURE(StartOnline(kDecidedModes, "casual_duel", zm_test::DuelRoomMap()));
  ASSERT_NO_FATAL_FAILURE(Queue("casual_duel"));
  ASSERT_NO_FATAL_FAILURE(TakeSeats());
  alice_.pacing = true;
  bob_.pacing = true;
  ASSERT_TRUE(Play([&] {
    return alice_.Phase() == kPlaying && bob_.Phase() == kPlaying &&
           Count("SELECT COUNT(*) FROM matches WHERE state = 'running'") == 1;
  })) << server_->Err() << service_->Errors();

  service_->Stop();
  const auto away = std::chrono::steady_clock::now();
  const auto gone = [&](std::chrono::seconds seconds) { return std::chrono::steady_clock::now() - away >= seconds; };
  // Both move about for a while, then Bob stands and Alice shoots.
  float left = 1e9f;
  float right = -1e9f;
  ASSERT_TRUE(Play(
      [&] {
        if (const auto bob = alice_.Other()) {
          left = std::min(left, bob->position.x);
          right = std::max(right, bob->position.x);
        }
        return gone(std::chrono::seconds(15));
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(alice_.Phase(), kPlaying);
  // The server went on with the game: Alice saw Bob move.
  EXPECT_GT(right - left, 10.0f);
  alice_.pacing = false;
  bob_.pacing = false;
  alice_.shooting = true;
  ASSERT_TRUE(Play([&] { return alice_.Phase() == kFinished && bob_.Phase() == kFinished; }))
      << server_->Err();
  ASSERT_TRUE(Play([&] { return gone(std::chrono::seconds(30)); }, std::chrono::seconds(60)));
  EXPECT_FALSE(alice_.client->Disconnected());
  EXPECT_FALSE(bob_.client->Disconnected());

  service_ = Launch(ServiceArgs());
  ASSERT_TRUE(Play([&] { return Settled(1); })) << server_->Err() << service_->Errors();
  // The instance is offered for the next match again.
  ASSERT_TRUE(zm_test::WaitUntil([&] {
    const Reply modes = Get("/v1/multiplayer/modes", alice_.token);
    for (const json& item : modes.body.value("items", json::array())) {
      if (item["id"] == "casual_duel") return item["available"] == true;
    }
    return false;
  })) << server_->Err();
  // The reset is acknowledged after the "cleaned" it causes.
  const std::string applied = "SELECT COUNT(*) FROM instance_events WHERE kind = 'command_applied'";
  ASSERT_TRUE(zm_test::WaitUntil([&] { return Count(applied) >= 3; })) << server_->Err();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM matches WHERE state = 'completed' AND reason = 'rounds'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) - COUNT(DISTINCT event_id) FROM instance_events"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) - COUNT(DISTINCT sequence) FROM instance_events"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'player_connected'"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'match_finished'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM instance_events WHERE kind = 'cleaned'"), 1);
  // Prepare, start and reset, each once.
  EXPECT_EQ(Count(applied), 3);

  EXPECT_EQ(Outcome(alice_.id), "win");
  EXPECT_EQ(Outcome(bob_.id), "loss");
  for (Duellist* player : {&alice_, &bob_}) {
    const bool winner = player == &alice_;
    const Reply statistics = Get("/v1/multiplayer/statistics", player->token);
    ASSERT_EQ(statistics.status, 200) << statistics.text;
    EXPECT_EQ(statistics.body["completed"], 1);
    EXPECT_EQ(statistics.body["wins"], winner ? 1 : 0);
    EXPECT_EQ(statistics.body["losses"], winner ? 0 : 1);
    const Reply history = Get("/v1/multiplayer/history?limit=5", player->token);
    ASSERT_EQ(history.status, 200) << history.text;
    EXPECT_EQ(history.body["items"].size(), 1u);
    // Credited once.
    EXPECT_EQ(Count("SELECT balance FROM wallets WHERE account_id = '" + player->id + "'"), winner ? 30 : 10);
    EXPECT_TRUE(Get("/v1/multiplayer/me", player->token).body["assignment"].is_null());
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, OnlineMatchTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test

// The backend and the queues with an instance played by the test over HTTP:
// grouping onto fresh instances only, events taken once in order, and every
// bad request refused with its code and nothing written.

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "services/crypto.h"
#include "tests/services/services_fixture.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_services_test {
namespace {

// Three well-formed UUIDs that differ in their first digit. A and B go with events that are taken.
// C goes with the events that must be refused and then with one that must be taken at the end, so
// a refused event must not use up its id.
constexpr char kEventA[] = "11111111-2222-4333-8444-555555555555";
constexpr char kEventB[] = "21111111-2222-4333-8444-555555555555";
constexpr char kEventC[] = "31111111-2222-4333-8444-555555555555";

// Lets a test act as the game instance: it registers one, posts its events and asks for its
// commands with the instance's own secret, while players go through the fixture's Get and Post.
class OnlineRequestsTest : public ServicesTest {
 protected:
  // Registers an instance through the command line and cuts its secret out of the printed text,
  // from after "secret " to the end of that line. With "secret abc" at position 0 and the newline
  // at 10, the length is 10 - 0 - 7 = 3, which gives "abc". EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  std::string AddInstance(const std::string& id, int port) {
    const zm_test::ServicesRun run = Verb({"--add-instance", id, "--address", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::size_t at = run.out.find("secret ");
    return run.out.substr(at + 7, run.out.find('\n', at) - at - 7);
  }

  // Every row of the online tables, so a refusal can be shown to write none.
  std::map<std::string, long long> OnlineRows() const {
    // Reads the database directly, beside the running service, so the result does not depend on
    // what the service reports. The seven characters of "sqlite:" are cut off to leave the path;
    // any other value is passed whole to PostgreSQL.
    std::unique_ptr<services::Database> database = database_.rfind("sqlite:", 0) == 0
                                                       ? services::OpenSqlite(database_.substr(7))
                                                       : services::OpenPostgres(database_);
    // Declared after the database, so the connection is destroyed before the database it came
    // from.
    std::unique_ptr<services::Connection> c = database->Connect();
    std::map<std::string, long long> rows;
    for (const char* table : {"instance_events", "queue_entries", "matches", "match_players", "match_commands",
                              "instance_commands", "ratings", "wallets", "join_tickets"}) {
      rows[table] = c->Run(std::string("SELECT COUNT(*) FROM ") + table).rows.at(0).Int(0);
    }
    // An event can change an instance's row without adding one, which a row count would not show,
    // so these figures follow the columns a heartbeat could move. COALESCE is needed because SUM
    // over no rows gives NULL.
    rows["sequence"] = c->Run("SELECT COALESCE(SUM(last_sequence), 0) FROM instances").rows.at(0).Int(0);
    rows["capacity"] = c->Run("SELECT COALESCE(SUM(capacity), 0) FROM instances").rows.at(0).Int(0);
    // COUNT of a column skips NULLs, so this is the number of instances with a mode set.
    rows["modes"] = c->Run("SELECT COUNT(mode) FROM instances").rows.at(0).Int(0);
    rows["ready"] = c->Run("SELECT COUNT(*) FROM instances WHERE state = 'Ready'").rows.at(0).Int(0);
    return rows;
  }

  // Builds the event body without checking anything, which lets tests pass a zero sequence, a null
  // payload or an id that is no UUID. The allocation defaults to null, as for an instance that is
  // running no match.
  static json Envelope(const std::string& instance, std::uint64_t sequence, const std::string& eventId,
                       const std::string& kind, json payload, const json& allocation = nullptr) {
    return json{{"eventId", eventId},   {"instanceId", instance}, {"kind", kind},      {"sequence", sequence},
                {"payload", payload},   {"allocationId", allocation}, {"matchId", nullptr}, {"schemaVersion", 1}};
  }

  // The heartbeat payload of an idle instance with room for one duel. Its members are all valid,
  // so a test can spoil a single one and know what caused the refusal.
  static json Ready() { return json{{"mode", "casual_duel"}, {"capacity", 2}, {"state", "Ready"}, {"playerCount", 0}}; }

  // The instance in the path and the one inside the envelope are given separately; the service is
  // expected to compare them.
  Reply Event(const std::string& secret, const json& envelope, const std::string& instance = kInstanceId) const {
    return Send(origin_, "POST", "/internal/v1/instances/" + instance + "/events", envelope.dump(), secret);
  }
  // Asks without a wait. The call is more than a read: polling is also what keeps an instance
  // eligible for matches, so a test that moves the clock has to poll again before it can expect a
  // group.
  Reply Assignment(const std::string& secret, const std::string& instance = kInstanceId) const {
    return Send(origin_, "GET", "/internal/v1/instances/" + instance + "/assignment", "", secret);
  }
};

TEST_P(OnlineRequestsTest, OnlyAnInstanceThatKeepsPollingIsGivenTheGroup) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string secret = AddInstance(kInstanceId, 9001);
  Start();
  // The heartbeat tells the service the mode and capacity, and the poll after it shows that the
  // instance is asking for work. Both come before the clock moves, so the instance counts as
  // available first and goes stale afterwards.
  ASSERT_EQ(Event(secret, Envelope(kInstanceId, 1, kEventA, "heartbeat", Ready())).status, 200);
  ASSERT_EQ(Assignment(secret).status, 200);
  const std::string alice = Login("Alice")["accessToken"];
  const std::string bob = Login("Bob")["accessToken"];
  // The instance stops asking for work: the mode is not offered and the
  // two players stay queued.
  SetClock(120);
  // Reads the second mode in the list, so the check depends on the order in which the service
  // lists its modes.
  EXPECT_EQ(Get("/v1/multiplayer/modes", alice).body["items"][1]["available"], false);
  ASSERT_EQ(Post("/v1/multiplayer/queue", {{"idempotencyKey", "a"}, {"mode", "casual_duel"}}, alice).status, 200);
  // The same request again keeps the place.
  ASSERT_EQ(Post("/v1/multiplayer/queue", {{"idempotencyKey", "a"}, {"mode", "casual_duel"}}, alice).status, 200);
  const Reply queued = Post("/v1/multiplayer/queue", {{"idempotencyKey", "b"}, {"mode", "casual_duel"}}, bob);
  ASSERT_EQ(queued.status, 200);
  // Alice asked twice under key "a". Had the repeat added another entry, Bob would be third of
  // three instead of second of two.
  EXPECT_EQ(queued.body["queue"]["position"], 2);
  EXPECT_EQ(queued.body["queue"]["queuedPlayers"], 2);
  // The absence of a match cannot be waited for as a condition, so the service gets a second of
  // real time in which it could wrongly make one. The service's own clock stays where SetClock put
  // it.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Get("/v1/multiplayer/me", alice).body["assignment"].is_null());
  EXPECT_EQ(OnlineRows()["matches"], 0);

  // Polling again brings it back; the group is handed to it in a prepare.
  const Reply polled = Send(origin_, "GET", "/internal/v1/instances/" + std::string(kInstanceId) + "/assignment?wait=10",
                            "", secret);
  ASSERT_EQ(polled.status, 200) << polled.text;
  ASSERT_EQ(polled.body["commands"].size(), 1u) << polled.text;
  // Points into the reply, so it is valid only as long as polled is.
  const json* prepare = &polled.body["commands"][0];
  EXPECT_EQ((*prepare)["action"], "prepare");
  EXPECT_EQ((*prepare)["allocation"]["roster"].size(), 2u);
  EXPECT_EQ((*prepare)["allocation"]["mode"], "casual_duel");
  // Until the instance confirms the prepare, the player sees a match being prepared but no address
  // to join. Bob's queue entry must already be gone, as a player is either queued or assigned.
  const json me = Get("/v1/multiplayer/me", bob).body;
  EXPECT_EQ(me["assignment"]["state"], "preparing");
  EXPECT_TRUE(me["assignment"]["address"].is_null());
  EXPECT_TRUE(me["queue"].is_null());
}

TEST_P(OnlineRequestsTest, BadRequestsAreRefusedWithTheirCodesAndWriteNothing) {
  const std::string aliceId = AddPlayer("Alice");
  AddPlayer("Bob");
  AddPlayer("Carol");
  const std::string secret = AddInstance(kInstanceId, 9001);
  const std::string otherSecret = AddInstance(kOtherInstanceId, 9002);
  Start();
  // Only the first instance reports itself ready and polls. The other one is registered just for
  // its id and secret, so the match can only land on the first.
  ASSERT_EQ(Event(secret, Envelope(kInstanceId, 1, kEventA, "heartbeat", Ready())).status, 200);
  ASSERT_EQ(Assignment(secret).status, 200);
  const std::string alice = Login("Alice")["accessToken"];
  const std::string bob = Login("Bob")["accessToken"];
  const std::string carol = Login("Carol")["accessToken"];
  Post("/v1/multiplayer/queue", {{"idempotencyKey", "a"}, {"mode", "casual_duel"}}, alice);
  Post("/v1/multiplayer/queue", {{"idempotencyKey", "b"}, {"mode", "casual_duel"}}, bob);
  json assignment;
  // Grouping happens after the queue requests have been answered, so the test waits for it. The
  // lambda writes to the outer variable, which keeps the last answer read for the lines below.
  ASSERT_TRUE(zm_test::WaitUntil([&] {
    assignment = Get("/v1/multiplayer/me", alice).body["assignment"];
    return assignment.is_object();
  }));
  const std::string allocation = assignment["allocationId"];
  // The confirmation has to carry the id of the command it answers, so the id is taken from a
  // fresh poll.
  const json applied{{"commandId", Assignment(secret).body["commands"][0]["commandId"]}, {"action", "prepare"}};
  // The sequence jumps from 1 to 3. Gaps are accepted, and the unused 2 is kept for an event that
  // arrives too late.
  ASSERT_EQ(Event(secret, Envelope(kInstanceId, 3, kEventB, "command_applied", applied, allocation)).status, 200);
  ASSERT_EQ(Get("/v1/multiplayer/me", alice).body["assignment"]["state"], "ready");
  // Carol is queued after the match is made and has no partner in a mode for two. She therefore
  // stays queued, as the "already_queued" row needs, and no new match changes the row counts
  // during the requests.
  Post("/v1/multiplayer/queue", {{"idempotencyKey", "c"}, {"mode", "casual_duel"}}, carol);

  // Delivered again after a lost answer: acknowledged, taken once.
  const Reply again = Event(secret, Envelope(kInstanceId, 3, kEventB, "command_applied", applied, allocation));
  // A repeat with the same id and sequence gets the normal answer, so an instance may resend until
  // it hears back. The same sequence under another id is refused further down.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["eventId"], kEventB);

  // A join request that is right for Alice's match. The variants below change one member each, and
  // the first case sends it untouched with Carol's token.
  const json seat{{"serverId", kInstanceId}, {"instanceId", kInstanceId}, {"matchId", assignment["matchId"]},
                  {"allocationId", allocation}, {"scope", "match:join"}};
  json otherAllocation = seat;
  otherAllocation["allocationId"] = kEventC;
  json otherServer = seat;
  otherServer["serverId"] = kOtherInstanceId;
  const std::string events = "/internal/v1/instances/" + std::string(kInstanceId) + "/events";
  const std::string otherEvents = "/internal/v1/instances/" + std::string(kOtherInstanceId) + "/events";
  // Sequence 2 is below the 3 already taken and the id is new, so this is an out-of-order event
  // and not a repeat.
  const json late = Envelope(kInstanceId, 2, kEventC, "player_connected", {{"playerId", aliceId}}, allocation);
  const json replayedOtherId = Envelope(kInstanceId, 3, kEventC, "command_applied", applied, allocation);
  // Sent twice: to its own path it fails as an invalid event, and to the other instance's path it
  // fails on the secret.
  json foreign = Envelope(kInstanceId, 9, kEventC, "heartbeat", Ready());
  foreign["instanceId"] = kOtherInstanceId;
  // Also sent with the wrong secret, where 401 is expected although the body is bad too: the
  // secret is checked before the event.
  const json zero = Envelope(kInstanceId, 0, kEventC, "heartbeat", Ready());
  // Sequence 9 is above the 3 already taken, so order cannot be the reason for the refusal.
  const json noPayload = Envelope(kInstanceId, 9, kEventC, "heartbeat", nullptr);
  const json badId = Envelope(kInstanceId, 9, "not-a-uuid", "heartbeat", Ready());

  // Members of the wrong type or out of range, each in an event otherwise
  // taken.
  const auto with = [](json payload, const char* name, json value) {
    // The payload is a copy, so the valid original can be reused for the next row.
    payload[name] = std::move(value);
    return payload;
  };
  // A valid result line for Alice alone. Bob is left out of the report, and the report is still
  // expected to be taken at the end of the test.
  const json participant{{"playerId", aliceId}, {"forfeit", false}, {"surviving", true}, {"roundWins", 1},
                         {"eliminations", 2}, {"deaths", 0}, {"survivalMs", 5000}};
  const json finished{{"reason", "rounds"}, {"durationMs", 60000}, {"participants", json::array({participant})}};
  // Spoils one member of the single participant and leaves the reason and duration valid.
  const auto finishedWith = [&](const char* name, json value) {
    return json{{"reason", "rounds"}, {"durationMs", 60000},
                {"participants", json::array({with(participant, name, std::move(value))})}};
  };
  json allocationNotText = Envelope(kInstanceId, 9, kEventC, "heartbeat", Ready());
  allocationNotText["allocationId"] = 5;
  // The values are near misses as well as plain errors: capacity "2" is the right number as text,
  // and forfeit 1 could pass for true. The service must refuse them and not convert them.
  const struct {
    const char* what;
    json envelope;
  } illTyped[] = {
      {"a state not text", Envelope(kInstanceId, 9, kEventC, "heartbeat", with(Ready(), "state", 5))},
      {"a mode not text", Envelope(kInstanceId, 9, kEventC, "heartbeat", with(Ready(), "mode", 5))},
      {"a capacity below zero", Envelope(kInstanceId, 9, kEventC, "heartbeat", with(Ready(), "capacity", -1))},
      {"a capacity as text", Envelope(kInstanceId, 9, kEventC, "heartbeat", with(Ready(), "capacity", "2"))},
      {"an allocation not text", allocationNotText},
      {"an action not text", Envelope(kInstanceId, 9, kEventC, "command_applied", with(applied, "action", 5), allocation)},
      {"a command id not a UUID",
       Envelope(kInstanceId, 9, kEventC, "command_applied", with(applied, "commandId", 5), allocation)},
      {"a player id not a UUID",
       Envelope(kInstanceId, 9, kEventC, "player_connected", {{"playerId", 5}, {"slot", 0}}, allocation)},
      {"a forfeit as text", Envelope(kInstanceId, 9, kEventC, "match_finished", finishedWith("forfeit", "yes"), allocation)},
      {"a forfeit as a number", Envelope(kInstanceId, 9, kEventC, "match_finished", finishedWith("forfeit", 1), allocation)},
      {"round wins below zero",
       Envelope(kInstanceId, 9, kEventC, "match_finished", finishedWith("roundWins", -1), allocation)},
      {"a survival past the range",
       Envelope(kInstanceId, 9, kEventC, "match_finished", finishedWith("survivalMs", 1e12), allocation)},
      {"a participant not an object",
       Envelope(kInstanceId, 9, kEventC, "match_finished", with(finished, "participants", json::array({5})), allocation)},
      {"participants not a list",
       Envelope(kInstanceId, 9, kEventC, "match_finished", with(finished, "participants", "all"), allocation)},
      {"a reason not text", Envelope(kInstanceId, 9, kEventC, "match_finished", with(finished, "reason", 5), allocation)},
      {"a duration not whole", Envelope(kInstanceId, 9, kEventC, "match_finished", with(finished, "durationMs", 1.5), allocation)},
  };

  // One raw request with the status and error code it must get. The body is text and not json,
  // because some rows send bodies that do not parse.
  struct Case {
    std::string what;
    std::string method;
    std::string path;
    std::string body;
    std::string bearer;
    int status;
    std::string code;
  };
  // The rows share one state, so a request wrongly accepted could upset later ones. They also fix
  // the order of checks: Carol is already queued, yet an unknown mode or a missing key must give
  // 400 and not 409, so the body is checked before her place in the queue.
  const std::vector<Case> cases = {
      {"seat in another player's match", "POST", "/v1/game/join-tickets", seat.dump(), carol, 409, "no_assignment"},
      {"seat of another allocation", "POST", "/v1/game/join-tickets", otherAllocation.dump(), alice, 409,
       "no_assignment"},
      {"seat on another server", "POST", "/v1/game/join-tickets", otherServer.dump(), alice, 409, "no_assignment"},
      {"queue while assigned", "POST", "/v1/multiplayer/queue", R"({"idempotencyKey":"z","mode":"casual_duel"})", alice,
       409, "already_assigned"},
      {"queue again under another key", "POST", "/v1/multiplayer/queue", R"({"idempotencyKey":"z","mode":"casual_duel"})",
       carol, 409, "already_queued"},
      {"unknown mode", "POST", "/v1/multiplayer/queue", R"({"idempotencyKey":"z","mode":"ranked_tag"})", carol, 400,
       "invalid_request"},
      {"queue without a key", "POST", "/v1/multiplayer/queue", R"({"mode":"casual_duel"})", carol, 400,
       "invalid_request"},
      {"key with a space", "POST", "/v1/multiplayer/queue", R"({"idempotencyKey":"a b","mode":"casual_duel"})", carol,
       400, "invalid_request"},
      {"queue body not JSON", "POST", "/v1/multiplayer/queue", "mode=casual_duel", carol, 400, "invalid_request"},
      {"queue signed out", "POST", "/v1/multiplayer/queue", R"({"idempotencyKey":"z","mode":"casual_duel"})", "", 401,
       "unauthorized"},
      {"leave signed out", "DELETE", "/v1/multiplayer/queue", "", std::string(43, 'A'), 401, "unauthorized"},
      {"history cursor forged", "GET", "/v1/multiplayer/history?cursor=after-3", "", alice, 400, "invalid_cursor"},
      {"history limit too large", "GET", "/v1/multiplayer/history?limit=500", "", alice, 400, "invalid_request"},
      {"history limit zero", "GET", "/v1/multiplayer/history?limit=0", "", alice, 400, "invalid_request"},
      {"assignment with a wrong secret", "GET", "/internal/v1/instances/" + std::string(kInstanceId) + "/assignment",
       "", std::string(43, 'A'), 401, "unauthorized"},
      {"assignment with another instance's secret", "GET",
       "/internal/v1/instances/" + std::string(kInstanceId) + "/assignment", "", otherSecret, 401, "unauthorized"},
      {"assignment wait not a number", "GET",
       "/internal/v1/instances/" + std::string(kInstanceId) + "/assignment?wait=x", "", secret, 400, "invalid_request"},
      {"event with another instance's secret", "POST", events, zero.dump(), otherSecret, 401, "unauthorized"},
      {"event under another instance's path", "POST", otherEvents, foreign.dump(), secret, 401, "unauthorized"},
      {"event replayed out of order", "POST", events, late.dump(), secret, 409, "event_out_of_order"},
      {"another event under a taken sequence", "POST", events, replayedOtherId.dump(), secret, 409,
       "event_out_of_order"},
      {"event of another instance", "POST", events, foreign.dump(), secret, 400, "invalid_event"},
      {"event sequence zero", "POST", events, zero.dump(), secret, 400, "invalid_event"},
      {"event without payload", "POST", events, noPayload.dump(), secret, 400, "invalid_event"},
      {"event id not a UUID", "POST", events, badId.dump(), secret, 400, "invalid_event"},
      {"event body not JSON", "POST", events, "{", secret, 400, "invalid_event"},
  };
  // Taken after the setup, so the rows of the match and of Carol's queue entry are on both sides
  // of the comparison.
  const std::map<std::string, long long> before = OnlineRows();
  // EXPECT lets the remaining rows run after a failure, and the row's description tells which one
  // failed.
  for (const Case& c : cases) {
    const Reply reply = Send(origin_, c.method, c.path, c.body, c.bearer);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
    EXPECT_EQ(reply.Code(), c.code) << c.what;
  }
  for (const auto& c : illTyped) {
    const Reply reply = Event(secret, c.envelope);
    EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.text;
    EXPECT_EQ(reply.Code(), "invalid_event") << c.what;
  }
  // Compares every count and sum at once, so a refused event that only moved the last sequence
  // would show as well.
  EXPECT_EQ(OnlineRows(), before);
  // The same result with its members as they should be is taken.
  EXPECT_EQ(Event(secret, Envelope(kInstanceId, 9, kEventC, "match_finished", finished, allocation)).status, 200);
  // The event just accepted used id C and sequence 9, which the refused ones had carried, so a
  // refusal leaves both free. The result also ends Alice's assignment.
  EXPECT_EQ(Get("/v1/multiplayer/me", alice).body["assignment"], nullptr);
}

// The commands the players' presence calls for, through a simulated instance
// and the service's clock.
TEST_P(OnlineRequestsTest, NoShowsCancelTheMatchAndALongAbsenceForfeits) {
  const std::string aliceId = AddPlayer("Alice");
  const std::string bobId = AddPlayer("Bob");
  const std::string secret = AddInstance(kInstanceId, 9001);
  Start();
  // Shared by every event of the test and raised before use, so the first event carries 1; a
  // sequence of 0 would be refused.
  std::uint64_t sequence = 0;
  const auto event = [&](const std::string& kind, const json& payload, const json& allocation) {
    // A new id per event, so that none is mistaken for a repeat of an earlier one.
    const std::string id = services::NewUuid();
    const Reply reply = Event(secret, Envelope(kInstanceId, ++sequence, id, kind, payload, allocation));
    EXPECT_EQ(reply.status, 200) << kind << ": " << reply.text;
  };
  const std::string alice = Login("Alice")["accessToken"];
  const std::string bob = Login("Bob")["accessToken"];
  // Brings a match to the point where Alice is connected and Bob is not, and returns its
  // allocation id. The clock is set first, so the heartbeat and poll count as recent at that time.
  // Both matches use the same queue keys, so an old key must not tie a player to a match that is
  // over.
  const auto play = [&](long long clock) {
    SetClock(clock);
    event("heartbeat", Ready(), nullptr);
    Assignment(secret);
    Post("/v1/multiplayer/queue", {{"idempotencyKey", "a"}, {"mode", "casual_duel"}}, alice);
    Post("/v1/multiplayer/queue", {{"idempotencyKey", "b"}, {"mode", "casual_duel"}}, bob);
    json commands;
    // Waits for exactly one command. In the second match this also needs the first match's prepare
    // and cancel to be gone, which is why "cleaned" is reported in between.
    EXPECT_TRUE(zm_test::WaitUntil([&] {
      commands = Assignment(secret).body["commands"];
      return commands.size() == 1;
    }));
    const std::string allocation = commands[0]["allocationId"];
    event("command_applied", {{"commandId", commands[0]["commandId"]}, {"action", "prepare"}}, allocation);
    event("player_connected", {{"playerId", aliceId}, {"slot", 0}}, allocation);
    return allocation;
  };
  // Polls and lists the pending actions in order. An applied command stays in the list until the
  // match is cleaned up, so the expected lists grow: prepare, then start, then the forfeit.
  const auto actions = [&] {
    std::vector<std::string> names;
    const Reply reply = Assignment(secret);
    for (const json& command : reply.body["commands"]) names.push_back(command["action"]);
    return names;
  };

  // Bob never comes: the match is called off after the join window.
  const std::string first = play(0);
  // At 30 the join window is still open, so the list must not change. The short real pause gives
  // the service time to act wrongly. At 61 the window has passed and the cancel must appear.
  SetClock(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(actions(), (std::vector<std::string>{"prepare"}));
  SetClock(61);
  ASSERT_TRUE(zm_test::WaitUntil([&] { return actions().size() == 2; }));
  EXPECT_EQ(actions().back(), "cancel");
  // Reports the instance free again, without which it could not take the second match.
  event("cleaned", json::object(), first);
  // Bob never connected, but the cancelled match still belongs in his history, and he is free to
  // queue again.
  const Reply history = Get("/v1/multiplayer/history", bob);
  ASSERT_EQ(history.body["items"].size(), 1u) << history.text;
  EXPECT_EQ(history.body["items"][0]["state"], "cancelled");
  EXPECT_TRUE(Get("/v1/multiplayer/me", bob).body["assignment"].is_null());

  // Both come, Bob leaves: he keeps his seat for the reconnection time, then forfeits.
  const std::string second = play(100);
  event("player_connected", {{"playerId", bobId}, {"slot", 1}}, second);
  // Checked without waiting: the start must already be written when the answer to the last
  // player's connection arrives.
  EXPECT_EQ(actions(), (std::vector<std::string>{"prepare", "start"}));
  event("player_disconnected", {{"playerId", bobId}, {"slot", 1}}, second);
  const json away = Get("/v1/multiplayer/me", bob).body["assignment"];
  EXPECT_EQ(away["state"], "reconnecting");
  EXPECT_TRUE(away["reconnectUntil"].is_string());
  // 61 after the disconnection at 100, just past the reconnection time.
  SetClock(161);
  ASSERT_TRUE(zm_test::WaitUntil([&] { return actions().size() == 3; }));
  const json forfeit = Assignment(secret).body["commands"][2];
  EXPECT_EQ(forfeit["action"], "finish-forfeit");
  EXPECT_EQ(forfeit["playerId"], bobId);
  // Bob is released as soon as the forfeit is ordered. Alice stays in the running match, since the
  // instance has not yet reported a result.
  EXPECT_TRUE(Get("/v1/multiplayer/me", bob).body["assignment"].is_null());
  EXPECT_EQ(Get("/v1/multiplayer/me", alice).body["assignment"]["state"], "running");
}

TEST_P(OnlineRequestsTest, HistoryPagesFollowTheirCursorNewestFirstWithoutGapsOrRepeats) {
  const std::string aliceId = AddPlayer("Alice");
  const std::string bobId = AddPlayer("Bob");
  AddInstance(kInstanceId, 9001);
  Start();
  // Five finished matches; two of them ended at the same moment.
  std::unique_ptr<services::Database> database = database_.rfind("sqlite:", 0) == 0
                                                     ? services::OpenSqlite(database_.substr(7))
                                                     : services::OpenPostgres(database_);
  // The matches are written straight to the tables, because the end times have to be chosen
  // exactly.
  std::unique_ptr<services::Connection> c = database->Connect();
  // With two per page, newest first, the pages end at 4000, 3000 / 3000, 2000 / 1000. The two
  // equal times fall on either side of a page break, so a cursor holding the time alone would skip
  // or repeat a match.
  const std::vector<std::int64_t> ends = {1000, 2000, 3000, 3000, 4000};
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    ids.push_back(services::NewUuid());
    c->Run("INSERT INTO matches (id, allocation_id, instance_id, mode, state, created_at, started_at, ended_at, reason) "
           "VALUES (?1, ?2, ?3, 'casual_duel', 'completed', 0, 0, ?4, 'rounds')",
           {ids.back(), services::NewUuid(), std::string(kInstanceId), ends[i]});
    for (const std::string& player : {aliceId, bobId}) {
      // Alice is placed first and wins every match, which gives the five wins expected in her
      // statistics.
      c->Run("INSERT INTO match_players (match_id, account_id, placement, outcome) VALUES (?1, ?2, ?3, ?4)",
             {ids.back(), player, std::int64_t{player == aliceId ? 1 : 2}, std::string(player == aliceId ? "win" : "loss")});
    }
  }
  const std::string token = Login("Alice")["accessToken"];
  std::vector<std::string> seen;
  std::string cursor;
  int pages = 0;
  do {
    // The cursor goes back as it was received, without escaping, so it may hold only characters
    // that a query string takes as they are.
    const Reply page = Get("/v1/multiplayer/history?limit=2" + (cursor.empty() ? "" : "&cursor=" + cursor), token);
    ASSERT_EQ(page.status, 200) << page.text;
    for (const json& item : page.body["items"]) seen.push_back(item["id"]);
    // A null cursor marks the last page and becomes the empty text that ends the loop. The limit
    // of ten pages stops a cursor that never advances.
    cursor = page.body["nextCursor"].is_null() ? "" : page.body["nextCursor"].get<std::string>();
    ++pages;
  } while (!cursor.empty() && pages < 10);
  // Five matches at two a page make 2 + 2 + 1, so the short third page must not offer another
  // cursor.
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(seen.size(), 5u);
  // Only the ends of the list have a fixed place. The order of the two matches that ended together
  // is left open, and the set shows that no match came twice.
  EXPECT_EQ(seen.front(), ids[4]);
  EXPECT_EQ(seen.back(), ids[0]);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 5u);
  const Reply statistics = Get("/v1/multiplayer/statistics", token);
  EXPECT_EQ(statistics.body["completed"], 5);
  EXPECT_EQ(statistics.body["wins"], 5);
}

// A held assignment poll answers with a command as soon as it is written, by
// this process or, on PostgreSQL, by another process of the service, long
// before the poll's wait is over.
TEST_P(OnlineRequestsTest, AHeldPollAnswersWhenItsCommandIsWritten) {
  const std::string secret = AddInstance(kInstanceId, 9001);
  Start();
  std::uint64_t sequence = 0;
  // A heartbeat naming an allocation the backend never gave makes it write a cancel.
  const auto heartbeat = [&](const std::string& origin, const json& allocation) {
    const json envelope = Envelope(kInstanceId, ++sequence, services::NewUuid(), "heartbeat", Ready(), allocation);
    return Send(origin, "POST", "/internal/v1/instances/" + std::string(kInstanceId) + "/events", envelope.dump(),
                secret);
  };
  ASSERT_EQ(heartbeat(origin_, nullptr).status, 200);
  // The list has to be empty here, or the poll below would be answered at once and prove nothing.
  ASSERT_EQ(Assignment(secret).body["commands"].size(), 0u);
  // Holds a poll on the first process while a heartbeat goes to the given writer, which may be
  // another process.
  const auto heldThenWritten = [&](const std::string& writer) {
    Reply polled;
    std::chrono::steady_clock::duration took{};
    // The thread writes the reply and the time taken, and the test reads them only after join, so
    // no lock is needed. The sequence is raised by the main thread alone.
    std::thread poll([&] {
      const auto start = std::chrono::steady_clock::now();
      polled = Send(origin_, "GET", "/internal/v1/instances/" + std::string(kInstanceId) + "/assignment?wait=20", "",
                    secret);
      took = std::chrono::steady_clock::now() - start;
    });
    // Gives the poll time to reach the service and be held before the command exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string allocation = services::NewUuid();
    EXPECT_EQ(heartbeat(writer, allocation).status, 200);
    poll.join();
    EXPECT_EQ(polled.status, 200) << polled.text;
    EXPECT_EQ(polled.body["commands"].size(), 1u) << polled.text;
    EXPECT_EQ(polled.body["commands"][0]["action"], "cancel") << polled.text;
    EXPECT_EQ(polled.body["commands"][0]["allocationId"], allocation) << polled.text;
    // A poll that ran to its end would take about 20 seconds. One answered on the write takes
    // little more than the half second slept above, so 15 tells them apart with room for a slow
    // machine.
    EXPECT_LT(took, std::chrono::seconds(15));
    // Reporting no allocation drops the cancel again.
    EXPECT_EQ(heartbeat(writer, nullptr).status, 200);
    // Leaves the list empty, which the next held poll depends on.
    EXPECT_EQ(Assignment(secret).body["commands"].size(), 0u);
  };
  heldThenWritten(origin_);
  // The second process needs a database that both can share, so the rest runs on PostgreSQL only.
  if (GetParam() != "postgresql") return;
  const std::unique_ptr<zm_test::ServicesProcess> other = Launch();
  heldThenWritten(other->origin());
  // The second process must also end with code 0 when told to stop; its error output is shown if
  // it does not.
  EXPECT_EQ(other->Stop(SIGTERM), 0) << other->Errors();
}

// A three-player melee reported by its server: the places are the server's,
// by survival, then eliminations, then time survived, and deaths never break
// a tie; a shared first place is a draw for each, paid the draw's credits.
// A report without the survival flags, from an older server, counts nobody
// as surviving.
TEST_P(OnlineRequestsTest, AMeleeIsPlacedByTheServersStandingsRule) {
  std::ofstream(temp_.path() / "modes.json") << R"({"modes": [
    {"id": "casual_classic", "label": "Mêlée libre", "players": 3, "minPlayers": 3, "fillSeconds": 0, "rounds": 1,
     "roundSeconds": 300, "eliminationsToWin": 0, "maxMatchSeconds": 600, "reconnectSeconds": 60,
     "pauseOnDisconnect": false, "credits": {"win": 30, "loss": 10, "draw": 20}}]})";
  const std::vector<std::string> names{"Alice", "Bob", "Carol"};
  // Names, ids and tokens run in parallel: the same index is the same player in all three, in
  // seat() and in the expected figures.
  std::vector<std::string> ids;
  std::vector<std::string> tokens;
  for (const std::string& name : names) ids.push_back(AddPlayer(name));
  const std::string secret = AddInstance(kInstanceId, 9001);
  // The modes file is complete by now, as the temporary stream that wrote it was closed at the end
  // of its statement.
  Start({"--modes", (temp_.path() / "modes.json").string()});
  for (const std::string& name : names) tokens.push_back(Login(name)["accessToken"]);
  std::uint64_t sequence = 0;
  const auto event = [&](const std::string& kind, const json& payload, const json& allocation) {
    const Reply reply = Event(secret, Envelope(kInstanceId, ++sequence, services::NewUuid(), kind, payload, allocation));
    EXPECT_EQ(reply.status, 200) << kind << ": " << reply.text;
  };
  // One match from the queue to its result; the instance is free again after.
  const auto play = [&](const std::string& key, const json& participants) {
    // The instance must report itself ready again before each match, with room for the three
    // players the mode asks for.
    event("heartbeat", {{"mode", "casual_classic"}, {"capacity", 3}, {"state", "Ready"}, {"playerCount", 0}}, nullptr);
    Assignment(secret);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // The key joins the match's name and the player's, for example "firstAlice", so no request
      // of the second match repeats one of the first.
      Post("/v1/multiplayer/queue", {{"idempotencyKey", key + names[i]}, {"mode", "casual_classic"}}, tokens[i]);
    }
    json commands;
    EXPECT_TRUE(zm_test::WaitUntil([&] {
      commands = Assignment(secret).body["commands"];
      return commands.size() == 1;
    }));
    // The EXPECT above does not stop the test, and the lines below need a first command to read.
    if (commands.size() != 1) return;
    const std::string allocation = commands[0]["allocationId"];
    event("command_applied", {{"commandId", commands[0]["commandId"]}, {"action", "prepare"}}, allocation);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      event("player_connected", {{"playerId", ids[i]}, {"slot", static_cast<int>(i)}}, allocation);
    }
    // The players are sent with their figures but without places, since working those out is the
    // service's part.
    event("match_finished", {{"reason", "time_limit"}, {"durationMs", 300000}, {"rounds", json::array()},
                             {"participants", participants}},
          allocation);
    // Clears the match's commands, so that the next match can again wait for a list of exactly
    // one.
    event("cleaned", json::object(), allocation);
  };
  // Adds the player's id to the figures, which keeps the reports below down to the numbers that
  // decide the places.
  const auto seat = [&](std::size_t who, json figures) {
    figures["playerId"] = ids[who];
    return figures;
  };
  // The player's place in the newest match, and the totals after it.
  struct Expected {
    // The rank is for the newest match alone, while the other members add up over the matches
    // played so far.
    int rank;
    int wins;
    int draws;
    int losses;
    long long balance;
  };
  // An ASSERT in here leaves only this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  const auto check = [&](const std::vector<Expected>& expected) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const Reply history = Get("/v1/multiplayer/history?limit=1", tokens[i]);
      ASSERT_EQ(history.body["items"].size(), 1u) << history.text;
      for (const json& entry : history.body["items"][0]["participants"]) {
        if (entry["playerId"] == ids[i]) { EXPECT_EQ(entry["rank"], expected[i].rank); }
      }
      const json statistics = Get("/v1/multiplayer/statistics", tokens[i]).body;
      EXPECT_EQ(statistics["wins"], expected[i].wins) << statistics;
      EXPECT_EQ(statistics["draws"], expected[i].draws) << statistics;
      EXPECT_EQ(statistics["losses"], expected[i].losses) << statistics;
      EXPECT_EQ(Get("/v1/game/shop", tokens[i]).body["balance"], expected[i].balance);
    }
  };

  // Alice outlived the others with one elimination; Bob and Carol fell with
  // three each at the same time, Carol after dying four times more.
  play("first", json::array({
                    seat(0, {{"surviving", true}, {"eliminations", 1}, {"deaths", 0}, {"survivalMs", 9000},
                             {"roundWins", 0}, {"forfeit", false}}),
                    seat(1, {{"surviving", false}, {"eliminations", 3}, {"deaths", 1}, {"survivalMs", 4000},
                             {"roundWins", 0}, {"forfeit", false}}),
                    seat(2, {{"surviving", false}, {"eliminations", 3}, {"deaths", 5}, {"survivalMs", 4000},
                             {"roundWins", 0}, {"forfeit", false}}),
                }));
  // Alice is first by survival despite the fewest eliminations and gets 30. Bob and Carol share
  // second place, 1 death against 5 making no difference. A shared place below the first is a
  // loss, so each gets 10.
  ASSERT_NO_FATAL_FAILURE(check({{1, 1, 0, 0, 30}, {2, 0, 0, 1, 10}, {2, 0, 0, 1, 10}}));

  // An older server's report: nobody surviving, Alice and Carol level on
  // eliminations and time, Bob gone.
  play("second", json::array({
                     seat(0, {{"eliminations", 2}, {"deaths", 0}, {"survivalMs", 8000}, {"forfeit", false}}),
                     seat(1, {{"eliminations", 6}, {"deaths", 0}, {"survivalMs", 9000}, {"forfeit", true}}),
                     seat(2, {{"eliminations", 2}, {"deaths", 7}, {"survivalMs", 8000}, {"forfeit", false}}),
                 }));
  // Bob forfeited and is third despite the most eliminations and the longest time: 10 + 10 = 20.
  // Alice and Carol share first place, which is a draw worth 20 each: 30 + 20 = 50 and 10 + 20 =
  // 30.
  ASSERT_NO_FATAL_FAILURE(check({{1, 1, 1, 0, 50}, {3, 0, 0, 2, 20}, {1, 0, 1, 1, 30}}));
}

// Runs each test once per database engine; GetParam() returns the engine's name, which the
// held-poll test uses to decide whether to start a second process.
INSTANTIATE_TEST_SUITE_P(Engines, OnlineRequestsTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test

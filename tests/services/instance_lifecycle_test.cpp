// The backend through the faults of an instance's life, with instances played
// by the test over HTTP and the service's clock moved by the test: an instance
// that stops polling, one that comes back holding a match called off, one the
// operator drains and resumes, and a worker that drained itself.

#include <set>
#include <thread>

#include "services/crypto.h"
#include "tests/services/services_fixture.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_services_test {
namespace {

constexpr char kFirstId[] = "0d6f4a2e-8b1c-4e3d-9f5a-7c2b1e0d9a8f";
constexpr char kSecondId[] = "5e1a9c7b-3d2f-4b8e-a6c4-9f0e1d2c3b4a";

// A managed server as the backend sees it: numbered events and assignment polls.
struct Instance {
  std::string origin;
  std::string id;
  std::string secret;
  std::uint64_t sequence = 0;
  json last;  // the envelope sent last

  Reply Send(const std::string& kind, const json& payload, const std::string& allocation = "") {
    last = json{{"eventId", services::NewUuid()}, {"instanceId", id},   {"kind", kind},
                {"sequence", ++sequence},         {"payload", payload}, {"schemaVersion", 1},
                {"allocationId", allocation.empty() ? json(nullptr) : json(allocation)}};
    return Replay();
  }
  // The last envelope again, as after a lost answer.
  Reply Replay() const {
    return ServicesTest::Send(origin, "POST", "/internal/v1/instances/" + id + "/events", last.dump(), secret);
  }
  void Status(const std::string& state, const std::string& allocation = "") {
    const Reply reply =
        Send("heartbeat", {{"mode", "casual_duel"}, {"capacity", 2}, {"state", state}, {"playerCount", 0}}, allocation);
    EXPECT_EQ(reply.status, 200) << reply.text;
  }
  void Applied(const json& command, const std::string& allocation = "") {
    const Reply reply = Send("command_applied", {{"commandId", command["commandId"]}, {"action", command["action"]}},
                             allocation);
    EXPECT_EQ(reply.status, 200) << reply.text;
  }
  json Commands() const {
    return ServicesTest::Send(origin, "GET", "/internal/v1/instances/" + id + "/assignment", "", secret)
        .body["commands"];
  }
  // The commands once there are `count` of them.
  json AwaitCommands(std::size_t count) const {
    json commands;
    EXPECT_TRUE(zm_test::WaitUntil([&] {
      commands = Commands();
      return commands.size() == count;
    })) << commands.dump();
    return commands;
  }
};

std::vector<std::string> Actions(const json& commands) {
  std::vector<std::string> actions;
  for (const json& command : commands) actions.push_back(command["action"]);
  return actions;
}

std::set<std::string> Roster(const json& prepare) {
  std::set<std::string> ids;
  for (const json& player : prepare["allocation"]["roster"]) ids.insert(player["playerId"].get<std::string>());
  return ids;
}

class InstanceLifecycleTest : public ServicesTest {
 protected:
  Instance AddInstance(const std::string& id, int port) {
    const zm_test::ServicesRun run = Verb({"--add-instance", id, "--address", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::size_t at = run.out.find("secret ");
    Instance instance;
    instance.id = id;
    instance.secret = run.out.substr(at + 7, run.out.find('\n', at) - at - 7);
    return instance;
  }

  // Signs the player in and queues them for a duel; `situation` takes the answer.
  std::string Queue(const std::string& name, json* situation = nullptr) {
    const std::string token = Login(name)["accessToken"];
    const Reply reply = Post("/v1/multiplayer/queue", {{"idempotencyKey", "k-" + name}, {"mode", "casual_duel"}}, token);
    EXPECT_EQ(reply.status, 200) << reply.text;
    if (situation != nullptr) *situation = reply.body;
    return token;
  }

  json Me(const std::string& token) const { return Get("/v1/multiplayer/me", token).body; }
};

TEST_P(InstanceLifecycleTest, AMatchWhoseInstanceFallsSilentIsRegroupedAndTheInstanceTakenBackWhenItReturns) {
  const std::string alice = AddPlayer("Alice");
  const std::string bob = AddPlayer("Bob");
  AddPlayer("Carol");
  AddPlayer("Dave");
  Instance first = AddInstance(kFirstId, 9001);
  Instance second = AddInstance(kSecondId, 9002);
  Start();
  first.origin = second.origin = origin_;

  first.Status("Ready");
  json queued;
  const std::string aliceToken = Queue("Alice", &queued);
  const json joinedAt = queued["queue"]["joinedAt"];
  ASSERT_TRUE(joinedAt.is_string()) << queued.dump();
  const std::string bobToken = Queue("Bob");
  const json prepare = first.AwaitCommands(1)[0];
  ASSERT_EQ(prepare["action"], "prepare");
  const std::string lost = prepare["allocationId"];
  first.Applied(prepare, lost);
  first.Status("Allocated", lost);
  ASSERT_EQ(Me(aliceToken)["assignment"]["state"], "ready");
  // Later arrivals, who must not pass the players of the lost match.
  SetClock(30);
  const std::string carolToken = Queue("Carol");
  Queue("Dave");

  // The first instance says nothing for longer than the stale time: the
  // match is called off and its players wait in the queue again, first.
  SetClock(61);
  ASSERT_TRUE(zm_test::WaitUntil([&] { return Me(aliceToken)["assignment"].is_null(); }));
  const json requeued = Me(bobToken)["queue"];
  ASSERT_TRUE(requeued.is_object());
  EXPECT_LE(requeued["position"], 2);
  EXPECT_EQ(requeued["queuedPlayers"], 4);
  EXPECT_EQ(Me(carolToken)["queue"]["position"], 3);
  EXPECT_EQ(Me(aliceToken)["queue"]["joinedAt"], joinedAt);
  const json history = Get("/v1/multiplayer/history", aliceToken).body["items"];
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["state"], "cancelled");
  EXPECT_EQ(history[0]["reason"], "instance_lost");

  // A live instance takes them, and only them.
  second.Status("Ready");
  const json regrouped = second.AwaitCommands(1)[0];
  EXPECT_EQ(regrouped["action"], "prepare");
  EXPECT_EQ(Roster(regrouped), (std::set<std::string>{alice, bob}));
  EXPECT_EQ(Me(aliceToken)["assignment"]["state"], "preparing");
  EXPECT_TRUE(Me(aliceToken)["queue"].is_null());
  EXPECT_EQ(Me(carolToken)["queue"]["position"], 1);

  // The first instance comes back still holding the old allocation: it is
  // told to cancel it, once, and nothing of the old match is sent again.
  first.Status("Allocated", lost);
  const json cancel = first.AwaitCommands(1);
  EXPECT_EQ(Actions(cancel), (std::vector<std::string>{"cancel"}));
  EXPECT_EQ(cancel[0]["allocationId"], lost);
  first.Status("Allocated", lost);
  EXPECT_EQ(first.Commands().size(), 1u);
  ASSERT_EQ(first.Send("cleaned", json::object(), lost).status, 200);
  first.Applied(cancel[0], lost);
  EXPECT_TRUE(first.Commands().empty());
  EXPECT_EQ(Get("/v1/multiplayer/history", aliceToken).body["items"][0]["reason"], "instance_lost");
  EXPECT_EQ(Me(aliceToken)["assignment"]["instanceId"], kSecondId);

  // Back to "Ready", it is grouped again: the later arrivals' match.
  first.Status("Ready");
  const json next = first.AwaitCommands(1);
  EXPECT_EQ(Actions(next), (std::vector<std::string>{"prepare"}));
  EXPECT_EQ(next[0]["allocation"]["roster"].size(), 2u);
  EXPECT_TRUE(Me(carolToken)["queue"].is_null());
}

TEST_P(InstanceLifecycleTest, ARunningMatchOutlivesASilenceAndIsGivenUpOnlyAfterItsLongestLength) {
  const std::string alice = AddPlayer("Alice");
  const std::string bob = AddPlayer("Bob");
  Instance first = AddInstance(kFirstId, 9001);
  Start();
  first.origin = origin_;
  first.Status("Ready");
  const std::string aliceToken = Queue("Alice");
  Queue("Bob");
  const json prepare = first.AwaitCommands(1)[0];
  const std::string allocation = prepare["allocationId"];
  first.Applied(prepare, allocation);
  for (const std::string& player : {alice, bob}) {
    ASSERT_EQ(first.Send("player_connected", {{"playerId", player}}, allocation).status, 200);
  }
  ASSERT_EQ(Actions(first.Commands()), (std::vector<std::string>{"prepare", "start"}));
  ASSERT_EQ(Me(aliceToken)["assignment"]["state"], "running");

  // Silent past the stale time, and past the match's longest length: the
  // match plays on (the instance keeps its events for later).
  SetClock(61);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Me(aliceToken)["assignment"]["state"], "running");
  SetClock(900 + 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // The first sign-in has expired by now.
  const std::string later = Login("Alice")["accessToken"];
  EXPECT_EQ(Me(later)["assignment"]["state"], "running");

  // Silent longer than the match could last and the stale time together:
  // given up, so the players are free to queue again.
  SetClock(900 + 61);
  ASSERT_TRUE(zm_test::WaitUntil([&] { return Me(later)["assignment"].is_null(); }));
  EXPECT_EQ(Get("/v1/multiplayer/history", later).body["items"][0]["reason"], "instance_lost");
  EXPECT_EQ(Post("/v1/multiplayer/queue", {{"idempotencyKey", "again"}, {"mode", "casual_duel"}}, later).status, 200);
  // A result arriving after that changes nothing.
  ASSERT_EQ(first.Send("match_finished", {{"reason", "rounds"}, {"participants", json::array()}}, allocation).status,
            200);
  EXPECT_EQ(Get("/v1/multiplayer/history", later).body["items"][0]["state"], "cancelled");
}

TEST_P(InstanceLifecycleTest, ADrainedInstanceFinishesItsMatchTakesNoOtherAndIsGroupedAgainOnceResumed) {
  const std::string alice = AddPlayer("Alice");
  const std::string bob = AddPlayer("Bob");
  AddPlayer("Carol");
  AddPlayer("Dave");
  Instance first = AddInstance(kFirstId, 9001);
  Instance second = AddInstance(kSecondId, 9002);
  Start();
  first.origin = second.origin = origin_;
  first.Status("Ready");
  Queue("Alice");
  Queue("Bob");
  const json prepare = first.AwaitCommands(1)[0];
  const std::string allocation = prepare["allocationId"];
  first.Applied(prepare, allocation);
  for (const std::string& player : {alice, bob}) first.Send("player_connected", {{"playerId", player}}, allocation);

  // Taken out of service mid-match: the drain comes first, the match's
  // commands still follow.
  const zm_test::ServicesRun drained = Verb({"--drain-instance", kFirstId});
  ASSERT_EQ(drained.code, 0) << drained.err;
  const json commands = first.Commands();
  ASSERT_EQ(Actions(commands), (std::vector<std::string>{"drain", "prepare", "start"}));
  EXPECT_TRUE(commands[0]["allocationId"].is_null());
  // Only the instance the command was for can report it applied.
  second.Applied(commands[0]);
  EXPECT_EQ(first.Commands().size(), 3u);
  first.Applied(commands[0]);
  EXPECT_EQ(Actions(first.Commands()), (std::vector<std::string>{"prepare", "start"}));
  first.Status("Draining", allocation);

  // The match ends and is cleaned; the instance, draining, is given no group
  // and, drained on purpose, no resume.
  first.Send("match_finished", {{"reason", "rounds"}, {"participants", json::array()}}, allocation);
  first.Send("cleaned", json::object(), allocation);
  first.Status("Draining");
  const std::string carolToken = Queue("Carol");
  Queue("Dave");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(first.Commands().empty());
  EXPECT_TRUE(Me(carolToken)["assignment"].is_null());

  const zm_test::ServicesRun resumed = Verb({"--resume-instance", kFirstId});
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  const json resume = first.Commands();
  ASSERT_EQ(Actions(resume), (std::vector<std::string>{"resume"}));
  first.Status("Draining");  // sent before the resume was carried out
  EXPECT_EQ(first.Commands().size(), 1u);
  first.Applied(resume[0]);
  first.Status("Ready");
  const json next = first.AwaitCommands(1);
  EXPECT_EQ(Actions(next), (std::vector<std::string>{"prepare"}));
  EXPECT_EQ(Me(carolToken)["assignment"]["state"], "preparing");

  // The verbs name a registered instance by its UUID.
  EXPECT_EQ(Verb({"--drain-instance", "not-an-id"}).code, 2);
  EXPECT_EQ(Verb({"--resume-instance", services::NewUuid()}).code, 1);
  EXPECT_NE(Verb({"--drain-instance", kFirstId, "--resume-instance", kFirstId}).code, 0);
}

TEST_P(InstanceLifecycleTest, AWorkerThatDrainedItselfIsResumedOnceNoMatchIsUnderWay) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  AddPlayer("Carol");
  AddPlayer("Dave");
  Instance first = AddInstance(kFirstId, 9001);
  Start();
  first.origin = origin_;
  first.Status("Ready");
  Queue("Alice");
  Queue("Bob");
  const json prepare = first.AwaitCommands(1)[0];
  const std::string allocation = prepare["allocationId"];
  first.Applied(prepare, allocation);

  // Its event backlog overflowed mid-match: while the match is under way the
  // backend leaves it be.
  first.Status("Draining", allocation);
  EXPECT_EQ(Actions(first.Commands()), (std::vector<std::string>{"prepare"}));

  first.Send("cleaned", json::object(), allocation);
  first.Status("Draining");
  first.Status("Draining");
  const json resume = first.Commands();
  ASSERT_EQ(Actions(resume), (std::vector<std::string>{"resume"}));
  first.Applied(resume[0]);
  EXPECT_TRUE(first.Commands().empty());
  // The acknowledgement delivered again is acknowledged and changes nothing.
  const Reply again = first.Replay();
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["eventId"], first.last["eventId"]);
  first.Status("Ready");
  EXPECT_TRUE(first.Commands().empty());

  const std::string carolToken = Queue("Carol");
  Queue("Dave");
  EXPECT_EQ(Actions(first.AwaitCommands(1)), (std::vector<std::string>{"prepare"}));
  EXPECT_EQ(Me(carolToken)["assignment"]["state"], "preparing");
}

// The backend down for longer than the stale time heard nobody: its
// instances' matches are not called off the moment it is back.
TEST_P(InstanceLifecycleTest, TheBackendsOwnOutageIsNoSilenceOfItsInstances) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  Instance first = AddInstance(kFirstId, 9001);
  Start();
  first.origin = origin_;
  first.Status("Ready");
  Queue("Alice");
  Queue("Bob");
  const json prepare = first.AwaitCommands(1)[0];
  first.Applied(prepare, prepare["allocationId"]);
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();

  SetClock(120);
  Start();
  first.origin = origin_;
  const std::string token = Login("Alice")["accessToken"];
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Me(token)["assignment"]["state"], "ready");
  // Silent for the stale time since the backend is back: called off.
  SetClock(120 + 61);
  const std::string later = Login("Alice")["accessToken"];
  ASSERT_TRUE(zm_test::WaitUntil([&] { return Me(later)["assignment"].is_null(); }));
  EXPECT_TRUE(Me(later)["queue"].is_object());
}

// A kept-alive connection holds its request thread, and a managed instance
// keeps its assignment poll open: more of them than threads must not leave a
// player's request waiting for one to end.
TEST_P(InstanceLifecycleTest, InstancesHoldingTheirPollsOpenDoNotHoldUpThePlayers) {
  AddPlayer("Alice");
  const std::vector<std::string> ids = {kFirstId, kSecondId, services::NewUuid()};
  std::vector<Instance> instances;
  for (std::size_t i = 0; i < ids.size(); ++i) instances.push_back(AddInstance(ids[i], 9001 + static_cast<int>(i)));
  Start({"--threads", "2"});
  const std::string token = Login("Alice")["accessToken"];
  std::vector<std::thread> polls;
  for (Instance& instance : instances) {
    polls.emplace_back([&, instance] {
      ServicesTest::Send(origin_, "GET", "/internal/v1/instances/" + instance.id + "/assignment?wait=25", "",
                         instance.secret);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  httplib::Client client(origin_);
  // Well short of the polls' hold.
  client.set_read_timeout(15, 0);
  const httplib::Result modes = client.Get("/v1/multiplayer/modes", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(modes) << httplib::to_string(modes.error());
  EXPECT_EQ(modes->status, 200);
  // Stopping the service ends the held polls.
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
  service_.reset();
  for (std::thread& poll : polls) poll.join();
}

// A database last written by a program without the instances' own commands.
TEST_P(InstanceLifecycleTest, ADatabaseOfTheEarlierSchemaTakesTheNewStepAndKeepsItsInstances) {
  Instance first = AddInstance(kFirstId, 9001);
  {
    std::unique_ptr<services::Database> database = database_.rfind("sqlite:", 0) == 0
                                                       ? services::OpenSqlite(database_.substr(7))
                                                       : services::OpenPostgres(database_);
    std::unique_ptr<services::Connection> c = database->Connect();
    // The instance step and the steps after it undone, the newest first.
    constexpr std::int64_t kLifecycleVersion = 4;
    for (const char* undo : {"DROP TABLE service_keys", "ALTER TABLE web_sessions DROP COLUMN ended_at",
                             "DROP INDEX accounts_name_upper_skeleton",
                             "ALTER TABLE accounts DROP COLUMN name_upper_skeleton", "DROP TABLE known_places",
                             "DROP INDEX accounts_name_case_skeleton",
                             "ALTER TABLE accounts DROP COLUMN name_case_skeleton",
                             "DROP INDEX accounts_name_skeleton", "ALTER TABLE accounts DROP COLUMN name_skeleton",
                             "DROP TABLE instance_commands", "DROP INDEX matches_state",
                             "ALTER TABLE instances DROP COLUMN drained", "ALTER TABLE match_players DROP COLUMN queued_at",
                             "ALTER TABLE match_players DROP COLUMN queue_key"}) {
      c->Run(undo);
    }
    c->Run("DELETE FROM schema_migrations WHERE version >= ?1", {kLifecycleVersion});
  }
  ASSERT_EQ(Verb({"--drain-instance", kFirstId}).code, 0);
  Start();
  first.origin = origin_;
  first.Status("Ready");
  EXPECT_EQ(Actions(first.Commands()), (std::vector<std::string>{"drain"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, InstanceLifecycleTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/managed/managed_fixture.h"

namespace {

using application::server::ManagedCommand;
using application::server::ManagedEvent;
using infra::adapters::ManagedAdapterOptions;
using infra::adapters::ManagedServerAdapter;
using nlohmann::json;
using zm_test::AssignmentRequest;
using zm_test::ManagedOptions;
using zm_test::ReadJson;
using zm_test::ScriptedAnswer;
using zm_test::StandInGameBackend;
using zm_test::WaitUntil;

const std::string kAssignmentPath = std::string("/internal/v1/instances/") + zm_test::kInstanceId + "/assignment";

std::vector<int> AskedWaits(StandInGameBackend& backend) {
  std::vector<int> waits;
  for (const AssignmentRequest& request : backend.Assignments()) {
    // A request without a wait parameter is a plain poll and is listed as 0, the same notation the
    // schedule uses.
    waits.push_back(request.query.count("wait") ? std::stoi(request.query.at("wait")) : 0);
  }
  return waits;
}

std::string Commands(const std::vector<std::pair<std::string, std::string>>& commands, json extra = json::object()) {
  json list = json::array();
  for (const auto& [id, action] : commands) list.push_back(json{{"commandId", id}, {"action", action}});
  extra["commands"] = list;
  return extra.dump();
}

constexpr char kStart[] = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr char kDrain[] = "aaaaaaaa-0000-4000-8000-000000000002";

TEST(ManagedAssignment, PlainPollsCarryNoQueryAndQueueCommandsOnceInOrder) {
  TempFolder folder;
  // Read by the stand-in's script: it must outlive the stand-in's thread.
  const std::string hash(64, 'c');
  StandInGameBackend backend(zm_test::kInstanceId);
  // The start command comes again while it still waits; the fifth reply is
  // empty, so that once it was asked for every earlier reply has been read.
  backend.SetAssignmentScript([&](const AssignmentRequest&, std::size_t index) {
    // The map hash comes with this first reply only; the health check at the end relies on it
    // being kept through later replies without one.
    if (index == 0) return ScriptedAnswer{200, Commands({{kStart, "start"}, {kDrain, "drain"}}, {{"map", hash}}), 0};
    if (index == 4) return ScriptedAnswer{200, Commands({}), 0};
    return ScriptedAnswer{200, Commands({{kStart, "start"}}), 0};
  });
  const zm_test::ManualClock clock;
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.clock = clock.Function();
  ManagedServerAdapter adapter(std::move(options));
  // One request per rhythm of the clock, and none while it stands still.
  for (std::size_t asked = 1; asked < 5; ++asked) {
    // The clock moves only after the request has been seen, so each step releases one more: four
    // steps lead from the first request to the fifth.
    ASSERT_TRUE(WaitUntil([&] { return backend.Assignments().size() >= asked; }));
    clock.Advance(zm_test::kRhythm);
  }
  ASSERT_TRUE(WaitUntil([&] { return backend.Assignments().size() >= 5; }));
  // Repeated while still waiting, the start command is queued once.
  auto first = adapter.Poll();
  auto second = adapter.Poll();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->commandId, kStart);
  EXPECT_EQ(second->action, "drain");
  // Replies 1 to 3 each repeated the start command, so a third entry here would mean the waiting
  // one was not recognised.
  EXPECT_FALSE(adapter.Poll());
  // Once taken, a later reply brings it again.
  clock.Advance(zm_test::kRhythm);
  ASSERT_TRUE(WaitUntil([&] { return backend.Assignments().size() >= 6; }));
  std::optional<ManagedCommand> again;
  // The backend logs a request before the adapter has read its answer, so Poll has to be retried
  // and may come back empty at first.
  ASSERT_TRUE(WaitUntil([&] { return (again = adapter.Poll()).has_value(); }));
  EXPECT_EQ(again->commandId, kStart);
  for (const AssignmentRequest& request : backend.Assignments()) {
    EXPECT_EQ(request.target, kAssignmentPath);
    EXPECT_EQ(request.authorization, "Bearer " + zm_test::kSecret);
  }
  ManagedEvent ready;
  ready.kind = "ready";
  adapter.Submit(ready);
  // The health file is written by the adapter's turns, which need the manual clock to move;
  // waiting without advancing it would run into the time limit.
  ASSERT_TRUE(zm_test::AdvanceUntil(clock, [&] { return ReadJson(folder / "health.json").contains("publishedMapSha256"); }));
  const json health = ReadJson(folder / "health.json");
  EXPECT_EQ(health["publishedMapSha256"], hash);
  EXPECT_GE(health["publishedMapAgeMs"].get<int64_t>(), 0);
}

TEST(ManagedAssignment, InvalidBatchQueuesNothing) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetAssignmentScript([&](const AssignmentRequest&, std::size_t index) {
    // The start command is valid and only "pause" is unknown, so an empty queue shows that the
    // good half was dropped too.
    if (index < 3) return ScriptedAnswer{200, Commands({{kStart, "start"}, {kDrain, "pause"}}), 0};
    return ScriptedAnswer{200, "{}", 0};
  });
  ManagedServerAdapter adapter(ManagedOptions(backend.origin(), folder.path()));
  // When the fifth request arrives, replies 0 to 3 have been read, which covers the three bad
  // batches. It also shows that polling goes on after a refused reply.
  ASSERT_TRUE(WaitUntil([&] { return backend.Assignments().size() >= 5; }));
  EXPECT_FALSE(adapter.Poll());
}

TEST(ManagedAssignment, LongPollWaitsGrowAndFollowTheBackendsHold) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetAssignmentScript([&](const AssignmentRequest&, std::size_t index) {
    // Index 5 is the sixth request, which itself still asks 25; the hold shows from index 6 on.
    if (index == 5) return ScriptedAnswer{200, Commands({}, {{"hold", 8}}), 0};
    return ScriptedAnswer{200, Commands({}), 0};
  });
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.longPollSeconds = 25;
  ManagedServerAdapter adapter(std::move(options));
  ASSERT_TRUE(WaitUntil([&] { return backend.Assignments().size() >= 8; }));
  const std::vector<int> waits = AskedWaits(backend);
  // The adapter keeps asking while the test reads the log, so only the first eight waits are
  // compared.
  EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 8), (std::vector<int>{5, 10, 20, 25, 25, 25, 8, 8}));
}

TEST(ManagedAssignment, FailingLongPollsAlternateWithPlainPollsThenBackOff) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetAssignmentScript([&](const AssignmentRequest& request, std::size_t) {
    // Long polls fail and plain ones succeed, which separates a backend that cannot hold requests
    // from one that is down.
    return request.query.count("wait") ? ScriptedAnswer{500, "", 0} : ScriptedAnswer{200, Commands({}), 0};
  });
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.longPollSeconds = 25;
  options.retrySeconds = 1;  // a fallback of exactly one second
  ManagedServerAdapter adapter(std::move(options));
  // Three waits of 5 are the failures that start the fallback; the fourth is the first long poll
  // after it.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<int> waits = AskedWaits(backend);
    return std::count(waits.begin(), waits.end(), 5) >= 4;
  }));
  const auto requests = backend.Assignments();
  // This list is fetched after the requests and may be longer. The fourth long poll was already
  // logged when the wait above ended, so its index is valid in both.
  const std::vector<int> waits = AskedWaits(backend);
  EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 6), (std::vector<int>{5, 0, 5, 0, 5, 0}));
  // The search starts at index 6, past the failures at 0, 2 and 4.
  const auto fourth = std::find(waits.begin() + 6, waits.end(), 5) - waits.begin();
  // Index 4 is the third failure, where the fallback begins; 800 ms leaves some slack below the
  // full second.
  EXPECT_GE(requests[fourth].at - requests[4].at, std::chrono::milliseconds(800));
  // Plain polls only in between; how many fit in the second depends on the machine.
  EXPECT_GT(fourth, 6);
  EXPECT_EQ(std::count(waits.begin() + 6, waits.begin() + fourth, 0), fourth - 6);
}

// While idle, ready and confirmed alive by the backend, identical heartbeats
// are neither written nor posted; a heartbeat that differs is.
TEST(ManagedAssignment, IdleHeartbeatsStopOnceTheBackendConfirmsTheWorkerAlive) {
  TempFolder folder;
  StandInGameBackend backend(zm_test::kInstanceId);
  backend.SetAssignmentScript([&](const AssignmentRequest& request, std::size_t) {
    // The backend confirms the worker only when the request names its boot id, so the quiet phase
    // cannot start before one was sent.
    return ScriptedAnswer{200, Commands({}, {{"alive", request.query.count("boot") > 0}}), 0};
  });
  ManagedAdapterOptions options = ManagedOptions(backend.origin(), folder.path());
  options.longPollSeconds = 25;
  ManagedServerAdapter adapter(std::move(options));
  ManagedEvent ready;
  ready.kind = "ready";
  ready.capacity = 4;
  // The ready event must be on disk first, because heartbeats are dropped only for a worker that
  // is ready.
  ASSERT_TRUE(zm_test::SubmitUntilWritten(adapter, ready, folder.path()));
  const auto heartbeatsPosted = [&] {
    std::size_t count = 0;
    // The comparison adds 1 for each heartbeat and 0 for other events, such as ready.
    for (const auto& posted : backend.Events()) count += posted.envelope.value("kind", "") == "heartbeat";
    return count;
  };
  const auto beat = [&](int players) {
    adapter.Submit(zm_test::Heartbeat(players));
    // 25 ms is longer than the 20 ms rhythm, which gives the adapter time for a turn between two
    // beats. A refused Submit does no harm, as the callers repeat the beat.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  };
  ASSERT_TRUE(WaitUntil([&] {
    beat(0);
    for (const AssignmentRequest& request : backend.Assignments()) {
      if (request.query.count("boot")) return true;
    }
    return false;
  }));
  for (const AssignmentRequest& request : backend.Assignments()) {
    if (!request.query.count("boot")) continue;
    EXPECT_EQ(request.queryOrder, (std::vector<std::string>{"wait", "boot", "up"}));
  }
  // Once the confirmation has arrived, heartbeats stop for good.
  std::size_t settled = heartbeatsPosted();
  int quietBeats = 0;
  ASSERT_TRUE(WaitUntil([&] {
    beat(0);
    const std::size_t now = heartbeatsPosted();
    // A post resets the count, so eight quiet beats in a row are needed, at least 200 ms. This
    // lets a heartbeat still on its way arrive before the strict check.
    quietBeats = now == settled ? quietBeats + 1 : 0;
    settled = now;
    return quietBeats >= 8;
  }));
  for (int i = 0; i < 20; ++i) beat(0);
  // Twenty more identical beats, at least half a second, must add nothing to the settled count.
  EXPECT_EQ(heartbeatsPosted(), settled);
  // Without this the test would also pass if no heartbeat had ever been posted.
  EXPECT_GE(settled, 1u);
  // One player in place of none makes the heartbeat differ, and it is repeated until the backend
  // has received it.
  ASSERT_TRUE(WaitUntil([&] {
    beat(1);
    return heartbeatsPosted() > settled;
  }));
  EXPECT_EQ(backend.Events().back().envelope["payload"]["playerCount"], 1);
}

}  // namespace

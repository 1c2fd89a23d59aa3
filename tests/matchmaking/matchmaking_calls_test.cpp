// The matchmaking calls of the real account adapter against the HTTPS
// stand-in of the account service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;
using application::client::MatchmakingEvent;

// Runs the account adapter's matchmaking calls and checks both ends of each one: the event that
// comes back through polling and the HTTP requests the service recorded. A test stores a sign-in
// where it needs one, opens the adapter, starts a request under its own id and takes the answer
// with the waiting helper before it looks at the recorded calls. Scripted responses replace the
// service's default answers for the failure cases.
class MatchmakingCalls : public AccountServiceTest {
protected:
  // The lambda assigns and tests in one step, so the event that ends the wait is the one kept. On
  // a timeout the expectation fails and an empty event comes back, letting the test run on to its
  // own checks.
  MatchmakingEvent Answer() {
    std::optional<MatchmakingEvent> event;
    EXPECT_TRUE(Eventually([&] { return (event = adapter_->PollMatchmaking()).has_value(); }));
    return event.value_or(MatchmakingEvent{});
  }

  // Joins and leaves share one path, so the method has to match too. The copies keep the order in
  // which the calls were recorded, which lets a test index them.
  std::vector<StandInCall> CallsOf(const std::string& method, const std::string& path) const {
    std::vector<StandInCall> found;
    for (const StandInCall& call : service_.Calls()) {
      if (call.method == method && call.path == path) found.push_back(call);
    }
    return found;
  }
};

TEST_F(MatchmakingCalls, AReadGivesTheModesAndTheSituationAndAJoinSendsItsKeyAndQueue) {
  StoreSignIn();
  auto& adapter = Open();
  adapter.ReadMatchmaking(1);
  const MatchmakingEvent read = Answer();
  EXPECT_EQ(read.requestId, 1u);
  EXPECT_EQ(read.error, "");
  ASSERT_TRUE(read.modes);
  ASSERT_EQ(read.modes->size(), 4u);
  EXPECT_EQ(read.modes->at(1).id, "ranked_duel");
  EXPECT_TRUE(read.modes->at(1).ranked);
  ASSERT_TRUE(read.snapshot);
  EXPECT_FALSE(read.snapshot->queue);
  EXPECT_EQ(read.snapshot->generatedAt, kStandInNow);

  adapter.JoinMatchmaking("casual_duel", "", 2);
  const MatchmakingEvent first = Answer();
  ASSERT_TRUE(first.snapshot);
  ASSERT_TRUE(first.snapshot->queue);
  EXPECT_EQ(first.snapshot->queue->mode, "casual_duel");
  // Modes come with a read only; a join answers with the situation alone.
  EXPECT_FALSE(first.modes);
  adapter.LeaveMatchmaking(3);
  const MatchmakingEvent left = Answer();
  EXPECT_EQ(left.requestId, 3u);
  ASSERT_TRUE(left.snapshot);
  EXPECT_FALSE(left.snapshot->queue);
  adapter.JoinMatchmaking("casual_duel", "", 4);
  EXPECT_EQ(Answer().error, "");
  // A key of 128 characters and a queue id of 20 are sent as given.
  const std::string longest(128, 'k');
  adapter.JoinMatchmaking("casual_abcdefghijklm", longest, 5);
  // Waited for although its content is not checked: the third POST must have reached the service
  // before the calls are counted.
  Answer();

  const std::vector<StandInCall> joins = CallsOf("POST", "/v1/multiplayer/queue");
  ASSERT_EQ(joins.size(), 3u);
  const nlohmann::json one = nlohmann::json::parse(joins[0].body);
  const nlohmann::json two = nlohmann::json::parse(joins[1].body);
  // Looks at the raw text because a parsed object does not keep the order in which the members
  // were sent.
  EXPECT_EQ(joins[0].body.find("{\"idempotencyKey\":"), 0u) << joins[0].body;
  EXPECT_EQ(one.size(), 2u);
  EXPECT_EQ(one["mode"], "casual_duel");
  EXPECT_TRUE(infra::adapters::accounts::ParseUuid(one["idempotencyKey"].get<std::string>()));
  // Both joins passed an empty key for the same mode, so each got a freshly generated UUID.
  EXPECT_NE(one["idempotencyKey"], two["idempotencyKey"]);
  EXPECT_EQ(nlohmann::json::parse(joins[2].body)["idempotencyKey"], longest);
  EXPECT_EQ(nlohmann::json::parse(joins[2].body)["mode"], "casual_abcdefghijklm");
  EXPECT_EQ(CallsOf("DELETE", "/v1/multiplayer/queue").size(), 1u);
  for (const StandInCall& call : joins) EXPECT_EQ(call.authorization.rfind("Bearer ", 0), 0u);
}

TEST_F(MatchmakingCalls, ARefusedJoinIsAnsweredAtOnceWithNothingSent) {
  StoreSignIn();
  auto& adapter = Open();
  // Each row breaks one rule: a key of 129 characters, a dot in the key, nothing after the prefix,
  // a capital, a doubled underscore, a trailing underscore, and a mode of 7 + 14 = 21 characters,
  // one over the longest accepted.
  const struct {
    std::string mode;
    std::string key;
  } refused[] = {
      {"casual_duel", std::string(129, 'k')}, {"casual_duel", "a.b"},   {"ranked_", ""},
      {"ranked_Duel", ""},                    {"ranked__duel", ""},     {"ranked_duel_", ""},
      {"casual_abcdefghijklmn", ""},
  };
  uint64_t id = 10;
  for (const auto& c : refused) {
    adapter.JoinMatchmaking(c.mode, c.key, ++id);
    // From the game thread itself: no worker is waited for.
    const std::optional<MatchmakingEvent> event = adapter.PollMatchmaking();
    ASSERT_TRUE(event) << c.mode;
    EXPECT_EQ(event->requestId, id);
    EXPECT_EQ(event->error, "invalid_request");
    EXPECT_FALSE(event->transient);
  }
  // Requests answer in order, so once this read is back, a join wrongly passed on before it would
  // show in the count below.
  adapter.ReadMatchmaking(99);
  EXPECT_EQ(Answer().requestId, 99u);
  EXPECT_EQ(service_.CallsTo("/v1/multiplayer/queue"), 0u);
}

TEST_F(MatchmakingCalls, FailedAnswersMapToTheirCodesAndAFailedModesCallMakesNoSecondCall) {
  StoreSignIn();
  auto& adapter = Open();
  // Only the situation call fails here. The modes were already read, so the event carries them
  // together with the error.
  service_.Script("GET /v1/multiplayer/me", {{503, R"({"code":"infrastructure_unavailable"})", 0}});
  adapter.ReadMatchmaking(1);
  const MatchmakingEvent partly = Answer();
  ASSERT_TRUE(partly.modes);
  EXPECT_EQ(partly.modes->size(), 4u);
  EXPECT_FALSE(partly.snapshot);
  EXPECT_EQ(partly.error, "infrastructure_unavailable");
  EXPECT_TRUE(partly.transient);

  // Taken after the first read made its situation call; the count must stay the same through the
  // next two reads, whose modes call fails.
  const std::size_t situationCalls = service_.CallsTo("/v1/multiplayer/me");
  service_.Script("GET /v1/multiplayer/modes", {{200, R"({"items":[{"id":"casual_duel"}]})", 0}});
  adapter.ReadMatchmaking(2);
  const MatchmakingEvent invalid = Answer();
  EXPECT_FALSE(invalid.modes);
  EXPECT_EQ(invalid.error, "invalid_response");
  EXPECT_TRUE(invalid.transient);
  service_.Script("GET /v1/multiplayer/modes", {{404, R"({"code":"player_not_found"})", 0}});
  adapter.ReadMatchmaking(3);
  const MatchmakingEvent missing = Answer();
  EXPECT_EQ(missing.error, "player_not_found");
  EXPECT_FALSE(missing.transient);
  EXPECT_EQ(service_.CallsTo("/v1/multiplayer/me"), situationCalls);

  // Success takes status 200 and a readable body: 201 and 204 are rejected for good, while a 200
  // with a bad body may be retried. A code in the body is passed on, and a bare 429 gets a general
  // one.
  const struct {
    int status;
    const char* body;
    const char* error;
    bool transient;
  } joins[] = {
      {201, "", "request_rejected", false},
      {204, "", "request_rejected", false},
      {409, R"({"code":"already_queued"})", "already_queued", false},
      {429, "", "multiplayer_unavailable", true},
      {200, R"({"generatedAt":"now"})", "invalid_response", true},
  };
  uint64_t id = 10;
  for (const auto& c : joins) {
    service_.Script("POST /v1/multiplayer/queue", {{c.status, c.body, 0}});
    adapter.JoinMatchmaking("ranked_duel", "", ++id);
    const MatchmakingEvent event = Answer();
    EXPECT_EQ(event.requestId, id);
    EXPECT_EQ(event.error, c.error) << c.status;
    EXPECT_EQ(event.transient, c.transient) << c.status;
    EXPECT_FALSE(event.snapshot);
  }
}

TEST_F(MatchmakingCalls, WithoutASignInALeaveIsAnInvalidResponseAndFiveRequestsAnswerInOrder) {
  auto& adapter = Open();
  adapter.LeaveMatchmaking(1);
  const MatchmakingEvent left = Answer();
  EXPECT_EQ(left.error, "invalid_response");
  EXPECT_TRUE(left.transient);

  // All five are started before the first poll, so they have to wait side by side without one
  // being dropped or overtaking another.
  for (uint64_t id = 2; id <= 6; ++id) adapter.ReadMatchmaking(id);
  for (uint64_t id = 2; id <= 6; ++id) EXPECT_EQ(Answer().requestId, id);
  EXPECT_EQ(service_.CallsTo("/v1/multiplayer/"), 0u);
}

}  // namespace

/*
 * Checks how calls on the account adapter become commands for its worker and how answers come back
 * through the poll methods. HeldAdapter keeps the worker inside its first Start, so later commands
 * pile up and the queue's limit and order can be tested without timing. RunQueued then lets the
 * worker go and returns what it took. Tests that want a running worker release the hold before
 * they build the adapter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "tests/accounts/account_worker_support.h"

namespace {

using namespace zm_account_test;
using infra::adapters::AccountAdapter;

// An adapter whose worker is held in a first Start until the test releases it.
struct HeldAdapter {
  // Declared before the adapter so that it outlives it, as the adapter is built with hooks
  // obtained from this object.
  HeldWorker held;
  std::unique_ptr<AccountAdapter> adapter;

  // Waiting until the worker is held means that Start has already left the queue. A test therefore
  // begins with all 32 places free.
  HeldAdapter() {
    adapter = std::make_unique<AccountAdapter>(WorkerOptions(), held.Hooks());
    adapter->Start();
    EXPECT_TRUE(held.WaitHeld());
  }
  // The hold is lifted before the adapter is destroyed, because a worker still held in Start could
  // not come to its end.
  ~HeldAdapter() {
    held.Release();
    adapter.reset();
  }
  // Releases the worker and waits until it took `count` commands after Start.
  std::vector<SeenCommand> RunQueued(std::size_t count) {
    held.Release();
    // Start counts as a command as well, hence the extra one here and the erased first entry
    // below.
    EXPECT_TRUE(held.WaitForCommands(1 + count));
    std::vector<SeenCommand> seen = held.Seen();
    seen.erase(seen.begin());
    return seen;
  }
};

TEST(AccountAdapter, EveryOperationQueuesItsCommandUncheckedAndUnchanged) {
  HeldAdapter h;
  AccountAdapter& adapter = *h.adapter;
  std::array<std::uint8_t, 32> challenge{};
  challenge[0] = 0x11;
  challenge[31] = 0xEE;  // the zeros between are carried too
  // The 300-character name, the empty credentials and the malformed server id must all reach the
  // worker as given: these operations do not judge their arguments when called.
  const std::string longName(300, 'n');
  adapter.BeginLogin();
  adapter.BeginPasswordLogin("", "");
  adapter.BeginPasswordLogin(longName, "pass word");
  adapter.SignOut();
  adapter.StartPlaySession();
  adapter.Heartbeat(7);
  adapter.ClosePlaySession(7);
  adapter.PrepareJoin("play.example.com:7777", 0);
  adapter.ProveJoin(12, "not an id", challenge);
  adapter.CancelJoin(13);
  adapter.ReadDevelopmentServers(14);

  const std::vector<SeenCommand> seen = h.RunQueued(11);
  ASSERT_EQ(seen.size(), 11u);
  // One row per call above, in call order. A sequence travels in `number` and a request id in
  // `requestId`: Heartbeat(7) gives {4, 0, 7}, while CancelJoin(13) gives {8, 13, 0}.
  const struct {
    std::uint32_t kind;
    std::uint64_t requestId;
    std::uint32_t number;
    std::string target;
    std::string userName;
    std::string password;
  } expected[] = {
      {1, 0, 0, "", "", ""},
      {13, 0, 0, "", "", ""},
      {13, 0, 0, "", longName, "pass word"},
      {2, 0, 0, "", "", ""},
      {3, 0, 0, "", "", ""},
      {4, 0, 7, "", "", ""},
      {5, 0, 7, "", "", ""},
      {6, 0, 0, "play.example.com:7777", "", ""},
      {7, 12, 0, "not an id", "", ""},
      {8, 13, 0, "", "", ""},
      {16, 14, 0, "", "", ""},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].kind, expected[i].kind);
    EXPECT_EQ(seen[i].requestId, expected[i].requestId);
    EXPECT_EQ(seen[i].number, expected[i].number);
    EXPECT_EQ(seen[i].target, expected[i].target);
    EXPECT_EQ(seen[i].userName, expected[i].userName);
    EXPECT_EQ(seen[i].password, expected[i].password);
    // Only the join proof, kind 7, carries the challenge; in every other command the 32 bytes must
    // still be zero.
    EXPECT_EQ(seen[i].challenge, (expected[i].kind == 7 ? challenge : std::array<std::uint8_t, 32>{}));
  }
}

// The worker runs freely here, and Start is never called. An empty name and a 513-character
// password get the same message, each as its own signed-out status.
TEST(AccountAdapter, AnEmptyUserNameIsRefusedLaterAsASignedOutStatus) {
  HeldWorker held;
  held.Release();
  AccountAdapter adapter(WorkerOptions(), held.Hooks());
  adapter.BeginPasswordLogin("", "secret");
  adapter.BeginPasswordLogin("pilot", std::string(513, 'p'));
  std::vector<std::string> messages;
  // Each try drains all waiting events, while `messages` keeps what earlier tries found. The two
  // answers may therefore arrive in different tries.
  ASSERT_TRUE(Eventually([&] {
    while (const auto event = adapter.Poll()) {
      if (const auto* status = std::get_if<application::client::AccountStatus>(&*event)) {
        EXPECT_EQ(status->phase, application::client::AccountPhase::SignedOut);
        messages.push_back(status->message);
      }
    }
    return messages.size() == 2;
  }));
  EXPECT_EQ(messages[0], "Enter your username and password.");
  EXPECT_EQ(messages[1], "Enter your username and password.");
}

TEST(AccountAdapter, PollHandsOutOneEventPerCallOldestFirst) {
  HeldAdapter h;
  AccountAdapter& adapter = *h.adapter;
  EXPECT_FALSE(adapter.Poll());
  // With the worker held, these fill the queue exactly, so the next command finds no room.
  for (int i = 0; i < 32; ++i) adapter.CancelJoin(900);
  // A full queue answers these three at once, in order.
  adapter.ReadDevelopmentServers(1);
  adapter.PrepareJoin("host:1", 2);
  adapter.ReadDevelopmentServers(3);
  std::vector<std::uint64_t> ids;
  while (const auto event = adapter.Poll()) {
    if (const auto* failed = std::get_if<application::client::DevelopmentServersFailed>(&*event)) {
      ids.push_back(failed->requestId);
    } else if (const auto* join = std::get_if<application::client::JoinFailed>(&*event)) {
      ids.push_back(join->requestId);
    }
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_FALSE(adapter.Poll());
}

// The limit is met while the worker is held, so the refusal must come from the call itself. It is
// marked transient, unlike the refusal of a malformed request. The commands that run later carry
// ids 1 to 32, which shows that the refused one was not queued.
TEST(AccountAdapter, The33rdMatchmakingReadIsRateLimitedAtOnceAndThe32RunLater) {
  HeldAdapter h;
  application::client::MatchmakingPort& matchmaking = *h.adapter;  // a secondary base reaches the same worker
  for (std::uint64_t id = 1; id <= 32; ++id) matchmaking.ReadMatchmaking(id);
  matchmaking.ReadMatchmaking(33);
  const auto refused = matchmaking.PollMatchmaking();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->requestId, 33u);
  EXPECT_EQ(refused->error, "rate_limited");
  EXPECT_TRUE(refused->transient);
  EXPECT_FALSE(matchmaking.PollMatchmaking());

  const std::vector<SeenCommand> seen = h.RunQueued(32);
  ASSERT_EQ(seen.size(), 32u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, 9u);
    EXPECT_EQ(seen[i].requestId, i + 1);
  }
}

TEST(AccountAdapter, ARejectedMatchmakingJoinIsAnsweredWithoutACommand) {
  // Refused modes have an empty part, a trailing or doubled underscore, an unknown first word, a
  // capital letter or 22 characters in all. Refused keys contain a space or run to 129 characters,
  // while an empty key is accepted.
  const struct {
    const char* mode;
    std::string key;
    bool queued;
  } cases[] = {
      {"casual_duel", "", true},
      {"ranked_classic", "join-Key_1", true},
      {"casual_", "", false},
      {"casual_duel_", "", false},
      {"casual__duel", "", false},
      {"arcade_duel", "", false},
      {"casual_Duel", "", false},
      {"casual_duel_is_far_too", "", false},
      {"casual_duel", "bad key", false},
      {"casual_duel", std::string(129, 'k'), false},
  };
  HeldAdapter h;
  std::uint64_t id = 0;
  std::size_t queued = 0;
  for (const auto& c : cases) {
    h.adapter->JoinMatchmaking(c.mode, c.key, ++id);
    // The worker is still held, so an answer found now was given by the call and not by a command.
    // An accepted join must leave nothing to poll yet.
    const auto answer = h.adapter->PollMatchmaking();
    EXPECT_EQ(answer.has_value(), !c.queued) << c.mode << " " << c.key;
    if (answer) {
      EXPECT_EQ(answer->requestId, id);
      EXPECT_EQ(answer->error, "invalid_request");
      EXPECT_FALSE(answer->transient);
    }
    // Ends at 2, the number of accepted rows, so RunQueued waits for exactly those commands.
    queued += c.queued ? 1 : 0;
  }
  const std::vector<SeenCommand> seen = h.RunQueued(queued);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].kind, 10u);
  EXPECT_EQ(seen[1].target, "ranked_classic");
}

TEST(AccountAdapter, UndrainedAccountEventsDoNotHoldBackFeatureAnswers) {
  HeldAdapter h;
  // The cancels fill the queue, so the heartbeats find it full. Poll is never called, so whatever
  // account events result stay undrained, and the matchmaking answer must still get through.
  for (int i = 0; i < 32; ++i) h.adapter->CancelJoin(900);
  for (int i = 0; i < 70; ++i) h.adapter->Heartbeat(1);
  h.adapter->JoinMatchmaking("nope", "", 5);
  const auto answer = h.adapter->PollMatchmaking();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->requestId, 5u);
}

TEST(AccountAdapter, DestroyingThroughAnyPortStopsTheWorker) {
  HeldWorker held;
  held.Release();
  // Owned through a secondary base, so the reset below has to reach the adapter's own destructor
  // by way of ShopPort.
  std::unique_ptr<application::client::ShopPort> port = std::make_unique<AccountAdapter>(WorkerOptions(), held.Hooks());
  static_cast<AccountAdapter&>(*port).ReadMatchmaking(1);
  ASSERT_TRUE(held.WaitForCommands(1));
  port.reset();
  EXPECT_EQ(held.Kinds(), (std::vector<std::uint32_t>{9}));
}

}  // namespace

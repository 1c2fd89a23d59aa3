/*
 * Runs the account adapter with its worker held back, so that answers made on the calling thread
 * can be told apart from those that need the worker. A table of player ids and cursors is sent
 * during the hold: a refused request must answer at once, and the serial of an accepted one is
 * noted. After the release, the noted serials are compared first with the commands the worker saw,
 * then with the answers that came back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "tests/accounts/account_worker_support.h"

namespace {

using namespace zm_account_test;
using infra::adapters::AccountAdapter;

constexpr const char* kProfilePlayer = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";

// Every profile request ends in exactly one answer with its serial and player:
// a malformed one at once, without a command for the worker.
TEST(ProfileRecords, EachProfileRequestIsAnsweredOnceUnderItsSerial) {
  HeldWorker held;
  AccountAdapter adapter(WorkerOptions(), held.Hooks());
  adapter.Start();
  ASSERT_TRUE(held.WaitHeld());
  application::client::PlayerProfilePort& profiles = adapter;

  // A cursor passes when empty and at 1024 bytes but fails at 1025. Letters, digits, dash and
  // underscore are accepted, while '=' and a space are refused.
  const struct {
    std::string playerId;
    std::string cursor;
    bool queued;
  } cases[] = {
      {kProfilePlayer, "", true},
      {kProfilePlayer, "Ab-09_z", true},
      {kProfilePlayer, std::string(1024, 'c'), true},
      {kProfilePlayer, std::string(1025, 'c'), false},
      {kProfilePlayer, "a=b", false},
      {kProfilePlayer, "a b", false},
      {"player-1", "", false},
      {"", "", false},
  };
  uint64_t serial = 100;
  std::vector<uint64_t> queued;
  for (const auto& c : cases) {
    profiles.ReadPlayerProfile(++serial, c.playerId, c.cursor);
    // The worker is still held here, so an answer can only come from the call itself.
    const auto answer = profiles.PollPlayerProfile();
    EXPECT_EQ(answer.has_value(), !c.queued) << c.playerId << " " << c.cursor.substr(0, 16);
    if (answer) {
      EXPECT_EQ(answer->requestId, serial);
      EXPECT_EQ(answer->playerId, c.playerId);
      EXPECT_EQ(answer->error, "invalid_request");
      EXPECT_FALSE(answer->summary);
      EXPECT_FALSE(answer->history);
    } else {
      queued.push_back(serial);
    }
  }

  held.Release();
  // One command besides the profile requests comes first. The three accepted cases therefore make
  // four commands, and seen[i] pairs with queued[i - 1].
  ASSERT_TRUE(held.WaitForCommands(1 + queued.size()));
  const std::vector<SeenCommand> seen = held.Seen();
  ASSERT_EQ(seen.size(), 1 + queued.size());
  EXPECT_EQ(seen[1].target, kProfilePlayer);
  EXPECT_EQ(seen[1].selector, "");
  EXPECT_EQ(seen[2].selector, "Ab-09_z");
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, 12u);
    EXPECT_EQ(seen[i].requestId, queued[i - 1]);
  }
  std::vector<uint64_t> answered;
  ASSERT_TRUE(Eventually([&] {
    // Answers may arrive over several tries, so the list lives outside the lambda and each try
    // drains what is there.
    while (const auto answer = profiles.PollPlayerProfile()) {
      EXPECT_EQ(answer->playerId, kProfilePlayer);
      answered.push_back(answer->requestId);
    }
    return answered.size() >= queued.size();
  }));
  // Equal lists prove the order as well as the count: 101, 102, 103, with none repeated.
  EXPECT_EQ(answered, queued);
  EXPECT_FALSE(profiles.PollPlayerProfile());
}

}  // namespace

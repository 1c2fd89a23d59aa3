/*
 * Feeds hand-built JSON bodies to ParseAssignmentReply and checks its three outcomes: a filled
 * reply, an empty result for a body without usable commands, and an exception when one command in
 * the batch is bad. The builders start from a valid command, and each test then spoils a single
 * detail, so a failure points to one rule. The second and third arguments are the wait that was
 * asked and whether a boot id was sent; they decide which extra fields are read.
 */
#include "infra/adapters/managed/managed_assignment_reply.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using infra::adapters::managed::ParseAssignmentReply;
using nlohmann::json;

constexpr char kAllocation[] = "11111111-2222-4333-8444-555555555555";

json Player(int i) {
  char id[40];
  // The number is padded to 12 digits, which makes a 36-character UUID and fits the 40-byte buffer
  // with its terminator; Player(2) ends in 000000000002.
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
  return json{{"playerId", id}};
}

// With the defaults this is a command the parser accepts: a duel with two players and capacity 2.
// The allocation id stands both on the command and inside the allocation, and the two must agree.
json Prepare(int players = 2, const std::string& mode = "ranked_duel") {
  json roster = json::array();
  for (int i = 0; i < players; ++i) roster.push_back(Player(i + 1));
  return json{{"commandId", "aaaaaaaa-0000-4000-8000-000000000001"},
              {"action", "prepare"},
              {"allocationId", kAllocation},
              {"allocation",
               {{"instanceId", "bbbbbbbb-0000-4000-8000-000000000001"},
                {"matchId", "cccccccc-0000-4000-8000-000000000001"},
                {"allocationId", kAllocation},
                {"mode", mode},
                {"capacity", 2},
                {"roster", roster},
                {"rules",
                 {{"rounds", 3},
                  {"roundSeconds", 120},
                  {"killLimit", 5},
                  {"matchSeconds", 600},
                  {"reconnectSeconds", 30},
                  {"pauseOnDisconnect", false}}}}}};
}

// The default number 2 keeps the id apart from the one in Prepare, which ends in 1, so both can
// share a batch.
json Simple(const std::string& action, int n = 2) {
  char id[40];
  std::snprintf(id, sizeof id, "aaaaaaaa-0000-4000-8000-%012d", n);
  return json{{"commandId", id}, {"action", action}};
}

std::string Reply(json commands, json extra = json::object()) {
  // Set last, so the commands argument wins over a "commands" key in extra.
  extra["commands"] = std::move(commands);
  return extra.dump();
}

TEST(AssignmentReply, ReadsABatchInOrder) {
  json forfeit = Simple("finish-forfeit", 3);
  forfeit["playerId"] = Player(2)["playerId"];
  json cancel = Simple("cancel", 4);
  // A null allocationId is accepted and reads as an empty string, unlike a commandId of the wrong
  // type, which throws.
  cancel["allocationId"] = nullptr;
  const auto reply = ParseAssignmentReply(Reply({Prepare(), Simple("start"), forfeit, cancel}), 5, false);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->commands.size(), 4u);
  const auto& prepare = reply->commands[0];
  EXPECT_EQ(prepare.action, "prepare");
  EXPECT_EQ(prepare.allocationId, kAllocation);
  ASSERT_TRUE(prepare.allocation);
  EXPECT_EQ(prepare.allocation->roster.size(), 2u);
  EXPECT_EQ(prepare.allocation->rules.roundSeconds, 120);
  EXPECT_FALSE(prepare.allocation->rules.pauseOnDisconnect);
  EXPECT_EQ(reply->commands[1].action, "start");
  EXPECT_FALSE(reply->commands[1].allocation);
  EXPECT_EQ(reply->commands[2].playerId, "00000000-0000-4000-8000-000000000002");
  EXPECT_TRUE(reply->commands[3].allocationId.empty());
}

TEST(AssignmentReply, OneBadCommandDiscardsTheWholeBatch) {
  std::vector<json> tooMany;
  // Ids run from 10 to 42, all different, so the count of 33 is what gets refused and not a
  // repeated command.
  for (int i = 0; i < 33; ++i) tooMany.push_back(Simple("start", i + 10));
  json bigRoster = Prepare(2);
  // Prepare(2) brings players 1 and 2, and numbers 3 to 17 add fifteen more, which gives a roster
  // of 17.
  for (int i = 3; i <= 17; ++i) bigRoster["allocation"]["roster"].push_back(Player(i));
  json missingAllocationId = Prepare();
  // Only the outer id is removed; the allocation still carries its own, which must not be used in
  // its place.
  missingAllocationId.erase("allocationId");
  json otherAllocationId = Prepare();
  otherAllocationId["allocationId"] = "11111111-2222-4333-8444-000000000000";
  json badPrepare = Prepare(3);  // a duel needs exactly two players
  json fractionalCapacity = Prepare();
  // Cutting 2.5 down to an integer would give 2, the valid capacity, so the type has to be checked
  // before any conversion.
  fractionalCapacity["allocation"]["capacity"] = 2.5;
  json hugeCapacity = Prepare();
  // 4294967298 is 2^32 + 2. Narrowed to 32 bits it would become 2 and pass as a valid duel, so the
  // range must be checked on the wide value.
  hugeCapacity["allocation"]["capacity"] = 4294967298u;
  json badUuid = Simple("start");
  badUuid["commandId"] = "not-a-uuid";
  json numberId = Simple("start");
  numberId["commandId"] = 7;
  json forfeitWithoutPlayer = Simple("finish-forfeit");
  json prepareWithoutAllocation = Simple("prepare");
  prepareWithoutAllocation["allocationId"] = kAllocation;
  struct Case {
    const char* what;
    std::string body;
  };
  // Where a valid start comes before the bad command, the throw also shows that commands already
  // read are not handed out.
  const std::vector<Case> cases = {
      {"33 commands", Reply(tooMany)},
      {"commands not an array", Reply(json::object())},
      {"roster of 17", Reply({Simple("start"), bigRoster})},
      {"unknown action", Reply({Simple("start"), Simple("pause", 3)})},
      {"prepare without allocationId", Reply({missingAllocationId})},
      {"prepare with another allocationId", Reply({otherAllocationId})},
      {"allocation a match refuses", Reply({badPrepare})},
      {"fractional capacity", Reply({fractionalCapacity})},
      {"capacity beyond 32 bits", Reply({hugeCapacity})},
      {"identifier not canonical", Reply({badUuid})},
      {"identifier not a string", Reply({numberId})},
      {"forfeit without player", Reply({forfeitWithoutPlayer})},
      {"prepare without allocation", Reply({prepareWithoutAllocation})},
  };
  for (const Case& c : cases) EXPECT_ANY_THROW(ParseAssignmentReply(c.body, 5, false)) << c.what;
}

TEST(AssignmentReply, BodiesWithoutCommandsCountAsFailedRequests) {
  // These give an empty result and do not throw, even for text that is not JSON. The misspelled
  // key "command" counts as missing.
  for (const std::string body : {"not json", "[]", "{}", R"({"command":[]})", ""}) {
    EXPECT_FALSE(ParseAssignmentReply(body, 5, true)) << body;
  }
}

TEST(AssignmentReply, MapAliveAndHoldAreReadOnlyWhereTheyCount) {
  const std::string hash(64, 'a');
  struct Case {
    json extra;
    int wait;
    bool withBoot;
    std::string map;
    bool alive;
    int hold;
  };
  // Odd extras are ignored and do not fail the reply. A map needs 64 lowercase characters, and
  // alive needs both a wait above 0 and a boot id. Hold is clamped to 0 to 25, so 40 gives 25 and
  // -3 gives 0. A missing or fractional hold gives -1, which is distinct from a real 0.
  const std::vector<Case> cases = {
      {{{"map", hash}, {"alive", true}, {"hold", 8}}, 5, true, hash, true, 8},
      {{{"map", std::string(64, 'A')}}, 5, true, "", false, -1},
      {{{"map", std::string(63, 'a')}}, 5, true, "", false, -1},
      {{{"alive", true}, {"hold", 8}}, 0, true, "", false, -1},  // plain poll
      {{{"alive", true}}, 5, false, "", false, -1},              // no boot id sent
      {{{"alive", "yes"}}, 5, true, "", false, -1},
      {{{"hold", 40}}, 5, false, "", false, 25},
      {{{"hold", -3}}, 5, false, "", false, 0},
      {{{"hold", 7.5}}, 5, false, "", false, -1},
      {{{"hold", 0}}, 5, false, "", false, 0},
  };
  for (const Case& c : cases) {
    const auto reply = ParseAssignmentReply(Reply(json::array(), c.extra), c.wait, c.withBoot);
    ASSERT_TRUE(reply) << c.extra.dump();
    EXPECT_EQ(reply->map, c.map) << c.extra.dump();
    EXPECT_EQ(reply->alive, c.alive) << c.extra.dump();
    EXPECT_EQ(reply->hold, c.hold) << c.extra.dump();
  }
}

}  // namespace

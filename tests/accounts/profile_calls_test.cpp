// The player profile calls of the real account adapter against the HTTPS
// stand-in of the account service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "tests/accounts/account_service_fixture.h"

namespace zm_profile_calls_test {

using namespace zm_account_test;
using application::client::PlayerProfileEvent;
using nlohmann::json;

constexpr char kOpponent[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";
constexpr char kMatch[] = "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9";

// The totals agree with each other: four modes with 2 matches and 1 win each make 8 completed and
// 4 won, and 4 wins, 1 draw and 3 losses make 8 again. Change one number and its partners must
// follow.
json Statistics() {
  json modes = json::array();
  for (const char* mode : {"ranked_classic", "ranked_duel", "casual_classic", "casual_duel"}) {
    modes.push_back({{"mode", mode}, {"completed", 2}, {"wins", 1}});
  }
  return {{"completed", 8},        {"wins", 4},          {"draws", 1},     {"losses", 3},
          {"forfeits", 1},         {"eliminations", 20}, {"roundWins", 9}, {"survivalSeconds", 600},
          {"bestEliminations", 6}, {"bestRoundWins", 3}, {"modes", modes}};
}

json Participant(const std::string& id, int rank) {
  return {{"playerId", id},   {"rank", rank},        {"eliminations", 3}, {"roundWins", 2},
          {"forfeit", false}, {"ratingDelta", 12.5}, {"deaths", 1}};
}

// Builds a page with one completed match in which the signed-in player came first and the opponent
// second. An empty cursor is written as JSON null, which marks the last page, and not as an empty
// string.
json History(const std::string& nextCursor) {
  const json item = {{"id", kMatch},
                     {"mode", "ranked_duel"},
                     {"state", "completed"},
                     {"createdAt", "2025-03-01T09:30:00.000Z"},
                     {"startedAt", "2025-03-01T09:31:00.000Z"},
                     {"endedAt", "2025-03-01T09:40:00.000Z"},
                     {"reason", nullptr},
                     {"participants", json::array({Participant(kStandInPlayerId, 1), Participant(kOpponent, 2)})}};
  return {{"items", json::array({item})}, {"nextCursor", nextCursor.empty() ? json() : json(nextCursor)}};
}

// Only the ratings vary between tests; the other parts stay null.
json Situation(json ratings) {
  return {{"generatedAt", kStandInNow},
          {"queue", nullptr},
          {"assignment", nullptr},
          {"penalty", nullptr},
          {"ratings", std::move(ratings)}};
}

StandInReply Ok(const json& body) { return {200, body.dump(), 0}; }

class ProfileCalls : public AccountServiceTest {
protected:
  // Waits for the next profile event. On a timeout the expectation fails and an empty event is
  // returned, so the checks that follow have something to read.
  PlayerProfileEvent Answer() {
    std::optional<PlayerProfileEvent> event;
    EXPECT_TRUE(Eventually([&] { return (event = adapter_->PollPlayerProfile()).has_value(); }));
    return event.value_or(PlayerProfileEvent{});
  }

  // The profile paths the adapter asked for, in order.
  std::vector<std::string> ProfilePaths() const {
    std::vector<std::string> paths;
    for (const StandInCall& call : service_.Calls()) {
      // rfind with position 0 tests for a prefix only. Calls outside the profile are left out, so
      // the tests can compare whole lists of paths.
      if (call.path.rfind("/v1/game/me", 0) == 0 || call.path.rfind("/v1/multiplayer/", 0) == 0) {
        paths.push_back(call.method + " " + call.path);
      }
    }
    return paths;
  }

  void ScriptFullProfile() {
    service_.Script("GET /v1/multiplayer/me",
                    {Ok(Situation(json::array({{{"mode", "ranked_duel"}, {"rating", 1510.5}, {"played", 12}, {"rank", 3}}})))});
    service_.Script("GET /v1/multiplayer/statistics", {Ok(Statistics())});
    service_.Script("GET /v1/multiplayer/history", {Ok(History("page-2_B"))});
  }
};

TEST_F(ProfileCalls, AFullReadGathersTheFourDocumentsAndAPageReadMakesOneCall) {
  StoreSignIn();
  auto& adapter = Open();
  ScriptFullProfile();
  // An empty cursor asks for the full profile. A cursor, as in request 8 below, asks for that
  // history page alone.
  adapter.ReadPlayerProfile(7, kStandInPlayerId, "");
  const PlayerProfileEvent full = Answer();
  EXPECT_EQ(full.requestId, 7u);
  EXPECT_EQ(full.playerId, kStandInPlayerId);
  EXPECT_EQ(full.error, "");
  ASSERT_TRUE(full.summary);
  EXPECT_EQ(full.summary->id, kStandInPlayerId);
  EXPECT_EQ(full.summary->totalSeconds, 7200u);
  // This flag sets ratings that were read apart from ratings that could not be; the list alone
  // cannot, since it is also empty after a failed read.
  EXPECT_TRUE(full.summary->ratingsLoaded);
  ASSERT_EQ(full.summary->ratings.size(), 1u);
  EXPECT_EQ(full.summary->ratings[0].mode, "ranked_duel");
  EXPECT_EQ(full.summary->ratings[0].rank, 3);
  ASSERT_TRUE(full.summary->statistics);
  EXPECT_EQ(full.summary->statistics->completed, 8u);
  ASSERT_TRUE(full.history);
  ASSERT_EQ(full.history->items.size(), 1u);
  EXPECT_EQ(full.history->items[0].id, kMatch);
  EXPECT_EQ(full.history->nextCursor, "page-2_B");
  // Compares the order as well as the set: the summary comes first, then ratings, statistics and
  // the first history page.
  EXPECT_EQ(ProfilePaths(), (std::vector<std::string>{"GET /v1/game/me", "GET /v1/multiplayer/me",
                                                      "GET /v1/multiplayer/statistics",
                                                      "GET /v1/multiplayer/history?limit=20"}));

  // A null cursor makes this the last page, which the event reports as an empty nextCursor.
  service_.Script("GET /v1/multiplayer/history", {Ok(History(""))});
  const std::size_t before = ProfilePaths().size();
  adapter.ReadPlayerProfile(8, kStandInPlayerId, "page-2_B");
  const PlayerProfileEvent page = Answer();
  EXPECT_EQ(page.requestId, 8u);
  EXPECT_EQ(page.error, "");
  // A page read leaves the summary unset, though nothing failed.
  EXPECT_FALSE(page.summary);
  ASSERT_TRUE(page.history);
  EXPECT_EQ(page.history->nextCursor, "");
  const std::vector<std::string> paths = ProfilePaths();
  // Exactly one more call than before, which also makes back() the page call.
  ASSERT_EQ(paths.size(), before + 1);
  // The stand-in records the query with its parameters in name order.
  EXPECT_EQ(paths.back(), "GET /v1/multiplayer/history?cursor=page-2_B&limit=20");
}

// Each failing call leaves its code in the event, the last one winning, with
// what the other calls gathered.
TEST_F(ProfileCalls, FailedCallsKeepWhatWasGatheredAndNameTheLastFailure) {
  StoreSignIn();
  auto& adapter = Open();

  // A 404 for the statistics counts as having none: the error stays empty, and only the statistics
  // are absent from the summary.
  service_.Script("GET /v1/multiplayer/statistics", {{404, R"({"code":"not_found"})", 0}});
  service_.Script("GET /v1/multiplayer/history", {Ok(History(""))});
  adapter.ReadPlayerProfile(1, kStandInPlayerId, "");
  const PlayerProfileEvent noStatistics = Answer();
  EXPECT_EQ(noStatistics.error, "");
  ASSERT_TRUE(noStatistics.summary);
  EXPECT_FALSE(noStatistics.summary->statistics);
  EXPECT_TRUE(noStatistics.summary->ratingsLoaded);
  EXPECT_TRUE(noStatistics.history);

  // This 503 has no body to take a code from, and the event reports multiplayer_unavailable. The
  // calls after it are still made, so statistics and history arrive.
  service_.Script("GET /v1/multiplayer/me", {{503, "", 0}});
  service_.Script("GET /v1/multiplayer/statistics", {Ok(Statistics())});
  service_.Script("GET /v1/multiplayer/history", {Ok(History(""))});
  adapter.ReadPlayerProfile(2, kStandInPlayerId, "");
  const PlayerProfileEvent noRatings = Answer();
  EXPECT_EQ(noRatings.error, "multiplayer_unavailable");
  ASSERT_TRUE(noRatings.summary);
  EXPECT_FALSE(noRatings.summary->ratingsLoaded);
  EXPECT_TRUE(noRatings.summary->ratings.empty());
  EXPECT_TRUE(noRatings.summary->statistics);
  ASSERT_TRUE(noRatings.history);
  EXPECT_EQ(noRatings.history->items.size(), 1u);

  // Two calls fail in one read. The ratings are asked for before the statistics, so the code of
  // the 409 replaces that of the 503.
  service_.Script("GET /v1/multiplayer/me", {{503, "", 0}});
  service_.Script("GET /v1/multiplayer/statistics", {{409, R"({"code":"already_assigned"})", 0}});
  service_.Script("GET /v1/multiplayer/history", {Ok(History(""))});
  adapter.ReadPlayerProfile(3, kStandInPlayerId, "");
  EXPECT_EQ(Answer().error, "already_assigned");

  const std::size_t before = ProfilePaths().size();
  // Two refusals are scripted, so a second try at the summary is refused as well.
  service_.Script("GET /v1/game/me", {{401, R"({"code":"unauthorized"})", 0}, {401, R"({"code":"unauthorized"})", 0}});
  adapter.ReadPlayerProfile(4, kStandInPlayerId, "");
  const PlayerProfileEvent refused = Answer();
  EXPECT_NE(refused.error, "");
  EXPECT_FALSE(refused.summary);
  EXPECT_FALSE(refused.history);
  // Leaves open how often the summary was tried, but no call may go on to the other documents
  // after the refusal.
  for (std::size_t i = before; i < ProfilePaths().size(); ++i) {
    EXPECT_EQ(ProfilePaths()[i], "GET /v1/game/me");
  }
}

TEST_F(ProfileCalls, AnotherAccountsSummaryOrASignOutDuringTheHistoryIsAnInvalidResponse) {
  StoreSignIn();
  auto& adapter = Open();
  // A complete and well-formed summary, so that only the foreign id can be the reason for refusing
  // it.
  json other = {{"id", kOpponent},
                {"displayName", "Autre"},
                {"createdAt", "2025-03-01T09:30:00.000Z"},
                {"totalSeconds", 10}};
  service_.Script("GET /v1/game/me", {Ok(other)});
  adapter.ReadPlayerProfile(1, kStandInPlayerId, "");
  const PlayerProfileEvent foreign = Answer();
  EXPECT_EQ(foreign.error, "invalid_response");
  EXPECT_FALSE(foreign.summary);
  // The read stops at the foreign summary, before any multiplayer call.
  EXPECT_EQ(ProfilePaths(), (std::vector<std::string>{"GET /v1/game/me"}));

  // A 404 here sets no error, as the test above shows, so the invalid_response expected below can
  // only come from the sign-out.
  service_.Script("GET /v1/multiplayer/statistics", {{404, "", 0}});
  // The 400 holds the answer back long enough for the erase below to fall while this call is still
  // open.
  service_.Script("GET /v1/multiplayer/history", {{200, History("").dump(), 400}});
  adapter.ReadPlayerProfile(2, kStandInPlayerId, "");
  ASSERT_TRUE(Eventually([&] { return service_.CallsTo("/v1/multiplayer/history") == 1; }));
  // The call holds the vault lock, so another instance's sign-out lands
  // between two calls; erasing without the lock puts it inside the last one,
  // the latest a sign-out can come before the page is handed over.
  Vault().Erase();
  const PlayerProfileEvent signedOut = Answer();
  EXPECT_EQ(signedOut.requestId, 2u);
  EXPECT_EQ(signedOut.error, "invalid_response");
  // The page itself was valid and came with a 200, but it is dropped because the sign-in was gone
  // when it arrived. The summary gathered before that stays.
  EXPECT_FALSE(signedOut.history);
  ASSERT_TRUE(signedOut.summary);
  EXPECT_EQ(signedOut.summary->id, kStandInPlayerId);
}

}  // namespace zm_profile_calls_test

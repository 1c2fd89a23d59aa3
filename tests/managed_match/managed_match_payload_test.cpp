/*
 * Compares the JSON built from managed events with literal text, so a renamed, added or missing
 * key fails as clearly as a wrong figure. Two tests play short matches in the arena fixture and
 * copy the resulting round or result into an event; the last fills events by hand to cover the
 * smaller forms. The event's kind selects the form, and the keys are dumped in alphabetical order.
 * Arena steps last 20 ms, which is how the step counts lead to the expected times.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/server/managed_event.h"
#include "infra/adapters/managed/managed_payload.h"
#include "match_fixture.h"

// The payloads the backend receives for rounds and results that a refereed
// match really produced.
namespace managed_match_test {
namespace {

using application::server::ManagedEvent;
using infra::adapters::managed::Payload;

// Boot id, mode and uptime are fixed here rather than taken from the event. The mode and the 5000
// ms show only in the status form, so the other forms do not depend on which match was played.
std::string Json(const ManagedEvent& event) {
  return Payload(event, "boot-7", "ranked_duel", 5000).dump();
}

TEST(ManagedMatchPayload, DrawnDuelRoundCarriesThatRoundsFiguresAndANullWinner) {
  ManagedAllocation allocation = Allocation("ranked_duel", 2);
  allocation.rules.roundSeconds = 1;
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, allocation);
  // Leaves figures behind from the first round: three shots and one elimination that must not
  // appear in the second round's payload.
  arena.Player(0).shotsFired = 3;
  arena.Defeat(0, 1);
  arena.Step(match, 50);
  ASSERT_TRUE(match.intermission);
  // 250 steps are five seconds, enough to get through the intermission and into the second round.
  arena.Step(match, 250);

  // The shot counter runs on over the whole match. It stood at 3 when the first round ended, so 5
  // now means 2 shots in this round, as the payload shows.
  arena.Player(0).shotsFired = 5;
  arena.Player(1).shotsFired = 4;
  arena.Player(1).selfBoosts = 1;
  // Each player defeats the other before the next step, so neither is ahead and the winner is
  // null.
  arena.Defeat(0, 1);
  arena.Defeat(1, 0);
  arena.Step(match, 50);
  ASSERT_EQ(match.rounds.size(), 2u);

  ManagedEvent event;
  event.kind = "round_finished";
  event.round = match.rounds[1];
  EXPECT_EQ(Json(event),
            R"({"bootId":"boot-7","durationMs":1000,"round":2,"scores":[)"
            R"({"deaths":1,"detail":{"boosts":0,"shots":2},"eliminations":1,)"
            R"("playerId":"00000000-0000-4000-8000-000000000001"},)"
            R"({"deaths":1,"detail":{"boosts":1,"shots":4},"eliminations":1,)"
            R"("playerId":"00000000-0000-4000-8000-000000000002"}],"winnerId":null})");
}

TEST(ManagedMatchPayload, TimeLimitInTheFirstRoundGivesNoRoundsButTheRoundsFigures) {
  ManagedAllocation allocation = Allocation("ranked_classic", 5);
  allocation.rules.matchSeconds = 1;
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, allocation);
  arena.Player(4).shotsFired = 6;
  arena.Player(4).selfBoosts = 2;
  // The steps set the survival times: player 0 falls after 10 steps (200 ms), player 3 disconnects
  // at 400 and player 2 forfeits at 600. The last 20 steps reach the one-second limit, where the
  // others stand at 1000. A disconnected player still counts as surviving, while a forfeit ends
  // that and also shows as disconnected.
  arena.Step(match, 10);
  arena.Defeat(4, 0);
  arena.Step(match, 10);
  match.Disconnect(3);
  arena.Step(match, 10);
  match.Forfeit(PlayerId(2));
  arena.Step(match, 20);
  ASSERT_TRUE(match.finished);

  ManagedEvent event;
  event.kind = "match_finished";
  event.result = match.result;
  EXPECT_EQ(Json(event),
            R"({"bootId":"boot-7","durationMs":1000,"participants":[)"
            R"({"deaths":1,"detail":{"boosts":0,"shots":0},"disconnected":false,"eliminations":0,"forfeit":false,)"
            R"("playerId":"00000000-0000-4000-8000-000000000001","roundWins":0,"survivalMs":200,"surviving":false},)"
            R"({"deaths":0,"detail":{"boosts":0,"shots":0},"disconnected":false,"eliminations":0,"forfeit":false,)"
            R"("playerId":"00000000-0000-4000-8000-000000000002","roundWins":0,"survivalMs":1000,"surviving":true},)"
            R"({"deaths":0,"detail":{"boosts":0,"shots":0},"disconnected":true,"eliminations":0,"forfeit":true,)"
            R"("playerId":"00000000-0000-4000-8000-000000000003","roundWins":0,"survivalMs":600,"surviving":false},)"
            R"({"deaths":0,"detail":{"boosts":0,"shots":0},"disconnected":true,"eliminations":0,"forfeit":false,)"
            R"("playerId":"00000000-0000-4000-8000-000000000004","roundWins":0,"survivalMs":400,"surviving":true},)"
            R"({"deaths":0,"detail":{"boosts":2,"shots":6},"disconnected":false,"eliminations":1,"forfeit":false,)"
            R"("playerId":"00000000-0000-4000-8000-000000000005","roundWins":0,"survivalMs":1000,"surviving":true}],)"
            R"("reason":"time_limit","rounds":[]})");
}

TEST(ManagedMatchPayload, EveryEventKindHasItsForm) {
  const std::string status =
      R"({"bootId":"boot-7","capacity":2,"mapReady":true,"mode":"ranked_duel","playerCount":1,)"
      R"("serverTick":51,"state":"Allocated","udpBound":true,"uptimeMs":5000})";
  const std::string player = R"({"bootId":"boot-7","playerId":"p-1","slot":1})";
  struct Case {
    const char* kind;
    std::string playerId;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"ready", "", status},
      {"heartbeat", "", status},
      {"unhealthy", "", status},
      {"cleaned", "", status},
      {"player_connected", "p-1", player},
      {"player_reconnected", "p-1", player},
      {"player_disconnected", "p-1", player},
      // A player event for a slot without a participant names nobody.
      {"player_disconnected", "", status},
      {"command_applied", "p-1", R"({"action":"cancel","bootId":"boot-7","commandId":"c-9"})"},
  };
  // Every event gets the same full set of fields, whatever its kind. The expected text therefore
  // also shows which of them a form leaves out, such as the slot in command_applied.
  for (const Case& c : cases) {
    ManagedEvent event;
    event.kind = c.kind;
    event.playerId = c.playerId;
    event.state = "Allocated";
    event.serverTick = 51;
    event.capacity = 2;
    event.playerCount = 1;
    event.slot = 1;
    event.commandId = "c-9";
    event.action = "cancel";
    EXPECT_EQ(Json(event), c.json) << c.kind << " " << c.playerId;
  }
}

}  // namespace
}  // namespace managed_match_test

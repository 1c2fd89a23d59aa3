/*
 * Checks the referee of a managed match against a scripted game state, with no real simulation
 * running. A match goes from Prepare through Join and Ready for the seated players to
 * RequestStart, and Advance then carries it through countdown, play, intermission and finish. Data
 * flows both ways in a step: the referee reads scores, shots, defeats and roundOver from the
 * state, and writes round endings and resets back into it. StartMatch in the fixture leaves a
 * match exactly at the start of play, so step counts in the cases convert directly to time at 0.02
 * seconds a step.
 */
#include "application/server/managed_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "match_fixture.h"

namespace managed_match_test {
namespace {

using application::server::kManagedPhaseCountdown;
using application::server::kManagedPhaseFinished;
using application::server::kManagedPhaseIntermission;
using application::server::kManagedPhasePaused;
using application::server::kManagedPhasePlaying;
using application::server::kManagedPhaseWaiting;

// Plays one duel round to its time-out; `winner` is the participant index
// that scores, or -1 for a draw.
void PlayDuelRound(ManagedMatch& match, Arena& arena, int winner) {
  // The participant index is turned into a slot because the two can differ. Going from 0 to 1 is
  // enough to lead the round, and it relies on the reset having cleared the score of the round
  // before.
  if (winner >= 0) arena.Player(match.participants[static_cast<size_t>(winner)].slot).score = 1;
  // The bound keeps a paused match, whose clock stands still, from looping forever. A running
  // round of 180 seconds needs 9000 steps, far below the 100000 allowed.
  for (int i = 0; i < 100000 && !match.intermission && !match.finished; ++i) arena.Step(match);
}

// Starts every row from a valid duel and spoils one aspect of it, so a refusal can be pinned on
// that rule. Prepare must decide before it writes, since a refused match has to stay unprepared
// and empty.
TEST(ManagedMatchPrepare, RefusesBadAllocationsAndLeavesTheMatchAlone) {
  struct Case {
    const char* name;
    std::function<void(ManagedAllocation&)> spoil;
  };
  // The duel of three raises capacity and roster together, so the refusal comes from the duel's
  // size and not from a roster that exceeds its capacity.
  const std::vector<Case> cases = {
      {"unknown mode", [](ManagedAllocation& a) { a.mode = "duel"; }},
      {"no allocation id", [](ManagedAllocation& a) { a.allocationId.clear(); }},
      {"duel of three", [](ManagedAllocation& a) { a.capacity = 3; a.roster.push_back({PlayerId(2)}); }},
      {"duel of four rounds", [](ManagedAllocation& a) { a.rules.rounds = 4; }},
      {"duel round too long", [](ManagedAllocation& a) { a.rules.roundSeconds = 181; }},
      {"kill limit 0", [](ManagedAllocation& a) { a.rules.killLimit = 0; }},
      {"reconnect 301 s", [](ManagedAllocation& a) { a.rules.reconnectSeconds = 301; }},
      {"same player twice", [](ManagedAllocation& a) { a.roster[1] = a.roster[0]; }},
      {"empty player id", [](ManagedAllocation& a) { a.roster[0].playerId.clear(); }},
  };
  for (const Case& c : cases) {
    // A fresh allocation for each row keeps one row's damage out of the next.
    ManagedAllocation allocation = Allocation("ranked_duel", 2);
    c.spoil(allocation);
    ManagedMatch match;
    EXPECT_FALSE(match.Prepare(allocation)) << c.name;
    EXPECT_FALSE(match.prepared) << c.name;
    EXPECT_TRUE(match.participants.empty()) << c.name;
  }

  // One match object serves three refusals in a row, which works because a refused Prepare leaves
  // nothing behind that could influence the next call.
  ManagedMatch classic;
  // Four players are too few for ranked classic; the five used in the other cases are accepted.
  EXPECT_FALSE(classic.Prepare(Allocation("ranked_classic", 4)));
  ManagedAllocation untimed = Allocation("ranked_classic", 5);
  untimed.rules.matchSeconds = 0;
  EXPECT_FALSE(classic.Prepare(untimed));
  ManagedAllocation crowded = Allocation("casual_classic", 3);
  // Three roster entries against a capacity of two: the roster has to fit the capacity.
  crowded.capacity = 2;
  EXPECT_FALSE(classic.Prepare(crowded));
}

TEST(ManagedMatchPrepare, FirstPreparationSeatsTheRosterInOrder) {
  ManagedMatch match;
  ASSERT_TRUE(match.Prepare(Allocation("ranked_classic", 5)));
  ASSERT_EQ(match.participants.size(), 5u);
  // On a first preparation the roster index, the participant index and the slot are all the same
  // number. Later merges break that equality.
  for (int i = 0; i < 5; ++i) {
    const ManagedParticipant& p = match.participants[static_cast<size_t>(i)];
    EXPECT_EQ(p.playerId, PlayerId(i));
    EXPECT_EQ(p.slot, i);
    EXPECT_FALSE(p.connected || p.ready || p.forfeit);
    // Surviving starts out true although nobody has a body yet; the flag only begins to follow the
    // world once the match is stepped.
    EXPECT_TRUE(p.surviving);
  }
  EXPECT_EQ(match.Phase(), kManagedPhaseWaiting);
}

// Prepare is idempotent for an equal allocation, even in the middle of play, and refuses a
// different one without touching the running match. Casual classic, which may merge rosters, is
// left to the next test.
TEST(ManagedMatchPrepare, RepeatingTheAllocationChangesNothingAndAnotherRosterIsRefused) {
  for (const char* mode : {"ranked_duel", "ranked_classic"}) {
    // Comparing with a std::string compares the text; two char pointers would compare addresses.
    const ManagedAllocation allocation = Allocation(mode, mode == std::string("ranked_duel") ? 2 : 5);
    ManagedMatch match;
    Arena arena;
    StartMatch(match, arena, allocation);
    // Two eliminations and 0.2 seconds of play give the match a history, so a repeated Prepare
    // that started over would show up in the comparisons below.
    arena.Player(0).score = 2;
    arena.Step(match, 10);
    // A full copy by value, so later changes to the match cannot leak into the expected values.
    const ManagedMatch before = match;

    EXPECT_TRUE(match.Prepare(allocation)) << mode;
    EXPECT_EQ(match.participants, before.participants) << mode;
    EXPECT_EQ(match.matchElapsed, before.matchElapsed) << mode;

    ManagedAllocation otherRoster = allocation;
    // The allocation id stays the same here, which shows that an equal id is not enough: the
    // contents are compared too.
    otherRoster.roster[0].playerId = PlayerId(9);
    EXPECT_FALSE(match.Prepare(otherRoster)) << mode;
    ManagedAllocation otherRules = allocation;
    // 31 seconds is far below the 301 refused for its range, so this refusal is about differing
    // from the stored rules.
    otherRules.rules.reconnectSeconds = 31;
    EXPECT_FALSE(match.Prepare(otherRules)) << mode;
    EXPECT_EQ(match.allocation, allocation) << mode;
    EXPECT_EQ(match.participants, before.participants) << mode;
  }
}

// A running casual classic match accepts a changed roster. Those who stay keep slot, counters and
// connection, and come first in their former order; newcomers follow in roster order on the lowest
// free slots. A connected player cannot be dropped this way.
TEST(ManagedMatchPrepare, CasualClassicMergeKeepsStayingPlayersAndFillsLowestFreeSlots) {
  ManagedAllocation first = Allocation("casual_classic", 3);
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, first);
  arena.Player(2).score = 4;
  arena.Step(match, 5);
  // Player 0 has to be disconnected first, otherwise leaving them out of the roster would make
  // Prepare refuse.
  match.Disconnect(0);

  // Player 0 (disconnected) leaves the roster; two newcomers arrive.
  ManagedAllocation next = first;
  // Slots 1 and 2 stay with players 1 and 2. Player 7 is the first newcomer and gets the freed
  // slot 0, then player 8 gets slot 3. The participants end up as 1, 2, 7, 8, whatever order the
  // roster names them in.
  next.roster = {{PlayerId(7)}, {PlayerId(2)}, {PlayerId(1)}, {PlayerId(8)}};
  ASSERT_TRUE(match.Prepare(next));
  ASSERT_EQ(match.participants.size(), 4u);
  EXPECT_EQ(match.participants[0].playerId, PlayerId(1));
  EXPECT_EQ(match.participants[0].slot, 1);
  EXPECT_EQ(match.participants[1].playerId, PlayerId(2));
  EXPECT_EQ(match.participants[1].slot, 2);
  EXPECT_EQ(match.participants[1].eliminations, 4);
  EXPECT_TRUE(match.participants[1].connected);
  EXPECT_EQ(match.participants[2].playerId, PlayerId(7));
  EXPECT_EQ(match.participants[2].slot, 0);
  EXPECT_EQ(match.participants[3].playerId, PlayerId(8));
  EXPECT_EQ(match.participants[3].slot, 3);
  // The stored allocation keeps the roster's own order, so an index into it must not be used as a
  // participant index or as a slot.
  EXPECT_EQ(match.allocation.roster, next.roster);

  const ManagedMatch merged = match;
  ManagedAllocation dropsConnected = next;
  dropsConnected.roster = {{PlayerId(1)}, {PlayerId(7)}, {PlayerId(8)}};  // player 2 is still here
  // The merge is all or nothing: one connected player missing from the roster leaves the
  // participants as they were.
  EXPECT_FALSE(match.Prepare(dropsConnected));
  EXPECT_EQ(match.participants, merged.participants);
}

// The start request and the players' readiness may come in either order. Whichever completes the
// pair sets the countdown to its full length.
TEST(ManagedMatchStart, CountdownRunsOnlyOnceEveryoneIsReadyAfterTheStartRequest) {
  ManagedMatch match;
  Arena arena;
  ASSERT_TRUE(match.Prepare(Allocation("ranked_duel", 2)));
  EXPECT_EQ(match.Join(PlayerId(0)), 0);
  EXPECT_TRUE(match.participants[0].connected);
  EXPECT_FALSE(match.participants[0].ready);
  EXPECT_TRUE(match.Ready(0));
  match.RequestStart();
  // A countdown of -1 means that none is running. The request itself is remembered, so no second
  // one is needed when player 1 arrives.
  EXPECT_EQ(match.countdown, -1.0);  // player 1 is missing
  EXPECT_EQ(match.Join(PlayerId(1)), 1);
  EXPECT_TRUE(match.Ready(1));
  // The value is exact because no step has been run yet.
  EXPECT_EQ(match.countdown, 3.0);
  EXPECT_EQ(match.Phase(), kManagedPhaseCountdown);
  EXPECT_EQ(match.CountdownMs(), 3000u);

  // Everyone ready first: the start request itself starts the countdown.
  ManagedMatch early;
  ASSERT_TRUE(early.Prepare(Allocation("casual_duel", 2)));
  for (int slot = 0; slot < 2; ++slot) {
    early.Join(PlayerId(slot));
    early.Ready(slot);
  }
  // Both players are ready, but without a start request the match keeps waiting.
  EXPECT_EQ(early.countdown, -1.0);
  early.RequestStart();
  EXPECT_EQ(early.countdown, 3.0);
}

TEST(ManagedMatchStart, CountdownTakes150StepsAndADisconnectionRestartsItInFull) {
  ManagedMatch match;
  Arena arena;
  ASSERT_TRUE(match.Prepare(Allocation("ranked_duel", 2)));
  // Seating is done by hand because StartMatch would run the whole countdown at once.
  for (int slot = 0; slot < 2; ++slot) {
    arena.Spawn(slot);
    match.Join(PlayerId(slot));
    match.Ready(slot);
  }
  match.RequestStart();
  // 100 steps use up two of the three seconds. The check below allows a millisecond because the
  // float 0.02 is not exact and the error adds up.
  arena.Step(match, 100);
  EXPECT_EQ(match.Phase(), kManagedPhaseCountdown);
  EXPECT_NEAR(static_cast<double>(match.CountdownMs()), 1000.0, 1.0);

  match.Disconnect(1);
  EXPECT_EQ(match.Phase(), kManagedPhaseWaiting);
  EXPECT_EQ(match.countdown, -1.0);
  arena.Step(match, 20);
  EXPECT_EQ(match.countdown, -1.0);
  match.Join(PlayerId(1));
  // A disconnection also takes away readiness, so joining again is not enough; this call is what
  // restarts the countdown, at three seconds and not at the one second that was left.
  match.Ready(1);
  EXPECT_EQ(match.countdown, 3.0);

  // 149 steps make 2.98 seconds, one step short of the start. This pins the length at exactly 150
  // steps in spite of float rounding.
  arena.Step(match, 149);
  EXPECT_FALSE(match.started);
  EXPECT_EQ(match.Phase(), kManagedPhaseCountdown);
  arena.Step(match);
  EXPECT_TRUE(match.started);
  EXPECT_EQ(match.Phase(), kManagedPhasePlaying);
  EXPECT_EQ(match.matchElapsed, 0.0);  // the countdown's last step is not play
  EXPECT_EQ(match.CountdownMs(), 0u);
  arena.Step(match);
  EXPECT_NEAR(match.matchElapsed, 0.02, 1e-6);
}

// Join answers -1 for a refusal and the slot otherwise. The cases run from an unprepared match to
// a finished one, and their order matters because the second forfeit ends the match.
TEST(ManagedMatchStart, JoinAndReadyRefuseWhoIsNotEntitled) {
  ManagedMatch unprepared;
  EXPECT_EQ(unprepared.Join(PlayerId(0)), -1);
  unprepared.RequestStart();
  // The request is stored even before there is a match.
  EXPECT_TRUE(unprepared.startRequested);

  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("casual_classic", 3));
  EXPECT_EQ(match.Join(PlayerId(9)), -1);  // not on the roster
  EXPECT_EQ(match.Join(PlayerId(0)), -1);  // already connected
  match.Forfeit(PlayerId(0));
  // With the player disconnected, the refusal below can only come from the forfeit and not from an
  // existing connection.
  match.Disconnect(0);
  EXPECT_EQ(match.Join(PlayerId(0)), -1);  // forfeited
  EXPECT_FALSE(match.Ready(0));
  EXPECT_FALSE(match.Ready(7));
  match.Disconnect(1);
  EXPECT_FALSE(match.Ready(1));  // not connected
  EXPECT_EQ(match.Join(PlayerId(1)), 1);
  EXPECT_TRUE(match.Ready(1));
  // Of three players two have now forfeited, and one remaining player ends a classic match.
  match.Forfeit(PlayerId(1));
  ASSERT_TRUE(match.finished);
  EXPECT_EQ(match.Join(PlayerId(2)), -1);
  // Player 2 is still connected and has not forfeited, so it is the finished match that refuses.
  EXPECT_FALSE(match.Ready(2));
}

// Plays whole duels from a list of round winners. The length of the list is itself an expectation:
// the match must finish with its last entry and not before.
TEST(ManagedMatchDuel, RoundsEndOnTimeOutAndTheMatchOnRoundCountOrMajority) {
  struct Case {
    int rounds;
    std::vector<int> winners;  // participant index per round, -1 a draw
    int wins0;
    int wins1;
  };
  // With three rounds, two wins are a majority and the third is not played. With two rounds, one
  // win is no majority, so both are played. A draw uses up a round but gives nobody a win, which
  // is how three rounds can end 1 to 1.
  const std::vector<Case> cases = {
      {1, {-1}, 0, 0},
      {2, {-1, 0}, 1, 0},
      {2, {0, 0}, 2, 0},
      {3, {0, 0}, 2, 0},
      {3, {-1, 0, 1}, 1, 1},
      {3, {1, 0, 1}, 1, 2},
  };
  for (const Case& c : cases) {
    ManagedAllocation allocation = Allocation("ranked_duel", 2);
    allocation.rules.rounds = c.rounds;
    // One-second rounds time out after 50 steps, which gives the 1000 ms checked below.
    allocation.rules.roundSeconds = 1;
    ManagedMatch match;
    Arena arena;
    StartMatch(match, arena, allocation);
    for (size_t r = 0; r < c.winners.size(); ++r) {
      ASSERT_FALSE(match.finished) << c.rounds << " round " << r;
      PlayDuelRound(match, arena, c.winners[r]);
      const bool last = r + 1 == c.winners.size();
      EXPECT_EQ(match.finished, last) << c.rounds << " round " << r;
      ASSERT_EQ(match.rounds.size(), r + 1);
      const auto& round = match.rounds.back();
      EXPECT_EQ(round.round, static_cast<int>(r + 1));
      EXPECT_EQ(round.durationMs, 1000u);
      if (c.winners[r] < 0) {
        EXPECT_FALSE(round.winnerId.has_value());
        // The same draw is written in two forms: no winner id in the round record, and -1 in the
        // game state.
        EXPECT_EQ(arena.state.winnerId, -1);
      } else {
        EXPECT_EQ(round.winnerId, PlayerId(c.winners[r]));
      }
      // Nothing in the fixture sets these on a time-out; the referee itself ends the round in the
      // game state and starts the five-second reset timer.
      EXPECT_TRUE(arena.state.roundOver);
      EXPECT_EQ(arena.state.roundResetTimer, 5.0f);
      if (!last) {
        EXPECT_EQ(match.Phase(), kManagedPhaseIntermission);
        // 250 steps of 0.02 seconds are the five seconds of intermission; the last of them already
        // starts the next round.
        arena.Step(match, 250);
        EXPECT_EQ(match.Phase(), kManagedPhasePlaying);
        EXPECT_FALSE(arena.state.roundOver);
        EXPECT_EQ(arena.Player(0).score, 0);  // the reset clears the counters
      }
    }
    // The reason is the same whether the rounds ran out or a majority ended the match early.
    EXPECT_EQ(match.result.reason, "rounds") << c.rounds;
    EXPECT_EQ(match.result.rounds, match.rounds);
    EXPECT_EQ(match.participants[0].roundWins, c.wins0) << c.rounds;
    EXPECT_EQ(match.participants[1].roundWins, c.wins1) << c.rounds;
  }
}

TEST(ManagedMatchDuel, RoundTheSimulationDecidesIsRecordedWithItsWinner) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("casual_duel", 2));
  // Player 1 defeats player 0. The defeat and the end of the round fall in the same step, so the
  // referee has to count defeats before it closes the round, or the recorded scores would lack
  // them.
  arena.Defeat(1, 0);
  arena.state.roundOver = true;  // the score limit was reached
  arena.state.winnerId = 1;
  arena.Step(match);
  ASSERT_EQ(match.rounds.size(), 1u);
  // The game state names the winner by slot, the record by player id.
  EXPECT_EQ(match.rounds[0].winnerId, PlayerId(1));
  EXPECT_EQ(match.rounds[0].scores[0].deaths, 1);
  EXPECT_EQ(match.rounds[0].scores[1].eliminations, 1);
  EXPECT_EQ(match.participants[1].roundWins, 1);
  EXPECT_EQ(match.rounds[0].durationMs, 20u);
  // The intermission steps do not record the still-over round again.
  arena.Step(match, 100);
  // 100 steps cover two of the five seconds of intermission, so roundOver is still set throughout
  // and must not count as a new ending.
  EXPECT_EQ(match.rounds.size(), 1u);
}

TEST(ManagedMatchDuel, CurrentRoundAndClocksFollowThePhases) {
  ManagedAllocation allocation = Allocation("ranked_duel", 2);
  allocation.rules.roundSeconds = 2;
  ManagedMatch match;
  Arena arena;
  EXPECT_EQ(match.CurrentRound(), 1);
  ASSERT_TRUE(match.Prepare(allocation));
  EXPECT_EQ(match.CurrentRound(), 1);
  // StartMatch prepares again with the same allocation, which is accepted as a repeat.
  StartMatch(match, arena, allocation);
  EXPECT_EQ(match.CurrentRound(), 1);
  EXPECT_EQ(match.RoundRemainingMs(), 2000u);
  // 25 steps are half a second, leaving 1500 ms of the two-second round.
  arena.Step(match, 25);
  EXPECT_EQ(match.RoundRemainingMs(), 1500u);
  PlayDuelRound(match, arena, 0);
  EXPECT_EQ(match.CurrentRound(), 1);  // the first intermission
  // CountdownMs also reports the time left in an intermission, not just the countdown before the
  // start.
  EXPECT_EQ(match.CountdownMs(), 5000u);
  arena.Step(match, 50);
  EXPECT_EQ(match.CountdownMs(), 4000u);
  // Called directly, this cuts the intermission short with four seconds left. It clears the
  // round's values and keeps the totals of the match.
  match.BeginNextRound(arena.state);
  EXPECT_EQ(match.CurrentRound(), 2);
  EXPECT_EQ(match.roundElapsed, 0.0);
  EXPECT_EQ(match.participants[0].roundEliminations, 0);
  EXPECT_EQ(match.participants[0].eliminations, 1);  // match totals stay
  PlayDuelRound(match, arena, 0);
  ASSERT_TRUE(match.finished);
  // A finished match stays on its last round; the number does not move on to a round that will not
  // be played.
  EXPECT_EQ(match.CurrentRound(), 2);
  EXPECT_EQ(match.CountdownMs(), 0u);
  EXPECT_EQ(match.result.durationMs, 4000u);  // play only: no countdown, no intermission
}

TEST(ManagedMatchDuel, AMissingPlayerHoldsPlayAndTheIntermissionStill) {
  ManagedAllocation allocation = Allocation("ranked_duel", 2);
  allocation.rules.roundSeconds = 1;
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, allocation);
  arena.Step(match, 10);
  match.Disconnect(1);
  EXPECT_EQ(match.Phase(), kManagedPhasePaused);
  EXPECT_TRUE(match.Paused());
  const double held = match.roundElapsed;
  // Two seconds of steps are twice the length of the round, so a clock that kept running would
  // have ended it.
  arena.Step(match, 100);
  EXPECT_EQ(match.roundElapsed, held);
  match.Join(PlayerId(1));
  EXPECT_EQ(match.Phase(), kManagedPhasePaused);  // back, but not ready yet
  match.Ready(1);
  EXPECT_EQ(match.Phase(), kManagedPhasePlaying);

  PlayDuelRound(match, arena, -1);
  // Uses two of the five seconds of intermission; the three seconds left are the 150 steps run
  // after the player is back.
  arena.Step(match, 100);
  match.Disconnect(0);
  EXPECT_EQ(match.Phase(), kManagedPhasePaused);
  const double intermission = match.intermissionElapsed;
  // Ten seconds would be enough to finish the intermission twice over if it were not held.
  arena.Step(match, 500);
  EXPECT_EQ(match.intermissionElapsed, intermission);
  EXPECT_TRUE(match.intermission);
  match.Join(PlayerId(0));
  match.Ready(0);
  EXPECT_EQ(match.Phase(), kManagedPhaseIntermission);
  arena.Step(match, 150);
  EXPECT_EQ(match.Phase(), kManagedPhasePlaying);

  // Without the pause rule a missing player changes nothing.
  allocation.rules.pauseOnDisconnect = false;
  ManagedMatch open;
  Arena other;
  StartMatch(open, other, allocation);
  open.Disconnect(1);
  EXPECT_EQ(open.Phase(), kManagedPhasePlaying);
  other.Step(open, 10);
  EXPECT_GT(open.roundElapsed, 0.0);
}

// A forfeit counts only after the start and only for a participant. One is enough to end a duel,
// while classic goes on until a single player is left.
TEST(ManagedMatchForfeit, EndsDuelsAtOnceAndClassicWhenOnePlayerIsLeft) {
  ManagedMatch waiting;
  ASSERT_TRUE(waiting.Prepare(Allocation("ranked_duel", 2)));
  waiting.Join(PlayerId(0));
  waiting.Forfeit(PlayerId(0));
  EXPECT_FALSE(waiting.participants[0].forfeit);  // before the start nothing happens

  ManagedMatch duel;
  Arena arena;
  StartMatch(duel, arena, Allocation("ranked_duel", 2));
  arena.Step(duel, 5);
  duel.Forfeit(PlayerId(7));
  EXPECT_FALSE(duel.finished);  // not a participant
  duel.Forfeit(PlayerId(1));
  ASSERT_TRUE(duel.finished);
  EXPECT_EQ(duel.result.reason, "forfeit");
  // Five steps of play; the countdown before them is not part of the duration.
  EXPECT_EQ(duel.result.durationMs, 100u);
  const ManagedParticipant& quitter = duel.result.participants[1];
  EXPECT_TRUE(quitter.forfeit);
  EXPECT_FALSE(quitter.connected || quitter.ready || quitter.surviving);
  EXPECT_EQ(duel.Phase(), kManagedPhaseFinished);

  // A late forfeit after a forfeit ending reaches the result.
  duel.Forfeit(PlayerId(0));
  // A finished match still takes up this forfeit in its result, but the reason does not change.
  // Compare the match won on rounds in the next test.
  EXPECT_TRUE(duel.result.participants[0].forfeit);
  EXPECT_EQ(duel.result.reason, "forfeit");

  ManagedMatch classic;
  Arena room;
  StartMatch(classic, room, Allocation("casual_classic", 3));
  classic.Forfeit(PlayerId(0));
  EXPECT_FALSE(classic.finished);
  // A player who forfeited is no longer expected, so the remaining two count as complete and play
  // is not held up for the third.
  EXPECT_EQ(classic.ExpectedPlayers(), 2u);
  EXPECT_EQ(classic.ReadyPlayers(), 2u);
  classic.Forfeit(PlayerId(2));
  ASSERT_TRUE(classic.finished);
  EXPECT_EQ(classic.result.reason, "forfeit");
}

TEST(ManagedMatchForfeit, LateForfeitLeavesAMatchWonOnRoundsAlone) {
  ManagedAllocation allocation = Allocation("ranked_duel", 2);
  allocation.rules.rounds = 1;
  allocation.rules.roundSeconds = 1;
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, allocation);
  PlayDuelRound(match, arena, 0);
  ASSERT_TRUE(match.finished);
  // A copy of the whole result, because after a win on rounds no part of it may change, not even
  // the forfeit flag of a participant.
  const auto result = match.result;
  match.Forfeit(PlayerId(1));
  EXPECT_EQ(match.result, result);
}

// Ranked classic is a single round. It ends with the simulation's survivor or when matchSeconds
// have been played, whichever comes first.
TEST(ManagedMatchClassic, RankedEndsWithTheFirstRoundOrAtTheTimeLimit) {
  ManagedMatch survivor;
  Arena arena;
  StartMatch(survivor, arena, Allocation("ranked_classic", 5));
  arena.Step(survivor, 10);
  arena.state.roundOver = true;
  arena.state.winnerId = 3;
  arena.Step(survivor);
  ASSERT_TRUE(survivor.finished);
  EXPECT_EQ(survivor.result.reason, "last_survivor");
  ASSERT_EQ(survivor.result.rounds.size(), 1u);
  EXPECT_EQ(survivor.result.rounds[0].winnerId, PlayerId(3));

  ManagedAllocation timed = Allocation("ranked_classic", 5);
  timed.rules.matchSeconds = 2;
  ManagedMatch clock;
  Arena room;
  StartMatch(clock, room, timed);
  EXPECT_EQ(clock.RoundRemainingMs(), 2000u);
  // 99 of the 100 steps leave one step, 20 ms, so the limit is checked on both sides.
  room.Step(clock, 99);
  EXPECT_FALSE(clock.finished);
  EXPECT_EQ(clock.RoundRemainingMs(), 20u);
  room.Step(clock);
  ASSERT_TRUE(clock.finished);
  EXPECT_EQ(clock.result.reason, "time_limit");
  // The time limit cuts the round off, and an unfinished round is not recorded.
  EXPECT_TRUE(clock.result.rounds.empty());
  EXPECT_EQ(clock.result.durationMs, 2000u);
  EXPECT_EQ(clock.RoundRemainingMs(), 0u);
}

TEST(ManagedMatchClassic, CasualRoundsFollowEachOtherAndReleasedRoundsLeaveTheResult) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("casual_classic", 3));
  // Casual classic has no clock, and zero stands for that as well as for time that has run out.
  EXPECT_EQ(match.RoundRemainingMs(), 0u);
  for (int round = 0; round < 3; ++round) {
    arena.Step(match, 10);
    arena.state.roundOver = true;
    arena.state.winnerId = round;
    arena.Step(match);
    EXPECT_TRUE(match.intermission);
    arena.Step(match, 250);
    EXPECT_FALSE(match.intermission);
  }
  ASSERT_EQ(match.rounds.size(), 3u);
  EXPECT_EQ(match.CurrentRound(), 4);
  // Releases the oldest rounds first and returns how many were really removed, which may be fewer
  // than asked for.
  EXPECT_EQ(match.ReleaseReportedRounds(2), 2u);
  ASSERT_EQ(match.rounds.size(), 1u);
  EXPECT_EQ(match.rounds[0].round, 3);
  EXPECT_EQ(match.ReleaseReportedRounds(5), 1u);
  EXPECT_EQ(match.ReleaseReportedRounds(5), 0u);
  // The count of completed rounds is separate from the stored list, so the next round is number 4
  // although the list is empty.
  EXPECT_EQ(match.roundsCompleted, 3);
  arena.Step(match, 10);
  arena.state.roundOver = true;
  arena.Step(match);
  // Two of the three players forfeit, which ends the match. The result holds just round 4, since
  // the first three were released.
  match.Forfeit(PlayerId(0));
  match.Forfeit(PlayerId(1));
  ASSERT_TRUE(match.finished);
  ASSERT_EQ(match.result.rounds.size(), 1u);
  EXPECT_EQ(match.result.rounds[0].round, 4);
  EXPECT_FALSE(match.result.rounds[0].winnerId.has_value());

  ManagedMatch duel;
  Arena other;
  StartMatch(duel, other, Allocation("casual_duel", 2));
  PlayDuelRound(duel, other, 0);
  // A duel keeps its rounds: nothing is released, because the result has to contain them all.
  EXPECT_EQ(duel.ReleaseReportedRounds(1), 0u);
  EXPECT_EQ(duel.rounds.size(), 1u);
}

// The referee adds up increases between steps, because the counters in the game state can fall or
// restart. The steps below build on each other, so their order matters.
TEST(ManagedMatchStatistics, CountersOnlyGrowAndTotalsStopAtTheCap) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("casual_classic", 2));
  arena.Player(0).score = 3;
  arena.Player(0).shotsFired = 10;
  arena.Player(0).selfBoosts = 4;
  arena.Step(match);
  // The total of the match stays at 3, while the value for the round follows the counter down to
  // 1.
  arena.Player(0).score = 1;  // a counter that went down
  arena.Player(0).selfBoosts = 2;
  arena.Player(0).shotsFired = 12;
  arena.Step(match);
  ManagedParticipant p = match.participants[0];
  EXPECT_EQ(p.eliminations, 3);
  EXPECT_EQ(p.roundEliminations, 1);
  EXPECT_EQ(p.detail.shots, 12);
  EXPECT_EQ(p.detail.boosts, 4);  // a lower boost count alone adds nothing
  // Falling shots mark a new body, so both counters are taken as starting from zero: shots become
  // 12 + 5 = 17 and boosts 4 + 3 = 7. Measured against the old boost count of 2, boosts would gain
  // only 1.
  arena.Player(0).shotsFired = 5;  // a new body: both counters restarted
  arena.Player(0).selfBoosts = 3;
  // The score rises from 1 to 2 and adds one, giving 4: the earlier fall moved the point that
  // increases are measured from.
  arena.Player(0).score = 2;
  arena.Step(match);
  p = match.participants[0];
  EXPECT_EQ(p.detail.shots, 17);
  EXPECT_EQ(p.detail.boosts, 7);
  EXPECT_EQ(p.roundDetail.shots, 17);
  EXPECT_EQ(p.eliminations, 4);

  // The largest 32-bit value must be capped without overflowing on the way.
  arena.Player(1).shotsFired = std::numeric_limits<int32_t>::max();
  arena.Player(1).selfBoosts = 999999;
  arena.Step(match);
  // The increase is 6, but only 1 is left below the cap of 1000000.
  arena.Player(1).selfBoosts = 1000005;
  arena.Step(match);
  EXPECT_EQ(match.participants[1].detail.shots, 1000000);
  EXPECT_EQ(match.participants[1].detail.boosts, 1000000);
  EXPECT_EQ(match.participants[1].roundDetail.shots, 1000000);
}

TEST(ManagedMatchStatistics, DeathsAndSurvivalFollowTheWorld) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("casual_classic", 4));
  arena.Step(match, 10);
  arena.Defeat(0, 1);
  // A killer of -1 credits nobody, but the death still counts for the victim.
  arena.Defeat(-1, 1);  // two records for one slot in one step
  arena.state.world->TryGetMutablePlayerCapture(2)->isCaptured = true;
  arena.state.world->RemovePlayerEntity(3);
  // The fixture clears the defeats after each step, so the two deaths are counted once and not
  // five times.
  arena.Step(match, 5);
  const auto& p = match.participants;
  EXPECT_EQ(p[1].deaths, 2);
  EXPECT_EQ(p[1].roundDeaths, 2);
  EXPECT_EQ(p[0].deaths, 0);
  EXPECT_EQ(p[0].eliminations, 1);
  EXPECT_TRUE(p[0].surviving);
  EXPECT_FALSE(p[1].surviving);
  EXPECT_FALSE(p[2].surviving);  // captured
  EXPECT_FALSE(p[3].surviving);  // no body
  // Player 0 survives all 15 steps, 300 ms. Player 1 fell after the first 10 and stays at 200 ms.
  EXPECT_EQ(p[0].survivalMs, 300u);
  EXPECT_EQ(p[1].survivalMs, 200u);

  match.Disconnect(0);
  arena.Step(match, 5);
  EXPECT_EQ(match.participants[0].survivalMs, 300u);  // survival counts only while connected

  // The referee has to cope with a state that has no world at all, and then nobody survives.
  arena.state.world.reset();
  arena.Step(match);
  for (const ManagedParticipant& participant : match.participants) EXPECT_FALSE(participant.surviving);
}

TEST(ManagedMatchStep, BadStepLengthsChangeNothing) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("ranked_duel", 2));
  arena.Step(match, 3);
  // This score is not yet counted, so a bad step that still read the counters would change the
  // participants.
  arena.Player(0).score = 1;
  const ManagedMatch before = match;
  // NaN needs its own row because it compares false with everything, so a plain check for less
  // than zero lets it through.
  for (float dt : {-0.02f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    match.Advance(dt, arena.state);
    EXPECT_EQ(match.participants, before.participants);
    EXPECT_EQ(match.matchElapsed, before.matchElapsed);
  }
  ManagedMatch unprepared;
  unprepared.Advance(kStep, arena.state);
  EXPECT_FALSE(unprepared.started);
}

}  // namespace
}  // namespace managed_match_test

/*
 * Checks how a refereed match becomes the state message sent to clients: the ranking of the
 * participants, the message built from a running or finished match, and the key that tells whether
 * two messages differ in something that matters. Matches are played in the arena fixture with
 * steps of 20 ms, then turned into a message whose fields, encoding or key are compared. The ranks
 * appear in the message only once the match is finished. The key is taken from a built message, so
 * the tests can change single fields of a copy and compare.
 */
#include "application/server/managed_match_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "infra/adapters/game_codec.h"
#include "match_fixture.h"

namespace managed_match_test {
namespace {

using application::MsgManagedMatchState;
using application::server::internal::BuildManagedMatchState;
using application::server::internal::ManagedMatchStateKey;
using application::server::internal::RankManagedParticipants;

// Indexed by slot. Slot 1 is left empty on purpose, so its participant must get the default name.
std::array<std::string, core::kMaxPlayers> Names() {
  std::array<std::string, core::kMaxPlayers> names{};
  names[0] = "Ana";
  names[2] = "Bruno";
  return names;
}

// An empty encoding counts as a refusal, so this shows that the codec accepts what the builder
// produced.
bool Encodes(const MsgManagedMatchState& message) {
  return !infra::adapters::EncodeNetworkMessage(application::NetworkMessage{message}).empty();
}

// Sets just the fields that ranking may look at; round wins matter for duels, the others for
// classic modes, and a forfeit for both.
ManagedParticipant Standing(bool surviving, int eliminations, uint64_t survivalMs, int roundWins = 0,
                            bool forfeit = false) {
  ManagedParticipant p;
  p.surviving = surviving;
  p.eliminations = eliminations;
  p.survivalMs = survivalMs;
  p.roundWins = roundWins;
  p.forfeit = forfeit;
  return p;
}

TEST(ManagedStandings, CompetitionRanksByModeWithForfeitsLast) {
  struct Case {
    const char* name;
    const char* mode;
    std::vector<ManagedParticipant> participants;
    std::vector<uint8_t> ranks;
  };
  // Equal standings share a rank and the next one skips ahead, as in 1, 1, 3. In classic modes
  // survivors come first, so 5 eliminations and 9000 ms do not lift a fallen player above them;
  // then eliminations count, then time, where 900 beats 500. In duels 2 round wins beat 1 despite
  // 9 eliminations. Forfeits come after everyone else and share one rank even with different wins.
  const std::vector<Case> cases = {
      {"two equal survivors share first", "ranked_classic",
       {Standing(true, 2, 1000), Standing(true, 2, 1000), Standing(false, 5, 9000)},
       {1, 1, 3}},
      {"eliminations, then time survived", "casual_classic",
       {Standing(true, 1, 500), Standing(true, 1, 900), Standing(true, 3, 0), Standing(false, 0, 0)},
       {3, 2, 1, 4}},
      {"one, two, two, four", "casual_classic",
       {Standing(true, 3, 0), Standing(true, 2, 0), Standing(true, 2, 0), Standing(true, 1, 0)},
       {1, 2, 2, 4}},
      {"a forfeit ranks last whatever its wins", "ranked_duel",
       {Standing(false, 0, 0, 2, true), Standing(false, 0, 0, 0)},
       {2, 1}},
      {"two forfeits share a rank", "casual_duel",
       {Standing(false, 0, 0, 1, true), Standing(false, 0, 0, 0, true)},
       {1, 1}},
      {"duels rank by round wins alone", "ranked_duel",
       {Standing(false, 9, 0, 1), Standing(true, 0, 50, 2)},
       {2, 1}},
      {"no participants", "ranked_duel", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RankManagedParticipants(c.participants, c.mode), c.ranks) << c.name;
  }
}

TEST(ManagedMatchStateBuild, RunningMatchHasNoRanksAndDefaultNames) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("casual_classic", 3));
  arena.Step(match, 50);
  match.participants[1].eliminations = -3;  // never published below zero
  match.participants[1].roundWins = -1;
  // Leaves two of the three players ready. The entry stays in the list, so the participant count
  // is still 3.
  match.Disconnect(1);

  const MsgManagedMatchState message = BuildManagedMatchState(match, Names(), 7, 41);
  EXPECT_EQ(message.mapGeneration, 7u);
  EXPECT_EQ(message.revision, 41u);
  EXPECT_EQ(message.matchId, match.allocation.matchId);
  EXPECT_EQ(message.allocationId, match.allocation.allocationId);
  EXPECT_EQ(message.mode, "casual_classic");
  EXPECT_EQ(message.phase, application::server::kManagedPhasePlaying);
  EXPECT_EQ(message.currentRound, 1u);
  EXPECT_EQ(message.rounds, 0u);  // casual classic has no fixed number of rounds
  EXPECT_EQ(message.matchTimeMs, 1000u);
  EXPECT_EQ(message.roundRemainingMs, 0u);
  EXPECT_EQ(message.countdownMs, 0u);
  EXPECT_EQ(message.readyPlayers, 2u);
  EXPECT_EQ(message.expectedPlayers, 3u);
  EXPECT_EQ(message.participantCount, 3u);
  EXPECT_EQ(message.endReason, "");
  const auto& entries = message.participants;
  EXPECT_EQ(entries[0].displayName, "Ana");
  EXPECT_EQ(entries[1].displayName, "Player");
  EXPECT_EQ(entries[2].displayName, "Bruno");
  EXPECT_EQ(entries[1].eliminations, 0);
  EXPECT_EQ(entries[1].roundWins, 0);
  EXPECT_FALSE(entries[1].connected);
  EXPECT_TRUE(entries[0].connected && entries[0].ready && entries[0].surviving);
  EXPECT_EQ(entries[0].survivalMs, 1000u);
  // Covers the unused entries too: no rank may show anywhere while the match is running.
  for (const auto& entry : entries) EXPECT_EQ(entry.placement, 0);
  // Entries beyond the participant count keep slot -1 and an empty id, so they cannot be taken for
  // the player in slot 0.
  EXPECT_EQ(entries[3].slot, -1);
  EXPECT_TRUE(entries[3].playerId.empty());
  EXPECT_TRUE(Encodes(message));

  // A slot outside the table also shows the default name.
  match.participants[0].slot = 20;
  EXPECT_EQ(BuildManagedMatchState(match, Names(), 7, 41).participants[0].displayName, "Player");
}

TEST(ManagedMatchStateBuild, FinishedMatchPublishesTheResultWithRanksInParticipantOrder) {
  ManagedAllocation allocation = Allocation("ranked_classic", 5);
  allocation.rules.matchSeconds = 1;
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, allocation);
  arena.Step(match, 10);
  // Both fall at the same moment, after 200 ms and with no eliminations, so nothing separates them
  // in the ranking.
  arena.Defeat(4, 0);
  arena.Defeat(4, 1);
  // Together with the 10 steps before, this makes 50 steps, or the one second that ends the match
  // by time.
  arena.Step(match, 40);
  ASSERT_TRUE(match.finished);
  match.participants[4].eliminations = 99;  // the live list is not what is shown any more

  const MsgManagedMatchState message = BuildManagedMatchState(match, Names(), 2, 9);
  EXPECT_EQ(message.phase, application::server::kManagedPhaseFinished);
  EXPECT_EQ(message.endReason, "time_limit");
  EXPECT_EQ(message.rounds, 3u);
  EXPECT_EQ(message.currentRound, 1u);
  ASSERT_EQ(message.participantCount, 5u);
  // Player 4 leads with two eliminations. Players 2 and 3 survived without any and share 2;
  // players 0 and 1 share 4, since three are ahead of them. The list follows the participants'
  // order and is not sorted by rank.
  const std::vector<uint8_t> expected = {4, 4, 2, 2, 1};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(message.participants[i].playerId, PlayerId(static_cast<int>(i)));
    EXPECT_EQ(message.participants[i].placement, expected[i]) << i;
  }
  // The result was fixed when the match ended, so it still has the two real eliminations and not
  // the 99 written into the live list.
  EXPECT_EQ(message.participants[4].eliminations, 2);
  EXPECT_TRUE(Encodes(message));
}

TEST(ManagedMatchStateKey, ChangesWithWhatMattersAndNotWithClocksOrNames) {
  ManagedMatch match;
  Arena arena;
  StartMatch(match, arena, Allocation("ranked_duel", 2));
  const MsgManagedMatchState base = BuildManagedMatchState(match, Names(), 1, 1);
  const std::string key = ManagedMatchStateKey(base);

  arena.Step(match, 30);
  // The later message differs in clocks, names, generation and revision all at once, and its key
  // must still be the same.
  const MsgManagedMatchState later = BuildManagedMatchState(match, {}, 2, 5);
  EXPECT_NE(later.matchTimeMs, base.matchTimeMs);
  EXPECT_EQ(ManagedMatchStateKey(later), key);

  using Change = std::function<void(MsgManagedMatchState&)>;
  // Each of these changes alone must leave the key as it is. Whoever compares only keys will not
  // notice them, eliminations and placement included.
  const std::vector<std::pair<const char*, Change>> kept = {
      {"clocks", [](MsgManagedMatchState& m) { m.roundRemainingMs = 1; m.countdownMs = 2; m.matchTimeMs = 3; }},
      {"counts", [](MsgManagedMatchState& m) { m.readyPlayers = 0; m.expectedPlayers = 1; }},
      {"ids and revision", [](MsgManagedMatchState& m) { m.matchId = "x"; m.mode = "casual_duel"; m.revision = 9; }},
      {"reason", [](MsgManagedMatchState& m) { m.endReason = "rounds"; }},
      {"entry figures", [](MsgManagedMatchState& m) {
         m.participants[0].displayName = "Zed";
         m.participants[0].eliminations = 4;
         m.participants[0].survivalMs = 10;
         m.participants[0].placement = 1;
         m.participants[0].surviving = false;
       }},
      {"unused entries", [](MsgManagedMatchState& m) { m.participants[5].playerId = "ghost"; }},
  };
  // Each of these changes alone must give another key; a field dropped from the key would make its
  // row fail.
  const std::vector<std::pair<const char*, Change>> changed = {
      {"allocation", [](MsgManagedMatchState& m) { m.allocationId = "other"; }},
      {"phase", [](MsgManagedMatchState& m) { m.phase = 3; }},
      {"round", [](MsgManagedMatchState& m) { m.currentRound = 2; }},
      {"count", [](MsgManagedMatchState& m) { m.participantCount = 1; }},
      {"player", [](MsgManagedMatchState& m) { m.participants[1].playerId = "someone"; }},
      {"connected", [](MsgManagedMatchState& m) { m.participants[0].connected = false; }},
      {"ready", [](MsgManagedMatchState& m) { m.participants[1].ready = false; }},
      {"forfeit", [](MsgManagedMatchState& m) { m.participants[0].forfeited = true; }},
      {"round wins", [](MsgManagedMatchState& m) { m.participants[1].roundWins = 1; }},
      {"ids that only concatenate alike", [](MsgManagedMatchState& m) {
         // Moves the end of the first id to the front of the second, so the two joined together
         // read as before. A key that merely strings the ids together would miss this. This line
         // must come before the next one, which cuts off the part it copies.
         m.participants[1].playerId = m.participants[0].playerId.substr(30) + m.participants[1].playerId;
         m.participants[0].playerId = m.participants[0].playerId.substr(0, 30);
       }},
  };
  for (const auto& [name, change] : kept) {
    // A fresh copy for each row keeps the changes from adding up, so a failure points to the one
    // named field.
    MsgManagedMatchState message = base;
    change(message);
    EXPECT_EQ(ManagedMatchStateKey(message), key) << name;
  }
  for (const auto& [name, change] : changed) {
    MsgManagedMatchState message = base;
    change(message);
    EXPECT_NE(ManagedMatchStateKey(message), key) << name;
  }

  // Readiness lost through the referee shows in the key too.
  match.Disconnect(1);
  // Built with the same names, generation and revision as the base, so the difference comes from
  // the match itself and not from a field edited by hand.
  EXPECT_NE(ManagedMatchStateKey(BuildManagedMatchState(match, Names(), 1, 1)), key);
}

}  // namespace
}  // namespace managed_match_test

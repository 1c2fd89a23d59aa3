/*
 * Pins the exact JSON text that Payload gives for status, player, command, round and result
 * events. Events are built field by field, dumped and compared as whole strings, so a renamed,
 * missing, extra or reordered key fails. Some events also carry a field of another form, which
 * must not change the form that is chosen.
 */
#include "infra/adapters/managed/managed_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::server::ManagedEvent;
using application::server::ManagedParticipant;
using application::server::ManagedRound;
using infra::adapters::managed::Payload;

ManagedRound DrawnRound() {
  ManagedRound round;
  round.round = 2;
  round.durationMs = 180000;
  // The last pair turns into detail as shots, then boosts: {12, 3} is expected as
  // "boosts":3,"shots":12.
  round.scores = {{"p1", 1, 1, {12, 3}}, {"p2", 1, 1, {9, 0}}};
  return round;
}

TEST(ManagedPayload, EachFormHasItsKeysInByteOrder) {
  ManagedEvent status;
  status.kind = "heartbeat";
  status.state = "Allocated";
  // Above 2147483647, so the expected digits appear only if the tick never passes through a signed
  // 32-bit integer.
  status.serverTick = 4000000000u;
  status.playerCount = 2;
  status.slot = 3;  // not part of the status form

  ManagedEvent player;
  player.kind = "player_connected";
  player.playerId = "p1";
  // Slot zero is a real value and has to be written as "slot":0, not dropped as unset.
  player.slot = 0;

  ManagedEvent command;
  command.kind = "command_applied";
  command.commandId = "c1";
  command.action = "start";
  command.playerId = "p1";  // still the command form

  ManagedEvent round;
  round.kind = "round_finished";
  round.round = DrawnRound();

  ManagedParticipant left;
  left.playerId = "p2";
  left.eliminations = 4;
  left.deaths = 2;
  left.detail = {40, 5};
  left.roundDetail = {1, 1};  // the round figures never reach the result
  left.survivalMs = 61000;
  left.roundWins = 1;
  left.forfeit = true;
  left.surviving = false;
  ManagedEvent result;
  result.kind = "match_finished";
  result.round = DrawnRound();  // a result wins over a round
  // The result brings its own duration, so 250000 is expected and not the round's 180000. Its
  // empty list still appears, as "rounds":[].
  result.result = application::server::ManagedMatchResult{"forfeit", 250000, {}, {left}};

  struct Case {
    const ManagedEvent* event;
    std::string json;
  };
  const std::vector<Case> cases = {
      {&status,
       R"({"bootId":"boot","capacity":16,"mapReady":true,"mode":"casual_duel","playerCount":2,)"
       R"("serverTick":4000000000,"state":"Allocated","udpBound":true,"uptimeMs":1234})"},
      {&player, R"({"bootId":"boot","playerId":"p1","slot":0})"},
      {&command, R"({"action":"start","bootId":"boot","commandId":"c1"})"},
      {&round,
       R"({"bootId":"boot","durationMs":180000,"round":2,"scores":[)"
       R"({"deaths":1,"detail":{"boosts":3,"shots":12},"eliminations":1,"playerId":"p1"},)"
       R"({"deaths":1,"detail":{"boosts":0,"shots":9},"eliminations":1,"playerId":"p2"}],"winnerId":null})"},
      {&result,
       R"({"bootId":"boot","durationMs":250000,"participants":[{"deaths":2,"detail":{"boosts":5,"shots":40},)"
       R"("disconnected":true,"eliminations":4,"forfeit":true,"playerId":"p2","roundWins":1,)"
       R"("survivalMs":61000,"surviving":false}],"reason":"forfeit","rounds":[]})"},
  };
  for (const Case& c : cases) {
    // Mode and uptime are passed for every form, but only the status text contains them.
    EXPECT_EQ(Payload(*c.event, "boot", "casual_duel", 1234).dump(), c.json) << c.event->kind;
  }
}

}  // namespace

/*
 * Builds the JSON payload of an event, choosing its shape by which parts of the event are filled
 * in. Payload is the entry point for a whole event; RoundJson serves both a single round and each
 * round inside a match result, so the two always look alike. Each shape carries the boot id. The
 * functions only read their arguments and keep nothing.
 */
#include "infra/adapters/managed/managed_payload.h"

namespace infra::adapters::managed {

using application::server::ManagedEvent;
using application::server::ManagedParticipant;
using application::server::ManagedRound;
using application::server::ManagedRoundScore;
using nlohmann::json;

json DetailJson(const application::server::ManagedCombatDetail& detail) {
  json out = json::object();
  out["shots"] = detail.shots;
  out["boosts"] = detail.boosts;
  return out;
}

json RoundJson(const ManagedRound& round) {
  json out = json::object();
  out["round"] = round.round;
  // A round without a winner still has the key, with null as its value.
  out["winnerId"] = round.winnerId ? json(*round.winnerId) : json(nullptr);
  out["durationMs"] = round.durationMs;
  json scores = json::array();
  for (const ManagedRoundScore& score : round.scores) {
    json entry = json::object();
    entry["playerId"] = score.playerId;
    entry["eliminations"] = score.eliminations;
    entry["deaths"] = score.deaths;
    entry["detail"] = DetailJson(score.detail);
    scores.push_back(std::move(entry));
  }
  out["scores"] = std::move(scores);
  return out;
}

namespace {

json ParticipantJson(const ManagedParticipant& participant) {
  json out = json::object();
  out["playerId"] = participant.playerId;
  out["surviving"] = participant.surviving;
  out["eliminations"] = participant.eliminations;
  out["deaths"] = participant.deaths;
  out["detail"] = DetailJson(participant.detail);
  out["survivalMs"] = participant.survivalMs;
  out["roundWins"] = participant.roundWins;
  // Sent inverted: the participant records being connected, the payload being disconnected.
  out["disconnected"] = !participant.connected;
  out["forfeit"] = participant.forfeit;
  return out;
}

}  // namespace

json Payload(const ManagedEvent& event, const std::string& bootId, const std::string& mode, uint64_t uptimeMs) {
  json out = json::object();
  // The order of the tests decides: an event with both a result and a round is sent as a result,
  // and the kind is looked at only when neither is set. Without a player id, what remains is taken
  // as a status report.
  if (event.result) {
    out["durationMs"] = event.result->durationMs;
    out["reason"] = event.result->reason;
    json rounds = json::array();
    for (const ManagedRound& round : event.result->rounds) rounds.push_back(RoundJson(round));
    out["rounds"] = std::move(rounds);
    json participants = json::array();
    for (const ManagedParticipant& participant : event.result->participants) {
      participants.push_back(ParticipantJson(participant));
    }
    out["participants"] = std::move(participants);
    out["bootId"] = bootId;
  } else if (event.round) {
    // This assignment replaces the whole object, so bootId has to be added after it.
    out = RoundJson(*event.round);
    out["bootId"] = bootId;
  } else if (event.kind == "command_applied") {
    out["commandId"] = event.commandId;
    out["action"] = event.action;
    out["bootId"] = bootId;
  } else if (event.playerId.empty()) {
    out["bootId"] = bootId;
    out["uptimeMs"] = uptimeMs;
    out["mode"] = mode;
    out["state"] = event.state;
    out["serverTick"] = event.serverTick;
    out["capacity"] = event.capacity;
    out["playerCount"] = event.playerCount;
    // This and the next value are constants, not read from the event.
    out["mapReady"] = true;
    out["udpBound"] = true;
  } else {
    out["playerId"] = event.playerId;
    out["slot"] = event.slot;
    out["bootId"] = bootId;
  }
  return out;
}

}  // namespace infra::adapters::managed

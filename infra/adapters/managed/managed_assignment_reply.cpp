/*
 * Turns the body of an assignment answer into typed commands plus the optional map, alive and hold
 * values. ParseAssignmentReply checks the outer shape and hands each array element to ReadCommand,
 * which takes ids through Id and, for "prepare", a whole allocation through ReadAllocation and
 * Integer. Commands are read strictly, and the first invalid one ends the parse with an exception;
 * a malformed map, alive or hold is merely left at its default. No state is kept between calls.
 */
#include "infra/adapters/managed/managed_assignment_reply.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::managed {
namespace {

using application::server::ManagedAllocation;
using application::server::ManagedCommand;
using application::server::ManagedRosterPlayer;
using nlohmann::json;

constexpr std::array<const char*, 7> kActions = {"prepare", "start", "finish-forfeit", "drain",
                                                 "resume",  "cancel", "reset"};

bool KnownAction(const std::string& action) {
  return std::find(kActions.begin(), kActions.end(), action) != kActions.end();
}

// Integers are read whole: a fraction or a value outside 32 bits is refused
// rather than truncated into something that looks valid.
int32_t Integer(const json& object, const char* name) {
  const json& value = object.at(name);
  // The parser stores a non-negative literal as unsigned and a negative one as signed, so each
  // kind has its own bounds. 2147483647 is accepted; 2147483648 falls through to the throw, and so
  // does 1.0, which is stored as floating point.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(number);
    }
  }
  throw std::runtime_error("Invalid allocation");
}

// Checks member types, ids and the roster's size only; ReadCommand then passes the result to
// ValidManagedAllocation. A missing member throws out of at().
ManagedAllocation ReadAllocation(const json& object) {
  ManagedAllocation allocation;
  allocation.instanceId = Id(object, "instanceId");
  allocation.matchId = Id(object, "matchId");
  allocation.allocationId = Id(object, "allocationId");
  allocation.mode = object.at("mode").get<std::string>();
  allocation.capacity = Integer(object, "capacity");
  const json& roster = object.at("roster");
  // Bounded before the loop copies anything: 16 entries pass, 17 throw, and an empty roster is let
  // through here.
  if (!roster.is_array() || roster.size() > kMaxRosterPlayers) throw std::runtime_error("Invalid roster");
  for (const json& entry : roster) allocation.roster.push_back(ManagedRosterPlayer{Id(entry, "playerId")});
  const json& rules = object.at("rules");
  allocation.rules.rounds = Integer(rules, "rounds");
  allocation.rules.roundSeconds = Integer(rules, "roundSeconds");
  allocation.rules.killLimit = Integer(rules, "killLimit");
  allocation.rules.matchSeconds = Integer(rules, "matchSeconds");
  allocation.rules.reconnectSeconds = Integer(rules, "reconnectSeconds");
  allocation.rules.pauseOnDisconnect = rules.at("pauseOnDisconnect").get<bool>();
  return allocation;
}

ManagedCommand ReadCommand(const json& object) {
  ManagedCommand command;
  command.commandId = Id(object, "commandId");
  command.action = object.at("action").get<std::string>();
  if (!KnownAction(command.action)) throw std::runtime_error("Invalid worker action");
  // Absent and null mean the same: the field keeps its default. Anything else must be a UUID.
  if (object.contains("allocationId") && !object.at("allocationId").is_null()) {
    command.allocationId = Id(object, "allocationId");
  }
  if (command.action == "finish-forfeit") command.playerId = Id(object, "playerId");
  if (command.action == "prepare") {
    command.allocation = ReadAllocation(object.at("allocation"));
    // The id beside the action must match the one inside the allocation, so a "prepare" without
    // the outer id is refused too. Both came through Id, so capitals cannot make equal ids differ.
    if (!application::server::ValidManagedAllocation(*command.allocation) ||
        command.allocationId != command.allocation->allocationId) {
      throw std::runtime_error("Invalid allocation");
    }
  }
  return command;
}

bool IsMapHash(const json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string Id(const json& object, const char* name) {
  // In lower case like every id the worker compares: capitals broke the match state.
  const std::optional<std::string> id = accounts::CanonicalUuid(object.at(name).get<std::string>());
  if (!id) throw std::runtime_error("Invalid worker identifier");
  return *id;
}

std::optional<AssignmentReply> ParseAssignmentReply(const std::string& body, int waitSeconds, bool withBoot) {
  // With exceptions turned off, malformed text yields a discarded value that is not an object, so
  // it ends as nullopt and not as a throw.
  const json document = json::parse(body, nullptr, false);
  if (!document.is_object() || !document.contains("commands")) return std::nullopt;
  const json& commands = document.at("commands");
  if (!commands.is_array() || commands.size() > kMaxCommandsPerReply) {
    throw std::runtime_error("Invalid worker command batch");
  }
  AssignmentReply reply;
  for (const json& command : commands) reply.commands.push_back(ReadCommand(command));
  if (document.contains("map") && IsMapHash(document.at("map"))) reply.map = document.at("map").get<std::string>();
  // A plain poll keeps alive false and hold -1, whatever the body says.
  if (waitSeconds >= 1) {
    if (withBoot && document.contains("alive") && document.at("alive").is_boolean()) {
      reply.alive = document.at("alive").get<bool>();
    }
    if (document.contains("hold")) {
      const json& hold = document.at("hold");
      if (hold.is_number_unsigned()) {
        // Limited before narrowing to int: 4000000000 becomes 25. In the signed branch -3 becomes
        // 0, and a fraction or a string leaves -1.
        reply.hold = static_cast<int>(std::min<uint64_t>(hold.get<uint64_t>(), kMaxHoldSeconds));
      } else if (hold.is_number_integer()) {
        reply.hold = static_cast<int>(std::clamp<int64_t>(hold.get<int64_t>(), 0, kMaxHoldSeconds));
      }
    }
  }
  return reply;
}

}  // namespace infra::adapters::managed

/*
 * Parses the matchmaking documents into records, holding each value to a type, a size and a range.
 * Body opens the document, small readers such as Text, Integer and Time check single values, and
 * the Read functions build records from them. Some rules span several members, for example that a
 * player is not both queued and assigned, and are checked once the members concerned have been
 * read. The first failure throws, so no partly filled record reaches a caller.
 */
#include "infra/adapters/accounts/client/matchmaking_documents.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "application/accounts/display_name.h"
#include "infra/adapters/accounts/client/document_rules.h"
#include "infra/adapters/accounts/client/matchmaking_failure.h"
#include "infra/adapters/accounts/http_client.h"
#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::accounts {
namespace {

using nlohmann::json;
using namespace application::client;

constexpr std::size_t kMaxModes = 32;
constexpr std::size_t kMaxRatings = 32;
constexpr std::size_t kMaxParticipants = 16;
constexpr std::size_t kMaxModeBytes = 20;
constexpr std::size_t kMaxMatchLabelBytes = 128;
constexpr std::size_t kMaxReasonBytes = 500;
constexpr std::size_t kMaxUuidBytes = 36;
constexpr std::size_t kMaxStateBytes = 16;
constexpr std::size_t kMaxMatchAddressBytes = 253;
constexpr std::size_t kMaxLabelOfHostBytes = 63;
constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMatchTimeBytes = 24;
// The largest 32-bit signed value, used as the upper limit for counts that have no tighter one, so
// that Integer's result still fits its return type.
constexpr std::int64_t kLargestInteger = 2147483647;
constexpr double kLargestRating = 1000000000.0;

void RequireMatch(bool ok) {
  if (!ok) throw std::runtime_error("Invalid matchmaking response");
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

json Body(const std::string& body) {
  // The size is checked before parsing, so an oversized body costs no parse.
  RequireMatch(!body.empty() && body.size() <= kMaxHttpBodyBytes);
  json value = json::parse(body);
  RequireMatch(value.is_object());
  return value;
}

std::string Text(const json& value, std::size_t maxBytes) {
  // Throws the library's type error when the value is not a string.
  const std::string& text = value.get_ref<const std::string&>();
  RequireMatch(IsPlainText(text, maxBytes));
  return text;
}

// Null and an empty string give the same result, so the caller cannot tell them apart afterwards.
std::string NullableText(const json& value, std::size_t maxBytes) {
  return value.is_null() ? std::string() : Text(value, maxBytes);
}

std::string Mode(const json& value) {
  std::string mode = Text(value, kMaxModeBytes);
  RequireMatch(IsMatchmakingMode(mode));
  return mode;
}

// A JSON integer (5.0 is not one) from `min` to `max`.
std::int32_t Integer(const json& value, std::int64_t min, std::int64_t max) {
  RequireMatch(value.is_number_integer());
  // Unsigned values are compared before the signed conversion, which would turn a huge one
  // negative: 18446744073709551615 would become -1. The cast of `max` needs it to be non-negative,
  // as it is in each call here.
  if (value.is_number_unsigned()) {
    RequireMatch(value.get<std::uint64_t>() <= static_cast<std::uint64_t>(max));
  }
  const std::int64_t number = value.get<std::int64_t>();
  RequireMatch(number >= min && number <= max);
  // Nothing is lost in the narrowing, because the callers pass a `max` of at most 2147483647 and a
  // `min` of at least 0.
  return static_cast<std::int32_t>(number);
}

bool Boolean(const json& value) {
  RequireMatch(value.is_boolean());
  return value.get<bool>();
}

std::string Time(const json& value) {
  const std::string text = Text(value, kMatchTimeBytes);
  RequireMatch(IsTimeStamp(text));
  return text;
}

// Null and the empty string both mean no time and give an empty text; anything else must be a full
// time stamp.
std::string OptionalTime(const json& value) {
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) return {};
  return Time(value);
}

double Rating(const json& value) {
  RequireMatch(value.is_number());
  const double rating = value.get<double>();
  RequireMatch(std::isfinite(rating) && std::fabs(rating) <= kLargestRating);
  return rating;
}

// Returns the text as it was sent, only checked. ReadParticipant re-formats its id itself.
std::string Uuid(const json& value) {
  std::string text = Text(value, kMaxUuidBytes);
  RequireMatch(ParseUuid(text).has_value());
  return text;
}

// Hands back a reference to its argument, not a copy, so callers can loop over it directly as long
// as the parsed document is alive.
const json& Array(const json& value, std::size_t maxItems) {
  RequireMatch(value.is_array() && value.size() <= maxItems);
  return value;
}

bool HostLabelByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool HexOrColon(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':';
}

// A host name of dot-separated labels, or an IPv6 literal with or without its brackets.
bool ValidAddress(const std::string& address) {
  if (address.empty() || address.size() > kMaxMatchAddressBytes) return false;
  // A colon cannot occur in a host name, and the port is a separate member, so one colon is enough
  // to take the IPv6 branch.
  if (address.find(':') != std::string::npos) {
    std::string literal = address;
    // Brackets are removed only as a pair; a single one stays in the text and fails the character
    // check below.
    if (literal.front() == '[' && literal.back() == ']' && literal.size() >= 2) {
      literal = literal.substr(1, literal.size() - 2);
    }
    if (literal.empty()) return false;
    std::size_t colons = 0;
    for (const char c : literal) {
      if (!HexOrColon(c)) return false;
      colons += c == ':' ? 1 : 0;
    }
    // The shortest forms, such as "::1", have two colons, and eight written-out groups have seven.
    return colons >= 2 && colons <= 7;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = address.find('.', start);
    // For the last label there is no further dot, and npos makes substr take the rest of the text.
    // A trailing dot leaves an empty last label, which is refused.
    const std::string label = address.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > kMaxLabelOfHostBytes) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!HostLabelByte(c)) return false;
    }
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

MatchmakingMode ReadMode(const json& item) {
  MatchmakingMode mode;
  mode.id = Mode(item.at("id"));
  mode.label = Text(item.at("label"), kMaxMatchLabelBytes);
  RequireMatch(!mode.label.empty());
  mode.unavailableReason = NullableText(item.at("unavailableReason"), kMaxReasonBytes);
  mode.ranked = Boolean(item.at("ranked"));
  // The flag and the id's prefix state the same fact and must agree: an id starting "ranked_" with
  // `ranked` false refuses the document.
  RequireMatch(mode.ranked == StartsWith(mode.id, "ranked_"));
  mode.enabled = Boolean(item.at("enabled"));
  mode.available = Boolean(item.at("available"));
  mode.queuedPlayers = Integer(item.at("queuedPlayers"), 0, 4096);
  const json& rules = item.at("rules");
  RequireMatch(rules.is_object());
  mode.minPlayers = Integer(rules.at("minPlayers"), 1, 16);
  // The minimum just read is the lower limit here, so the order of these two lines matters: with
  // minPlayers 4, a maxPlayers of 3 is refused.
  mode.maxPlayers = Integer(rules.at("maxPlayers"), mode.minPlayers, 16);
  mode.fillSeconds = Integer(rules.at("fillSeconds"), 0, 3600);
  mode.rounds = Integer(rules.at("rounds"), 1, 100);
  mode.roundSeconds = Integer(rules.at("roundSeconds"), 0, 86400);
  mode.eliminationsToWin = Integer(rules.at("eliminationsToWin"), 0, 10000);
  const json& longest = rules.at("maxMatchSeconds");
  // Checked but not kept in the record: a bad value here, or in "lateJoin" below, still refuses
  // the document.
  if (!longest.is_null()) Integer(longest, 1, 86400);
  Boolean(rules.at("lateJoin"));
  return mode;
}

MatchmakingQueue ReadQueue(const json& value) {
  RequireMatch(value.is_object());
  MatchmakingQueue queue;
  queue.mode = Mode(value.at("mode"));
  queue.joinedAt = Time(value.at("joinedAt"));
  queue.fillEndsAt = OptionalTime(value.at("fillEndsAt"));
  queue.position = Integer(value.at("position"), 1, 4096);
  // The queue must hold at least as many players as the player's own position, so position 5 with
  // 4 queued is refused. Position has to be read first.
  queue.queuedPlayers = Integer(value.at("queuedPlayers"), queue.position, 4096);
  return queue;
}

// `seen` belongs to the caller and spans one assignment's list, which is how a player listed twice
// is noticed.
MatchmakingParticipant ReadParticipant(const json& value, std::set<UuidBytes>& seen) {
  RequireMatch(value.is_object());
  MatchmakingParticipant participant;
  // Uuid throws on a text that does not parse, so the optional holds a value when it is
  // dereferenced below.
  const std::optional<UuidBytes> id = ParseUuid(Uuid(value.at("playerId")));
  RequireMatch(seen.insert(*id).second);
  participant.playerId = FormatUuid(*id);
  // The name may be missing, null or empty, and all three leave it empty; any other text must be a
  // valid display name.
  const auto name = value.find("displayName");
  if (name != value.end()) {
    participant.displayName = NullableText(*name, kMaxNameBytes);
    RequireMatch(participant.displayName.empty() || application::accounts::IsValidDisplayName(participant.displayName));
  }
  const json& rating = value.at("rating");
  const json& played = value.at("played");
  // Both members must be present, and either both are null or neither is. A rating without its
  // number of games is refused.
  RequireMatch(rating.is_null() == played.is_null());
  if (!rating.is_null()) {
    participant.rating = Rating(rating);
    participant.played = Integer(played, 0, kLargestInteger);
  }
  return participant;
}

MatchmakingAssignment ReadAssignment(const json& value) {
  RequireMatch(value.is_object());
  MatchmakingAssignment assignment;
  assignment.matchId = Uuid(value.at("matchId"));
  assignment.instanceId = Uuid(value.at("instanceId"));
  assignment.allocationId = Uuid(value.at("allocationId"));
  assignment.mode = Mode(value.at("mode"));
  assignment.state = Text(value.at("state"), kMaxStateBytes);
  RequireMatch(assignment.state == "preparing" || assignment.state == "ready" || assignment.state == "running" ||
          assignment.state == "reconnecting");
  const json& address = value.at("address");
  const json& port = value.at("port");
  // Address and port come together or not at all. Only the "preparing" state may lack them, though
  // it may also have them already.
  RequireMatch(address.is_null() == port.is_null());
  if (address.is_null()) {
    RequireMatch(assignment.state == "preparing");
  } else {
    assignment.address = Text(address, kMaxMatchAddressBytes);
    RequireMatch(ValidAddress(assignment.address));
    assignment.port = Integer(port, 1, 65535);
  }
  assignment.reconnectUntil = OptionalTime(value.at("reconnectUntil"));
  const auto participants = value.find("participants");
  if (participants != value.end()) {
    std::set<UuidBytes> seen;
    for (const json& item : Array(*participants, kMaxParticipants)) {
      assignment.participants.push_back(ReadParticipant(item, seen));
    }
  }
  // Runs after the list is read because ReadParticipant does not know the mode: ratings are
  // accepted only in ranked modes.
  if (!StartsWith(assignment.mode, "ranked_")) {
    for (const MatchmakingParticipant& participant : assignment.participants) RequireMatch(!participant.rating);
  }
  return assignment;
}

MatchmakingPenalty ReadPenalty(const json& value) {
  RequireMatch(value.is_object());
  MatchmakingPenalty penalty;
  penalty.reason = Text(value.at("reason"), kMaxReasonBytes);
  penalty.expiresAt = OptionalTime(value.at("expiresAt"));
  penalty.permanent = Boolean(value.at("permanent"));
  penalty.recoveryCompleted = Integer(value.at("recoveryCompleted"), 0, 1000000);
  penalty.recoveryRequired = Integer(value.at("recoveryRequired"), 0, 101);
  return penalty;
}

MatchmakingRating ReadRating(const json& value) {
  RequireMatch(value.is_object());
  MatchmakingRating rating;
  rating.mode = Mode(value.at("mode"));
  RequireMatch(StartsWith(rating.mode, "ranked_"));
  rating.rating = Rating(value.at("rating"));
  rating.played = Integer(value.at("played"), 0, kLargestInteger);
  const json& rank = value.at("rank");
  // Real ranks start at 1, which leaves 0 free to stand for no rank.
  rating.rank = rank.is_null() ? 0 : Integer(rank, 1, kLargestInteger);
  return rating;
}

}  // namespace

std::vector<MatchmakingMode> ReadMatchmakingModes(const std::string& body) {
  const json document = Body(body);
  std::vector<MatchmakingMode> modes;
  std::set<std::string> ids;
  for (const json& item : Array(document.at("items"), kMaxModes)) {
    RequireMatch(item.is_object());
    modes.push_back(ReadMode(item));
    // A repeated mode id refuses the whole list, so an id picks out one entry.
    RequireMatch(ids.insert(modes.back().id).second);
  }
  return modes;
}

MatchmakingSnapshot ReadMatchmakingSnapshot(const std::string& body) {
  const json document = Body(body);
  MatchmakingSnapshot snapshot;
  snapshot.generatedAt = Time(document.at("generatedAt"));
  const json& queue = document.at("queue");
  // The key must be present even when there is no queue, since at() throws for a missing member;
  // null is how the document says none. Assignment and penalty work the same way.
  if (!queue.is_null()) snapshot.queue = ReadQueue(queue);
  const json& assignment = document.at("assignment");
  if (!assignment.is_null()) snapshot.assignment = ReadAssignment(assignment);
  // A player may be waiting, assigned or neither, but not both at once.
  RequireMatch(!(snapshot.queue && snapshot.assignment));
  const json& penalty = document.at("penalty");
  if (!penalty.is_null()) snapshot.penalty = ReadPenalty(penalty);
  std::set<std::string> modes;
  for (const json& item : Array(document.at("ratings"), kMaxRatings)) {
    snapshot.ratings.push_back(ReadRating(item));
    // At most one rating is accepted for each mode.
    RequireMatch(modes.insert(snapshot.ratings.back().mode).second);
  }
  return snapshot;
}

}  // namespace infra::adapters::accounts

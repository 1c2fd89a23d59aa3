/*
 * Turns untrusted JSON into the typed structs the rest of online play works on: player requests,
 * events from managed servers, and the modes file. Each parser checks type, length and range
 * before it copies a value, and returns empty at the first breach, so a caller gets a complete
 * struct or none. The small predicates at the top are shared by the parsers, and ValidPayload
 * picks among them by event kind. LowerIdMember and CountMember are more lenient: they answer an
 * empty string or a number where a member is absent or unsuitable. Nothing here keeps state or
 * touches the store.
 */
#include "services/online_requests.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "services/crypto.h"
#include "services/json_body.h"

namespace services {

namespace {

using nlohmann::json;

// The byte limits are compared with size(), so a multi-byte character counts more than once, and a
// text exactly at its limit is accepted.
constexpr std::size_t kMaxKeyBytes = 128;
constexpr std::size_t kMaxShopIdBytes = 48;
constexpr std::size_t kMaxPreferenceEntries = 128;
constexpr std::size_t kMaxPreferenceKeyBytes = 48;
constexpr std::size_t kMaxPreferenceTextCodePoints = 64;
constexpr std::size_t kMaxPreferenceBytes = 8192;
constexpr std::uint64_t kMaxRevision = 2147483647;
constexpr std::size_t kMaxKindBytes = 32;
constexpr std::uint64_t kMaxSequence = 1ULL << 53;

// Writes `out` only on success, so a default the caller put there survives a refusal. An unsigned
// value above 2^63-1 turns negative in the conversion and still fails, because each `low` passed
// in this file is 0 or more. A fraction such as 5.0 is not an integer here and is refused.
bool Within(const json& object, const char* name, int low, int high, int* out) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return false;
  const std::int64_t value = found->get<std::int64_t>();
  if (value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

// The cast to unsigned char matters: std::tolower is undefined for a negative value, which a byte
// above 127 gives where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An empty text passes, so callers that need at least one character test for that themselves.
bool OnlyOf(const std::string& text, const char* allowed) { return text.find_first_not_of(allowed) == std::string::npos; }

// The emptiness test comes before key[0] is looked at. The first character must be a letter:
// "fov_2" passes, "2fov" and "_fov" do not.
bool ValidPreferenceKey(const std::string& key) {
  if (key.empty() || key.size() > kMaxPreferenceKeyBytes || key[0] < 'a' || key[0] > 'z') return false;
  return OnlyOf(key, "abcdefghijklmnopqrstuvwxyz0123456789_");
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. "é" is C3
// A9: C3 counts and A9 does not, so it is one code point in two bytes. A zero byte is refused
// anywhere in the text.
bool ValidPreferenceText(const std::string& text) {
  std::size_t codePoints = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    if ((byte & 0xC0) != 0x80) ++codePoints;
  }
  return codePoints <= kMaxPreferenceTextCodePoints;
}

// The settings as the clients write them: flat, named in lower case, each a
// flag, a finite number or a short text.
bool ValidSettings(const json& settings) {
  if (!settings.is_object() || settings.size() > kMaxPreferenceEntries) return false;
  for (const auto& [key, value] : settings.items()) {
    if (!ValidPreferenceKey(key)) return false;
    if (value.is_boolean()) continue;
    if (value.is_number()) {
      if (!std::isfinite(value.get<double>())) return false;
      continue;
    }
    // Null, arrays and nested objects end here too, which keeps the settings flat.
    if (!value.is_string() || !ValidPreferenceText(value.get_ref<const std::string&>())) return false;
  }
  return true;
}

// CountMember caps at this same number, written there as a literal. While the two agree, a count
// that passed IsCount is read back unchanged; raising only this one would make larger accepted
// counts come back cut down.
constexpr std::int64_t kMaxCount = 1000000000;

bool IsText(const json& value) { return value.is_string(); }
bool IsFlag(const json& value) { return value.is_boolean(); }
// The unsigned case is compared as unsigned first: converted to a signed type, a value past 2^63-1
// would appear negative.
bool IsCount(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxCount);
  return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kMaxCount;
}
// Lowers the text before the check, as LowerIdMember does, so an id accepted here is one
// LowerIdMember can return.
bool IsId(const json& value) { return value.is_string() && ParseUuid(Lower(value.get<std::string>())); }

// Only a missing member counts as absent. An explicit null is passed to `valid`, and the
// predicates used here all refuse it.
bool AbsentOr(const json& object, const char* name, bool (*valid)(const json&)) {
  const auto found = object.find(name);
  return found == object.end() || valid(*found);
}

bool IsParticipant(const json& participant) {
  if (!participant.is_object()) return false;
  for (const char* count : {"roundWins", "eliminations", "deaths", "survivalMs"}) {
    if (!AbsentOr(participant, count, IsCount)) return false;
  }
  return AbsentOr(participant, "playerId", IsId) && AbsentOr(participant, "forfeit", IsFlag) &&
         AbsentOr(participant, "surviving", IsFlag);
}

// An empty list passes, and one bad participant refuses the whole list.
bool IsParticipants(const json& participants) {
  return participants.is_array() && std::all_of(participants.begin(), participants.end(), IsParticipant);
}

// The members the service reads of each kind, each absent or of its type and
// range: a server sends no other, and taking one that is not would write a
// misread event or fail halfway through it.
bool ValidPayload(const std::string& kind, const json& payload) {
  if (kind == "ready" || kind == "heartbeat" || kind == "unhealthy" || kind == "cleaned") {
    return AbsentOr(payload, "state", IsText) && AbsentOr(payload, "mode", IsText) &&
           AbsentOr(payload, "capacity", IsCount);
  }
  if (kind == "command_applied") return AbsentOr(payload, "commandId", IsId) && AbsentOr(payload, "action", IsText);
  if (kind == "player_connected" || kind == "player_reconnected" || kind == "player_disconnected") {
    return AbsentOr(payload, "playerId", IsId);
  }
  if (kind == "match_finished") {
    return AbsentOr(payload, "participants", IsParticipants) && AbsentOr(payload, "reason", IsText) &&
           AbsentOr(payload, "durationMs", IsCount);
  }
  // Any other kind passes with its payload unchecked beyond being an object, so a new kind whose
  // members are read needs its own branch above.
  return true;
}

}  // namespace

std::string LowerIdMember(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  std::string id = Lower(found->get<std::string>());
  return ParseUuid(id) ? id : std::string();
}

// Clamps rather than refuses: -5 gives 0 and 5000000000 gives 1000000000. The unsigned branch
// takes the minimum before the cast, since a huge value cast first would turn negative. A fraction
// gives 0.
std::int64_t CountMember(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return 0;
  if (found->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), 1000000000));
  const std::int64_t value = found->get<std::int64_t>();
  return value < 0 ? 0 : std::min<std::int64_t>(value, 1000000000);
}

// `error` must point to a string; it is written only when the result is empty. One bad mode
// refuses the whole file, and maxWaitSeconds is not read from it, so it keeps its default.
std::optional<OnlineSettings> ParseOnlineSettings(std::string_view text, std::string* error) {
  const json document = json::parse(text.begin(), text.end(), nullptr, false);
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and is refused here. The contains() test must precede the lookup, as operator[] on a const
  // object requires the key to exist.
  if (!document.is_object() || !document.contains("modes") || !document["modes"].is_array()) {
    *error = "the modes file is not an object with a \"modes\" list";
    return std::nullopt;
  }
  OnlineSettings settings;
  int stale = 60;
  // An absent member keeps the 60, which becomes 60000 ms below; one that is present but out of
  // range is an error, not a fallback to the default.
  if (document.contains("instanceStaleSeconds") && !Within(document, "instanceStaleSeconds", 5, 3600, &stale)) {
    *error = "\"instanceStaleSeconds\" is 5 to 3600";
    return std::nullopt;
  }
  settings.instanceStaleMs = static_cast<std::int64_t>(stale) * 1000;
  int join = 60;
  if (document.contains("joinSeconds") && !Within(document, "joinSeconds", 5, 3600, &join)) {
    *error = "\"joinSeconds\" is 5 to 3600";
    return std::nullopt;
  }
  settings.joinWindowMs = static_cast<std::int64_t>(join) * 1000;
  for (const json& item : document["modes"]) {
    ModeSettings mode;
    const bool named = item.is_object() && item.contains("id") && item["id"].is_string() && item.contains("label") &&
                       item["label"].is_string();
    if (!named) {
      *error = "a mode without its \"id\" and \"label\"";
      return std::nullopt;
    }
    mode.id = item["id"].get<std::string>();
    mode.label = item["label"].get<std::string>();
    const bool duel = mode.id == "ranked_duel" || mode.id == "casual_duel";
    const bool classic = mode.id == "ranked_classic" || mode.id == "casual_classic";
    int win = 0;
    int loss = 0;
    // -1 marks draw credits as not given. It cannot come from the file, whose lowest accepted
    // value is 0.
    int draw = -1;
    // Missing credits become an empty object, which then fails the check for "win", so a mode must
    // state its win and loss credits.
    const json credits = item.value("credits", json::object());
    // The order of the operands counts: "players" is stored before it serves as the upper limit of
    // "minPlayers". With 8 players, a minimum of 9 is refused. A duel needs exactly 2 and 2, a
    // round of 1 to 180 seconds and 1 to 5 eliminations, while classic modes may give 0 for the
    // last two. "ranked_classic" also needs a minimum of at least 5 players and a match time above
    // 0.
    const bool ok = (duel || classic) && !mode.label.empty() && Within(item, "players", 1, 16, &mode.players) &&
                    Within(item, "minPlayers", 1, mode.players, &mode.minPlayers) &&
                    Within(item, "fillSeconds", 0, 3600, &mode.fillSeconds) &&
                    Within(item, "rounds", 1, 3, &mode.rounds) &&
                    Within(item, "roundSeconds", duel ? 1 : 0, duel ? 180 : 86400, &mode.roundSeconds) &&
                    Within(item, "eliminationsToWin", duel ? 1 : 0, duel ? 5 : 10000, &mode.eliminationsToWin) &&
                    Within(item, "maxMatchSeconds", 0, 900, &mode.maxMatchSeconds) &&
                    Within(item, "reconnectSeconds", 1, 300, &mode.reconnectSeconds) &&
                    item.contains("pauseOnDisconnect") && item["pauseOnDisconnect"].is_boolean() &&
                    credits.is_object() && Within(credits, "win", 0, 100000, &win) &&
                    Within(credits, "loss", 0, 100000, &loss) &&
                    (!credits.contains("draw") || Within(credits, "draw", 0, 100000, &draw)) &&
                    (!duel || (mode.players == 2 && mode.minPlayers == 2)) &&
                    (mode.id != "ranked_classic" || (mode.minPlayers > 4 && mode.maxMatchSeconds > 0));
    if (!ok) {
      *error = "the mode \"" + mode.id + "\" has a value out of its range or an unknown id";
      return std::nullopt;
    }
    mode.pauseOnDisconnect = item["pauseOnDisconnect"].get<bool>();
    mode.winCredits = win;
    mode.lossCredits = loss;
    // A modes file from before draws had credits of their own: a draw earns
    // what it did then, a loss's.
    mode.drawCredits = draw < 0 ? loss : draw;
    for (const ModeSettings& other : settings.modes) {
      if (other.id == mode.id) {
        *error = "the mode \"" + mode.id + "\" is given twice";
        return std::nullopt;
      }
    }
    settings.modes.push_back(mode);
  }
  return settings;
}

std::optional<QueueJoinRequest> ParseQueueJoin(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const auto mode = document->find("mode");
  const auto key = document->find("idempotencyKey");
  if (mode == document->end() || !mode->is_string() || key == document->end() || !key->is_string()) {
    return std::nullopt;
  }
  QueueJoinRequest request{mode->get<std::string>(), key->get<std::string>()};
  // The key may hold capitals and hyphens, the mode neither. Whether the mode is one on offer is
  // left to the caller.
  if (request.key.empty() || request.key.size() > kMaxKeyBytes ||
      !OnlyOf(request.key, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ||
      request.mode.empty() || request.mode.size() > 32 || !OnlyOf(request.mode, "abcdefghijklmnopqrstuvwxyz0123456789_")) {
    return std::nullopt;
  }
  return request;
}

std::optional<PurchaseRequest> ParsePurchase(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const auto offer = document->find("offerId");
  const auto price = document->find("price");
  // The unsigned test refuses negative prices and fractions but lets 0 through. The cap of 10^9
  // below makes the later cast to a signed type lossless.
  if (offer == document->end() || !offer->is_string() || price == document->end() || !price->is_number_unsigned()) {
    return std::nullopt;
  }
  PurchaseRequest request;
  request.offerId = offer->get<std::string>();
  if (request.offerId.empty() || request.offerId.size() > kMaxShopIdBytes ||
      !OnlyOf(request.offerId, "abcdefghijklmnopqrstuvwxyz0123456789-_") || price->get<std::uint64_t>() > 1000000000) {
    return std::nullopt;
  }
  request.price = static_cast<std::int64_t>(price->get<std::uint64_t>());
  return request;
}

std::optional<PreferencesWrite> ParsePreferencesWrite(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const auto base = document->find("baseRevision");
  const auto schema = document->find("schemaVersion");
  const auto settings = document->find("settings");
  // The integer test on the schema is needed beside the comparison, because the library treats 1.0
  // and 1 as equal.
  if (base == document->end() || !base->is_number_unsigned() || base->get<std::uint64_t>() > kMaxRevision ||
      schema == document->end() || !schema->is_number_integer() || *schema != 1 || settings == document->end() ||
      !ValidSettings(*settings)) {
    return std::nullopt;
  }
  PreferencesWrite write;
  write.baseRevision = static_cast<std::int64_t>(base->get<std::uint64_t>());
  write.settings = settings->dump();
  // The size is that of the compact text written again from the parsed values, so spacing in the
  // request does not count. The entry limits alone do not ensure it: 128 texts of 64 ASCII
  // characters already make 8192 bytes before keys and punctuation.
  if (write.settings.size() > kMaxPreferenceBytes) return std::nullopt;
  return write;
}

std::optional<SeatRequest> ParseSeatRequest(std::string_view body) {
  const std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  const auto scope = document->find("scope");
  // A scope that is not a string compares unequal and is refused without a type test of its own.
  if (scope == document->end() || *scope != "match:join") return std::nullopt;
  SeatRequest seat{LowerIdMember(*document, "instanceId"), LowerIdMember(*document, "matchId"),
                   LowerIdMember(*document, "allocationId")};
  if (seat.instanceId.empty() || seat.matchId.empty() || seat.allocationId.empty()) return std::nullopt;
  // The seat is on the server the ticket is made for.
  if (LowerIdMember(*document, "serverId") != seat.instanceId) return std::nullopt;
  return seat;
}

std::optional<EventEnvelope> ParseEventEnvelope(std::string_view body) {
  // Not const, unlike in the other parsers, so that the payload can be moved out at the end.
  std::optional<json> document = ParseJsonObject(body);
  if (!document) return std::nullopt;
  EventEnvelope envelope;
  envelope.instanceId = LowerIdMember(*document, "instanceId");
  envelope.eventId = LowerIdMember(*document, "eventId");
  envelope.allocationId = LowerIdMember(*document, "allocationId");
  const auto sequence = document->find("sequence");
  const auto kind = document->find("kind");
  const auto payload = document->find("payload");
  if (envelope.instanceId.empty() || envelope.eventId.empty() || sequence == document->end() ||
      !sequence->is_number_unsigned() || sequence->get<std::uint64_t>() == 0 ||
      sequence->get<std::uint64_t>() > kMaxSequence || kind == document->end() || !kind->is_string() ||
      payload == document->end() || !payload->is_object()) {
    return std::nullopt;
  }
  // at() cannot throw here: a non-empty eventId above proves the member is present and a string.
  envelope.eventIdText = document->at("eventId").get<std::string>();
  envelope.kind = kind->get<std::string>();
  if (envelope.kind.empty() || envelope.kind.size() > kMaxKindBytes ||
      !OnlyOf(envelope.kind, "abcdefghijklmnopqrstuvwxyz_")) {
    return std::nullopt;
  }
  const auto allocation = document->find("allocationId");
  // Absent and null both mean no allocation. Any other value that gave no id, such as 7 or a
  // malformed UUID, is refused, so it can't pass for an event without an allocation.
  if (allocation != document->end() && !allocation->is_null() && envelope.allocationId.empty()) return std::nullopt;
  if (!ValidPayload(envelope.kind, *payload)) return std::nullopt;
  envelope.sequence = static_cast<std::int64_t>(sequence->get<std::uint64_t>());
  // The move comes last, after the payload is validated, and leaves the document's own payload
  // unusable.
  envelope.payload = std::move(*payload);
  return envelope;
}

}  // namespace services

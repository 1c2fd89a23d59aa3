#pragma once

// The bodies of online play the service reads, each parsed whole or refused,
// and the modes file. Members not named here are ignored.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

struct ModeSettings {
  std::string id;
  std::string label;
  int players = 2;     // seats of a match
  int minPlayers = 2;  // a casual match starts with this many after the fill wait
  int fillSeconds = 0;
  int rounds = 1;
  int roundSeconds = 120;
  int eliminationsToWin = 5;
  int maxMatchSeconds = 900;
  int reconnectSeconds = 60;
  bool pauseOnDisconnect = true;
  std::int64_t winCredits = 0;
  std::int64_t lossCredits = 0;
  std::int64_t drawCredits = 0;  // a shared first place
  bool ranked() const { return id.rfind("ranked_", 0) == 0; }
};

struct OnlineSettings {
  std::vector<ModeSettings> modes;
  // An instance that has not asked for work for this long takes no new match.
  std::int64_t instanceStaleMs = 60 * 1000;
  // Players who have not all joined a prepared match by then never will.
  std::int64_t joinWindowMs = 60 * 1000;
  // The longest an assignment request is held open.
  int maxWaitSeconds = 25;
};

// The modes file, or empty with `error` set.
std::optional<OnlineSettings> ParseOnlineSettings(std::string_view text, std::string* error);

struct QueueJoinRequest {
  std::string mode;  // not yet checked against the modes on offer
  std::string key;
};

struct PurchaseRequest {
  std::string offerId;
  std::int64_t price = 0;
};

struct PreferencesWrite {
  std::int64_t baseRevision = 0;
  std::string settings;  // compact JSON of the checked entries
};

// A seat of a managed match; the identifiers in lower case.
struct SeatRequest {
  std::string instanceId;
  std::string matchId;
  std::string allocationId;
};

struct EventEnvelope {
  std::string instanceId;    // lower case
  std::string eventId;       // lower case
  std::string eventIdText;   // as sent, for the acknowledgement
  std::string allocationId;  // lower case, empty when none
  std::string kind;
  std::int64_t sequence = 0;  // 1 to 2^53
  nlohmann::json payload;     // an object
};

std::optional<QueueJoinRequest> ParseQueueJoin(std::string_view body);
std::optional<PurchaseRequest> ParsePurchase(std::string_view body);
std::optional<PreferencesWrite> ParsePreferencesWrite(std::string_view body);
// Empty for a plain ticket request as well as for a malformed seat.
std::optional<SeatRequest> ParseSeatRequest(std::string_view body);
std::optional<EventEnvelope> ParseEventEnvelope(std::string_view body);

// A UUID member in lower case, or empty.
std::string LowerIdMember(const nlohmann::json& object, const char* name);
// A non-negative integer member below 10^9, 0 when absent or of another kind.
std::int64_t CountMember(const nlohmann::json& object, const char* name);

}  // namespace services

#pragma once

// The answers of the account service's feature ports: one event per request,
// echoing its request id, taken out once per frame by the port's poll.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <vector>

#include "application/client/online/matchmaking_records.h"
#include "application/client/online/profile_records.h"
#include "application/client/online/shop_records.h"

namespace application::client {

struct MatchmakingEvent {
    uint64_t requestId = 0;
    std::optional<std::vector<MatchmakingMode>> modes;  // only a read fills it
    std::optional<MatchmakingSnapshot> snapshot;
    std::string error;       // empty on success, else a failure code
    bool transient = false;  // the failure may pass by itself
};

struct ShopEvent {
    uint64_t requestId = 0;
    std::string playerId;  // the account the request was made for
    std::string error;     // empty on success, else a failure code
    std::optional<ShopView> shop;
};

// Setting key to a boolean, a number or a text, in byte order of the keys.
using PreferenceMap = std::map<std::string, std::variant<bool, double, std::string>>;

struct AccountPreferences {
    int32_t revision = 0;  // 0: the account has no stored document yet
    int32_t schemaVersion = 1;
    std::string updatedAt;
    PreferenceMap settings;
};

// Outcomes of a preference call.
inline constexpr int32_t kPreferencesRead = 0;
inline constexpr int32_t kPreferencesWritten = 1;
inline constexpr int32_t kPreferencesConflict = 2;
inline constexpr int32_t kPreferencesUnsupported = 3;
inline constexpr int32_t kPreferencesFailed = 4;

// What a PC remembers of one account's preferences between runs.
struct PreferencesSyncState {
    int32_t revision = 0;  // the account revision `base` reproduces; 0 before any agreement
    PreferenceMap base;    // the account document as last agreed
    PreferenceMap held;    // values this PC keeps over `base`
    std::optional<PreferenceMap> local;  // this PC's document when another account took it over
};

struct AccountPreferencesEvent {
    uint64_t requestId = 0;
    std::string account;
    int32_t result = kPreferencesFailed;
    AccountPreferences document;
};

}  // namespace application::client

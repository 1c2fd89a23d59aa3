#pragma once

#include <cstdint>
#include <string>

#include "application/client/online/account_feature_events.h"
#include "infra/adapters/accounts/http_client.h"

namespace infra::adapters::accounts {

// A queue id: 8 to 20 bytes, "casual_" or "ranked_" then "a" to "z", "0" to
// "9" and "_", neither ending in "_" nor holding "__".
bool IsMatchmakingMode(const std::string& mode);

// A join key: 1 to 128 ASCII letters, digits, "-" and "_".
bool IsMatchmakingKey(const std::string& key);

// The service's error code ("code", at most 64 bytes of "a" to "z" and "_")
// in an error body, or the empty text for any other body. Never throws.
std::string ResponseCode(const HttpResponse& answer);

// The event for an answer that was not a success: a known service code is
// passed on, any other becomes "multiplayer_unavailable" when the failure may
// pass by itself (no answer, 429, 500 and above) and "request_rejected" else.
application::client::MatchmakingEvent MatchmakingFailure(std::uint64_t requestId, const HttpResponse& answer);

}  // namespace infra::adapters::accounts

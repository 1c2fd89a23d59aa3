#pragma once

// The accounts behind player slots: re-checked with the account service in
// batches, dropped when no longer confirmed, and published to clients.

#include <cstdint>

#include "application/server/account_admission_port.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr double kPlayerCheckIntervalSeconds = 30.0;
inline constexpr double kIdentityExpirySeconds = 120.0;
// A batch whose answer never came (the adapter drops answers when its reply
// queue is full) is given up after this long, so checks go on.
inline constexpr double kPlayerCheckTimeoutSeconds = 30.0;

// Once per tick with an admission port: expiry, then the next batch when due.
void PollPlayerChecks(ServerRuntimeState& state);
void ApplyPlayerCheck(ServerRuntimeState& state, const StatusReply& reply);
// Sends the newcomer every identity and everyone the newcomer's; the caller flushes.
void PublishIdentities(ServerRuntimeState& state, uint32_t peer);

}  // namespace application::server::internal

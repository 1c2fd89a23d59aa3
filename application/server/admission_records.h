#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "application/accounts/profile.h"

namespace application::server::internal {

// A connected peer that still has to prove its account.
struct PendingAdmission {
    uint64_t request_id = 0;
    double deadline = 0.0;  // server clock seconds
};

// The account seated in a slot.
struct PeerIdentity {
    accounts::Profile profile;
    std::vector<std::string> owned_items;  // cosmetic item keys, compared exactly
};

}  // namespace application::server::internal

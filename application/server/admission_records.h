#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/accounts/profile.h"

namespace application::server::internal {

// A connected peer that still has to prove its account.
struct PendingAdmission {
    uint64_t request_id = 0;
    double deadline = 0.0;  // server clock seconds
    std::array<uint8_t, 32> challenge{};  // all zero until sent
    bool challenge_sent = false;          // a second greeting is refused
    bool proof_received = false;          // a second proof is refused
    std::string ticket_id;                // from the proof
};

// The account seated in a slot.
struct PeerIdentity {
    accounts::Profile profile;
    std::vector<std::string> owned_items;  // cosmetic item keys, compared exactly
    std::string ticket_id;    // the join ticket presented at admission, sent back with every check
    uint64_t request_id = 0;  // the admission that created this identity
    double confirmed_at = 0.0;  // server clock seconds of the admission or the last allowing check
};

}  // namespace application::server::internal

#pragma once

// The authenticated join handshake and the published player identity.

#include <array>
#include <cstdint>
#include <string>

#include "application/accounts/profile.h"

namespace application {

inline constexpr uint16_t kAccountProtocolVersion = 1;

struct MsgAccountHello {
    uint16_t version = kAccountProtocolVersion;
    bool operator==(const MsgAccountHello&) const = default;
};

struct MsgAccountChallenge {
    uint16_t version = kAccountProtocolVersion;
    std::string serverId;                  // the server's identity, a UUID text
    std::array<uint8_t, 32> challenge{};   // fresh random bytes
    bool operator==(const MsgAccountChallenge&) const = default;
};

struct MsgAccountProof {
    std::string ticketId;              // the join ticket's UUID text
    std::array<uint8_t, 32> proof{};   // computed from the ticket, the server and the challenge
    bool operator==(const MsgAccountProof&) const = default;
};

struct MsgPlayerIdentity {
    int32_t slot = 0;  // 0 to 15
    // Only the id and the display name travel; the rest decodes as its default.
    accounts::Profile profile;
    uint32_t validFromTick = 0;  // the server's step plus one when the identity was published
    bool operator==(const MsgPlayerIdentity&) const = default;
};

}  // namespace application

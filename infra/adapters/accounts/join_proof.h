#pragma once

#include <string>

#include "infra/crypto/crypto.h"

namespace infra::adapters::accounts {

// The first eight bytes of every join proof's message. The account service
// builds the same message to check a proof, so both sides share this value.
inline constexpr char kJoinProofLabel[8] = {'Z', 'M', 'J', 'O', 'I', 'N', 'v', '1'};

// HMAC-SHA-256 under SHA-256(ticketSecret) of the label, the ticket id's 16
// bytes, the server id's 16 bytes and the server's challenge: what a client
// presents to a game server to prove it holds the ticket issued for that very
// server. Throws std::runtime_error("Invalid ticket identity") when either id
// is not a canonical identifier, before anything is hashed.
Digest256 CreateJoinProof(const std::string& ticketId, const std::string& serverId, const Digest256& ticketSecret,
                          const Digest256& challenge);

}  // namespace infra::adapters::accounts

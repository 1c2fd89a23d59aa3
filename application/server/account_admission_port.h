#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/account_messages.h"
#include "application/accounts/profile.h"

namespace application::server {

inline constexpr char kServiceUnavailable[] = "service_unavailable";
inline constexpr char kInvalidTicket[] = "invalid_ticket";

// What the service bound a ticket to when it was issued for a managed match.
struct AdmissionBinding {
    std::string serverId;
    std::string instanceId;
    std::string matchId;
    std::string allocationId;
    std::string scope;
};

// The answer to one ticket redemption.
struct AdmissionReply {
    uint64_t requestId = 0;
    bool allowed = false;
    accounts::Profile profile;  // empty unless allowed
    std::string error;          // empty when allowed, else kInvalidTicket or kServiceUnavailable
    std::optional<AdmissionBinding> binding;
    std::vector<std::string> cosmeticItems;  // recognised item ids, without duplicates
    // The service refused the server's own credential (401 or 403): a
    // configuration error of this server, not only a bad ticket.
    bool credentialRejected = false;
};

struct PlayerCheckRequest {
    std::string playerId;
    std::string ticketId;
};

// The service's verdict on one admitted player.
struct PlayerCheck {
    accounts::Profile profile;
    bool allowed = false;
    std::string ticketId;
};

// The answer to one batch of player checks.
struct StatusReply {
    uint64_t batchId = 0;
    bool success = false;
    std::vector<PlayerCheck> players;  // empty unless successful
    bool credentialRejected = false;   // as in AdmissionReply
};

using AdmissionResult = std::variant<AdmissionReply, StatusReply>;

using AdmissionChallenge = std::array<uint8_t, 32>;

// The server's road to the account service. Called on the main thread; the
// slow work happens elsewhere and its results come back through Poll.
class AccountAdmissionPort {
public:
    virtual ~AccountAdmissionPort() = default;
    // 32 fresh bytes from the system's secure generator, or nothing when the
    // generator failed.
    virtual std::optional<AdmissionChallenge> NewChallenge() = 0;
    // Asks the service to redeem the proof's ticket; one AdmissionReply with
    // this request id follows through Poll.
    virtual void Redeem(uint64_t requestId, const MsgAccountProof& proof, const AdmissionChallenge& challenge) = 0;
    // Asks the service about a batch of admitted players; one StatusReply with
    // this batch id follows through Poll unless the reply queue was full.
    virtual void CheckPlayers(uint64_t batchId, const std::vector<PlayerCheckRequest>& players) = 0;
    // The oldest result, or nothing. Never waits for the network.
    virtual std::optional<AdmissionResult> Poll() = 0;
};

}  // namespace application::server

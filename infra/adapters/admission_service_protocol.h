#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/server/account_admission_port.h"
#include "infra/adapters/accounts/http_client.h"

// The two requests of the account service that admit and re-check players:
// their bodies, the replies accepted and the results made of them.
namespace infra::adapters {

inline constexpr char kRedeemPath[] = "/v1/server/tickets/redeem";
inline constexpr char kCheckPath[] = "/v1/server/players/check";
inline constexpr std::size_t kMaxCosmeticItemsListed = 256;

// One request queued for the admission worker.
struct AdmissionCommand {
    uint64_t id = 0;       // request id of a redeem, batch id of a check
    std::string ticketId;  // redeem only
    std::array<uint8_t, 32> proof{};
    std::array<uint8_t, 32> challenge{};
    std::vector<application::server::PlayerCheckRequest> players;  // check only
    bool check = false;
};

// Compact JSON with keys in ascending order.
std::string BuildRedeemBody(const AdmissionCommand& command);
std::string BuildCheckBody(const AdmissionCommand& command);

// The result of a redeem answered with `status` and `body`. Throws
// std::exception for a 200 answer that breaks the reply's rules.
application::server::AdmissionReply ReadRedeemReply(uint64_t requestId, int status, const std::string& body);

// The result of a check batch; throws for a 200 answer that breaks the rules,
// so one bad element fails the whole batch.
application::server::StatusReply ReadCheckReply(const AdmissionCommand& command, int status, const std::string& body);

// The failure answers given when a command cannot be carried out.
application::server::AdmissionReply UnavailableRedeem(uint64_t requestId);
application::server::StatusReply FailedCheck(uint64_t batchId);

// Sends the command's request and reads its answer; throws as the readers do.
application::server::AdmissionResult ProcessAdmissionCommand(const accounts::HttpOptions& http,
                                                              const std::string& secret,
                                                              const AdmissionCommand& command);

}  // namespace infra::adapters

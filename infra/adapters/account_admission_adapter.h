#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/server/account_admission_port.h"

namespace infra::adapters {

struct AdmissionAdapterOptions {
    std::string apiOrigin;  // "https://host[:port]"; plain http only for the loopback address
    std::string serverId;   // a canonical UUID text
    std::string secret;     // the server's bearer credential; never logged
    bool allowDevelopment = false;
    bool allowLoopback = false;
};

inline constexpr std::size_t kMaxQueuedAdmissionCommands = 16;
inline constexpr std::size_t kMaxQueuedAdmissionResults = 32;

// The server's only link to the account service: one worker thread does the
// HTTPS requests one at a time; the port's operations only take a lock.
class AccountAdmissionAdapter final : public application::server::AccountAdmissionPort {
public:
    // Throws std::runtime_error "Invalid admission configuration" for a bad
    // origin or server id and "Invalid service credential" for a bad secret.
    explicit AccountAdmissionAdapter(AdmissionAdapterOptions options);
    // Abandons queued commands; a request under way finishes first.
    ~AccountAdmissionAdapter() override;
    AccountAdmissionAdapter(const AccountAdmissionAdapter&) = delete;
    AccountAdmissionAdapter& operator=(const AccountAdmissionAdapter&) = delete;

    std::optional<application::server::AdmissionChallenge> NewChallenge() override;
    void Redeem(uint64_t requestId, const application::MsgAccountProof& proof,
                const application::server::AdmissionChallenge& challenge) override;
    void CheckPlayers(uint64_t batchId, const std::vector<application::server::PlayerCheckRequest>& players) override;
    std::optional<application::server::AdmissionResult> Poll() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace infra::adapters

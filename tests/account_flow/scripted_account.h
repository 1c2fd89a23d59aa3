/*
 * Replaces the account adapter in tests of the client logic, without a worker or a network. A call
 * never produces an answer by itself: the test looks up the recorded request id and queues the
 * event that should answer it, which the client then receives through Poll. Status and
 * SignedOutStatus build the most common events to queue. Nothing is locked, so the test and the
 * client logic must share one thread.
 */
#pragma once

// An account port that hands out the events a test queued and records every
// call the client logic made.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/client/session/service_ports.h"

namespace zm_account_flow_test {

using namespace application::client;

class ScriptedAccount final : public AccountPort {
public:
    std::deque<AccountEvent> queued;
    int starts = 0;
    int logins = 0;
    int signOuts = 0;
    int sessionRequests = 0;
    std::vector<uint32_t> heartbeats;
    std::vector<uint32_t> closes;
    std::vector<std::pair<std::string, uint64_t>> prepares;
    // Holds its own copies, since ProveJoin receives the server id and the challenge by reference.
    struct Prove {
        uint64_t requestId = 0;
        std::string serverId;
        std::array<uint8_t, 32> challenge{};
    };
    std::vector<Prove> proves;
    std::vector<uint64_t> cancels;
    // Ids in call order, so back() is the read that a queued answer should name.
    std::vector<uint64_t> developmentReads;
    std::string website = "https://site.test";

    void Start() override { ++starts; }
    void BeginLogin() override { ++logins; }
    // Leaves no trace, so a test cannot observe a password sign-in through this class.
    void BeginPasswordLogin(const std::string&, const std::string&) override {}
    void SignOut() override { ++signOuts; }
    void StartPlaySession() override { ++sessionRequests; }
    void Heartbeat(uint32_t sequence) override { heartbeats.push_back(sequence); }
    void ClosePlaySession(uint32_t sequence) override { closes.push_back(sequence); }
    void PrepareJoin(const std::string& address, uint64_t requestId) override { prepares.emplace_back(address, requestId); }
    void ProveJoin(uint64_t requestId, const std::string& serverId, const std::array<uint8_t, 32>& challenge) override {
        proves.push_back({requestId, serverId, challenge});
    }
    void CancelJoin(uint64_t requestId) override { cancels.push_back(requestId); }
    void ReadDevelopmentServers(uint64_t requestId) override { developmentReads.push_back(requestId); }
    // Hands out one event per call, oldest first, and nothing when the queue is empty. The event
    // is moved out before pop_front destroys its slot.
    std::optional<AccountEvent> Poll() override {
        if (queued.empty()) return std::nullopt;
        AccountEvent event = std::move(queued.front());
        queued.pop_front();
        return event;
    }
    std::string WebsiteOrigin() const override { return website; }

    void Queue(AccountEvent event) { queued.push_back(std::move(event)); }
};

// The profile is left out only when both id and name are empty; `admin` is then dropped with it.
// Status(phase, "", "", true) therefore has no profile, while a name alone is enough to keep one.
inline AccountStatus Status(AccountPhase phase, std::string id = "p-1", std::string name = "Ann", bool admin = false) {
    AccountStatus status;
    status.phase = phase;
    if (!id.empty() || !name.empty()) status.profile = application::accounts::Profile{std::move(id), std::move(name), admin};
    return status;
}

inline AccountStatus SignedOutStatus(std::string message = "Signed out.") {
    AccountStatus status;
    status.phase = AccountPhase::SignedOut;
    status.message = std::move(message);
    return status;
}

}  // namespace zm_account_flow_test

#pragma once

// Many bots and hostile clients in one process, on one thread: everyone is
// polled about once a millisecond and takes a step every 0.02 s.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bots/bot_client.h"
#include "bench/bots/hostile_client.h"

namespace bots {

inline constexpr double kStepSeconds = 0.02;
// How many ticks ahead of the newest snapshot bots stepping with the server
// send their input: the server sends a snapshot per turn of its loop, which
// may run more than one step.
inline constexpr uint32_t kServerStepLead = 4;

class Swarm {
public:
    Swarm();

    BotClient& AddBot(std::string name, uint32_t seed, BotThrottle throttle = BotThrottle::AsTheGame);
    HostileClient& AddHostile(HostileRole role, uint32_t seed);

    // Runs for `seconds`, or until `keepGoing` (asked once per step) answers false.
    void Run(double seconds, const std::function<bool()>& keepGoing = {});
    // Polls everyone about once a millisecond, the bots stepping with the
    // server's ticks (BotClient::StepWithServer), until `keepGoing` (asked
    // every few milliseconds) answers false or `seconds` pass; false on the
    // time running out.
    bool RunWithServer(double seconds, const std::function<bool()>& keepGoing);
    void Leave();
    // Seconds on the steady clock, from the swarm's creation.
    double Now() const;
    // The server tick as the bots last saw it in a snapshot.
    uint32_t NewestSnapshotTick() const;

    std::vector<std::unique_ptr<BotClient>> bots;
    std::vector<std::unique_ptr<HostileClient>> hostile;

private:
    std::vector<Packet> samples_;
    double origin_ = 0.0;
};

// Runs until every bot was welcomed or refused, or the time is up; true when all were welcomed.
bool WaitForJoins(Swarm& swarm, double seconds);

}  // namespace bots

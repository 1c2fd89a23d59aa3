#include "bench/bots/swarm.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace bots {
namespace {

double SwarmSteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A swarm that fell further behind than this (a stalled machine) drops the
// steps it missed instead of sending them in a burst.
constexpr double kLongestCatchUpSeconds = 0.1;

}  // namespace

Swarm::Swarm() : samples_(SamplePackets()), origin_(SwarmSteadySeconds()) {}

double Swarm::Now() const { return SwarmSteadySeconds() - origin_; }

uint32_t Swarm::NewestSnapshotTick() const {
    uint32_t tick = 0;
    for (const auto& bot : bots) tick = std::max(tick, bot->State().last_snapshot_tick);
    return tick;
}

BotClient& Swarm::AddBot(std::string name, uint32_t seed, BotThrottle throttle) {
    bots.push_back(std::make_unique<BotClient>(std::move(name), seed, throttle));
    return *bots.back();
}

HostileClient& Swarm::AddHostile(HostileRole role, uint32_t seed) {
    hostile.push_back(std::make_unique<HostileClient>(role, seed, samples_));
    return *hostile.back();
}

void Swarm::Run(double seconds, const std::function<bool()>& keepGoing) {
    const double end = Now() + seconds;
    double nextStep = Now();
    while (true) {
        const double now = Now();
        if (now >= end) return;
        for (auto& bot : bots) bot->Poll(now);
        for (auto& client : hostile) client->Poll(now);
        if (now >= nextStep) {
            if (now - nextStep > kLongestCatchUpSeconds) nextStep = now;
            nextStep += kStepSeconds;
            for (auto& bot : bots) {
                bot->Step();
                bot->Flush();
            }
            for (auto& client : hostile) client->Step(now);
            if (keepGoing && !keepGoing()) return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool Swarm::RunWithServer(double seconds, const std::function<bool()>& keepGoing) {
    const double end = Now() + seconds;
    double nextAsk = Now();
    while (Now() < end) {
        const double now = Now();
        for (auto& bot : bots) {
            bot->Poll(now);
            bot->StepWithServer(kServerStepLead);
        }
        for (auto& client : hostile) client->Poll(now);
        if (now >= nextAsk) {
            nextAsk = now + 0.005;
            if (!keepGoing()) return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

void Swarm::Leave() {
    for (auto& bot : bots) bot->Leave();
    for (auto& client : hostile) client->Stop();
}

bool WaitForJoins(Swarm& swarm, double seconds) {
    const auto settled = [&swarm] {
        for (const auto& bot : swarm.bots) {
            if (!bot->State().welcomed && !bot->State().denied) return false;
        }
        return true;
    };
    swarm.Run(seconds, [&] { return !settled(); });
    for (const auto& bot : swarm.bots) {
        if (!bot->State().welcomed) return false;
    }
    return true;
}

}  // namespace bots

/*
 * Adapts the wait of assignment requests through a LongPollState that the caller owns.
 * ChooseAssignmentWait gives the wait, the caller makes the request, and ApplyAssignmentOutcome
 * must then get that same wait with the result. Nothing here locks or reads a clock.
 */
#include "infra/adapters/managed/managed_long_poll.h"

#include <algorithm>
#include <functional>

namespace infra::adapters::managed {
namespace {

constexpr auto kLoweredCeilingHold = std::chrono::seconds(600);
constexpr int kFailuresBeforeFallback = 2;
constexpr int kBadRequest = 400;

}  // namespace

LongPollState MakeLongPollState(uint32_t longPollSeconds, int32_t retrySeconds, const std::string& instanceId) {
  LongPollState state;
  state.longPollSeconds = static_cast<int>(longPollSeconds);
  state.retrySeconds = retrySeconds;
  // The same spread for the same instance on every run, so a fleet of workers
  // does not come back to long polling all at once.
  const uint64_t hash = std::hash<std::string>{}(instanceId);
  // With retrySeconds 60 the divisor is 31, giving 0 to 30; the added 1 keeps it above zero when
  // retrySeconds is 1.
  state.jitterSeconds = static_cast<int>(hash % static_cast<uint64_t>(retrySeconds / 2 + 1));
  state.floor = std::min(state.longPollSeconds, 5);
  state.current = state.floor;
  state.ceiling = state.longPollSeconds;
  state.backendCap = state.longPollSeconds;
  return state;
}

int ChooseAssignmentWait(LongPollState& state, SteadyTime now) {
  if (state.longPollSeconds > state.ceiling && now >= state.ceilingUntil) state.ceiling = state.longPollSeconds;
  if (state.longPollSeconds == 0 || state.plainNext) {
    state.plainNext = false;
    return 0;
  }
  if (now >= state.fallbackUntil || state.trusted) return state.current;
  return 0;
}

void ApplyAssignmentOutcome(LongPollState& state, SteadyTime now, int waitSeconds, int status, int hold) {
  if (waitSeconds <= 0) return;
  if (status == 200) {
    state.trusted = true;
    state.failures = 0;
    if (hold > 0) state.backendCap = hold;
    else if (hold == 0) state.backendCap = 1;
    state.current = std::min({state.current * 2, state.ceiling, state.backendCap});
    return;
  }
  if (state.current > state.floor) {
    // A failure at 20 lowers the ceiling to 10 and restarts at the floor, so growth stops below
    // the wait that failed.
    state.ceiling = std::max(state.current / 2, state.floor);
    state.ceilingUntil = now + kLoweredCeilingHold;
  }
  state.current = std::min(state.floor, state.backendCap);
  state.trusted = state.trusted && status != kBadRequest;
  if (state.trusted) {
    state.failures += 1;
    // The first two failures in a row cost one plain poll each; the third, or a single 400, starts
    // the fallback.
    if (state.failures <= kFailuresBeforeFallback) {
      state.plainNext = true;
      return;
    }
  }
  state.fallbackUntil = now + std::chrono::seconds(state.retrySeconds + state.jitterSeconds);
  state.failures = 0;
  state.trusted = false;
  state.plainNext = true;
}

}  // namespace infra::adapters::managed

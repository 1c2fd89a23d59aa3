/*
 * Checks the long-poll schedule as plain state plus a time value, with no thread, network or real
 * clock. ChooseAssignmentWait says how long the next request may wait, and ApplyAssignmentOutcome
 * feeds its status and hold back into the same state, so the two calls must alternate. Time moves
 * only when a test adds to it, which makes every expected sequence exact.
 */
#include "infra/adapters/managed/managed_long_poll.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace infra::adapters::managed;
using std::chrono::seconds;

constexpr char kInstance[] = "6f1c2a40-1b2c-4d3e-8f90-0123456789ab";

// Drives the schedule like the poll thread, each request answered by `answer`,
// half a second apart; returns the asked waits.
template <typename Answer>
std::vector<int> Waits(LongPollState& state, SteadyTime& now, int count, Answer answer) {
  std::vector<int> waits;
  for (int i = 0; i < count; ++i) {
    const int wait = ChooseAssignmentWait(state, now);
    const auto [status, hold] = answer(wait);
    // The outcome is applied at the time the wait was chosen, before the half second is added;
    // spans that start here count from that moment.
    ApplyAssignmentOutcome(state, now, wait, status, hold);
    waits.push_back(wait);
    now += std::chrono::milliseconds(500);
  }
  return waits;
}

struct Outcome {
  int status = 200;
  int hold = -1;
};

TEST(LongPoll, WaitsDoubleUpToTheLimitAndFollowTheBackendsHold) {
  LongPollState state = MakeLongPollState(25, 60, kInstance);
  SteadyTime now{};
  // Doubling gives 5, 10, 20 and then 40, which the limit cuts to 25.
  EXPECT_EQ(Waits(state, now, 5, [](int) { return Outcome{}; }), (std::vector<int>{5, 10, 20, 25, 25}));
  // The first request still asks 25, because the hold of 8 is learned from its answer.
  EXPECT_EQ(Waits(state, now, 3, [](int) { return Outcome{200, 8}; }), (std::vector<int>{25, 8, 8}));
  // A hold of 0 brings the wait down to 1, not to a plain poll.
  EXPECT_EQ(Waits(state, now, 2, [](int) { return Outcome{200, 0}; }), (std::vector<int>{8, 1}));
}

TEST(LongPoll, TimeoutAtALongWaitHalvesTheCeilingForTenMinutes) {
  LongPollState state = MakeLongPollState(25, 60, kInstance);
  SteadyTime now{};
  Waits(state, now, 2, [](int) { return Outcome{}; });  // 5, 10: next asks 20
  EXPECT_EQ(Waits(state, now, 1, [](int) { return Outcome{0, -1}; }), (std::vector<int>{20}));
  // The timeout at 20 leaves a ceiling of 10. One plain poll follows, then growth restarts at 5
  // and stops at 10.
  EXPECT_EQ(Waits(state, now, 6, [](int) { return Outcome{}; }), (std::vector<int>{0, 5, 10, 10, 10, 10}));
  now += seconds(600);
  // The first wait is still the 10 reached under the lowered ceiling; after it growth resumes to
  // 20 and 25.
  EXPECT_EQ(Waits(state, now, 3, [](int) { return Outcome{}; }), (std::vector<int>{10, 20, 25}));
}

TEST(LongPoll, ThreeFailuresOrOneBadRequestFallBackToPlainPolls) {
  for (const int status : {0, 500, 400}) {
    LongPollState state = MakeLongPollState(25, 60, kInstance);
    SteadyTime now{};
    // Plain polls succeed here, yet they do not clear the count of failed long polls, or the third
    // failure would not start the fallback.
    const auto failLong = [status](int wait) { return wait > 0 ? Outcome{status, -1} : Outcome{}; };
    const std::vector<int> start = Waits(state, now, 6, failLong);
    if (status == 400) {
      EXPECT_EQ(start, (std::vector<int>{5, 0, 0, 0, 0, 0}));
    } else {
      EXPECT_EQ(start, (std::vector<int>{5, 0, 5, 0, 5, 0}));
    }
    EXPECT_FALSE(state.trusted);
    const SteadyTime fallbackEnd = state.fallbackUntil;
    // With status 400 the fallback starts at 0 s and six requests take 3 s, so at least 60 - 3 =
    // 57 s remain.
    EXPECT_GE(fallbackEnd - now, seconds(57));
    // Plain polls only until the fallback ends, then one long poll.
    for (; now < fallbackEnd; now += seconds(1)) ASSERT_EQ(ChooseAssignmentWait(state, now), 0);
    EXPECT_EQ(ChooseAssignmentWait(state, now), 5);
  }
}

TEST(LongPoll, FallbackSpanIsFixedPerInstanceWithinRetryAndAHalf) {
  for (const char* instance : {kInstance, "0a1b2c3d-4e5f-4a6b-9c8d-7e6f5a4b3c2d", "x"}) {
    const LongPollState first = MakeLongPollState(25, 60, instance);
    const LongPollState again = MakeLongPollState(25, 60, instance);
    EXPECT_EQ(first.jitterSeconds, again.jitterSeconds);
    EXPECT_GE(first.jitterSeconds, 0);
    EXPECT_LE(first.jitterSeconds, 30);
    LongPollState state = first;
    SteadyTime now{};
    ApplyAssignmentOutcome(state, now, ChooseAssignmentWait(state, now), 400, -1);
    // With a retry of 60 and a jitter of 0 to 30, the span lies between 60 and 90 seconds.
    EXPECT_EQ(state.fallbackUntil - now, seconds(60 + first.jitterSeconds));
  }
}

TEST(LongPoll, LongPollingOffAlwaysPollsPlainly) {
  LongPollState state = MakeLongPollState(0, 60, kInstance);
  SteadyTime now{};
  EXPECT_EQ(Waits(state, now, 4, [](int) { return Outcome{}; }), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace

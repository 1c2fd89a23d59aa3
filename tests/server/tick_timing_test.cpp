#include "application/server/tick_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using application::server::internal::FormatTickTimingSummary;
using application::server::internal::RecordTickTiming;
using application::server::internal::SummarizeTickTimings;
using application::server::internal::TickTimings;

struct CostRun {
    double milliseconds = 0.0;
    int count = 0;
};

// Turns every 0.02 s, each running one step, with the given costs in order.
TickTimings TimeTurns(const std::vector<CostRun>& runs) {
    TickTimings timings;
    double start = 10.0;
    for (const CostRun& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            RecordTickTiming(timings, start, start + run.milliseconds / 1000.0, 1);
            start += 0.02;
        }
    }
    return timings;
}

TEST(TickTiming, MedianPercentileAndLongestOfTheTimedTurns) {
    struct Case {
        std::vector<CostRun> runs;
        double median;
        double p99;
        double max;
    };
    const Case cases[] = {
        {{{1.0, 99}, {30.0, 1}}, 1.0, 1.0, 30.0},        // the 99th of 100 is still a fast one
        {{{0.5, 197}, {10.0, 3}}, 0.5, 10.0, 10.0},      // the 198th of 200 is a slow one
        {{{2.0, 50}, {4.0, 50}}, 2.0, 4.0, 4.0},         // lower median of an even count
        {{{0.2, 90}, {250.0, 10}}, 0.2, 250.0, 250.0},   // beyond the buckets: the longest, exactly
    };
    for (const Case& c : cases) {
        const auto summary = SummarizeTickTimings(TimeTurns(c.runs));
        EXPECT_NEAR(summary.median_ms, c.median, 0.0015);
        EXPECT_NEAR(summary.p99_ms, c.p99, 0.0015);
        EXPECT_NEAR(summary.max_ms, c.max, 1e-9);
    }
}

TEST(TickTiming, TurnsWithoutStepsAreNotTimedAndStepsAreCountedAgainstTheSpan) {
    TickTimings timings;
    EXPECT_EQ(SummarizeTickTimings(timings).turns, 0u);
    EXPECT_EQ(SummarizeTickTimings(timings).median_ms, 0.0);

    RecordTickTiming(timings, 1.0, 1.5, 0);  // a poll-only turn, however slow
    EXPECT_EQ(SummarizeTickTimings(timings).turns, 0u);

    // 100 turns 0.02 s apart, the last one catching up with two steps.
    for (int i = 0; i < 100; ++i) {
        const double start = 2.0 + 0.02 * i;
        RecordTickTiming(timings, start, start + 0.0001, i == 99 ? 2 : 1);
    }
    const auto summary = SummarizeTickTimings(timings);
    EXPECT_EQ(summary.turns, 100u);
    EXPECT_EQ(summary.steps, 101u);
    EXPECT_EQ(summary.steps_due, 100u);
    EXPECT_NEAR(summary.max_ms, 0.1, 1e-6);
    EXPECT_EQ(FormatTickTimingSummary(summary).rfind("[Server] Tick timing: 100 turns, 101 steps of 100 due in ", 0),
              0u);
}

}  // namespace

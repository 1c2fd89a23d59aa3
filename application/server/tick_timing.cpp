/*
 * Measures what server turns cost. Each turn that ran a step is counted in a histogram with one
 * bucket per microsecond, from which the summary derives the median, the 99th percentile and how
 * many steps were due, and the last function turns that into a log line. Memory stays fixed
 * however long the server runs.
 */
#include "application/server/tick_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace application::server::internal {
namespace {

// The inverse of kStepSeconds (0.02 s); change both together or the steps due come out wrong.
constexpr double kStepsPerSecond = 50.0;

// The duration, in milliseconds, below or at which the given share of the
// timed turns lies (the nearest-rank percentile).
double PercentileMs(const TickTimings& timings, double share) {
    if (timings.timed_turns == 0) return 0.0;
    // At least 1, so a tiny share still finds the shortest turn. For five turns and a share of
    // 0.5, ceil(2.5) gives the third shortest.
    const auto rank = static_cast<uint64_t>(std::max(1.0, std::ceil(share * static_cast<double>(timings.timed_turns))));
    uint64_t seen = 0;
    for (size_t bucket = 0; bucket < timings.turns_by_microseconds.size(); ++bucket) {
        seen += timings.turns_by_microseconds[bucket];
        if (seen >= rank) {
            // The last bucket gathers everything at or above the limit, so its index is no
            // duration; the longest turn stands in.
            if (bucket == kTickTimingBucketMicroseconds) return timings.longest_seconds * 1000.0;
            return static_cast<double>(bucket) / 1000.0;
        }
    }
    return timings.longest_seconds * 1000.0;
}

}  // namespace

void RecordTickTiming(TickTimings& timings, double startSeconds, double endSeconds, uint32_t stepsRun) {
    // Turns without a step would flood the histogram with idle times and pull the percentiles
    // down.
    if (stepsRun == 0) return;
    if (timings.turns_by_microseconds.empty()) {
        timings.turns_by_microseconds.assign(kTickTimingBucketMicroseconds + 1, 0);
    }
    const double seconds = std::max(0.0, endSeconds - startSeconds);
    const double microseconds = std::floor(seconds * 1e6);
    // Compared as double before the cast, so a huge duration can't overflow size_t. 1234.7
    // microseconds lands in bucket 1234 and reads back as 1.234 ms.
    const size_t bucket = microseconds >= static_cast<double>(kTickTimingBucketMicroseconds)
                              ? kTickTimingBucketMicroseconds
                              : static_cast<size_t>(microseconds);
    ++timings.turns_by_microseconds[bucket];
    ++timings.timed_turns;
    timings.steps += stepsRun;
    timings.longest_seconds = std::max(timings.longest_seconds, seconds);
    // A negative start means that no turn has been timed yet.
    if (timings.first_start_seconds < 0.0) timings.first_start_seconds = startSeconds;
    timings.last_end_seconds = std::max(timings.last_end_seconds, endSeconds);
}

TickTimingSummary SummarizeTickTimings(const TickTimings& timings) {
    TickTimingSummary summary;
    summary.turns = timings.timed_turns;
    summary.steps = timings.steps;
    if (timings.timed_turns == 0) return summary;
    summary.span_seconds = std::max(0.0, timings.last_end_seconds - timings.first_start_seconds);
    // The first timed turn already ran the step that was due when it began.
    summary.steps_due = 1 + static_cast<uint64_t>(std::floor(summary.span_seconds * kStepsPerSecond));
    summary.median_ms = PercentileMs(timings, 0.5);
    summary.p99_ms = PercentileMs(timings, 0.99);
    summary.max_ms = timings.longest_seconds * 1000.0;
    return summary;
}

std::string FormatTickTimingSummary(const TickTimingSummary& summary) {
    char line[256];
    // snprintf cuts the text to fit and always terminates it.
    std::snprintf(line, sizeof line,
                  "[Server] Tick timing: %llu turns, %llu steps of %llu due in %.3f s; "
                  "tick cost median %.3f ms, p99 %.3f ms, max %.3f ms.",
                  static_cast<unsigned long long>(summary.turns), static_cast<unsigned long long>(summary.steps),
                  static_cast<unsigned long long>(summary.steps_due), summary.span_seconds, summary.median_ms,
                  summary.p99_ms, summary.max_ms);
    return line;
}

}  // namespace application::server::internal

#pragma once

// The server's own measure of its tick cost, kept only when asked for (load
// benchmarks and soaks read it from the log at shutdown).

#include <cstdint>
#include <string>
#include <vector>

namespace application::server::internal {

// Tick durations are counted in whole microseconds up to this bound; longer
// ones share the last bucket and only the longest is kept exactly.
inline constexpr uint32_t kTickTimingBucketMicroseconds = 100000;

// The loop turns whose tick ran at least one simulation step.
struct TickTimings {
    std::vector<uint32_t> turns_by_microseconds;  // allocated by the first record
    uint64_t timed_turns = 0;
    uint64_t steps = 0;
    double longest_seconds = 0.0;
    double first_start_seconds = -1.0;  // clock at the start of the first timed turn
    double last_end_seconds = 0.0;
};

struct TickTimingSummary {
    uint64_t turns = 0;
    uint64_t steps = 0;
    uint64_t steps_due = 0;  // at 50 steps per second over the timed span
    double span_seconds = 0.0;
    double median_ms = 0.0;
    double p99_ms = 0.0;
    double max_ms = 0.0;
};

// A turn's tick from start to end on the server clock; turns that ran no
// step are not timed, their cost is only the network poll.
void RecordTickTiming(TickTimings& timings, double startSeconds, double endSeconds, uint32_t stepsRun);
TickTimingSummary SummarizeTickTimings(const TickTimings& timings);
// One log line, "[Server] Tick timing: ..." with every figure of the summary.
std::string FormatTickTimingSummary(const TickTimingSummary& summary);

}  // namespace application::server::internal

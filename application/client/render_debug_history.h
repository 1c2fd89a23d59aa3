#pragma once

// Per-frame render samples for the diagnostics overlay's frame-time graph
// and percentiles.

#include <array>
#include <cstddef>
#include <cstdint>

namespace application::client {

inline constexpr size_t kRenderDebugSamples = 4096;
inline constexpr size_t kRenderDebugBuckets = 120;
inline constexpr double kRenderDebugBucketSeconds = 0.05;
inline constexpr double kRenderDebugSpanSeconds = 6.0;

struct RenderDebugSample {
    double time = 0.0;
    float frameMs = 0.0f;
    float workMs = 0.0f;
    uint64_t drawCalls = 0;
    bool drawCallsValid = false;
};

struct RenderDebugBucket {
    float frameMs = 0.0f;
    float workMs = 0.0f;
    float ageSeconds = 0.0f;
    uint64_t drawCalls = 0;
    bool drawCallsValid = false;
};

struct RenderDebugSnapshot {
    float frameP95Ms = 0.0f;
    float frameP99Ms = 0.0f;
    float spanSeconds = 0.0f;
    std::array<RenderDebugBucket, kRenderDebugBuckets> buckets{};
    uint64_t bucketCount = 0;
};

struct RenderDebugHistory {
    std::array<RenderDebugSample, kRenderDebugSamples> samples{};
    uint64_t writeIndex = 0;
    uint64_t count = 0;
    double lastTime = 0.0;

    // Ignores samples with a non-finite time or a negative or non-finite
    // duration; a time earlier than the last one empties the history first.
    void Append(const RenderDebugSample& sample);
    // The graph of the last 6 seconds and its percentiles, as of `now`.
    void Fill(double now, RenderDebugSnapshot& snapshot) const;
};

}  // namespace application::client

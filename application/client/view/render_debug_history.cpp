/*
 * Records frame timings in a ring and condenses the recent ones into a graph and two percentiles.
 * Append overwrites the oldest sample once the ring is full and expects times that do not run
 * backwards. Fill leaves the ring untouched and walks it from oldest to newest, writing its
 * results into the caller's snapshot.
 */
#include "application/client/view/render_debug_history.h"

#include <algorithm>
#include <cmath>

namespace application::client {
namespace {

// The value of 1-based rank ceil(fraction * k) among the k values.
float Percentile(std::array<float, kRenderDebugSamples>& values, size_t k, double fraction) {
    // For k = 50 and 0.95, 47.5 rounds up to rank 48, index 47. nth_element reorders the first k
    // values but keeps the same set, so the same array can be used for a second percentile. The
    // clamp keeps rank - 1 from wrapping below zero.
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(k)));
    rank = std::clamp<size_t>(rank, 1, k);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                     values.begin() + static_cast<std::ptrdiff_t>(k));
    return values[rank - 1];
}

}  // namespace

void RenderDebugHistory::Append(const RenderDebugSample& sample) {
    if (!std::isfinite(sample.time) || !std::isfinite(sample.frameMs) || !std::isfinite(sample.workMs) ||
        sample.frameMs < 0.0f || sample.workMs < 0.0f) {
        return;
    }
    // Ages are measured against one clock, so samples from before a backward jump cannot be mixed
    // with new ones. Equal times are accepted.
    if (count > 0 && sample.time < lastTime) {
        writeIndex = 0;
        count = 0;
    }
    samples[writeIndex] = sample;
    writeIndex = (writeIndex + 1) % kRenderDebugSamples;
    if (count < kRenderDebugSamples) ++count;
    lastTime = sample.time;
}

void RenderDebugHistory::Fill(double now, RenderDebugSnapshot& snapshot) const {
    snapshot.bucketCount = 0;
    snapshot.frameP95Ms = 0.0f;
    snapshot.frameP99Ms = 0.0f;
    snapshot.spanSeconds = 0.0f;
    if (!std::isfinite(now)) return;

    // Buckets are aligned to absolute multiples of 0.05 seconds rather than to now, so a sample
    // stays in the same bucket from one frame to the next.
    const int64_t current = static_cast<int64_t>(std::floor(now / kRenderDebugBucketSeconds));
    const int64_t first = current - static_cast<int64_t>(kRenderDebugBuckets - 1);
    std::array<RenderDebugBucket, kRenderDebugBuckets> buckets{};
    std::array<bool, kRenderDebugBuckets> used{};
    std::array<float, kRenderDebugSamples> frameTimes{};
    size_t k = 0;
    double oldest = now;

    // Position of the oldest sample. Adding the capacity first keeps the unsigned subtraction from
    // wrapping: writeIndex 3 with count 3 gives 0, and a full ring gives writeIndex itself.
    const uint64_t start = (writeIndex + kRenderDebugSamples - count) % kRenderDebugSamples;
    for (uint64_t i = 0; i < count; ++i) {
        const RenderDebugSample& sample = samples[(start + i) % kRenderDebugSamples];
        const double age = now - sample.time;
        if (age < 0.0 || age > kRenderDebugSpanSeconds) continue;
        frameTimes[k++] = sample.frameMs;
        oldest = std::min(oldest, sample.time);
        const int64_t index = static_cast<int64_t>(std::floor(sample.time / kRenderDebugBucketSeconds));
        // A sample within 6 seconds can still precede the first bucket. At now = 10.02 the first
        // bucket is 81, starting at 4.05; a sample at 4.03 falls in bucket 80 and counts for the
        // percentiles and the span but not for the graph.
        if (index < first || index > current) continue;
        const size_t slot = static_cast<size_t>(index - first);
        RenderDebugBucket& bucket = buckets[slot];
        used[slot] = true;
        // Each figure keeps its own maximum, so a single slow frame stays visible, and the maxima
        // of one bucket may come from different frames.
        bucket.frameMs = std::max(bucket.frameMs, sample.frameMs);
        bucket.workMs = std::max(bucket.workMs, sample.workMs);
        if (sample.drawCallsValid) {
            bucket.drawCalls = std::max(bucket.drawCalls, sample.drawCalls);
            bucket.drawCallsValid = true;
        }
        bucket.ageSeconds =
            static_cast<float>(std::max(0.0, now - static_cast<double>(index) * kRenderDebugBucketSeconds));
    }
    for (size_t slot = 0; slot < kRenderDebugBuckets; ++slot) {
        // Empty buckets are dropped, so a position in the output does not tell the time;
        // ageSeconds does. Entries past bucketCount keep whatever they held before.
        if (used[slot]) snapshot.buckets[snapshot.bucketCount++] = buckets[slot];
    }
    if (k == 0) return;
    snapshot.spanSeconds = static_cast<float>(now - oldest);
    snapshot.frameP95Ms = Percentile(frameTimes, k, 0.95);
    snapshot.frameP99Ms = Percentile(frameTimes, k, 0.99);
}

}  // namespace application::client

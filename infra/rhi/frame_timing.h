// What the renderer's diagnostics read every frame without waiting for the
// GPU: the GPU time of a recent frame, the CPU time of presenting, of the
// frame limiter and of the event pump, and the GPU work submitted; and the
// window's vertical sync with a cached read-back of the swap interval.
#pragma once

#include <cstdint>
#include <optional>

namespace infra {

struct RenderCounters {
    bool valid = false;
    uint64_t drawCalls = 0;
    uint64_t triangles = 0;
    uint64_t vertices = 0;
    uint64_t textureBinds = 0;
    uint64_t textureUploads = 0;
};

struct GpuTimingSample {
    bool supported = false;
    bool available = false;
    double milliseconds = 0.0;  // GPU time of the latest measured frame
    uint64_t frame = 0;         // that frame's number
    uint64_t dropped = 0;
    uint32_t queriesInFlight = 0;
};

// Milliseconds, apart from the two message counts.
struct PlatformFrameTiming {
    double present = 0.0;
    double limiterWait = 0.0;
    double eventPoll = 0.0;
    double messagePeek = 0.0;
    double inputDispatch = 0.0;
    double otherDispatch = 0.0;
    double pumpTail = 0.0;
    double inputMessages = 0.0;
    double otherMessages = 0.0;
    bool valid = false;
};

void PrepareGpuTimingFrame(uint64_t frame, bool enabled);
GpuTimingSample ReadGpuTiming();
// The native device's counters under a native API (not valid without a live
// device), raylib's on OpenGL.
RenderCounters ReadRenderCounters();
// Valid with the five differences only when both snapshots are valid and no
// counter went backwards.
RenderCounters RenderCountersDelta(const RenderCounters& now, const RenderCounters& before);
// Frame and event timing together.
void EnablePlatformFrameTiming(bool enabled);
PlatformFrameTiming ReadPlatformFrameTiming();

namespace render_internal {

void ApplyWindowSync(bool enabled);
// The swap interval, asked of the driver at most every 0.5 s (at once after
// ApplyWindowSync, or for a now earlier than the last read); empty when the
// driver cannot tell.
std::optional<int> ReadWindowSwapInterval(double now);

}  // namespace render_internal

}  // namespace infra

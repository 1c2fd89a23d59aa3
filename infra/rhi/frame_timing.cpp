/*
 * Gathers frame diagnostics from two sources, the native device when native graphics is active and
 * raylib's Zelmoran hooks otherwise, and turns them into plain structs. The hooks fill bare
 * numeric arrays, so each reader here fixes which slot means what and converts units. Counters are
 * running totals, which callers turn into per-frame figures by passing two snapshots to
 * RenderCountersDelta. The sync half shares one cached swap interval: ApplyWindowSync marks it
 * stale and ReadWindowSwapInterval refreshes it.
 */
#include "infra/rhi/frame_timing.h"

#include "infra/rhi/native_graphics.h"
#include "infra/rhi/present_backend.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#include "infra/rhi/glx_swap_interval.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace infra {

void PrepareGpuTimingFrame(uint64_t frame, bool enabled) { ZelmoranPrepareGpuTimingFrame(frame, enabled ? 1 : 0); }

GpuTimingSample ReadGpuTiming() {
    GpuTimingSample sample;
    unsigned long long values[6] = {};
    // A failed call and a zero first slot both return the default sample, so supported stays false
    // and the other slots are never looked at.
    if (ZelmoranReadGpuTiming(values, 6) == 0 || values[0] == 0) return sample;
    sample.supported = true;
    sample.available = values[1] != 0;
    // The hook reports nanoseconds, so 4200000 becomes 4.2 ms. Without a finished result the time
    // is forced to 0, so check available before trusting it.
    sample.milliseconds = sample.available ? static_cast<double>(values[2]) / 1e6 : 0.0;
    sample.frame = values[3];
    sample.queriesInFlight = static_cast<uint32_t>(values[4]);
    sample.dropped = values[5];
    return sample;
}

RenderCounters ReadRenderCounters() {
    RenderCounters counters;
    if (rhi::NativeGraphicsActive()) {
        rhi::Device *device = rhi::NativeDevice();
        if (device == nullptr) return counters;
        const rhi::DeviceCounters &device_counters = device->Counters();
        counters.valid = true;
        counters.drawCalls = device_counters.draws;
        counters.triangles = device_counters.triangles;
        counters.vertices = device_counters.vertices;
        counters.textureBinds = device_counters.textureBinds;
        counters.textureUploads = device_counters.uploads;
        return counters;
    }
    unsigned long long values[5] = {};
    // The hook must report exactly 1. Any other result leaves valid false, which
    // RenderCountersDelta then refuses.
    if (ZelmoranReadRenderCounters(values, 5) != 1) return counters;
    counters.valid = true;
    counters.drawCalls = values[0];
    counters.triangles = values[1];
    counters.vertices = values[2];
    counters.textureBinds = values[3];
    counters.textureUploads = values[4];
    return counters;
}

RenderCounters RenderCountersDelta(const RenderCounters& now, const RenderCounters& before) {
    // The counters are unsigned, so a total that restarted, say 5 draws now against 100 before,
    // would wrap to a huge difference. One counter going backwards discards all five, because the
    // snapshots then no longer belong to the same run of totals.
    if (!now.valid || !before.valid || now.drawCalls < before.drawCalls || now.triangles < before.triangles ||
        now.vertices < before.vertices || now.textureBinds < before.textureBinds ||
        now.textureUploads < before.textureUploads) {
        return RenderCounters{};
    }
    RenderCounters delta;
    delta.valid = true;
    delta.drawCalls = now.drawCalls - before.drawCalls;
    delta.triangles = now.triangles - before.triangles;
    delta.vertices = now.vertices - before.vertices;
    delta.textureBinds = now.textureBinds - before.textureBinds;
    delta.textureUploads = now.textureUploads - before.textureUploads;
    return delta;
}

void EnablePlatformFrameTiming(bool enabled) {
    ZelmoranEnableFrameTiming(enabled ? 1 : 0);
    ZelmoranEnableEventTiming(enabled ? 1 : 0);
}

PlatformFrameTiming ReadPlatformFrameTiming() {
    double frame[3] = {};
    double events[6] = {};
    ZelmoranReadFrameTiming(frame);
    ZelmoranReadEventTiming(events);
    PlatformFrameTiming timing;
    // The hooks measure in seconds, so 0.002 becomes 2 ms. The last two event slots are message
    // counts and must stay unscaled.
    timing.present = frame[0] * 1000.0;
    timing.limiterWait = frame[1] * 1000.0;
    timing.eventPoll = frame[2] * 1000.0;
    timing.messagePeek = events[0] * 1000.0;
    timing.inputDispatch = events[1] * 1000.0;
    timing.otherDispatch = events[2] * 1000.0;
    timing.pumpTail = events[3] * 1000.0;
    timing.inputMessages = events[4];
    timing.otherMessages = events[5];
    timing.valid = true;
    return timing;
}

namespace render_internal {

namespace {

// A negative lastReadback means the driver was never asked, so the first read cannot be answered
// from the cache.
struct SwapReadback {
    double lastReadback = -1.0;
    bool readbackDirty = false;
    std::optional<int> reportedInterval;
};

SwapReadback &Readback() {
    static SwapReadback readback;
    return readback;
}

constexpr double kReadbackPeriod = 0.5;

std::optional<int> ReadDriverSwapInterval() {
    if (rhi::NativeGraphicsActive()) return rhi::NativeSwapInterval();
    // Linux asks GLX_EXT_swap_control, the counterpart of WGL's swap interval query.
    return QueryGlxSwapInterval(static_cast<GLFWwindow *>(GetWindowHandle()));
}

}  // namespace

void ApplyWindowSync(bool enabled) {
    if (enabled) {
        // raylib toggles fullscreen when the flag passed here differs from the window's current
        // state. A fullscreen window must therefore pass the flag again, or turning sync on would
        // drop it back to windowed.
        SetWindowState(FLAG_VSYNC_HINT | (IsWindowFullscreen() ? static_cast<unsigned>(FLAG_FULLSCREEN_MODE) : 0u));
        if (rhi::NativeGraphicsActive()) {
            rhi::SetNativeSwapInterval(-1);
        } else {
            // Adaptive sync where the driver has it: a late frame tears instead of waiting a whole refresh.
            // Without a current context GLFW has no interval to set, so only the window flag changes.
            const bool tear = glfwGetCurrentContext() != nullptr &&
                              (glfwExtensionSupported("WGL_EXT_swap_control_tear") ||
                               glfwExtensionSupported("GLX_EXT_swap_control_tear"));
            if (glfwGetCurrentContext() != nullptr) glfwSwapInterval(tear ? -1 : 1);
            SetPresentBackendSync(true);
        }
    } else {
        ClearWindowState(FLAG_VSYNC_HINT);
        if (rhi::NativeGraphicsActive()) {
            rhi::SetNativeSwapInterval(0);
        } else {
            if (glfwGetCurrentContext() != nullptr) glfwSwapInterval(0);
            SetPresentBackendSync(false);
        }
    }
    // Set on every path, so the next read asks the driver what it really accepted instead of
    // repeating the value from before the change.
    Readback().readbackDirty = true;
}

std::optional<int> ReadWindowSwapInterval(double now) {
    SwapReadback &readback = Readback();
    // After a read at 10.0, a call at 10.3 returns the cached value and one at 10.5 asks again. A
    // call at 9.0 also asks, since a clock that restarted would otherwise keep the old value until
    // it caught up. An empty answer is cached like any other, so a driver that cannot tell is not
    // asked every frame either.
    if (!readback.readbackDirty && readback.lastReadback >= 0.0 && now >= readback.lastReadback &&
        now - readback.lastReadback < kReadbackPeriod) {
        return readback.reportedInterval;
    }
    readback.reportedInterval = ReadDriverSwapInterval();
    readback.readbackDirty = false;
    readback.lastReadback = now;
    return readback.reportedInterval;
}

}  // namespace render_internal

}  // namespace infra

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

// Five render counters of one frame or of the debug panel's own drawing.
struct RenderDebugCounters {
    bool valid = false;
    uint64_t drawCalls = 0;
    uint64_t triangles = 0;
    uint64_t vertices = 0;
    uint64_t textureBinds = 0;
    uint64_t textureUploads = 0;
};

// One kind of scene object counted while the overlay is shown.
struct RenderObjectDebugStats {
    uint32_t total = 0;
    uint32_t inView = 0;
    uint32_t drawn = 0;  // filled by the draw passes
    uint32_t skipped = 0;
    uint32_t considered = 0;
    bool drawnKnown = false;
};

enum class RenderObjectKind : uint32_t { Players = 0, Projectiles = 1, Decor = 2, Drawings = 3, MapShapes = 4 };
inline constexpr size_t kRenderObjectKinds = 5;

// The frame pacing as it stands; not valid before the renderer started.
struct PresentationDiagnostics {
    bool valid = false;
    int32_t fpsLimit = -1;
    int32_t appliedTargetFps = 0;
    int32_t monitorRefreshRate = 0;
    bool focused = false;
    bool inGame = false;
    bool vsyncRequested = false;
    bool vsyncApplied = false;
    bool swapIntervalKnown = false;
    int32_t swapInterval = 0;
};

// Milliseconds of the window system's side of a frame, apart from the two message counts.
struct PlatformTimingDiagnostics {
    bool valid = false;
    double present = 0.0;
    double limiterWait = 0.0;
    double eventPoll = 0.0;
    double messagePeek = 0.0;
    double inputDispatch = 0.0;
    double otherDispatch = 0.0;
    double pumpTail = 0.0;
    double inputMessages = 0.0;
    double otherMessages = 0.0;
};

struct GpuTimingDiagnostics {
    bool supported = false;
    bool available = false;
    double milliseconds = 0.0;
    uint64_t frame = 0;
    int32_t framesBehind = 0;  // -1 when the lag does not fit
};

// One GPU memory category; a budget of 0 is none.
struct RenderMemoryRow {
    const char* label = "";
    uint64_t bytes = 0;
    uint64_t budget = 0;
};
inline constexpr size_t kRenderMemoryRows = 9;

inline constexpr size_t kRenderPassTimes = 6;

// A timing group and its two measured parts:
// Frame: the frame's CPU time; the scene pass and the HUD.
// Scene: the scene pass; its start and the world scene.
// World: the world scene; the map pass and the world-space passes.
// Hud: the HUD layers; the abyss and the HUD itself.
enum class RenderTimingGroup : uint32_t { Frame = 0, Scene = 1, World = 2, Hud = 3 };
inline constexpr size_t kRenderTimingGroups = 4;

struct RenderDebugSnapshot {
    uint64_t frameIndex = 0;
    float frameMs = 0.0f;
    float cpuMs = 0.0f;
    RenderDebugCounters frameCounters{};
    RenderDebugCounters panelCounters{};  // the debug panel's own drawing
    GpuTimingDiagnostics gpu{};
    // Filled in detailed frames only.
    bool detailed = false;
    PresentationDiagnostics presentation{};
    PlatformTimingDiagnostics platform{};
    uint64_t uploadsThisFrame = 0;
    uint64_t bakesThisFrame = 0;
    std::array<RenderMemoryRow, kRenderMemoryRows> memory{};
    uint32_t memoryRowCount = 0;
    // The scene population, in RenderObjectKind order, with the view it was counted in.
    std::array<RenderObjectDebugStats, kRenderObjectKinds> objects{};
    float viewX = 0.0f, viewY = 0.0f, viewWidth = 0.0f, viewHeight = 0.0f;
    bool mapBoundsValid = false;
    float mapX = 0.0f, mapY = 0.0f, mapWidth = 0.0f, mapHeight = 0.0f;
    uint32_t terrainChunks = 0;
    uint32_t terrainChunksDrawn = 0;
    // The CPU milliseconds of six frame passes: scene begin, map and
    // preparation, portals and haze, effects, players, HUD; measured only by
    // the world frame.
    bool passesValid = false;
    std::array<float, kRenderPassTimes> passMs{};
    // What four timing groups spend outside their two measured parts (ms, at
    // least 0), in RenderTimingGroup order.
    std::array<float, kRenderTimingGroups> remainderMs{};
    // The frame-time graph of the last seconds (Fill below).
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
    double lastTime = -1.0;

    // Ignores samples with a non-finite time or a negative or non-finite
    // duration; a time earlier than the last one empties the history first.
    void Append(const RenderDebugSample& sample);
    // Empty, as before the first sample (the samples themselves stay).
    void Reset() {
        writeIndex = 0;
        count = 0;
        lastTime = -1.0;
    }
    // The graph of the last 6 seconds and its percentiles, as of `now`.
    void Fill(double now, RenderDebugSnapshot& snapshot) const;
};

}  // namespace application::client

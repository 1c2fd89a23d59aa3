#pragma once
// What the renderer measures for the diagnostics overlay: the snapshot being
// built and the last published one, the counter start values of the frame and
// of the debug panel, the frame-time history, and the scene population block.
#include <cstdint>
#include <vector>

#include "application/client/view/render_debug_history.h"
#include "infra/rhi/frame_timing.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}
namespace application {
struct MapVisual;
}

namespace infra::render_internal {

struct RenderState;

// Counts the scene population in the world pass, before the draw passes mark
// what they submit; set by the debug frame's start, which the world frame lies below.
using ScenePopulationCounter = void (*)(RenderState&, const core::GameState&, const application::MapVisual&,
                                        const Camera2D&);

// The CPU milliseconds of one timing group of the world frame and of its two
// measured parts (application::client::RenderTimingGroup).
struct RenderTimingGroupMs {
    float total = 0.0f;
    float parts[2] = {0.0f, 0.0f};
};

struct RenderDebugState {
    application::client::RenderDebugSnapshot frame{};
    application::client::RenderDebugSnapshot published{};
    bool detailed = false;
    bool frameBegun = false;
    bool panelOpen = false;
    bool panelTotalsThisFrame = false;
    bool platformTimingEnabled = false;
    bool timingRequested = false;   // asks for per-pass timing tables
    // The timing tables of the frame, written by the world frame as it draws.
    bool timingValid = false;
    RenderTimingGroupMs timing[application::client::kRenderTimingGroups]{};
    bool historyRequested = false;  // the overlay wants the frame-time graph
    RenderCounters frameStart{};
    RenderCounters panelStart{};
    RenderCounters panelTotals{};
    uint64_t startUploads = 0;
    uint64_t startBakes = 0;
    application::client::RenderDebugHistory history{};

    // Scene population: counted while the overlay is shown, in the collect frames.
    bool enabled = false;
    bool collect = false;
    ScenePopulationCounter countPopulation = nullptr;
    const void* lastMapStorage = nullptr;
    Rectangle view{};
    Rectangle mapBounds{};
    bool mapBoundsValid = false;
    uint32_t terrainChunks = 0;
    uint32_t terrainChunksDrawn = 0;  // chunks marked in `chunkDrawn`
    // One flag per object, set by the draw passes when they submit it.
    std::vector<uint8_t> decorDrawn;
    std::vector<uint8_t> drawingDrawn;
    std::vector<uint8_t> chunkDrawn;
    // One per shape of a vector map, set with each terrain chunk that draws it.
    std::vector<uint8_t> shapeDrawn;
};

}  // namespace infra::render_internal

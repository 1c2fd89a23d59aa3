#pragma once

// The map's ambience: a sparse field of small particles (motes, flakes,
// streaks or warm sparks) drifting with time but anchored in the world. Each
// particle is a pure function of its cell, its place in the cell, the map's
// seed and the time, so a camera jump never moves one.

#include <cstdint>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr uint32_t kAmbientCapacity = 512;
inline constexpr uint32_t kAmbientVisits = 2048;
inline constexpr float kAmbientCell = 64.0f;

struct AmbientParticle {
    int32_t cellX = 0;
    int32_t cellY = 0;
    uint8_t place = 0;  // 0..3 within the cell
    uint8_t kind = 0;
    uint32_t mapSeed = 0;
    uint32_t seed = 0;
    bool valid = false;
    Vector2 position{};
};

struct AmbientRenderState {
    std::vector<AmbientParticle> particles;  // at most kAmbientCapacity
    uint32_t count = 0;
    uint32_t capacity = kAmbientCapacity;
    uint8_t kind = 0;
    uint32_t mapRevision = 0;
    uint64_t drawingHash = 0;
    float lastTime = 0.0f;
    bool valid = false;
};

// The share of candidate places that hold a particle.
float AmbientProbability(float density);

// Updates the particles for this frame and draws them under `camera`.
// Without a visual-layer state a process-wide field serves, seeded as for a
// map of revision 0 and no drawings. Time running backwards rebuilds it.
void DrawMapAmbient(const application::MapVisual& visual, const Camera2D& camera, float time,
                    MapVisualRenderState* state);

}  // namespace infra::render_internal

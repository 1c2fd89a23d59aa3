#pragma once
// The GPU side of the players' neon ribbons: two float history targets used
// in turn, the update and ribbon programs, the empty vertex array they draw
// from, and the per-slot tint. The code is in infra/render/players/.
#include <array>
#include <cstdint>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// Uniform locations, update program first.
enum NeonTrailUniform : int32_t {
    kNeonUpdateHistory = 0,
    kNeonFrameSeconds,
    kNeonBodies,
    kNeonHeads,
    kNeonTorsos,
    kNeonGestures,
    kNeonRevisions,
    kNeonDrawHistory,
    kNeonMvp,
    kNeonAccents,
    kNeonUniformCount,
};

struct PlayerNeonTrailState {
    std::array<RenderTexture, 2> history{};
    Shader updateShader{};
    Shader drawShader{};
    uint32_t vertexArray = 0;
    int32_t current = 0;      // the history target holding the newest frame
    int32_t playerCount = 0;  // 1 + the highest slot active since the last reset
    bool unavailable = false;  // creation failed once: never retried
    std::array<int32_t, kNeonUniformCount> locations{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::array<float, 4>, 16> accents{};  // alpha below 0.5: the default cyan
};

}  // namespace infra::render_internal

#pragma once
// The smoke behind each rocket: one soft, noisy puff per live trail sample
// with the smoke program, or two stacked additive lines per segment and a
// connector to the rocket's rear without it.
#include <cstdint>

#include "raylib_core/raylib.h"

namespace core {
struct GameState;
struct Position;
}  // namespace core

namespace infra::render_internal {

struct RenderState;

// Puff geometry of one sample: its size and shape come from the world cell
// it lies in and its trail slot, so a place always gives the same puff.
struct SmokePuff {
    float width = 0.0f;
    float height = 0.0f;
    uint32_t hash = 0;
    float age = 0.0f;  // 0 fresh, 1 spent
};
SmokePuff ShapeSmokePuff(float x, float y, float life, uint32_t trailSlot);

// localPlayer and positions are not read.
void DrawProjectileTrails(const core::GameState& game, int localPlayer, const core::Position* positions,
                          const RenderState& state, const Rectangle& view, float time);

// The smoke program's text, with its palette marker.
const char* SmokeProgramSource();

}  // namespace infra::render_internal

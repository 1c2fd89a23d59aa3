#pragma once
// The debris pool: every dust mote, chip and spark of the world in one
// bounded vector of the render state, advanced in fixed 60 Hz steps over the
// map (sparks die on terrain, everything else bounces) and emptied at a new
// match or when particles are switched off. Main thread only.
#include <cstddef>

#include "infra/render/state/debris_particle.h"

namespace core {
struct GameMap;
}

namespace infra::render_internal {

struct RenderState;

inline constexpr size_t kDebrisLimit = 1024;
inline constexpr float kDebrisStep = 1.0f / 60.0f;
inline constexpr float kDebrisGravity = 420.0f;  // units per second squared, downwards

// Appends while the pool holds fewer than kDebrisLimit particles; a particle
// that finds it full is dropped and false returned.
bool AppendDebris(RenderState& state, const DebrisParticle& particle);

// Free places left in the pool.
size_t DebrisRoom(const RenderState& state);

// Empties the pool (its capacity stays) and forgets the untaken step time.
void ClearDebrisPool(RenderState& state);

// Takes at most 0.05 s of the frame step and integrates the pool in whole
// steps of 1/60 s, keeping the rest for the next frame.
void StepDebrisPool(RenderState& state, float frameStep, const core::GameMap& map);

}  // namespace infra::render_internal

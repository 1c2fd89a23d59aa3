#pragma once
// The renderer's measurements for the diagnostics overlay: a measured frame
// begins before drawing and is published after presenting; the debug panel's
// own drawing is bracketed so that its draw calls can be told apart; the
// frame-time history keeps the last 4096 frames. Main thread only.
#include <cstdint>

#include "infra/render/state/debug_panel.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/raylib.h"

namespace infra {

namespace render_internal {

// Clears the frame's snapshot, starts the GPU timing of the next frame and
// reads the counters the frame is measured against. The population block is
// zeroed, the five kinds marked drawn-known, and the population collected in
// this frame when `detailed` (the overlay is shown).
void BeginRenderDebug(RenderState& state, bool detailed);
// frameMs is the window system's frame time, cpuMs the frame's CPU time,
// timeSeconds a steady clock; nothing happens outside a begun frame.
void PublishRenderDebug(RenderState& state, float frameMs, float cpuMs, double timeSeconds);
// The overlay asks for the frame-time graph in the next publication.
void RequestRenderDebugHistory(RenderState& state);

// The world rectangle the camera sees, grown by a positive margin; zero for a
// screen that is not a positive finite size or a camera that is not finite.
// A zoom that is not above 0 counts as 1.
Rectangle DebugViewport(const Camera2D& camera, float margin);
// The same for a given screen size.
Rectangle DebugViewportFor(const Camera2D& camera, float margin, float screenWidth, float screenHeight);

// The bytes of a texture with all its mipmap levels (at least one).
uint64_t TextureMipChainBytes(const Texture& texture);

// The bytes of a mesh's vertex attributes and indices as uploaded.
uint64_t MeshGeometryBytes(const Mesh& mesh);

struct RenderWork {
    uint64_t uploads = 0;
    uint64_t bakes = 0;
};
// The upload and bake counters of the caches that exist.
RenderWork CountRenderWork(const RenderState& state);

}  // namespace render_internal

}  // namespace infra

#pragma once

// The two fixed-order halves of a world frame between the camera and the
// composite: the CPU preparation of the scene, then the world passes drawn
// back to front. Each pass may rely on what the earlier ones left in the
// render state for this frame. Every world frame driver calls both.

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;
struct WorldFrameContext;

// Points the context at the visual the rest of the frame draws (the
// braziers' visual when the map has braziers).
void PrepareWorldScene(WorldFrameContext& context, RenderState& state);
// Between BeginScenePass and EndScenePass.
void RenderWorldScene(const WorldFrameContext& context, RenderState& state);

// The render state's camera moved by (sin 47t, cos 53t) times the shake
// amplitude, while the shake switch is on and the amplitude exceeds 0.1.
Camera2D ShakenCamera(const RenderState& state, float sceneTime);

// The world seen through a camera centred on its target, with 96 units of
// margin on each side; rotation is ignored and a zoom that is not positive
// counts as 1.
Rectangle BuildVisibleWorldBounds(const Camera2D& camera);
Rectangle BuildVisibleWorldBounds(const Camera2D& camera, int screenWidth, int screenHeight);

// Inclusive tests: touching counts as visible.
bool IsVisiblePoint(const Rectangle& rect, Vector2 point, float radius);
bool IntersectsBounds(const Rectangle& rect, float x, float y, float width, float height);

// Whether the frame's point lights reach the flora; returns the previous value.
bool SetFloraPointLightingForTesting(bool enabled);
bool FloraPointLightingForTesting();

// Forgets what the world frame derived from the last map (the abyss range
// and the tile map's vector conversion); called when a new arena is prepared.
void ResetWorldFrameMapCaches(RenderState& state);

}  // namespace infra::render_internal

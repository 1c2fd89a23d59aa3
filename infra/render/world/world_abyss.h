#pragma once

// Below the lowest solid terrain the screen fades into black over a band of
// world height, and everything below the band is black: a screen-space
// overlay drawn after the composite, from a range cached per map.

#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
}

namespace infra::render_internal {

// World y where the fade starts and where it is fully black; (0, 0) for none.
struct AbyssRange {
    float start = 0.0f;
    float end = 0.0f;
};

AbyssRange GetWorldAbyssRange(const core::GameMap& map);
void DrawWorldAbyss(const core::GameMap& map, const Camera2D& camera);
// Forgets the cached range; called when a new arena is prepared.
void ResetWorldAbyss();

// The fade's alpha at a screen row between the fade's top and bottom rows.
unsigned char AbyssAlpha(float row, float top, float bottom);

}  // namespace infra::render_internal

#pragma once
// The colour of each of the sixteen robot colour families: the accent, the
// armour (body A) and the metal (body B), and the gamma that lightens or
// darkens the body. The robot atlas tints with it; the robot's effects read
// the same table.
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct ColorwayPalette {
    Color accent{};
    Color armor{};
    Color metal{};
    float gamma = 1.0f;
};

// A colourway above 15 reads as the classic family (0).
const ColorwayPalette& GetColorwayPalette(int colorway);

}  // namespace infra::render_internal

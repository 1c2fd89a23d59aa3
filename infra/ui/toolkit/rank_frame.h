#pragma once
// The square ornament around a player's portrait: the ten tier frames from
// their images, the obsidian (10) and porcelain (11) frames from vector
// shapes, and a plain outline for any other index. Main thread only.
#include "raylib_core/raylib.h"

namespace infra::ui {

// The frame of `index` in the largest square centred in `area`; a tier whose
// image is not loaded draws the outline. Nothing for an area without size.
void DrawRankFrame(Rectangle area, int index);

// The accent of a tier or frame, used for its label and progress bar.
Color RankedTierAccent(int index);

}  // namespace infra::ui

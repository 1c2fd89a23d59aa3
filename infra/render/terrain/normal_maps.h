#pragma once

// Normal maps derived from a colour image's luminance, for materials that ask
// for relief but bring no normal map of their own.

#include <vector>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The longer side of a derived normal map.
inline constexpr int kNormalMapSide = 256;

// The size an image of width x height is reduced to first (never enlarged).
void NormalMapSize(int width, int height, int& outWidth, int& outHeight);

// One normal per pixel from the luminance slope, neighbours wrapping around
// as the repeating texture does.
std::vector<Color> DeriveNormalPixels(const Color* pixels, int width, int height);

}  // namespace infra::render_internal

// The backdrop's gradient as the map decor tests expect it on screen.
#pragma once

#include "raylib_core/raylib.h"

namespace map_decor_test {

// Row y of a gradient from top to bottom over `rows` rows, as the rasteriser
// interpolates it at the pixel centre.
inline Color GradientRow(Color top, Color bottom, int y, int rows) {
    const float t = (static_cast<float>(y) + 0.5f) / static_cast<float>(rows);
    auto mix = [t](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(static_cast<float>(a) + (static_cast<float>(b) - a) * t + 0.5f);
    };
    return Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

}  // namespace map_decor_test

#pragma once
// The default robot's source sprites: eight parts in the classic colours on
// one atlas, with the point of each that the robot drawing places. The
// robot's atlas generator writes them at one pixel to the pixel; the
// collection's generator paints them larger for its portraits.
#include <vector>

#include "tools/art/raster.h"

namespace zm_vedav_art {

struct Part {
    const char* name;
    int x, y, w, h;
    float rootX, rootY, tipX, tipY;
};

inline constexpr int kImageWidth = 672;
inline constexpr int kImageHeight = 160;

// Head, torso, upper arm, forearm, thigh, shin, launcher and hook.
extern const std::vector<Part> kParts;

// Paints every part into its rectangle; a canvas of several pixels to the
// unit paints them at that size.
void PaintAtlas(zm_art::Canvas& canvas);

}  // namespace zm_vedav_art

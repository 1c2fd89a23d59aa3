#pragma once

// A screen-aligned light image made over the view plus a margin of texels
// on every side, so that a camera moving by less than the margin reads the
// same image shifted instead of making it again. The image's texels keep
// their place in the world: where the camera moves by whole texels, the
// frame reads texel centres, as if the image had been made for it.

#include <array>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct ScreenCover {
    Camera2D camera{};     // the frame's camera the image was made for
    int screenWidth = 0;   // the frame's screen in its projection's units
    int screenHeight = 0;
    double scale = 1.0;  // texels per screen unit
    int margin = 0;      // texels on each side beyond the screen
    int width = 0;       // the image's size in texels, margins included
    int height = 0;
};

// The texels to add on each side of a w x h image: an eighth of its longer
// side, fewer when the image would exceed maxPixels or maxSide.
int ScreenCoverMargin(int w, int h, double maxPixels, int maxSide);

// The camera to make the image through, into a target of cover.width x
// cover.height texels with an orthographic projection over its texels.
Camera2D ScreenCoverCamera(const ScreenCover& cover);

// Whether the image made for `cover` serves a frame through `camera` on a
// screen of w x h units: the same screen, zoom and rotation, and a shift that
// leaves a texel of margin for filtering (none when there is no shift).
bool ScreenCoverHolds(const ScreenCover& cover, Camera2D camera, int w, int h);

// The frame's shift against the image, in screen units with y down: a world
// point shown at frame point p is at image point p + shift (margin aside).
Vector2 ScreenCoverShift(const ScreenCover& cover, Camera2D camera);

// Where the terrain programs read the image from the frame drawn through
// `camera` into `viewport`: (origin x, origin y, extent x, extent y) in
// window pixels, for texture((gl_FragCoord.xy - origin) / extent).
std::array<float, 4> ScreenCoverSampleRect(const ScreenCover& cover, Camera2D camera,
                                           const std::array<int, 4>& viewport);

// The union of rectangles (min x, min y, max x, max y) as rectangles that
// do not overlap: bands between the rectangles' y edges, each holding the
// merged x spans of the rectangles across it, a band joined to the one
// below where their spans are the same. Shared edges are the very values
// given, so pixels along them fall in exactly one piece. Empty rectangles
// are left out.
std::vector<std::array<float, 4>> DisjointUnion(const std::vector<std::array<float, 4>>& rects);

// The texel rectangles (x, y, width, height in a target's framebuffer, rows
// bottom up) that the world rectangles `bounds` (x, y, width, height) cover
// through `camera` in a target of width x height texels whose projection is
// its texels with y down, as pieces that do not overlap, a texel wider on
// every side.
std::vector<std::array<int, 4>> CoveredTexelAreas(Camera2D camera, const std::vector<std::array<float, 4>>& bounds,
                                                  int width, int height);

}  // namespace infra::render_internal

/*
 * Does the arithmetic that lets a light image drawn once with a margin serve later frames whose
 * camera has moved a little. A ScreenCover records the camera, scale and sizes the image was made
 * for. ScreenCoverHolds has to accept a frame before ScreenCoverSampleRect is used for it, since
 * the shift both rest on assumes equal zoom and rotation. Separately, CoveredTexelAreas projects
 * world rectangles into target texels and passes them through DisjointUnion, so that no texel is
 * listed twice. Nothing here keeps state.
 */
#include "infra/render/terrain/screen_cover.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace infra::render_internal {

int ScreenCoverMargin(int w, int h, double maxPixels, int maxSide) {
    // A 1920 x 1080 image starts from 240; with maxPixels 3000000 it steps down to 141, where 2202
    // x 1362 is 2999124. Zero comes back without a test of the bare image.
    int margin = std::max(w, h) / 8;
    const auto fits = [&](int m) {
        const double width = w + 2.0 * m;
        const double height = h + 2.0 * m;
        return width * height <= maxPixels && width <= maxSide && height <= maxSide;
    };
    while (margin > 0 && !fits(margin)) --margin;
    return margin;
}

Camera2D ScreenCoverCamera(const ScreenCover& cover) {
    Camera2D camera = cover.camera;
    const float s = static_cast<float>(cover.scale);
    // The margin is in texels, so it is added after scaling: offset 960 at scale 0.5 with margin
    // 120 becomes 600.
    camera.offset = {cover.camera.offset.x * s + static_cast<float>(cover.margin),
                     cover.camera.offset.y * s + static_cast<float>(cover.margin)};
    camera.zoom = cover.camera.zoom * s;
    return camera;
}

Vector2 ScreenCoverShift(const ScreenCover& cover, Camera2D camera) {
    const Camera2D& made = cover.camera;
    // With rotation the axes mix, so the frame's target is projected whole through the image's
    // camera; the frame itself shows that point at its own offset.
    if (made.rotation != 0.0f) {
        const Vector2 p = GetWorldToScreen2D(camera.target, made);
        return {p.x - camera.offset.x, p.y - camera.offset.y};
    }
    // Worked in double from the differences, so that a whole-pixel move
    // gives a whole shift.
    const double dx = (static_cast<double>(camera.target.x) - made.target.x) * made.zoom +
                      (static_cast<double>(made.offset.x) - camera.offset.x);
    const double dy = (static_cast<double>(camera.target.y) - made.target.y) * made.zoom +
                      (static_cast<double>(made.offset.y) - camera.offset.y);
    return {static_cast<float>(dx), static_cast<float>(dy)};
}

bool ScreenCoverHolds(const ScreenCover& cover, Camera2D camera, int w, int h) {
    if (cover.width <= 0 || cover.height <= 0 || cover.screenWidth != w || cover.screenHeight != h ||
        cover.camera.zoom != camera.zoom || cover.camera.rotation != camera.rotation) {
        return false;
    }
    const Vector2 shift = ScreenCoverShift(cover, camera);
    if (shift.x == 0.0f && shift.y == 0.0f) return true;
    // Margin 100 at scale 0.5 leaves 99 texels, a move of 198 screen units. Margin 0 gives -1
    // here, so only the zero shift accepted above passes.
    const double room = cover.margin - 1.0;
    return std::isfinite(shift.x) && std::isfinite(shift.y) && std::fabs(shift.x * cover.scale) <= room &&
           std::fabs(shift.y * cover.scale) <= room;
}

std::array<float, 4> ScreenCoverSampleRect(const ScreenCover& cover, Camera2D camera,
                                           const std::array<int, 4>& viewport) {
    const Vector2 shift = ScreenCoverShift(cover, camera);
    const double vx = viewport[0];
    const double vy = viewport[1];
    const double vw = std::max(1, viewport[2]);
    const double vh = std::max(1, viewport[3]);
    // Window pixels per texel along each axis.
    const double perTexelX = vw / (cover.screenWidth * cover.scale);
    const double perTexelY = vh / (cover.screenHeight * cover.scale);
    const double m = cover.margin;
    const double originX = vx - (shift.x * cover.scale + m) * perTexelX;
    // Window rows count upwards while the shift counts down, so the origin is measured from the
    // viewport's top. At scale 1 with viewport and screen both 1080 high, margin 100 and cover
    // height 1280, no shift gives -100 and a shift of 20 gives -80.
    const double originY = vy + vh - (cover.height - m - shift.y * cover.scale) * perTexelY;
    return {static_cast<float>(originX), static_cast<float>(originY), static_cast<float>(cover.width * perTexelX),
            static_cast<float>(cover.height * perTexelY)};
}

std::vector<std::array<float, 4>> DisjointUnion(const std::vector<std::array<float, 4>>& rects) {
    std::vector<float> edges;
    for (const std::array<float, 4>& r : rects) {
        // The negated tests also drop NaN edges, which would break the ordering the sort relies
        // on.
        if (!(r[0] < r[2]) || !(r[1] < r[3])) continue;
        edges.push_back(r[1]);
        edges.push_back(r[3]);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::array<float, 4>> out;
    std::vector<std::pair<float, float>> spans;
    std::vector<size_t> below;  // the previous band's pieces in `out`
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const float y0 = edges[k];
        const float y1 = edges[k + 1];
        spans.clear();
        for (const std::array<float, 4>& r : rects) {
            // Bands lie between neighbouring edges, so a rectangle either crosses the whole band
            // or misses it. An empty y extent cannot pass, which leaves only x to test for
            // emptiness.
            if (r[0] < r[2] && r[1] <= y0 && r[3] >= y1) spans.emplace_back(r[0], r[2]);
        }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<float, float>> merged;
        for (const auto& span : spans) {
            if (!merged.empty() && span.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, span.second);
            } else {
                merged.push_back(span);
            }
        }
        const bool same = merged.size() == below.size() &&
                          std::equal(merged.begin(), merged.end(), below.begin(), [&](const auto& m, size_t at) {
                              return out[at][0] == m.first && out[at][2] == m.second && out[at][3] == y0;
                          });
        if (same) {
            for (const size_t at : below) out[at][3] = y1;
            continue;
        }
        // An empty band clears the list too, so pieces with equal spans are not joined across a
        // gap.
        below.clear();
        for (const auto& m : merged) {
            below.push_back(out.size());
            out.push_back({m.first, y0, m.second, y1});
        }
    }
    return out;
}

std::vector<std::array<int, 4>> CoveredTexelAreas(Camera2D camera, const std::vector<std::array<float, 4>>& bounds,
                                                  int width, int height) {
    std::vector<std::array<float, 4>> rects;
    for (const std::array<float, 4>& b : bounds) {
        const float x0 = b[0];
        const float y0 = b[1];
        const float x1 = x0 + b[2];
        const float y1 = y0 + b[3];
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        // Under a rotated camera any corner can be the extreme one, so all four are projected and
        // their bounding box is taken.
        for (const Vector2 corner : {Vector2{x0, y0}, Vector2{x1, y0}, Vector2{x0, y1}, Vector2{x1, y1}}) {
            const Vector2 p = GetWorldToScreen2D(corner, camera);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        // A texel past each side: a texel whose centre a quad's edge
        // grazes is inside the rectangle however the rasterizer rounds.
        const float left = std::max(0.0f, std::floor(minX) - 1.0f);
        const float top = std::max(0.0f, std::floor(minY) - 1.0f);
        const float right = std::min(static_cast<float>(width), std::ceil(maxX) + 1.0f);
        const float bottom = std::min(static_cast<float>(height), std::ceil(maxY) + 1.0f);
        if (left < right && top < bottom) rects.push_back({left, top, right, bottom});
    }
    std::vector<std::array<int, 4>> areas;
    for (const std::array<float, 4>& piece : DisjointUnion(rects)) {
        const int x0 = static_cast<int>(piece[0]);
        const int y0 = static_cast<int>(piece[1]);
        const int x1 = static_cast<int>(piece[2]);
        const int y1 = static_cast<int>(piece[3]);
        // Piece rows run down and framebuffer rows up: in a target 100 high, rows 10 to 30 become
        // y 70, height 20. The casts are exact, since the edges were made whole before the union.
        if (x0 < x1 && y0 < y1) areas.push_back({x0, height - y1, x1 - x0, y1 - y0});
    }
    return areas;
}

}  // namespace infra::render_internal

/*
 * Builds cracks as chains of tapering line segments and measures points against them.
 * makeFractures draws which blocks crack and has blockFractures lay out a main crack with up to
 * three side branches, kept inside the block's box. sampleFractures takes such a segment list and
 * returns how far a point lies in a crack and how strongly it belongs to the raised lip beside it.
 * Random draws are addressed by block, stream and number, so each decision has its own number.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr int kCrackedStream = 417;
constexpr int kCrackStream = 1051;

Point clampToBox(Point p, SurfaceBlock const& box) {
    return {std::clamp(p.x, box.x, box.x + box.width), std::clamp(p.y, box.y, box.y + box.height)};
}

std::vector<FractureSegment> blockFractures(Geometry const& geometry, std::vector<float> const& p, int b) {
    SurfaceBlock const& box = geometry.blockBoxes[b];
    const float x = box.x, y = box.y, w = box.width, h = box.height;
    auto r = [&](int s) { return blockRandom(geometry, b, kCrackStream, s); };

    const int side = static_cast<int>(std::floor(r(0) * 4.0f));
    const float a = r(1) * 0.76f + 0.12f;
    const float e = r(2) * 0.76f + 0.12f;
    Point start;
    Point end;
    switch (side) {
        case 0: start = {x, y + a * h}; end = {x + w, y + e * h}; break;
        case 1: start = {x + w, y + a * h}; end = {x, y + e * h}; break;
        case 2: start = {x + a * w, y}; end = {x + e * w, y + h}; break;
        // Also catches a draw of exactly 1, which would make side 4.
        default: start = {x + a * w, y + h}; end = {x + e * w, y}; break;
    }
    float dx = end.x - start.x;
    float dy = end.y - start.y;

    if (r(130) < p[11]) {
        StoneSurface const* outline =
            static_cast<std::size_t>(b) < geometry.outlines.size() ? &geometry.outlines[b] : nullptr;
        if (outline && !outline->polygon.empty()) {
            const int n = static_cast<int>(outline->polygon.size());
            start = outline->polygon[std::min(static_cast<int>(std::floor(r(131) * n)), n - 1)];
        } else {
            const float inset = r(132) * 0.12f + 0.04f;
            start = {x + (r(133) < 0.5f ? inset : w - inset), y + (r(134) < 0.5f ? inset : h - inset)};
        }
        const Point centre{x + w * 0.5f, y + h * 0.5f};
        // Runs from the start through the centre and 70 percent as far beyond: from (0, 0) in a
        // unit box to (0.85, 0.85).
        end = clampToBox({centre.x + 0.7f * (centre.x - start.x), centre.y + 0.7f * (centre.y - start.y)}, box);
        dx = end.x - start.x;
        dy = end.y - start.y;
        // A start almost at the centre leaves no usable direction, so the crack heads for the box
        // corner instead.
        if (std::fabs(dx) + std::fabs(dy) < 0.001f) {
            dx = x - start.x;
            dy = y - start.y;
        }
    }

    std::vector<FractureSegment> segments;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A crack needs a direction; a block without extent has none to give.
    if (!(length > 0.0f)) return segments;
    const float reach = (r(3) * 0.45f + 0.55f) * p[7];
    // Longer cracks get more steps: reach 0.8 and length 1.5 give 4 + 3 = 7. The cap of 16 keeps
    // the offset draws, 11 to 25, clear of the width draws, 41 to 55.
    const int count = std::clamp(static_cast<int>(std::floor(reach * length * 4.0f)) + 3, 4, 16);
    const float perpX = -dy / length;
    const float perpY = dx / length;
    const float jitter = std::min(0.24f * length, 0.5f);
    float width = r(4) * 0.45f + 0.8f;
    Point previous = start;
    for (int k = 1; k <= count; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(count);
        Point q{start.x + reach * dx * t, start.y + reach * dy * t};
        if (k < count) {
            const float offset = (r(10 + k) - 0.5f) * p[8] * jitter;
            q.x += offset * perpX;
            q.y += offset * perpY;
        }
        q = clampToBox(q, box);
        // Becomes the start width of the following segment, so the outline has no jumps; the last
        // step tapers to 0.
        const float next = k < count ? (r(40 + k) * 0.7f + 0.65f) * std::pow(1.0f - t, 0.65f) : 0.0f;
        segments.push_back({previous.x, previous.y, q.x, q.y, width, next});
        previous = q;
        width = next;
    }

    const int n = count;
    for (int k = 0; k < 3; ++k) {
        if (!(r(80 + k) < (k == 0 ? p[6] : 0.45f * p[6]))) continue;
        // Picks a segment of the main crack other than its first. Branch segments are appended
        // behind index n - 1 and so cannot be picked.
        const int index = std::clamp(static_cast<int>(std::floor(r(90 + k) * static_cast<float>(n - 2))) + 1, 1, n - 1);
        FractureSegment const& from = segments[index];
        // Position and width are copied out here because the push_back calls below may reallocate
        // the vector and leave from dangling.
        const Point origin{from.startX, from.startY};
        const float startWidth = 0.58f * from.startWidth;
        const float sign = r(100 + k) < 0.5f ? 1.0f : -1.0f;
        // A full unit across the crack plus 0.3 along it, so the branch leaves at about 73
        // degrees, to the side chosen by sign.
        const float dirX = 0.3f * dx / length + sign * dy / length;
        const float dirY = 0.3f * dy / length - sign * dx / length;
        const float branch = (r(110 + k) * 0.23f + 0.13f) * std::min(w, h);
        const Point tip = clampToBox({origin.x + dirX * branch, origin.y + dirY * branch}, box);
        // The bend lies 55 percent of the way to the tip, pushed along the main crack by an amount
        // that grows with p[8].
        const Point middle = clampToBox({origin.x + 0.55f * (tip.x - origin.x) + dx / length * p[8] * branch * 0.22f,
                                         origin.y + 0.55f * (tip.y - origin.y) + dy / length * p[8] * branch * 0.22f},
                                        box);
        segments.push_back({origin.x, origin.y, middle.x, middle.y, startWidth, 0.55f * startWidth});
        segments.push_back({middle.x, middle.y, tip.x, tip.y, 0.55f * startWidth, 0.0f});
    }
    return segments;
}

}  // namespace

std::vector<std::vector<FractureSegment>> makeFractures(Geometry const& geometry, Rule const& rule) {
    std::vector<float> const& p = rule.parameters;
    std::vector<std::vector<FractureSegment>> fractures(geometry.blockBoxes.size());
    // Still returns one empty list per block, so the result can be indexed by block either way.
    if (p[2] == 0.0f || p[4] == 0.0f) return fractures;
    for (std::size_t b = 0; b < fractures.size(); ++b) {
        const int block = static_cast<int>(b);
        if (blockRandom(geometry, block, kCrackedStream, 0) < p[4]) fractures[b] = blockFractures(geometry, p, block);
    }
    return fractures;
}

FractureSample sampleFractures(float x, float y, std::vector<FractureSegment> const& segments, float widthScale,
                               float pixelSize) {
    float crack = 0.0f;
    float lipMax = 0.0f;
    const float half = pixelSize * 0.5f;
    for (FractureSegment const& s : segments) {
        const float ex = s.endX - s.startX;
        const float ey = s.endY - s.startY;
        const float lengthSquared = ex * ex + ey * ey;
        // Clamping to the box can make both ends coincide; such a segment is measured from its
        // start point.
        const float e = lengthSquared > 0.0f ? clamp01(((x - s.startX) * ex + (y - s.startY) * ey) / lengthSquared) : 0.0f;
        const float t = s.startWidth + (s.endWidth - s.startWidth) * e;
        const float nx = x - (s.startX + e * ex);
        const float ny = y - (s.startY + e * ey);
        // Distance to the crack's wall, negative inside.
        const float g = std::sqrt(nx * nx + ny * ny) - t * widthScale;
        // Cracks thinner than 0.25 fade in proportion: a width of 0.1 gives at most 0.4.
        const float m = std::min(4.0f * t, 1.0f);
        // Spreads the wall over one pixel: v is 0 half a pixel inside, 0.5 on the wall and 1 half
        // a pixel outside. pixelSize must be above 0, since it divides here.
        const float v = (g + half) / (2.0f * half);
        const float k = v < 0.0f ? m : (v > 1.0f ? 0.0f : (1.0f - smoothstep(v)) * m);
        crack = std::max(crack, k);
        // The lip peaks half a pixel outside the wall and fades to nothing over the crack's scaled
        // width plus half a pixel.
        const float z = std::fabs(g - half) / (t * widthScale + half);
        const float lip = z > 1.0f ? 0.0f : m * (1.0f - smoothstep(z));
        lipMax = std::max(lipMax, lip);
    }
    // The lip gives way to the crack: crack 0.25 and lipMax 0.8 give 0.6, and a full crack gives
    // 0.
    return {crack, (1.0f - crack) * lipMax};
}

}  // namespace material_lab::detail

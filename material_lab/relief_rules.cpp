/*
 * Gives each stone its own worn, chipped and tilted surface by rewriting the height plane. It
 * first draws a fixed set of random traits per block box, so that all pixels of a stone agree on
 * them, and then combines those traits with per-pixel noise and the distance to the stone's
 * border. The geometry passed in may carry polygon outlines, which move the scars onto the real
 * contour and add facets. Heights build on what earlier rules left, and the edge plane is only
 * read. Normals are requested last because they depend on the finished heights.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr float kReliefTwoPi = 6.2831853f;
constexpr int kScarCount = 5;

struct Scar {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

struct StoneRelief {
    float heightScale = 1.0f;
    float bevelScale = 1.0f;
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    Scar scars[kScarCount];
    float facetCos = 1.0f;
    float facetSin = 0.0f;
    StoneSurface const* outline = nullptr;
};

StoneRelief stoneRelief(Geometry const& geometry, std::vector<float> const& p, int b) {
    SurfaceBlock const& box = geometry.blockBoxes[b];
    StoneRelief stone;
    // The random value is stretched from 0..1 to -1..1 before scaling. With p[3] = 1 and a random
    // value of 0.75 the scale is 1 + 0.5 * 0.38 = 1.19.
    stone.heightScale = 1.0f + (2.0f * blockRandom(geometry, b, 83, 1) - 1.0f) * p[3] * 0.38f;
    stone.bevelScale = 1.0f + (2.0f * blockRandom(geometry, b, 83, 2) - 1.0f) * p[4] * 0.8f;
    stone.tiltX = 2.0f * blockRandom(geometry, b, 83, 3) - 1.0f;
    stone.tiltY = 2.0f * blockRandom(geometry, b, 83, 4) - 1.0f;
    // The outline list may be shorter than the box list, so the pointer stays null for blocks
    // without an entry. It points into the geometry, which must outlive the stone.
    if (static_cast<std::size_t>(b) < geometry.outlines.size()) stone.outline = &geometry.outlines[b];

    std::vector<Point> boxCorners;
    std::vector<Point> const* corners = &boxCorners;
    if (stone.outline && !stone.outline->polygon.empty()) {
        corners = &stone.outline->polygon;
    } else {
        boxCorners = {{box.x, box.y},
                      {box.x + box.width, box.y},
                      {box.x + box.width, box.y + box.height},
                      {box.x, box.y + box.height}};
    }
    const int n = static_cast<int>(corners->size());
    for (int q = 0; q < kScarCount; ++q) {
        auto r = [&](int s) { return blockRandom(geometry, b, 1901 + q, s); };
        // The minimum covers a random value of exactly 1. With n = 4, 0.6 gives side 2, while 1.0
        // would give 4 and is pulled back to 3, whose end wraps round to corner 0.
        const int k = std::min(static_cast<int>(std::floor(r(0) * n)), n - 1);
        Point const& from = (*corners)[k];
        Point const& to = (*corners)[(k + 1) % n];
        // Scar centres stay between 10% and 90% of the side, away from its corners. The radius
        // drawn below is at least 0.1, so dividing by it later is well defined.
        const float along = r(1) * 0.8f + 0.1f;
        stone.scars[q] = {from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along, r(2) * 0.3f + 0.1f};
    }
    if (stone.outline) {
        const float angle = blockRandom(geometry, b, 1921, 0) * kReliefTwoPi;
        stone.facetCos = std::cos(angle);
        stone.facetSin = std::sin(angle);
    }
    return stone;
}

}  // namespace

void applyRelief(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    detach(state.height);
    std::vector<float>& height = *state.height;
    std::vector<float> const& edge = *state.edge;

    std::vector<StoneRelief> stones;
    stones.reserve(geometry.blockBoxes.size());
    for (std::size_t b = 0; b < geometry.blockBoxes.size(); ++b) stones.push_back(stoneRelief(geometry, p, static_cast<int>(b)));

    // Each noise call has a cache of its own, because a cache remembers one salt and one lattice
    // cell; sharing it between calls would make nearly every lookup a refill.
    NoiseCache waveNoise, rippleNoise, wearCache;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            const int b = pixel.block;
            if (b < 0 || static_cast<std::size_t>(b) >= stones.size()) continue;
            const float x = pixelCentreX(geometry, column);
            StoneRelief const& stone = stones[b];
            SurfaceBlock const& box = geometry.blockBoxes[b];

            // The block index is part of the salt, so the pattern breaks off at a joint instead of
            // running on into the next stone.
            const float wave = noise(geometry.seed, 2.0f * p[6] * x, 2.0f * p[6] * y, b + 101, waveNoise);
            const float ripple = noise(geometry.seed, 5.0f * p[6] * x, 5.0f * p[6] * y, b + 102, rippleNoise);
            const float wearNoise = noise(geometry.seed, 1.2f * x, 1.2f * y, b + 1911, wearCache);
            const float worn = p[10] * smoothstep((wearNoise - 0.3f) * 2.2f);
            // The lower limit keeps noise from shrinking the bevel to nothing. With wave and
            // ripple both 0 and p[5] = 1 the sum is -0.05, and 0.15 is used.
            const float waveFactor = std::max((1.6f * (wave - 0.5f) + 0.5f * (ripple - 0.5f)) * p[5] + 1.0f, 0.15f);
            const float bevel = (1.5f * worn + 1.0f) * p[1] * stone.bevelScale * waveFactor;
            const float border = std::min(pixel.jointDistance, pixel.outerDistance);
            // A bevel of zero width means a flat top and must not reach the division. Otherwise
            // the profile climbs to 1 where the border is a full bevel width away. Wear lowers the
            // exponent, which lifts the slope and rounds it.
            const float profile =
                bevel <= 0.0f ? 1.0f
                              : 0.52f + 0.48f * std::pow(smoothstep(border / bevel), (1.0f - 0.35f * worn) * p[9]);
            float scar = 0.0f;
            for (Scar const& s : stone.scars) {
                const float dx = x - s.x;
                const float dy = y - s.y;
                // The strongest scar wins, so overlapping scars don't add up. At half its radius a
                // scar counts smoothstep(0.5) = 0.5.
                scar = std::max(scar, smoothstep(1.0f - std::sqrt(dx * dx + dy * dy) / s.radius));
            }
            // Scars only bite near the border: their weight fades to zero at 1.8 bevel widths, and
            // the 0.05 minimum keeps the divisor above zero.
            const float breakWeight = p[11] * (1.0f - smoothstep(border / std::max(1.8f * bevel, 0.05f)));
            const float u = (x - box.x) / box.width * 2.0f - 1.0f;
            const float v = (y - box.y) / box.height * 2.0f - 1.0f;
            const float dome = 0.2f * p[7] * (1.0f - u * u) * (1.0f - v * v);
            const float tilt = (stone.tiltX * u + stone.tiltY * v) * 0.18f * p[8];
            float facet = 0.0f;
            float heightFactor = 1.0f;
            if (stone.outline) {
                // Two creases at right angles, turned by the stone's random angle, cross at the
                // box centre. The facet term is zero there and is subtracted, so the surface falls
                // away from the middle.
                facet = (std::fabs(stone.facetCos * u + stone.facetSin * v) * 0.11f +
                         std::fabs(stone.facetCos * v - stone.facetSin * u) * 0.07f) *
                        stone.outline->facetStrength;
                heightFactor = stone.outline->heightFactor;
            }
            // Stones start at height 0.5, so subtracting 0.5 keeps only what earlier rules
            // changed. An untouched pixel with a relief sum of 1, p[0] = 0.8 and edge 0 ends at
            // 0.8.
            height[i] = clamp01(height[i] - 0.5f +
                                (stone.heightScale * profile * heightFactor + dome + tilt - facet -
                                 scar * breakWeight * 0.15f) * p[0] -
                                edge[i] * p[2] * 0.28f);
        }
    }
    deriveNormals(state, 1.0f, geometry);
}

}  // namespace material_lab::detail

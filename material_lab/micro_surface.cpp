/*
 * Adds small pits, grains and fine roughness to the height of the stones, then asks for new
 * normals because the height has changed. Features sit on a jittered grid whose cells are worked
 * out from the seed on demand, so no feature list is kept. Positions are relative to the stone's
 * box and the block number enters the salts, so the pattern belongs to the stone rather than to
 * the window.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr float kDiagonal = 0.70710678f;
// Headings in steps of 45 degrees; the same index must be used in both tables.
constexpr float kDirectionCos[8] = {1.0f, kDiagonal, 0.0f, -kDiagonal, -1.0f, -kDiagonal, 0.0f, kDiagonal};
constexpr float kDirectionSin[8] = {0.0f, kDiagonal, 1.0f, kDiagonal, 0.0f, -kDiagonal, -1.0f, -kDiagonal};

struct Features {
    float grain = 0.0f;
    float pit = 0.0f;
};

// The pits and grains of the 3 x 3 feature cells around a point, in feature-cell units.
Features features(std::uint32_t seed, int block, float fx, float fy, float density) {
    // The stride of 11 keeps the salts of different blocks apart. This function uses offsets 0 to
    // 7, and the fine noise in applyMicroSurface takes offset 8 (1609), so a further draw needs a
    // free offset.
    const int salt = 11 * block + 1601;
    const int ci0 = static_cast<int>(std::floor(fx));
    const int cj0 = static_cast<int>(std::floor(fy));
    Features found;
    for (int cj = cj0 - 1; cj <= cj0 + 1; ++cj) {
        for (int ci = ci0 - 1; ci <= ci0 + 1; ++ci) {
            if (!(latticeValue(seed, ci, cj, salt) < density)) continue;
            const float ox = (fx - static_cast<float>(ci)) - 0.2f - 0.6f * latticeValue(seed, ci, cj, salt + 1);
            const float oy = (fy - static_cast<float>(cj)) - 0.2f - 0.6f * latticeValue(seed, ci, cj, salt + 2);
            // With lattice values in 0..1, q below 1 needs a scaled distance under 0.47, and
            // aspect stretches that by at most 1.3, to about 0.61. The cut-off therefore only
            // saves work, and the 3 x 3 cells are enough.
            if (std::fabs(ox) > 0.75f || std::fabs(oy) > 0.75f) continue;
            // A lattice value of exactly 1 would give 8, one past the end of the tables.
            const int k = std::min(static_cast<int>(std::floor(8.0f * latticeValue(seed, ci, cj, salt + 3))), 7);
            const float along = ox * kDirectionCos[k] + oy * kDirectionSin[k];
            const float across = oy * kDirectionCos[k] - ox * kDirectionSin[k];
            const float aspect = 0.65f * latticeValue(seed, ci, cj, salt + 5) + 0.65f;
            const float q = (0.6f * std::sqrt(along * along + across * across / (aspect * aspect)) +
                             0.4f * (std::fabs(across) / aspect + std::fabs(along))) /
                            (0.22f * latticeValue(seed, ci, cj, salt + 4) + 0.25f);
            if (!(q < 1.0f)) continue;
            const float amplitude = (0.45f * latticeValue(seed, ci, cj, salt + 6) + 0.55f) * smoothstep(1.0f - q);
            // Overlapping features of a kind do not add up; the strongest one counts.
            if (latticeValue(seed, ci, cj, salt + 7) >= 0.65f) {
                found.grain = std::max(found.grain, amplitude);
            } else {
                found.pit = std::max(found.pit, amplitude);
            }
        }
    }
    return found;
}

}  // namespace

void applyMicroSurface(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    // In these cases the height could not change, so returning early also avoids a needless
    // request for normals.
    if (p[0] == 0.0f || p[2] == 0.0f || p[3] == 0.0f) return;
    if (p[4] == 0.0f && p[5] == 0.0f && p[6] == 0.0f) return;
    detach(state.height);
    std::vector<float>& height = *state.height;
    // A feature cell spans at least 1.5 pixels: at resolution 10, a size of 0.085 is raised to
    // 0.15.
    const float cellSize = std::max(p[1], 1.5f / geometry.resolution);
    NoiseCache wearNoise, fineNoise;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            const int b = pixel.block;
            if (b < 0 || static_cast<std::size_t>(b) >= geometry.blockBoxes.size()) continue;
            const float x = pixelCentreX(geometry, column);
            const float lx = x - geometry.blockBoxes[b].x;
            const float ly = y - geometry.blockBoxes[b].y;
            const float e = std::min(pixel.outerDistance, pixel.jointDistance) / (0.8f * cellSize + 0.06f);
            // The share of relief held back near an outline or joint. It falls from p[7] to 0 over
            // 0.8 * cellSize + 0.06 cells, which is 0.128 for a cellSize of 0.085.
            const float keep = e < 0.0f ? p[7] : (e > 1.0f ? 0.0f : p[7] * (1.0f - smoothstep(e)));
            const float wear = noise(geometry.seed, 0.65f * p[9] * lx, 0.65f * p[9] * ly, b + 1801, wearNoise);
            // p[8] blends from an even density of p[2] to one steered by the wear noise, which
            // gathers the features in patches.
            const float density = ((1.0f - p[8]) + p[8] * smoothstep((wear - 0.35f) * 2.5f)) * p[2];
            const Features f = features(geometry.seed, b, lx / cellSize, ly / cellSize, density);
            const float fine = noise(geometry.seed, 1.7f * lx / cellSize, 1.7f * ly / cellSize, 11 * b + 1609, fineNoise);
            // Grains raise and pits lower. The clamp limits the change to p[0] * p[3], so 0.45 and
            // 0.022 move the height by at most 0.0099.
            const float v = std::clamp((fine - 0.5f) * p[6] * 0.22f * density + f.grain * p[5] - f.pit * p[4], -1.0f, 1.0f);
            height[i] = clamp01(height[i] + v * p[0] * p[3] * (1.0f - keep));
        }
    }
    // Has to follow the height changes. When deferred, the strength of 1 stands until a later rule
    // asks for another.
    deriveNormals(state, 1.0f, geometry);
}

}  // namespace material_lab::detail

/*
 * Lays a brushed patina over the stone colours. A list of elongated dabs is drawn up for each
 * block before the pixel loop; each stone pixel then blends the dabs of its own block that reach
 * it and shifts its colour by their tone, glint and hue. Noise roughens the outlines of the dabs
 * and adds streaks and grain. Dabs are never shared between blocks, so brushwork stops at the edge
 * of a stone.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// Measured in half axes of a dab. With noise in 0..1 the outline swells to at most 1.125, which at
// full sharpness lies 1.125 / 0.88, or about 1.28, from the centre, so this bound cuts off nothing
// visible.
constexpr float kDabReach = 1.4f;

// Position and half axes are in cells. Tone is a factor on the existing colour, negative to
// darken, while glint and hue are amounts to add.
struct Dab {
    float x = 0.0f;
    float y = 0.0f;
    float halfLength = 0.0f;
    float halfWidth = 0.0f;
    float cosine = 1.0f;
    float sine = 0.0f;
    float tone = 0.0f;
    float glint = 0.0f;
    float hue = 0.0f;
};

std::vector<Dab> dabs(Geometry const& geometry, std::vector<float> const& p, int b) {
    SurfaceBlock const& box = geometry.blockBoxes[b];
    // Larger stones get more dabs, a 2 x 3 box 6 + 4 = 10, and the upper limit of 24 bounds the
    // work per pixel.
    const int count = std::clamp(static_cast<int>(std::floor(box.width * box.height)) + 4, 5, 24);
    std::vector<Dab> list;
    list.reserve(count);
    for (int k = 0; k < count; ++k) {
        // Draws are addressed by dab and slot number, so using slot 7 in only one branch does not
        // shift the others.
        auto r = [&](int s) { return blockRandom(geometry, b, 300 + k, s); };
        Dab dab;
        const float angle = (r(0) - 0.5f) * 0.8f + p[7] * kRadiansPerDegree;
        dab.cosine = std::cos(angle);
        dab.sine = std::sin(angle);
        // For draws in 0..1, a light dab gets a tone of 0.45 to 1.55 times p[2] plus a glint; a
        // dark one gets -0.15 to -0.85 times p[3].
        if (r(1) > 0.4f) {
            dab.tone = (r(2) * 1.1f + 0.45f) * p[2];
            dab.glint = (r(7) * 0.5f + 0.5f) * p[2] * 0.09f;
        } else {
            dab.tone = -p[3] * (r(2) * 0.7f + 0.15f);
        }
        dab.x = box.x + r(3) * box.width;
        dab.y = box.y + r(4) * box.height;
        dab.halfLength = (r(5) * 0.38f + 0.12f) * box.width * p[1];
        dab.halfWidth = (r(6) * 0.25f + 0.08f) * box.height * p[1];
        dab.hue = (r(8) - 0.5f) * 2.0f * p[4] * 0.045f;
        list.push_back(dab);
    }
    return list;
}

}  // namespace

void applyPaintedSurface(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    // p[0] scales the whole colour change, so at zero neither dabs nor a colour plane of its own
    // are needed.
    if (p[0] == 0.0f) return;
    std::vector<std::vector<Dab>> blockDabs;
    blockDabs.reserve(geometry.blockBoxes.size());
    for (std::size_t b = 0; b < geometry.blockBoxes.size(); ++b) blockDabs.push_back(dabs(geometry, p, static_cast<int>(b)));

    detach(state.color);
    std::vector<Pixel>& color = *state.color;
    const float sharpness = p[5];
    NoiseCache patchNoise, streakNoise, grainNoise;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            const int b = pixel.block;
            if (b < 0 || static_cast<std::size_t>(b) >= blockDabs.size()) continue;
            const float x = pixelCentreX(geometry, column);
            const float patch = noise(geometry.seed, 2.7f * x, 2.7f * y, b + 344, patchNoise);
            float total = 0.0f;
            float tone = 0.0f;
            float glint = 0.0f;
            float hue = 0.0f;
            for (Dab const& dab : blockDabs[b]) {
                const float dx = x - dab.x;
                const float dy = y - dab.y;
                // Rotates the offset into the dab's own frame and scales it, so that the nominal
                // outline lies at distance 1.
                const float u = (dab.cosine * dx + dab.sine * dy) / dab.halfLength;
                const float v = (dab.cosine * dy - dab.sine * dx) / dab.halfWidth;
                // The negated form also skips a NaN, such as 0 / 0 from a dab of zero size.
                if (!(std::fabs(u) <= kDabReach && std::fabs(v) <= kDabReach)) continue;
                const float round = std::sqrt(u * u + v * v);
                // A faceted distance: (1, 0) gives 0.88 and (0.7, 0.7) gives 0.868. Sharpness
                // moves the outline from round towards this shape.
                const float angular = 0.88f * std::max(std::fabs(u), std::fabs(v)) + 0.36f * std::min(std::fabs(u), std::fabs(v));
                const float shape = round + (angular - round) * sharpness;
                // Depth inside the outline, whose border the patch noise shifts by up to 0.125.
                // The divisor sets the width of the fade, from 0.55 at sharpness 0 to 0.13 at 1,
                // so it stays positive over that range.
                const float z = (1.0f - shape + 0.25f * (patch - 0.5f)) / (0.55f - 0.42f * sharpness);
                if (z < 0.0f) continue;
                float weight = z > 1.0f ? 1.0f : smoothstep(z);
                if (weight == 0.0f) continue;
                const float streak = noise(geometry.seed, 1.3f * u, 7.0f * v, b + 346, streakNoise);
                weight *= 1.0f + (streak - 0.5f) * p[6] * 0.5f;
                total += weight;
                tone += weight * dab.tone;
                glint += weight * dab.glint;
                hue += weight * dab.hue;
            }
            // Averages overlapping dabs once their weights pass 1: weights 0.8 and 0.7 with tones
            // 0.4 and -0.2 give 0.18 / 1.5 = 0.12. Smaller totals stay undivided, so a dab fades
            // out at its rim.
            if (total > 1.0f) {
                tone /= total;
                glint /= total;
                hue /= total;
            }
            Pixel& c = color[i];
            const float brightest = static_cast<float>(std::max({c.r, c.g, c.b})) / 255.0f;
            // Drops towards 0 beside joints and outlines and on nearly black pixels. p[9] sets how
            // far that holds back the paint; at p[9] = 1 and protect = 0 the amount is 0.
            const float protect = smoothstep(std::min(pixel.jointDistance, pixel.outerDistance) / 0.14f) * clamp01(brightest / 0.1f);
            const float amount = (1.0f - (1.0f - protect) * p[9]) * p[0];
            const float grain = (noise(geometry.seed, 8.0f * x, 8.0f * y, b + 349, grainNoise) - 0.5f) * p[8] * 0.018f;
            const float r = channelValue(c.r);
            const float g = channelValue(c.g);
            const float bl = channelValue(c.b);
            // Tone scales with the channel, while glint and grain shift the three alike. A
            // positive hue lifts blue most, red by 0.65 of it, and lowers green by 0.35.
            c.r = channelByte(r + (r * tone + glint + 0.65f * hue + grain) * amount);
            c.g = channelByte(g + (g * tone + glint - 0.35f * hue + grain) * amount);
            c.b = channelByte(bl + (bl * tone + glint + hue + grain) * amount);
        }
    }
}

}  // namespace material_lab::detail

/*
 * Ages the stones with stains, eroded borders and cracks, changing colour and height together so
 * that dark marks and dents coincide. The cracks are built once per rule, before the pixel loop,
 * and then sampled for each stone pixel. Pixels outside the stones are left alone, and the normals
 * follow from the final heights.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

void applyImperfections(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    detach(state.color);
    detach(state.height);
    const std::vector<std::vector<FractureSegment>> fractures = makeFractures(geometry, rule);
    std::vector<Pixel>& color = *state.color;
    std::vector<float>& height = *state.height;
    const float crackWidth = (0.025f * p[2] + 0.018f) * p[5];
    const float pixelSize = 1.0f / geometry.resolution;
    NoiseCache stainCache, grainNoise;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            const int b = pixel.block;
            if (b < 0) continue;
            const float x = pixelCentreX(geometry, column);
            const float stainNoise = noise(geometry.seed, x * p[3] * 1.15f, y * p[3] * 1.15f, 44, stainCache);
            const float grain = noise(geometry.seed, 7.0f * p[3] * x, 7.0f * p[3] * y, 45, grainNoise);
            // Stains begin where the noise passes 0.28 and are full from about 0.73, which leaves
            // clear patches between them.
            const float stain = smoothstep((stainNoise - 0.28f) * 2.2f);
            // The eroded band is 0.08 to 0.23 cells wide. It reuses the stain noise, so the band
            // is widest where stains are strong.
            const float v = std::min(pixel.jointDistance, pixel.outerDistance) / (stainNoise * 0.15f + 0.08f);
            const float erosion = v < 0.0f ? grain : (v > 1.0f ? 0.0f : (1.0f - smoothstep(v)) * grain);
            FractureSample sample;
            // A block without a crack list keeps the default sample, with neither crack nor lip.
            if (static_cast<std::size_t>(b) < fractures.size()) {
                sample = sampleFractures(x, y, fractures[b], crackWidth, pixelSize);
            }
            const float crack = sample.crack * p[2];
            const float lip = p[2] * sample.lip * p[9];
            // The factor can fall below zero: with stain, erosion, crack and their parameters all
            // 1 and no lip it is -0.31. channelByte then returns 0.
            const float factor = 1.0f - stain * p[0] * 0.25f - erosion * p[1] * 0.24f - crack * 0.82f + 0.16f * lip;
            Pixel& c = color[i];
            c.r = channelByte(channelValue(c.r) * factor);
            c.g = channelByte(channelValue(c.g) * factor);
            c.b = channelByte(channelValue(c.b) * factor);
            // Grain is centred on 0.5, so it raises some pixels and lowers others, while erosion
            // and cracks only lower.
            height[i] = clamp01(height[i] + p[1] * (grain - 0.5f) * 0.035f - erosion * p[1] * 0.12f -
                                crack * p[10] * 0.28f + lip * 0.009f);
        }
    }
    deriveNormals(state, 1.0f, geometry);
}

}  // namespace material_lab::detail

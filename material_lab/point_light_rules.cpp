/*
 * Adds the light of one point source to the colours of block pixels, with a diffuse and a specular
 * part, distance fading and shadows cast by the height plane. For a pixel in range it finds the
 * direction to the light, samples the heights on the way there for the shade, and adds the result
 * to the pixel's colour. Heights, normals and occlusion are only read, and no pixel reads
 * another's colour, so their order does not matter. detail::apply resolves the normals beforehand.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr float kNearlyZero = 0.00001f;
constexpr int kMinShadowSamples = 2;
constexpr int kMaxShadowSamples = 64;
// Once a pixel is this dark in shadow, further samples cannot matter.
constexpr float kShadowFloor = 0.01f;

}  // namespace

void applyPointLighting(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    const float lightX = p[0];
    const float lightY = p[1];
    const float lightHeight = p[2];
    const float range = p[3];
    const float intensity = p[4];
    const float red = p[5];
    const float green = p[6];
    const float blue = p[7];
    const float shadowStrength = p[8];
    const float falloff = p[9];
    const float gloss = p[10];
    const float roughness = p[11];
    // Nothing to add: leave a shared colour plane shared.
    if (intensity == 0.0f || (red == 0.0f && green == 0.0f && blue == 0.0f)) return;

    // Must precede the reference to the colours below, so that the writes go to this state's own
    // plane.
    detach(state.color);
    const float r = geometry.resolution;
    // Roughness 0 gives 64, a tight highlight; roughness 1 gives 4, a broad one.
    const float shininess = (1.0f - roughness) * 60.0f + 4.0f;
    std::vector<Pixel>& color = *state.color;
    std::vector<float> const& height = *state.height;
    std::vector<float> const& occlusion = *state.occlusion;
    std::vector<Normal> const& normals = *state.normal;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            if (geometry.pixels[i].block < 0) continue;
            const float h = height[i];
            const Normal& n = normals[i];
            const float x = pixelCentreX(geometry, column);
            const float y = pixelCentreY(geometry, row);
            const float dx = lightX - x;
            const float dy = lightY - y;
            const float dz = lightHeight - h;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Past this test range is positive and 1 - d / range lies above 0, as the attenuation
            // needs.
            if (d >= range) continue;

            Normal light{0.0f, 0.0f, 1.0f};
            // At the light's own position there is no direction, so straight up is kept.
            if (d > kNearlyZero) light = {dx / d, dy / d, dz / d};
            const float lambert = n.x * light.x + n.y * light.y + n.z * light.z;
            // Halfway between the light and a viewer straight above. Its length nears zero when
            // the light shines from directly below, hence the cap.
            const Normal half{light.x, light.y, light.z + 1.0f};
            const float halfLength = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
            const float inverseHalf = halfLength <= kNearlyZero ? 100000.0f : 1.0f / halfLength;
            const float specularBase = std::max(0.0f, (n.x * half.x + n.y * half.y + n.z * half.z) * inverseHalf);
            if (lambert <= 0.0f) continue;
            const float specular = std::pow(specularBase, shininess);
            // A falloff of 0 gives 1 everywhere, so the light then ends abruptly at range.
            const float attenuation = std::pow(smoothstep(1.0f - d / range), falloff);

            float shade = 1.0f;
            if (shadowStrength != 0.0f) {
                const float planar = std::sqrt(dx * dx + dy * dy);
                // About four samples per unit: a planar distance of 3 gives 12, and the loop
                // visits the 11 points between the two ends.
                const int samples = static_cast<int>(std::clamp(std::ceil(4.0f * planar),
                                                                static_cast<float>(kMinShadowSamples),
                                                                static_cast<float>(kMaxShadowSamples)));
                for (int j = 1; j < samples; ++j) {
                    const float t = static_cast<float>(j) / static_cast<float>(samples);
                    const int sampleColumn = static_cast<int>(std::floor((x + dx * t) * r)) - geometry.windowX;
                    const int sampleRow = static_cast<int>(std::floor((y + dy * t) * r)) - geometry.windowY;
                    // Only heights inside the window can cast a shadow.
                    if (sampleColumn < 0 || sampleRow < 0 || sampleColumn >= geometry.windowWidth ||
                        sampleRow >= geometry.windowHeight) {
                        continue;
                    }
                    const std::size_t s = static_cast<std::size_t>(sampleRow) * geometry.windowWidth + sampleColumn;
                    if (geometry.pixels[s].block < 0) continue;
                    // Shadow starts 0.02 above the ray, which keeps a flat surface from shading
                    // itself, and q reaches 1 at 0.12 above. The strongest sample wins; shadows do
                    // not add up.
                    const float q = (height[s] - (h + dz * t) - 0.02f) * 10.0f;
                    if (q >= 0.0f) shade = std::min(shade, 1.0f - shadowStrength * smoothstep(q));
                    if (shade < kShadowFloor) break;
                }
            }

            const float amount = attenuation * intensity * shade * occlusion[i];
            const float shine = specular * gloss * 0.18f;
            Pixel& pixel = color[i];
            auto lit = [&](std::uint8_t byte, float tint) {
                const float c = channelValue(byte);
                // The diffuse part scales with the existing colour, so a black pixel gains only
                // the shine.
                return channelByte(c + (lambert * c + shine) * amount * tint);
            };
            pixel.r = lit(pixel.r, red);
            pixel.g = lit(pixel.g, green);
            pixel.b = lit(pixel.b, blue);
        }
    }
}

}  // namespace material_lab::detail

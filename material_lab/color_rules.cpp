/*
 * Recolours each pixel that belongs to a block by way of hue, saturation and value. toHsv splits
 * the colour, applyBaseColor shifts the hue and scales the saturation, and hsvChannel rebuilds
 * red, green and blue one at a time. Contrast, brightness and a shift shared by the whole block
 * are then applied to each channel.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

// Below this chroma a colour counts as grey and keeps hue 0.
constexpr float kGreyChroma = 0.00001f;
constexpr int kBlockShiftStream = 7;

struct Hsv {
    float hue = 0.0f;  // 0..1 of a full turn
    float saturation = 0.0f;
    float value = 0.0f;
    float chroma = 0.0f;
};

Hsv toHsv(float r, float g, float b) {
    Hsv hsv;
    hsv.value = std::max({r, g, b});
    hsv.chroma = hsv.value - std::min({r, g, b});
    if (hsv.chroma <= kGreyChroma) return hsv;
    if (r >= g && r >= b) {
        // Negative when blue exceeds green, down to -1/6; the caller wraps it.
        hsv.hue = (g - b) / hsv.chroma / 6.0f;
    } else if (g >= b) {
        hsv.hue = (b - r) / hsv.chroma / 6.0f + 2.0f / 6.0f;
    } else {
        hsv.hue = (r - g) / hsv.chroma / 6.0f + 4.0f / 6.0f;
    }
    return hsv;
}

// For pure red, hue 0, n = 5 gives f = 0 and the full value, while n = 3 and n = 1 give f = 1 and
// value * (1 - saturation).
float hsvChannel(float n, float hue, float saturation, float value) {
    const float k = std::fmod(n + 6.0f * hue, 6.0f);
    const float f = clamp01(std::min(k, 4.0f - k));
    return value * (1.0f - f * saturation);
}

}  // namespace

void applyBaseColor(State& state, Rule const& rule, Geometry const& geometry) {
    const float brightness = rule.parameters[0];
    const float contrast = rule.parameters[1];
    const float hueShift = rule.parameters[2];
    const float saturationScale = rule.parameters[3];
    const float blockVariation = rule.parameters[4];

    detach(state.color);
    std::vector<Pixel>& color = *state.color;
    for (std::size_t i = 0; i < geometry.pixels.size(); ++i) {
        const int block = geometry.pixels[i].block;
        if (block < 0) continue;
        Pixel& pixel = color[i];
        const Hsv hsv = toHsv(channelValue(pixel.r), channelValue(pixel.g), channelValue(pixel.b));
        // Wraps into one turn: a shift of -90 degrees on hue 0.1 gives 1.85, hence 0.85.
        const float turns = hueShift / 360.0f + hsv.hue + 2.0f;
        const float hue = turns - std::floor(turns);
        const float saturation = hsv.value <= 0.0f ? 0.0f : clamp01(hsv.chroma / hsv.value * saturationScale);
        const float shift = (blockRandom(geometry, block, kBlockShiftStream, 0) - 0.5f) * blockVariation;
        // Contrast pivots on 0.5: channel 0.7 with contrast 1.5 and brightness 0.1 becomes 0.9
        // before the block shift.
        auto adjust = [&](float channel) { return channelByte((channel - 0.5f) * contrast + 0.5f + brightness + shift); };
        pixel.r = adjust(hsvChannel(5.0f, hue, saturation, hsv.value));
        pixel.g = adjust(hsvChannel(3.0f, hue, saturation, hsv.value));
        pixel.b = adjust(hsvChannel(1.0f, hue, saturation, hsv.value));
        pixel.a = 255;
    }
}

}  // namespace material_lab::detail

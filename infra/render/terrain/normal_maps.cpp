/*
 * Derives a normal map from a picture by treating brightness as height. NormalMapSize gives the
 * size to work at, and DeriveNormalPixels then turns the brightness differences around each pixel
 * into a unit vector stored as a colour.
 */
#include "infra/render/terrain/normal_maps.h"

#include <algorithm>
#include <cmath>

namespace infra::render_internal {
namespace {

constexpr float kSlopeScale = 3.0f;

float Luminance(Color c) {
    return (0.2126f * static_cast<float>(c.r) + 0.7152f * static_cast<float>(c.g) +
            0.0722f * static_cast<float>(c.b)) /
           255.0f;
}

// Maps -1 to 1 onto 0 to 255 and truncates, so 0 becomes 127; a flat area is therefore (127, 127,
// 255).
unsigned char Encode(float v) {
    const float scaled = (v * 0.5f + 0.5f) * 255.0f;
    if (scaled < 0.0f) return 0;
    if (scaled > 255.0f) return 255;
    return static_cast<unsigned char>(scaled);
}

}  // namespace

void NormalMapSize(int width, int height, int& outWidth, int& outHeight) {
    outWidth = width;
    outHeight = height;
    const float s = static_cast<float>(kNormalMapSide) / static_cast<float>(std::max(width, height));
    if (s < 1.0f) {
        // Truncation could take the short side of a thin picture to 0, hence the floor of 1.
        outWidth = std::max(1, static_cast<int>(static_cast<float>(width) * s));
        outHeight = std::max(1, static_cast<int>(static_cast<float>(height) * s));
    }
}

std::vector<Color> DeriveNormalPixels(const Color* pixels, int width, int height) {
    std::vector<Color> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    auto at = [&](int x, int y) { return Luminance(pixels[static_cast<size_t>(y) * width + x]); };
    for (int y = 0; y < height; ++y) {
        const int up = (y + height - 1) % height;
        const int down = (y + 1) % height;
        for (int x = 0; x < width; ++x) {
            // Neighbours wrap round the edges, so a tiled picture shows no seam. Adding width - 1
            // keeps the operand from going negative: at x = 0 and width 4 it gives 3.
            const int left = (x + width - 1) % width;
            const int right = (x + 1) % width;
            const float dx = kSlopeScale * (at(left, y) - at(right, y));
            const float dy = kSlopeScale * (at(x, up) - at(x, down));
            // White on the left and black on the right give dx = 3 and a length of about 3.16,
            // stored as red 248 and blue 167. The added 1 keeps the length from being zero.
            const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            out[static_cast<size_t>(y) * width + x] = Color{Encode(dx / len), Encode(dy / len), Encode(1.0f / len), 255};
        }
    }
    return out;
}

}  // namespace infra::render_internal

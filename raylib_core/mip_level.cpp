// The processor's mip levels: each one from the level above it, as the
// driver's linear blit makes it.
#include "raylib_core/internal.h"

#include <math.h>
#include <stddef.h>

namespace {

// The two texels a linear sample at `position` reads along one axis of
// `size` texels, clamped to the edge, and the weight of the second.
struct LinearTap {
    int first, second;
    float weight;
};
LinearTap Tap(float position, int size) {
    const int i = (int)floorf(position);
    const auto clamp = [size](int t) { return t < 0 ? 0 : t >= size ? size - 1 : t; };
    return LinearTap{clamp(i), clamp(i + 1), position - (float)i};
}

}  // namespace

void HalveMipLevel(const unsigned char *from, int fromWidth, int fromHeight, unsigned char *to, int width, int height,
                   int channels) {
    if (fromWidth == 2 * width && fromHeight == 2 * height) {
        // Weights of a half each: the rounded mean of 2 x 2 texels.
        const size_t row = (size_t)fromWidth * channels;
        for (int y = 0; y < height; y++) {
            const unsigned char *top = from + (size_t)(2 * y) * row, *bottom = top + row;
            unsigned char *out = to + (size_t)y * width * channels;
            for (int x = 0; x < width; x++) {
                for (int c = 0; c < channels; c++) {
                    const int a = 2 * x * channels + c, b = a + channels;
                    out[x * channels + c] = (unsigned char)((top[a] + top[b] + bottom[a] + bottom[b] + 2) >> 2);
                }
            }
        }
        return;
    }
    const float sx = (float)fromWidth / (float)width, sy = (float)fromHeight / (float)height;
    for (int y = 0; y < height; y++) {
        const LinearTap ty = Tap(((float)y + 0.5f) * sy - 0.5f, fromHeight);
        const int ya = ty.first, yb = ty.second;
        const float fy = ty.weight;
        for (int x = 0; x < width; x++) {
            const LinearTap tx = Tap(((float)x + 0.5f) * sx - 0.5f, fromWidth);
            const int xa = tx.first, xb = tx.second;
            const float fx = tx.weight;
            const unsigned char *p00 = from + ((size_t)ya * fromWidth + xa) * channels;
            const unsigned char *p10 = from + ((size_t)ya * fromWidth + xb) * channels;
            const unsigned char *p01 = from + ((size_t)yb * fromWidth + xa) * channels;
            const unsigned char *p11 = from + ((size_t)yb * fromWidth + xb) * channels;
            unsigned char *out = to + ((size_t)y * width + x) * channels;
            for (int c = 0; c < channels; c++) {
                const float top = (float)p00[c] + ((float)p10[c] - (float)p00[c]) * fx;
                const float bottom = (float)p01[c] + ((float)p11[c] - (float)p01[c]) * fx;
                const float value = top + (bottom - top) * fy;
                out[c] = (unsigned char)(value < 0.0f ? 0 : value > 255.0f ? 255 : (int)(value + 0.5f));
            }
        }
    }
}

/*
 * Runs the GIF writer through its whole sequence, BeginGif, one AddGifFrame for each picture, then
 * EndGif, and reads the returned bytes back with stb_image. The expected pixels are worked out
 * here from the palette levels, so the comparison does not lean on the writer's own rounding. A
 * second test covers sizes at and beyond the format's limit.
 */
#include "raylib_core/gif_writer.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace zm_test {
namespace {

// The palette level a channel maps to, as the levels of 255 / (levels - 1).
int Nearest(int channel, int levels) { return (channel * (levels - 1) + 127) / 255 * 255 / (levels - 1); }

// Two frames decoded by another reader: one of random palette colours, which
// fills the code table past its 4096 entries several times, and one of
// colours between the levels, which come back at their nearest levels.
TEST(GifWriter, FramesDecodeToTheirPaletteColoursWithTheirDelays) {
    constexpr int kW = 301, kH = 203;
    std::mt19937 random(7);
    // Level i is i * 255 / (levels - 1) rounded down, so green's second is 255 / 6 = 42. Noise
    // made only of these values must come back unchanged.
    const int red[] = { 0, 51, 102, 153, 204, 255 }, green[] = { 0, 42, 85, 127, 170, 212, 255 };
    std::vector<unsigned char> noise((size_t)kW * kH * 4), ramp((size_t)kW * kH * 4);
    for (size_t i = 0; i < (size_t)kW * kH; i++) {
        unsigned char *n = &noise[4 * i], *r = &ramp[4 * i];
        n[0] = (unsigned char)red[random() % 6];
        n[1] = (unsigned char)green[random() % 7];
        n[2] = (unsigned char)red[random() % 6];
        r[0] = (unsigned char)(i % kW * 255 / (kW - 1));
        r[1] = (unsigned char)(i / kW * 255 / (kH - 1));
        r[2] = (unsigned char)((i * 7) % 256);
        n[3] = r[3] = 255;
    }
    GifWriter gif;
    ASSERT_TRUE(BeginGif(gif, kW, kH));
    // Delays go in as hundredths of a second and stb_image reports milliseconds, so 7 and 300 are
    // expected back as 70 and 3000.
    AddGifFrame(gif, noise.data(), 7);
    AddGifFrame(gif, ramp.data(), 300);
    std::vector<unsigned char> file = EndGif(gif);
    EXPECT_TRUE(gif.bytes.empty());
    ASSERT_GT(file.size(), 13u);
    EXPECT_EQ(file.back(), 0x3b);

    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    unsigned char *pixels =
        stbi_load_gif_from_memory(file.data(), (int)file.size(), &delays, &width, &height, &frames, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
    ASSERT_EQ(frames, 2);
    EXPECT_EQ(delays[0], 70);
    EXPECT_EQ(delays[1], 3000);
    int wrong = 0;
    for (size_t i = 0; i < (size_t)kW * kH; i++) {
        // The decoded frames lie one after the other, so the second starts kW * kH pixels in.
        const unsigned char *a = pixels + 4 * i, *b = pixels + 4 * ((size_t)kW * kH + i);
        const unsigned char *n = &noise[4 * i], *r = &ramp[4 * i];
        if (a[0] != n[0] || a[1] != n[1] || a[2] != n[2] || a[3] != 255) wrong++;
        if (b[0] != Nearest(r[0], 6) || b[1] != Nearest(r[1], 7) || b[2] != Nearest(r[2], 6)) wrong++;
    }
    EXPECT_EQ(wrong, 0);
    stbi_image_free(pixels);
    free(delays);
}

TEST(GifWriter, ASizeAGifCannotHoldIsRefused) {
    GifWriter gif;
    // GIF stores each side in 16 bits, which makes 65535 the largest.
    for (const auto &[w, h] : { std::pair{ 0, 10 }, std::pair{ 10, -1 }, std::pair{ 65536, 1 } }) {
        EXPECT_FALSE(BeginGif(gif, w, h)) << w << "x" << h;
        EXPECT_TRUE(gif.bytes.empty());
    }
    EXPECT_TRUE(BeginGif(gif, 65535, 1));
}

}  // namespace
}  // namespace zm_test

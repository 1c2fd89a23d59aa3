#include "raylib_core/screen_recorder.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace zm_test {
namespace {

constexpr int kW = 64, kH = 48;

// A malloc'd picture of one colour, as the screen read-back hands them over.
unsigned char *Solid(unsigned char r, unsigned char g, unsigned char b) {
    unsigned char *rgba = (unsigned char *)malloc((size_t)kW * kH * 4);
    for (size_t i = 0; i < (size_t)kW * kH; i++) {
        rgba[4 * i] = r;
        rgba[4 * i + 1] = g;
        rgba[4 * i + 2] = b;
        rgba[4 * i + 3] = 255;
    }
    return rgba;
}

// A picture no code table shortens much: the most bytes a picture costs.
unsigned char *Noise(std::mt19937 &random) {
    unsigned char *rgba = (unsigned char *)malloc((size_t)kW * kH * 4);
    for (size_t i = 0; i < (size_t)kW * kH * 4; i++) rgba[i] = (unsigned char)random();
    return rgba;
}

struct Decoded {
    int frames = 0;
    std::vector<int> delaysMs;
    std::vector<unsigned char> firstPixels;  // the first pixel of each frame, RGBA
};

Decoded Decode(const std::vector<unsigned char> &file) {
    Decoded decoded;
    int *delays = nullptr;
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels = stbi_load_gif_from_memory(file.data(), (int)file.size(), &delays, &width, &height,
                                                      &decoded.frames, &channels, 4);
    EXPECT_NE(pixels, nullptr) << stbi_failure_reason();
    if (pixels == nullptr) return decoded;
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
    for (int f = 0; f < decoded.frames; f++) {
        decoded.delaysMs.push_back(delays[f]);
        const unsigned char *p = pixels + (size_t)f * kW * kH * 4;
        decoded.firstPixels.insert(decoded.firstPixels.end(), p, p + 4);
    }
    stbi_image_free(pixels);
    free(delays);
    return decoded;
}

// One picture a tenth of a second, with one frame of play that took two
// seconds: the picture before it is shown for those two seconds, every other
// for its tenth, and the whole plays back as long as the play took.
TEST(ScreenRecorder, DelaysFollowTheClockThroughALongFrame) {
    ScreenRecorder recorder;
    const double start = 1000.0;  // any clock: times count from the start
    ASSERT_TRUE(recorder.Begin(kW, kH, start));
    EXPECT_TRUE(recorder.PictureDue(start)) << "the first picture at once";
    std::vector<double> times;
    for (int i = 0; i <= 50; i++) times.push_back(i * 0.1);
    for (int i = 0; i <= 55; i++) times.push_back(7.0 + i * 0.1);
    for (size_t i = 0; i < times.size(); i++) {
        const double now = start + times[i];
        if (i > 0 && times[i] - times[i - 1] < 0.15) {
            EXPECT_FALSE(recorder.PictureDue(now - 0.05)) << "at most ten pictures a second";
        }
        ASSERT_TRUE(recorder.PictureDue(now)) << times[i];
        recorder.AddPicture(Solid((unsigned char)(i * 2), 0, 0), now);
    }
    const std::vector<unsigned char> file = recorder.End(start + 12.6);
    EXPECT_FALSE(recorder.Recording());
    const Decoded decoded = Decode(file);
    ASSERT_EQ(decoded.frames, (int)times.size());
    EXPECT_EQ(std::accumulate(decoded.delaysMs.begin(), decoded.delaysMs.end(), 0), 12600);
    for (int f = 0; f < decoded.frames; f++) {
        EXPECT_EQ(decoded.delaysMs[f], f == 50 ? 2000 : 100) << "frame " << f;
    }
}

// Pictures that fill a small bound stop going in before the file could pass
// it: the recording reads as full and the file, still whole, keeps the
// pictures that went in, the last shown until the end.
TEST(ScreenRecorder, AFullRecordingStopsBeforeItsByteBound) {
    std::mt19937 random(3);
    const uint64_t bound = 6 * MostGifFrameBytes(kW, kH);
    ScreenRecorder recorder;
    ASSERT_TRUE(recorder.Begin(kW, kH, 0.0, bound));
    int offered = 0;
    double now = 0.0;
    // The encoder reads the bound as it goes: pictures are offered until it says so.
    for (; offered < 200 && recorder.PictureDue(now); offered++, now += 0.1) recorder.AddPicture(Noise(random), now);
    ASSERT_TRUE(recorder.Full());
    EXPECT_FALSE(recorder.PictureDue(now + 1.0));
    const std::vector<unsigned char> file = recorder.End(now);
    EXPECT_LE(file.size(), bound);
    EXPECT_EQ(file.back(), 0x3b);
    const Decoded decoded = Decode(file);
    EXPECT_GE(decoded.frames, 4);
    EXPECT_LT(decoded.frames, offered);
    EXPECT_EQ(std::accumulate(decoded.delaysMs.begin(), decoded.delaysMs.end(), 0), offered * 100)
        << "the last picture in stays until the end";
}

TEST(ScreenRecorder, ABoundWithNoRoomForOnePictureIsRefused) {
    ScreenRecorder recorder;
    EXPECT_FALSE(recorder.Begin(kW, kH, 0.0, MostGifFrameBytes(kW, kH)));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(recorder.Begin(0, kH, 0.0));
    ASSERT_TRUE(recorder.Begin(kW, kH, 0.0));
    recorder.AddPicture(Solid(1, 2, 3), 0.0);
    recorder.Drop();  // the pictures waiting go with it
    EXPECT_FALSE(recorder.Recording());
    EXPECT_TRUE(recorder.End(1.0).empty());
}

}  // namespace
}  // namespace zm_test

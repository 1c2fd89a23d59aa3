// What a screen recording costs per picture at 1920 x 1080: encoding one
// picture into the GIF (which the worker thread does), and handing a picture
// over to the worker at the recording's pace of ten a second (which is all
// the frame of play pays besides reading the screen back).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "raylib_core/gif_writer.h"
#include "raylib_core/screen_recorder.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A picture shaped like a frame of play: a sky gradient, solid blocks of
// ground and a sprinkle of lone pixels, so the code table fills as it does
// on a real screen.
std::vector<unsigned char> PlayLikePicture() {
    std::vector<unsigned char> rgba((size_t)kWidth * kHeight * 4);
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            unsigned char *p = &rgba[((size_t)y * kWidth + x) * 4];
            const bool ground = y > kHeight * 2 / 3 || ((x / 160 + y / 90) % 7 == 0);
            p[0] = ground ? 90 : (unsigned char)(40 + y * 120 / kHeight);
            p[1] = ground ? 70 : (unsigned char)(60 + y * 100 / kHeight);
            p[2] = ground ? 50 : (unsigned char)(160 + y * 60 / kHeight);
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 97 == 0) p[0] = p[1] = p[2] = (unsigned char)(seed >> 8);
            p[3] = 255;
        }
    }
    return rgba;
}

void BM_EncodeOnePicture(benchmark::State &state) {
    const std::vector<unsigned char> picture = PlayLikePicture();
    GifWriter gif;
    BeginGif(gif, kWidth, kHeight);
    for (auto _ : state) {
        AddGifFrame(gif, picture.data(), 10);
        if (gif.bytes.size() > (size_t)1 << 28) BeginGif(gif, kWidth, kHeight);
    }
    state.counters["bytes_per_picture"] = (double)gif.bytes.size() / (double)state.iterations();
}
BENCHMARK(BM_EncodeOnePicture)->Unit(benchmark::kMillisecond);

void BM_HandOverOnePicture(benchmark::State &state) {
    const std::vector<unsigned char> picture = PlayLikePicture();
    ScreenRecorder recorder;
    recorder.Begin(kWidth, kHeight, 0.0);
    double now = 0.0;
    for (auto _ : state) {
        // The read-back's own buffer, which the recorder takes over.
        unsigned char *copy = (unsigned char *)malloc(picture.size());
        memcpy(copy, picture.data(), picture.size());
        const auto start = std::chrono::steady_clock::now();
        recorder.AddPicture(copy, now);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        now += 0.1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    recorder.End(now);
}
BENCHMARK(BM_HandOverOnePicture)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

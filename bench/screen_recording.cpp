// What a screen recording costs at 1920 x 1080: encoding one picture into
// the GIF (which the worker thread does), handing a picture over to the
// worker at the recording's pace of ten a second (which is all the frame of
// play pays besides reading the screen back), and the memory of the whole
// process through ten minutes of recording, read each minute.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

// The read-back's own buffer of picture `number`, which the recorder takes
// over: the play-like picture moved along, so no two in a row are alike.
unsigned char *MovedCopy(const std::vector<unsigned char> &picture, int number) {
    unsigned char *copy = (unsigned char *)malloc(picture.size());
    const size_t shift = (size_t)(number % 97) * 7 * 4;
    memcpy(copy, picture.data() + shift, picture.size() - shift);
    memcpy(copy + picture.size() - shift, picture.data(), shift);
    return copy;
}

// A folder of its own, removed with what the recording left in it.
struct Folder {
    Folder() {
        char name[] = "/tmp/zm_bench_recording_XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "/tmp";
    }
    ~Folder() {
        std::error_code error;
        if (path != "/tmp") std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

// The process's resident memory, in MiB ("VmRSS", or "VmHWM" for its most).
double ResidentMiB(const char *field = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + strlen(field)) / 1024.0;
    }
    return -1.0;
}

void BM_EncodeOnePicture(benchmark::State &state) {
    const std::vector<unsigned char> picture = PlayLikePicture();
    uint64_t bytes = 0;
    GifWriter gif;
    gif.Begin(kWidth, kHeight, [&](const unsigned char *, size_t size) {
        bytes += size;
        return true;
    });
    for (auto _ : state) gif.AddFrame(picture.data(), 10);
    state.counters["bytes_per_picture"] = (double)bytes / (double)state.iterations();
}
BENCHMARK(BM_EncodeOnePicture)->Unit(benchmark::kMillisecond);

void BM_HandOverOnePicture(benchmark::State &state) {
    const std::vector<unsigned char> picture = PlayLikePicture();
    Folder folder;
    ScreenRecorder recorder;
    recorder.Begin(folder.path / "handover.gif", kWidth, kHeight, 0.0);
    double now = 0.0;
    int number = 0;
    for (auto _ : state) {
        unsigned char *copy = MovedCopy(picture, number++);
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

// Ten minutes of pictures a tenth of a second apart, handed over as fast as
// the encoder takes them: the resident memory after each minute, the most
// it reached, and the file it made. The pictures are streamed to the file,
// so the memory stays where the first minute left it.
void BM_TenMinutesAt1080p(benchmark::State &state) {
    const std::vector<unsigned char> picture = PlayLikePicture();
    for (auto _ : state) {
        Folder folder;
        const std::filesystem::path file = folder.path / "ten_minutes.gif";
        ScreenRecorder recorder;
        recorder.Begin(file, kWidth, kHeight, 0.0);
        state.counters["rss_mib_start"] = ResidentMiB();
        int pictures = 0;
        for (int minute = 1; minute <= 10 && !recorder.Full(); minute++) {
            for (int i = 0; i < 600 && !recorder.Full(); i++, pictures++) {
                recorder.AddPicture(MovedCopy(picture, pictures), pictures * 0.1);
            }
            state.counters["rss_mib_minute_" + std::to_string(minute)] = ResidentMiB();
        }
        const ScreenRecorder::Outcome outcome = recorder.End(pictures * 0.1);
        state.counters["rss_mib_most"] = ResidentMiB("VmHWM:");
        state.counters["pictures"] = pictures;
        state.counters["file_mib"] = (double)outcome.bytes / (1024.0 * 1024.0);
        state.counters["saved"] = outcome.saved ? 1 : 0;
    }
}
BENCHMARK(BM_TenMinutesAt1080p)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

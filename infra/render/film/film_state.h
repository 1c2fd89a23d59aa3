#pragma once
// The state one film's presenter (the main thread) and decoder thread share,
// and the rules both follow. The mutex guards every field but the stop flag;
// a slot's pixels are written by the decoder only while the slot is in
// neither queue and read by the presenter only while it holds the slot.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kFilmSlotCount = 3;
inline constexpr int kFilmMaxWidth = 1920;
inline constexpr int kFilmMaxHeight = 1080;
inline constexpr int kFilmMaxSourceSide = 8192;
inline constexpr double kFilmDefaultFramePeriod = 1.0 / 30.0;
// A frame is due when its time is at most this much after the film time.
inline constexpr double kFilmDueSlack = 0.001;
// Jumps that throw the queued frames away and make the decoder seek.
inline constexpr double kFilmBackJump = 0.001;
inline constexpr double kFilmAheadJump = 0.55;

struct FilmFrameSlot {
    double time = 0.0;  // presentation time, seconds
    std::vector<uint8_t> pixels;  // output width x height x 4, RGBA
};

struct FilmState {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread decoder;
    std::array<FilmFrameSlot, kFilmSlotCount> slots{};
    std::deque<int> freeSlots{0, 1, 2};
    std::deque<int> readySlots;  // in presentation order
    int32_t generation = 0;      // raised whenever the queued frames are thrown away
    double duration = 0.0;       // 0 while unknown
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    double lastFilmTime = 0.0;  // where the presenter wants the film; the decoder's seek target
    double lastRawTime = 0.0;
    bool loop = false;
    bool failed = false;  // the decoder stopped on an error, or a texture could not be made
    std::array<Texture2D, 2> textures{};
    int32_t presented = 0;
    double elapsed = 0.0;  // UpdateVideoFrame's clock
};

// The output width limit for a screen width: the screen's own below 1920, else 1920.
int FilmWidthLimit(int screenWidth);

struct FilmSize {
    int width = 0;
    int height = 0;
};
// A film of width x height scaled down to the width limit and 1080 rows, never up.
FilmSize FilmOutputSize(int width, int height, int widthLimit);

// The frame period of a guessed frame rate num / den: den / num seconds, or
// 1/30 s when either is below 1.
double FilmFramePeriod(int num, int den);

// The colour matrix of a frame: BT.709 for BT.709 video and for unspecified
// video 1280 pixels wide or more, BT.601 otherwise.
enum class FilmMatrix { Bt601, Bt709 };
FilmMatrix ChooseFilmMatrix(bool specified, bool bt709, int width);

// The presenter's step under the mutex at a finite raw time t >= 0: the film
// time, a flush on a wrap or a jump, and the newest due ready frame taken
// (slot, or -1), the frames it passed over going back to the free queue.
struct FilmPick {
    bool ended = false;
    bool flushed = false;
    int slot = -1;
};
FilmPick PickFilmFrame(FilmState& state, double t);

// The decoder thread's body: decodes path into the slots until stopped.
void RunFilmDecoder(FilmState& state, const std::string& path, int widthLimit);

}  // namespace infra::render_internal

#include "raylib_core/screen_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr double kPictureInterval = 0.1;  // seconds between two pictures at least
// Two times a tenth apart read on a clock of doubles can differ by a hair
// less than a tenth.
constexpr double kClockSlack = 1e-9;
// Pictures waiting for the encoder at most: at 1080p each holds 8 MB, and
// the encoder takes well under the interval for one.
constexpr size_t kQueuedPictures = 4;

}  // namespace

uint64_t MostGifFrameBytes(int width, int height) {
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    // One code of at most 12 bits a pixel, a clear code every few thousand,
    // the first clear and the end code; a length byte for every 255 bytes of
    // codes; the code size, the block end, the frame's control and descriptor.
    const uint64_t codeBytes = (12 * (pixels + pixels / 256 + 3) + 7) / 8;
    return codeBytes + codeBytes / 255 + 1 + 1 + 1 + 8 + 10;
}

ScreenRecorder::~ScreenRecorder() { Drop(); }

bool ScreenRecorder::Begin(int width, int height, double now, uint64_t byteLimit) {
    Drop();
    if (!BeginGif(gif_, width, height)) return false;
    if (gif_.bytes.size() + MostGifFrameBytes(width, height) + 1 > byteLimit) {
        gif_ = GifWriter{};
        return false;
    }
    recording_ = true;
    width_ = width;
    height_ = height;
    start_ = now;
    pictured_ = false;
    byteLimit_ = byteLimit;
    full_ = false;
    held_ = Picture{};
    writtenHundredths_ = -1;
    encoder_ = std::thread([this] { Encode(); });
    return true;
}

bool ScreenRecorder::PictureDue(double now) const {
    return recording_ && !full_.load() && (!pictured_ || now - lastPicture_ >= kPictureInterval - kClockSlack);
}

void ScreenRecorder::AddPicture(unsigned char *rgba, double now) {
    if (!recording_ || rgba == nullptr) {
        free(rgba);
        return;
    }
    pictured_ = true;
    lastPicture_ = now;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueuedPictures; });
    queue_.push_back(Picture{ rgba, now, false });
    changed_.notify_all();
}

std::vector<unsigned char> ScreenRecorder::End(double now) {
    if (!recording_) return {};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Picture{ nullptr, now, true });
    }
    changed_.notify_all();
    encoder_.join();
    recording_ = false;
    return EndGif(gif_);
}

void ScreenRecorder::Drop() {
    if (!recording_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Picture &picture : queue_) free(picture.rgba);
        queue_.clear();
        // A sentinel without a time: the held picture goes unwritten.
        queue_.push_back(Picture{ nullptr, -1.0, true });
    }
    changed_.notify_all();
    encoder_.join();
    recording_ = false;
    gif_ = GifWriter{};
}

void ScreenRecorder::Encode() {
    for (;;) {
        Picture picture;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            picture = queue_.front();
            queue_.pop_front();
        }
        changed_.notify_all();
        if (!picture.last) {
            Accept(picture);
            continue;
        }
        if (held_.rgba != nullptr && picture.time >= 0.0) Write(held_, picture.time);
        free(held_.rgba);
        held_ = Picture{};
        return;
    }
}

// The file always keeps room for the held picture, so a recording ends whole
// however full it got; a picture that could take that room is left out.
void ScreenRecorder::Accept(Picture picture) {
    const uint64_t most = MostGifFrameBytes(width_, height_);
    const uint64_t needed = gif_.bytes.size() + most * (held_.rgba != nullptr ? 2 : 1) + 1;
    if (needed > byteLimit_) {
        full_ = true;
        free(picture.rgba);
        return;
    }
    if (held_.rgba != nullptr) {
        Write(held_, picture.time);
        free(held_.rgba);
    }
    held_ = picture;
}

// Delays count from the recording's start on the one clock, each picture
// ending at its successor's time rounded as a time since then, so their sum
// stays the recording's real length whatever a long frame did.
void ScreenRecorder::Write(const Picture &picture, double until) {
    const int64_t begin = writtenHundredths_ >= 0 ? writtenHundredths_ : std::llround((picture.time - start_) * 100.0);
    const int64_t end = std::max(begin, (int64_t)std::llround((until - start_) * 100.0));
    AddGifFrame(gif_, picture.rgba, (int)std::min<int64_t>(end - begin, 0xffff));
    writtenHundredths_ = end;
}

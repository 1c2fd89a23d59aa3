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
// the encoder takes under the interval for one.
constexpr size_t kQueuedPictures = 4;
// The file's header with its loop extension, and its last byte.
constexpr uint64_t kGifHeaderBytes = 13 + 19;
constexpr uint64_t kGifTrailerBytes = 1;

}  // namespace

uint64_t MostGifFrameBytes(int width, int height) {
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    // One code of at most 12 bits a pixel, a clear code every few thousand,
    // the first clear and the end code; a length byte for every 255 bytes of
    // codes; the code size, the block end, the frame's control, descriptor
    // and palette.
    const uint64_t codeBytes = (12 * (pixels + pixels / 256 + 3) + 7) / 8;
    return codeBytes + codeBytes / 255 + 1 + 1 + 1 + 8 + 10 + 3 * 256;
}

ScreenRecorder::~ScreenRecorder() { Drop(); }

bool ScreenRecorder::Fits(int width, int height, uint64_t byteLimit) {
    return GifWriter::SizeFits(width, height) &&
           kGifHeaderBytes + MostGifFrameBytes(width, height) + kGifTrailerBytes <= byteLimit;
}

bool ScreenRecorder::Begin(const std::string &file, int width, int height, double now, uint64_t byteLimit,
                           std::string *error) {
    Drop();
    if (!Fits(width, height, byteLimit)) return false;
    if (!file_.Open(file, error)) return false;
    if (!gif_.Begin(width, height, [this](const unsigned char *data, size_t size) { return file_.Write(data, size); })) {
        if (error != nullptr) *error = !file_.Error().empty() ? file_.Error() : gif_.Error();
        gif_.Close();
        file_.Abandon();
        return false;
    }
    recording_ = true;
    stopping_ = false;
    width_ = width;
    height_ = height;
    start_ = now;
    pictured_ = false;
    byteLimit_ = byteLimit;
    full_ = false;
    failed_ = false;
    ended_ = false;
    held_ = Picture{};
    writtenHundredths_ = -1;
    outcome_ = Outcome{};
    encoder_ = std::thread([this] { Encode(); });
    return true;
}

bool ScreenRecorder::PictureDue(double now) const {
    return recording_ && !stopping_ && !full_.load() && !failed_.load() &&
           (!pictured_ || now - lastPicture_ >= kPictureInterval - kClockSlack);
}

void ScreenRecorder::AddPicture(unsigned char *rgba, double now) {
    if (!recording_ || stopping_ || rgba == nullptr) {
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

void ScreenRecorder::Stop(double now) {
    if (!recording_ || stopping_) return;
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Picture{ nullptr, now, true });
    }
    changed_.notify_all();
}

void ScreenRecorder::Join() {
    if (encoder_.joinable()) encoder_.join();
    // A drop that came after the encoder had ended leaves its sentinel.
    for (Picture &picture : queue_) free(picture.rgba);
    queue_.clear();
    recording_ = false;
    stopping_ = false;
}

ScreenRecorder::Outcome ScreenRecorder::Finish() {
    if (!recording_) return {};
    if (!stopping_) return {};
    Join();
    return std::move(outcome_);
}

ScreenRecorder::Outcome ScreenRecorder::End(double now) {
    Stop(now);
    return Finish();
}

void ScreenRecorder::Drop() {
    if (!recording_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Picture &picture : queue_) free(picture.rgba);
        queue_.clear();
        // A sentinel without a time: the held picture goes unwritten and the file with it.
        queue_.push_back(Picture{ nullptr, -1.0, true });
    }
    changed_.notify_all();
    Join();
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
        if (picture.time >= 0.0 && !failed_.load()) {
            if (held_.rgba != nullptr) Write(held_, picture.time);
            Complete();
        } else {
            gif_.Close();
            file_.Abandon();
            if (!failed_.load()) outcome_.error = "dropped";
        }
        free(held_.rgba);
        held_ = Picture{};
        ended_ = true;
        return;
    }
}

// Ends the file and renames it, or says why it could not be.
void ScreenRecorder::Complete() {
    if (failed_.load()) return;
    std::string error;
    if (!gif_.End()) {
        FailWrite();
        return;
    }
    if (!file_.Commit(&error)) {
        outcome_.error = error;
        failed_ = true;
        return;
    }
    outcome_.saved = true;
    outcome_.bytes = file_.Size();
}

// A write that failed takes the file with it; the pictures still coming
// are thrown away until the recording is stopped.
void ScreenRecorder::FailWrite() {
    outcome_.error = !file_.Error().empty() ? file_.Error() : gif_.Error();
    if (outcome_.error.empty()) outcome_.error = "write failed";
    gif_.Close();
    file_.Abandon();
    failed_ = true;
}

// The file always keeps room for the held picture, so a recording ends whole
// however full it got; a picture that could take that room is left out.
void ScreenRecorder::Accept(Picture picture) {
    if (failed_.load()) {
        free(picture.rgba);
        return;
    }
    const uint64_t most = MostGifFrameBytes(width_, height_);
    const uint64_t needed = gif_.Bytes() + most * (held_.rgba != nullptr ? 2 : 1) + kGifTrailerBytes;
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
    if (failed_.load()) return;
    const int64_t begin = writtenHundredths_ >= 0 ? writtenHundredths_ : std::llround((picture.time - start_) * 100.0);
    const int64_t end = std::max(begin, (int64_t)std::llround((until - start_) * 100.0));
    if (!gif_.AddFrame(picture.rgba, (int)std::min<int64_t>(end - begin, 0xffff))) {
        FailWrite();
        return;
    }
    writtenHundredths_ = end;
}

// A screen recording: pictures of the screen taken at most ten a second and
// encoded into an animated GIF on a worker thread of its own, so the frames
// of play do not wait for the encoder. Each picture is shown for the real
// time until the next one was taken (the last until the recording ended),
// and the file never grows past a byte bound: the picture that could pass it
// is left out and the recording reads as full.
#ifndef RAYLIB_CORE_SCREEN_RECORDER_H
#define RAYLIB_CORE_SCREEN_RECORDER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "raylib_core/gif_writer.h"

// The most bytes a saved file may hold: the file writer counts its size in an int.
inline constexpr uint64_t kMaxRecordingBytes = 2147483647u;

// The most bytes one picture of `width` by `height` can add to the file,
// whatever its pixels.
uint64_t MostGifFrameBytes(int width, int height);

class ScreenRecorder {
public:
    ScreenRecorder() = default;
    ScreenRecorder(const ScreenRecorder &) = delete;
    ScreenRecorder &operator=(const ScreenRecorder &) = delete;
    ~ScreenRecorder();

    // Starts a recording of pictures `width` by `height` at `now` (seconds of
    // any one clock), its file bounded to `byteLimit` bytes; false for a size
    // a GIF cannot hold or a bound that cannot hold one picture.
    bool Begin(int width, int height, double now, uint64_t byteLimit = kMaxRecordingBytes);
    bool Recording() const { return recording_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Whether a picture taken at `now` belongs in the recording: the first
    // at once, then one a tenth of a second at most.
    bool PictureDue(double now) const;
    // Hands over a picture of the recording's size (RGBA rows from the top,
    // malloc'd; the recorder frees it) taken at `now`. Waits only while the
    // encoder is several pictures behind, so memory stays bounded.
    void AddPicture(unsigned char *rgba, double now);
    // True once a picture was left out because it could have passed the byte bound.
    bool Full() const { return full_.load(); }
    // Ends the recording at `now` and hands over the whole file.
    std::vector<unsigned char> End(double now);
    // Ends the recording and throws its pictures away.
    void Drop();

private:
    struct Picture {
        unsigned char *rgba = nullptr;
        double time = 0.0;
        bool last = false;  // the end of the recording, at `time`
    };
    void Encode();
    void Finish();
    void Accept(Picture picture);
    void Write(const Picture &picture, double until);

    bool recording_ = false;
    int width_ = 0;
    int height_ = 0;
    double start_ = 0.0;
    double lastPicture_ = 0.0;
    bool pictured_ = false;
    uint64_t byteLimit_ = kMaxRecordingBytes;
    std::atomic<bool> full_{ false };

    // Shared with the encoder.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queue_;
    std::thread encoder_;

    // The encoder's own.
    GifWriter gif_;
    Picture held_;  // the newest picture, written once the time it is shown for is known
    int64_t writtenHundredths_ = -1;  // since the start, where the written pictures end; -1 before the first
};

#endif

// A screen recording: pictures of the screen taken at most ten a second and
// encoded into an animated GIF on a worker thread of its own, which streams
// the file to "<name>.part" as it goes, so neither the frames of play nor
// memory wait on a long recording. Each picture is shown for the real time
// until the next one was taken (the last until the recording ended), and
// the file never grows past a byte bound: the picture that could pass it is
// left out and the recording reads as full. Stopped, the worker finishes
// the file and renames it to its name; a write that failed removes it.
#ifndef RAYLIB_CORE_SCREEN_RECORDER_H
#define RAYLIB_CORE_SCREEN_RECORDER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "infra/files/atomic_file.h"
#include "raylib_core/gif_writer.h"

// The most bytes a saved file may hold, 2 GiB less one: readers of GIF files
// commonly take a file's size in a signed 32-bit int.
inline constexpr uint64_t kMaxRecordingBytes = 2147483647u;

// The most bytes one picture of `width` by `height` can add to the file,
// whatever its pixels.
uint64_t MostGifFrameBytes(int width, int height);

class ScreenRecorder {
public:
    // How a recording ended.
    struct Outcome {
        bool saved = false;
        std::string error;  // why not, when not saved
        uint64_t bytes = 0;  // the file's size
    };

    ScreenRecorder() = default;
    ScreenRecorder(const ScreenRecorder &) = delete;
    ScreenRecorder &operator=(const ScreenRecorder &) = delete;
    ~ScreenRecorder();

    // Whether pictures `width` by `height` can be recorded within `byteLimit`
    // bytes: a size a GIF holds, and room for one picture.
    static bool Fits(int width, int height, uint64_t byteLimit = kMaxRecordingBytes);
    // Starts a recording into `file` of pictures `width` by `height` at
    // `now` (seconds of any one clock), its file bounded to `byteLimit`
    // bytes; false when they do not fit, or (with the reason in `error`)
    // when the file cannot be made.
    bool Begin(const std::string &file, int width, int height, double now, uint64_t byteLimit = kMaxRecordingBytes,
               std::string *error = nullptr);
    // From Begin until its outcome is taken.
    bool Recording() const { return recording_; }
    // Once Stop was called.
    bool Stopping() const { return stopping_; }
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
    // True once the file could not be written: it is gone, and the recording
    // can only end.
    bool Failed() const { return failed_.load(); }
    // Asks the encoder to end the recording at `now`, finishing and renaming
    // its file; returns at once.
    void Stop(double now);
    // True once the encoder is done with a stopped recording.
    bool Ended() const { return ended_.load(); }
    // The outcome of a stopped recording, waiting for the encoder when it is
    // not done; the recorder is free for another recording afterwards.
    Outcome Finish();
    // Stop and Finish.
    Outcome End(double now);
    // Ends the recording and throws its pictures and its file away.
    void Drop();

private:
    struct Picture {
        unsigned char *rgba = nullptr;
        double time = 0.0;
        bool last = false;  // the end of the recording, at `time`; none for a dropped one
    };
    void Encode();
    void Accept(Picture picture);
    void Write(const Picture &picture, double until);
    void Complete();
    void FailWrite();
    void Join();

    bool recording_ = false;
    bool stopping_ = false;
    int width_ = 0;
    int height_ = 0;
    double start_ = 0.0;
    double lastPicture_ = 0.0;
    bool pictured_ = false;
    uint64_t byteLimit_ = kMaxRecordingBytes;
    std::atomic<bool> full_{ false };
    std::atomic<bool> failed_{ false };
    std::atomic<bool> ended_{ false };

    // Shared with the encoder.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queue_;
    std::thread encoder_;

    // The encoder's own until it ends; the outcome is read after the join.
    infra::PartFile file_;
    GifWriter gif_;
    Picture held_;  // the newest picture, written once the time it is shown for is known
    int64_t writtenHundredths_ = -1;  // since the start, where the written pictures end; -1 before the first
    Outcome outcome_;
};

#endif

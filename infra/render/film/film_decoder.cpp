// The film decoder thread: FFmpeg reads the file (local files only), decodes
// the best video stream, scales each frame to RGBA at the output size and
// hands it to the presenter through the slots. It never touches the GPU.
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "infra/render/film/film_state.h"

namespace infra::render_internal {

namespace {

// FFmpeg calls this during blocking work and aborts on a non-zero result, so a shutdown that joins
// the thread does not wait for a slow file. stop is atomic and needs no mutex here.
int Interrupted(void* opaque) { return static_cast<FilmState*>(opaque)->stop.load() ? 1 : 0; }

enum class Decoded { Frame, End, Error };

// Owns the FFmpeg objects of one film. open must succeed before the other calls, and convert needs
// the frame that next has just filled. stream is borrowed from format and not freed on its own.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    int64_t start = 0;
    double period = kFilmDefaultFramePeriod;
    double duration = 0.0;
    double clock = 0.0;  // the time of the next frame without a timestamp
    bool exhausted = false;
    int outputWidth = 0;
    int outputHeight = 0;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    // Each of these calls accepts null, so an open that stopped halfway is cleaned up here too.
    ~Decoder() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const std::string& path, FilmState& state, int widthLimit) {
        format = avformat_alloc_context();
        if (format == nullptr) return false;
        format->interrupt_callback.callback = &Interrupted;
        format->interrupt_callback.opaque = &state;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) return false;  // the context is freed on failure
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || decoder == nullptr) return false;
        stream = format->streams[streamIndex];
        codec = avcodec_alloc_context3(decoder);
        if (codec == nullptr || avcodec_parameters_to_context(codec, stream->codecpar) < 0) return false;
        codec->thread_count = 2;
        if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
        const int width = codec->width, height = codec->height;
        // FilmOutputSize divides by both sides, so neither may be 0.
        if (width < 1 || width > kFilmMaxSourceSide || height < 1 || height > kFilmMaxSourceSide) return false;

        const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
        period = FilmFramePeriod(rate.num, rate.den);
        // The stream's own length comes first, then the container's. If neither is known, duration
        // stays 0 and Decode fills it in when it reaches the end.
        if (stream->duration >= 1) {
            duration = static_cast<double>(av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q)) / AV_TIME_BASE;
        } else if (format->duration > 0) {
            duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        }
        start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (frame == nullptr || packet == nullptr) return false;
        const FilmSize size = FilmOutputSize(width, height, widthLimit);
        outputWidth = size.width;
        outputHeight = size.height;
        return true;
    }

    // Goes back to a keyframe before t, since decoding can't begin between keyframes; Decode then
    // drops the frames that are over before the film time. With a time base of 1/1024, start 512
    // and t = 2.5 the target is 512 + 2560 = 3072.
    bool seek(double t) {
        const int64_t target = start + static_cast<int64_t>(t / av_q2d(stream->time_base));
        if (av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
        // The codec still holds data from the old position, and once drained it takes no more
        // input until it is flushed.
        avcodec_flush_buffers(codec);
        av_packet_unref(packet);
        av_frame_unref(frame);
        exhausted = false;
        clock = t;
        return true;
    }

    // The next frame into `frame` with its time in seconds.
    Decoded next(double& time) {
        // Frames are taken out before packets go in: the file is read only when the codec asks for
        // more with EAGAIN, so the send that follows finds room. A packet may give no frame or
        // several, hence the outer loop.
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                const int64_t stamp = frame->best_effort_timestamp;
                time = stamp != AV_NOPTS_VALUE ? av_q2d(stream->time_base) * static_cast<double>(stamp - start) : clock;
                // Decode also uses clock as the length of a film that reports none: a last frame
                // at 9.96 s with a period of 0.04 s gives 10.0 s.
                clock = time + period;
                return Decoded::Frame;
            }
            if (received == AVERROR_EOF) return Decoded::End;
            if (received != AVERROR(EAGAIN)) return Decoded::Error;
            if (exhausted) return Decoded::End;
            // Packets of other streams are dropped; the end of the input drains the decoder.
            int sent = 0;
            for (;;) {
                const int read = av_read_frame(format, packet);
                if (read == AVERROR_EOF) {
                    exhausted = true;
                    sent = avcodec_send_packet(codec, nullptr);
                    break;
                }
                if (read < 0) return Decoded::Error;
                if (packet->stream_index == streamIndex) {
                    sent = avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                    break;
                }
                av_packet_unref(packet);
            }
            if (sent < 0 && sent != AVERROR_EOF) return Decoded::Error;
        }
    }

    bool convert(std::vector<uint8_t>& pixels) {
        // The cached scaler is kept while the frame size and format stay the same and replaced
        // when they change mid-film. The output size stays fixed, so the picture fits the slot.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      outputWidth, outputHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return false;
        const bool specified = frame->colorspace != AVCOL_SPC_UNSPECIFIED;
        // The source width decides, not the output width: an untagged 1920-pixel film scaled down
        // to 1024 still gets BT.709.
        const FilmMatrix matrix = ChooseFilmMatrix(specified, frame->colorspace == AVCOL_SPC_BT709, frame->width);
        const int* coefficients = sws_getCoefficients(matrix == FilmMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(scaler, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
        uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {outputWidth * 4, 0, 0, 0};
        const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        av_frame_unref(frame);
        return rows >= outputHeight;
    }
};

void Fail(FilmState& state) {
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.failed = true;
    }
    state.wake.notify_all();
}

void Decode(FilmState& state, const std::string& path, int widthLimit) {
    Decoder d;
    if (!d.open(path, state, widthLimit)) {
        Fail(state);
        return;
    }
    // Sized before any slot is queued as ready, so the presenter does not touch the pixels yet and
    // no lock is needed.
    for (FilmFrameSlot& slot : state.slots) slot.pixels.assign(static_cast<size_t>(d.outputWidth) * d.outputHeight * 4, 0);
    std::unique_lock<std::mutex> lock(state.mutex);
    state.outputWidth = d.outputWidth;
    state.outputHeight = d.outputHeight;
    state.duration = d.duration;
    // A jump made while the file was opening is not sought: decoding starts at the beginning and
    // the late frames are dropped below.
    int32_t handled = state.generation;
    bool atEnd = false;
    for (;;) {
        // At the end of the film free slots no longer wake the thread; only a stop or a new
        // generation does.
        state.wake.wait(lock, [&] {
            return state.stop.load() || state.generation != handled || (!atEnd && !state.freeSlots.empty());
        });
        if (state.stop.load()) return;
        if (state.generation != handled) {
            const double target = state.lastFilmTime;
            // Noted before the mutex is released, so a further jump during the seek raises the
            // generation past handled and causes another seek.
            handled = state.generation;
            lock.unlock();
            const bool sought = d.seek(target);
            lock.lock();
            if (!sought) {
                state.failed = true;
                return;
            }
            atEnd = false;
            continue;
        }
        const int slot = state.freeSlots.front();
        state.freeSlots.pop_front();
        lock.unlock();
        double time = 0.0;
        const Decoded result = d.next(time);
        lock.lock();
        if (result != Decoded::Frame) {
            state.freeSlots.push_front(slot);
            if (result == Decoded::Error) {
                state.failed = true;
                return;
            }
            // The film stays on its last frame until the presenter seeks (a loop is a seek to its start).
            if (state.duration <= 0.0) state.duration = d.clock;
            atEnd = true;
            continue;
        }
        // A seek meanwhile, or a frame already over by the film time, is dropped before conversion.
        if (state.generation != handled || time + d.period <= state.lastFilmTime + 1e-6) {
            av_frame_unref(d.frame);
            state.freeSlots.push_front(slot);
            continue;
        }
        lock.unlock();
        const bool converted = d.convert(state.slots[static_cast<size_t>(slot)].pixels);
        lock.lock();
        if (!converted) {
            state.failed = true;
            return;
        }
        // The presenter may have flushed during the conversion; the picture then belongs to the
        // old position and must not join the ready queue.
        if (state.generation == handled) {
            state.slots[static_cast<size_t>(slot)].time = time;
            state.readySlots.push_back(slot);
        } else {
            state.freeSlots.push_back(slot);
        }
    }
}

}  // namespace

void RunFilmDecoder(FilmState& state, const std::string& path, int widthLimit) {
    // An exception that left the thread's body would end the program. Decode's lock is released
    // while the stack unwinds, so Fail can take the mutex.
    try {
        Decode(state, path, widthLimit);
    } catch (...) {
        Fail(state);
    }
    state.wake.notify_all();
}

}  // namespace infra::render_internal

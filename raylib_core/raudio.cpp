// The audio device, sounds, audio streams and music over SDL2's audio
// subsystem. One mixing path: every playing buffer is mixed into float stereo
// at 48 kHz inside SDL's callback, which also runs the streams' callbacks.
// The game thread holds the buffer list's lock only for short edits; decoding
// and conversion happen outside it.
#include "raylib_core/raylib.h"

#include <SDL.h>
// The decoder itself is in libstb.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <dlfcn.h>
#include <math.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What a sound, an alias, a stream or a music plays from. The game thread edits it and the audio
// callback reads it, both under the device lock while it is linked into the device's list. A sound
// reads `pcm` through `cursor`; a stream uses `queue` as a ring that producers fill at the tail
// and the mixer empties at the head.
struct rAudioBuffer {
    // Sounds: the whole sound as stereo float frames at the device rate,
    // shared with its aliases.
    std::shared_ptr<const std::vector<float>> pcm;

    // Streams: stereo float frames at the stream's rate, waiting to be mixed.
    bool isStream = false;
    std::vector<float> queue;
    size_t queueCapacity = 0;  // frames
    size_t queueHead = 0;
    size_t queueCount = 0;
    // Half of the queue. A stream asks for more once this many frames are free.
    size_t subBufferFrames = 0;
    unsigned sampleRate = 0;
    unsigned sampleSize = 0;
    unsigned channels = 0;
    AudioCallback callback = nullptr;
    std::vector<unsigned char> callbackData;  // one callback's frames in the stream's format
    bool endOfData = false;                   // nothing more comes: stop once drained
    bool finished = false;                    // drained after its end: the next play starts over
    // Source frames mixed since the queue was last cleared; music adds them to its base to tell
    // the time played.
    unsigned long long framesConsumed = 0;

    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.5f;
    bool playing = false;
    bool paused = false;
    // Sounds: the read position in frames. Streams: the fraction between the
    // first two queued frames.
    double cursor = 0.0;

    rAudioBuffer *next = nullptr;
    rAudioBuffer *prev = nullptr;
};

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceChannels = 2;
constexpr int kDevicePeriod = 1024;
constexpr int kMusicOgg = 2;  // Music::ctxType

// The one output device and the list of buffers it mixes. `lock` guards the list and the buffers
// in it; the two atomics are used without it, so setting the master volume or reading the frame
// count never waits for the mixer.
struct AudioDevice {
    SDL_AudioDeviceID id = 0;
    bool ready = false;
    unsigned periodFrames = kDevicePeriod;
    std::mutex lock;
    rAudioBuffer *first = nullptr;
    std::atomic<float> masterVolume{1.0f};
    int defaultStreamFrames = 0;
    std::atomic<unsigned long long> framesMixed{0};
};

AudioDevice device;

void Track(rAudioBuffer *b) {
    std::lock_guard<std::mutex> guard(device.lock);
    b->next = device.first;
    if (device.first != nullptr) device.first->prev = b;
    device.first = b;
}

// Once this returns the callback can no longer reach the buffer, because it holds the same lock
// for its whole walk of the list. That is why the unload functions call it before the delete.
void Untrack(rAudioBuffer *b) {
    std::lock_guard<std::mutex> guard(device.lock);
    if (b->prev != nullptr) b->prev->next = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    if (device.first == b) device.first = b->next;
    b->next = b->prev = nullptr;
}

// The pan law: 0.5 is the centre, 1 puts everything on the left.
void PanLevels(const rAudioBuffer &b, float &left, float &right) {
    const float l = b.pan;
    const float r = 1.0f - l;
    // The curve x(3 - x²)/2 runs from 0 to 1 and lies above a straight line in between. At the
    // centre each side gets 0.5 * 0.5 * 2.75 = 0.6875 of the volume, and at pan 1 the left gets
    // all of it and the right none.
    left = b.volume * 0.5f * l * (3.0f - l * l);
    right = b.volume * 0.5f * r * (3.0f - r * r);
}

size_t FrameBytes(const rAudioBuffer &b) { return static_cast<size_t>(b.sampleSize / 8) * b.channels; }

// One channel of a frame as a float of about -1 to 1. Bytes are unsigned with silence at 128, so 0
// gives -1 and 192 gives 0.5; 16-bit samples are signed, so -32768 gives -1. The memcpy is there
// because the caller's data need not be aligned.
float SourceSample(const unsigned char *frame, unsigned sampleSize, unsigned channel) {
    switch (sampleSize) {
    case 8: return (static_cast<float>(frame[channel]) - 128.0f) / 128.0f;
    case 16: {
        short v = 0;
        memcpy(&v, frame + 2 * channel, 2);
        return static_cast<float>(v) / 32768.0f;
    }
    default: {
        float v = 0.0f;
        memcpy(&v, frame + 4 * channel, 4);
        return v;
    }
    }
}

// Appends frames in the stream's own format; returns how many fitted.
size_t PushFrames(rAudioBuffer &b, const unsigned char *data, size_t frames) {
    const size_t room = b.queueCapacity - b.queueCount;
    if (frames > room) frames = room;
    const size_t bytes = FrameBytes(b);
    for (size_t f = 0; f < frames; ++f) {
        const unsigned char *frame = data + f * bytes;
        const float left = SourceSample(frame, b.sampleSize, 0);
        // The queue is stereo whatever the stream is, so a mono sample goes to both sides.
        const float right = b.channels == 1 ? left : SourceSample(frame, b.sampleSize, 1);
        // The tail of the ring: with a capacity of 3200, head 3000 and 500 queued, the next frame
        // goes to slot 300.
        const size_t slot = (b.queueHead + b.queueCount) % b.queueCapacity;
        b.queue[2 * slot] = left;
        b.queue[2 * slot + 1] = right;
        ++b.queueCount;
    }
    return frames;
}

// The same ring write for samples that are floats already, as music decodes them. Frames beyond
// the free room are dropped without a report, so the caller has to check for room first.
void PushFloatFrames(rAudioBuffer &b, const float *data, unsigned channels, size_t frames) {
    for (size_t f = 0; f < frames && b.queueCount < b.queueCapacity; ++f) {
        const float left = data[f * channels];
        const float right = channels == 1 ? left : data[f * channels + 1];
        const size_t slot = (b.queueHead + b.queueCount) % b.queueCapacity;
        b.queue[2 * slot] = left;
        b.queue[2 * slot + 1] = right;
        ++b.queueCount;
    }
}

// Also withdraws the end mark, so a stream that was stopped or moved can be fed again. The frame
// count restarts at 0, and music must set its own base to match.
void ClearQueue(rAudioBuffer &b) {
    b.queueHead = 0;
    b.queueCount = 0;
    b.cursor = 0.0;
    b.framesConsumed = 0;
    b.endOfData = false;
}

void MixSound(rAudioBuffer &b, float *out, unsigned frames) {
    const std::vector<float> &pcm = *b.pcm;
    const size_t count = pcm.size() / 2;
    float left = 0.0f, right = 0.0f;
    PanLevels(b, left, right);
    // The samples are at the device rate already, so pitch alone sets the step: at 1.5 the
    // positions are 0, 1.5, 3, and the second lies halfway between frames 1 and 2.
    const double step = b.pitch;
    for (unsigned f = 0; f < frames; ++f) {
        // Past the end the sound stops and rewinds by itself; the rest of the period keeps what
        // the other buffers mixed into it.
        if (!(b.cursor < static_cast<double>(count))) {
            b.playing = false;
            b.paused = false;
            b.cursor = 0.0;
            return;
        }
        const size_t i = static_cast<size_t>(b.cursor);
        // The last frame has no successor, so it is blended with itself instead of reading past
        // the end.
        const size_t n = i + 1 < count ? i + 1 : i;
        const float t = static_cast<float>(b.cursor - static_cast<double>(i));
        const float l = pcm[2 * i] + (pcm[2 * n] - pcm[2 * i]) * t;
        const float r = pcm[2 * i + 1] + (pcm[2 * n + 1] - pcm[2 * i + 1]) * t;
        out[2 * f] += l * left;
        out[2 * f + 1] += r * right;
        b.cursor += step;
    }
}

// Asks a callback stream for what the rest of this period needs.
void RefillFromCallback(rAudioBuffer &b, double step, unsigned framesLeft) {
    // Source frames for the rest of the period, and one more for the interpolation to lean on. At
    // 44100 Hz and pitch 1 the step is 0.91875, so 1024 frames from cursor 0.5 need ceil(941.3) +
    // 1 = 943; with one still queued, 942 are requested.
    const double wanted = ceil(b.cursor + framesLeft * step) + 1.0;
    size_t need = wanted > static_cast<double>(b.queueCapacity) ? b.queueCapacity : static_cast<size_t>(wanted);
    if (need <= b.queueCount) need = b.queueCount + 1;
    size_t request = need - b.queueCount;
    const size_t room = b.queueCapacity - b.queueCount;
    if (request > room) request = room;
    if (request == 0) return;
    // The callback runs on the audio thread with the device lock held, so it must be quick and
    // must not call functions here that take the lock. Its buffer holds a full queue of frames,
    // which `request` cannot exceed.
    b.callback(b.callbackData.data(), static_cast<unsigned>(request));
    PushFrames(b, b.callbackData.data(), request);
}

void MixStream(rAudioBuffer &b, float *out, unsigned frames) {
    float left = 0.0f, right = 0.0f;
    PanLevels(b, left, right);
    // Source frames per output frame, which does the rate conversion and the pitch in one step:
    // 24000 Hz at pitch 1 gives 0.5, so each queued frame spans two output frames.
    const double step = static_cast<double>(b.sampleRate) / kDeviceRate * b.pitch;
    for (unsigned f = 0; f < frames; ++f) {
        if (b.queueCount < 2 && b.callback != nullptr) RefillFromCallback(b, step, frames - f);
        // Interpolation needs two queued frames. When the data has ended, a single frame left over
        // is discarded and the stream stops as finished.
        if (b.queueCount < 2) {
            if (b.endOfData) {
                ClearQueue(b);
                b.finished = true;
                b.playing = false;
                b.paused = false;
            }
            return;  // the producer is late: silence until it catches up
        }
        const float *a = &b.queue[2 * b.queueHead];
        const float *n = &b.queue[2 * ((b.queueHead + 1) % b.queueCapacity)];
        const float t = static_cast<float>(b.cursor);
        out[2 * f] += (a[0] + (n[0] - a[0]) * t) * left;
        out[2 * f + 1] += (a[1] + (n[1] - a[1]) * t) * right;
        b.cursor += step;
        // Moves past the whole frames the cursor has crossed and keeps the fraction. A step of 2.5
        // from 0 takes two frames off the queue and leaves 0.5.
        while (b.cursor >= 1.0 && b.queueCount > 0) {
            b.cursor -= 1.0;
            b.queueHead = (b.queueHead + 1) % b.queueCapacity;
            --b.queueCount;
            ++b.framesConsumed;
        }
    }
}

// SDL's callback for one period. Buffers add into the output, so it is cleared first, and it stays
// silent when nothing plays. A stereo float frame takes 8 bytes: a `len` of 8192 is 1024 frames.
void MixDevice(void *, Uint8 *stream, int len) {
    float *out = reinterpret_cast<float *>(stream);
    const unsigned frames = static_cast<unsigned>(len) / (sizeof(float) * kDeviceChannels);
    memset(stream, 0, static_cast<size_t>(len));
    {
        std::lock_guard<std::mutex> guard(device.lock);
        for (rAudioBuffer *b = device.first; b != nullptr; b = b->next) {
            if (!b->playing || b->paused) continue;
            if (b->isStream) {
                MixStream(*b, out, frames);
            } else {
                MixSound(*b, out, frames);
            }
        }
    }
    const float master = device.masterVolume.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames * kDeviceChannels; ++i) {
        const float v = out[i] * master;
        // Loud buffers can add up to more than full scale, so the limit is applied once, after the
        // sum and the master volume.
        out[i] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }
    device.framesMixed.fetch_add(frames, std::memory_order_release);
}

// Runs `edit` under the device lock and skips a null buffer, so the public setters accept an empty
// handle. The mutex is not recursive: an edit must not call EditBuffer, ReadBuffer or anything
// that uses them.
template <typename Edit>
void EditBuffer(rAudioBuffer *b, Edit edit) {
    if (b == nullptr) return;
    std::lock_guard<std::mutex> guard(device.lock);
    edit(*b);
}

// The reading counterpart, with `otherwise` as the answer for a null buffer. The buffer is passed
// as mutable, so a caller can read and reset a flag in one locked step.
template <typename Read>
auto ReadBuffer(rAudioBuffer *b, Read read, decltype(read(*b)) otherwise) {
    if (b == nullptr) return otherwise;
    std::lock_guard<std::mutex> guard(device.lock);
    return read(*b);
}

void PlayBuffer(rAudioBuffer *b) {
    EditBuffer(b, [](rAudioBuffer &x) {
        x.playing = true;
        x.paused = false;
        // A sound starts over from its first frame even while it is playing. A stream keeps its
        // queue, so frames pushed before the start are heard.
        if (!x.isStream) x.cursor = 0.0;
    });
}

void StopBuffer(rAudioBuffer *b) {
    EditBuffer(b, [](rAudioBuffer &x) {
        x.playing = false;
        x.paused = false;
        if (x.isStream) {
            ClearQueue(x);
        } else {
            x.cursor = 0.0;
        }
    });
}

void SetVolume(rAudioBuffer *b, float volume) {
    // A NaN would pass the clamp below and spoil the whole mix. Volumes above 1 are allowed; the
    // mixer limits the sum.
    if (!isfinite(volume)) return;
    EditBuffer(b, [volume](rAudioBuffer &x) { x.volume = volume < 0.0f ? 0.0f : volume; });
}

void SetPitch(rAudioBuffer *b, float pitch) {
    // The pitch is the read step, so zero would hold the cursor in place and a sound would never
    // end. The negated comparison also turns away NaN.
    if (!(pitch > 0.0f) || !isfinite(pitch)) return;
    EditBuffer(b, [pitch](rAudioBuffer &x) { x.pitch = pitch; });
}

void SetPan(rAudioBuffer *b, float pan) {
    if (!isfinite(pan)) return;
    const float clamped = pan < 0.0f ? 0.0f : (pan > 1.0f ? 1.0f : pan);
    EditBuffer(b, [clamped](rAudioBuffer &x) { x.pan = clamped; });
}

bool BufferPlaying(rAudioBuffer *b) {
    return ReadBuffer(b, [](rAudioBuffer &x) { return x.playing && !x.paused; }, false);
}

// The decoder behind a Music. It is used by the game thread alone, so it needs no lock; the mixer
// sees only the frames copied from `decoded` into the queue.
struct MusicContext {
    stb_vorbis *vorbis = nullptr;
    unsigned channels = 0;
    unsigned long long playedBase = 0;  // the frame playback restarted from
    std::vector<float> decoded;
};

}  // namespace

namespace {

// Takes the place of ALSA's error printer and drops what it is given.
void IgnoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

// ALSA prints its own lines on standard error while SDL looks for a device
// (a machine with no sound card gets eight of them), whatever SDL then does.
// Whether a device opened is SDL's to say, and the warning below says it.
void SilenceAlsaMessages() {
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    // Kept loaded: SDL opens the same library later, and the handler is its.
    static void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    // Without the library there is no handler to replace.
    if (alsa == nullptr) return;
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaMessage);
}

}  // namespace

extern "C" {

void InitAudioDevice(void) {
    if (device.ready) {
        TraceLog(LOG_WARNING, "AUDIO: Device already initialized");
        return;
    }
    // Audio brings up SDL's events, whose handlers would take SIGINT and
    // SIGTERM for a quit event nobody reads: Ctrl-C in the terminal and a
    // plain kill must still end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Must come before SDL starts its audio, because that is when ALSA probes for devices.
    SilenceAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        TraceLog(LOG_WARNING, "AUDIO: Failed to initialize playback device: %s", SDL_GetError());
        return;
    }
    SDL_AudioSpec want = {};
    want.freq = kDeviceRate;
    want.format = AUDIO_F32SYS;
    want.channels = kDeviceChannels;
    want.samples = kDevicePeriod;
    want.callback = MixDevice;
    SDL_AudioSpec have = {};
    device.framesMixed.store(0, std::memory_order_relaxed);
    // No format changes are allowed, so SDL converts for the hardware itself and MixDevice can
    // rely on stereo floats at 48 kHz. The device opens paused.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        TraceLog(LOG_WARNING, "AUDIO: Failed to initialize playback device: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    device.id = id;
    // SDL may still settle on another period; new streams size their queues by the one it reports.
    device.periodFrames = have.samples > 0 ? have.samples : kDevicePeriod;
    device.ready = true;
    // The callback starts here, after the device's fields are set.
    SDL_PauseAudioDevice(id, 0);
    TraceLog(LOG_INFO, "AUDIO: Device initialized successfully");
    TraceLog(LOG_INFO, "    > Backend:       SDL2 / %s", SDL_GetCurrentAudioDriver());
    TraceLog(LOG_INFO, "    > Format:        32-bit float, stereo, %i Hz", kDeviceRate);
    TraceLog(LOG_INFO, "    > Periods size:  %u", device.periodFrames);
}

// Closing the device ends the callback. Buffers are not freed: they stay in the list until their
// own unload.
void CloseAudioDevice(void) {
    if (!device.ready) return;
    SDL_CloseAudioDevice(device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.id = 0;
    device.ready = false;
    TraceLog(LOG_INFO, "AUDIO: Device closed successfully");
}

bool IsAudioDeviceReady(void) { return device.ready; }

unsigned long long ZelmoranAudioFramesMixed(void) { return device.framesMixed.load(std::memory_order_acquire); }

void SetMasterVolume(float volume) {
    if (!device.ready || !isfinite(volume)) return;
    device.masterVolume.store(volume < 0.0f ? 0.0f : volume, std::memory_order_relaxed);
}

float GetMasterVolume(void) { return device.masterVolume.load(std::memory_order_relaxed); }

/* ---- Sounds ---- */

Sound LoadSoundFromWave(Wave wave) {
    Sound sound = {};
    if (!device.ready || !IsWaveValid(wave)) return sound;
    // The conversion works on a float copy described by `f`, so the caller's wave keeps its data
    // and format. `f` is unloaded on both ways out.
    float *samples = LoadWaveSamples(wave);
    if (samples == nullptr) return sound;
    Wave f = wave;
    f.data = samples;
    f.sampleSize = 32;
    WaveFormat(&f, kDeviceRate, 32, kDeviceChannels);
    // WaveFormat returns nothing, so its success is read from the fields it should have changed.
    // The mixer takes the rate and the two channels for granted.
    if (f.sampleRate != kDeviceRate || f.sampleSize != 32 || f.channels != kDeviceChannels) {
        TraceLog(LOG_WARNING, "SOUND: Failed to convert to the device format");
        UnloadWave(f);
        return sound;
    }
    const float *converted = static_cast<const float *>(f.data);
    auto pcm = std::make_shared<std::vector<float>>(converted, converted + static_cast<size_t>(f.frameCount) * 2);
    UnloadWave(f);
    rAudioBuffer *b = new rAudioBuffer;
    b->pcm = std::move(pcm);
    b->sampleRate = kDeviceRate;
    b->sampleSize = 32;
    b->channels = kDeviceChannels;
    Track(b);
    sound.stream.buffer = b;
    sound.stream.sampleRate = kDeviceRate;
    sound.stream.sampleSize = 32;
    sound.stream.channels = kDeviceChannels;
    sound.frameCount = f.frameCount;
    return sound;
}

Sound LoadSound(const char *fileName) {
    Sound sound = {};
    if (!device.ready) return sound;
    Wave wave = LoadWave(fileName);
    if (IsWaveValid(wave)) sound = LoadSoundFromWave(wave);
    UnloadWave(wave);
    return sound;
}

// A second player for the same samples: they are shared, while position, pause and pitch are its
// own, so both can sound at once. The volume is copied from the source; pitch and pan start at
// their defaults.
Sound LoadSoundAlias(Sound source) {
    Sound alias = {};
    rAudioBuffer *from = source.stream.buffer;
    if (!device.ready || from == nullptr || from->isStream) return alias;
    rAudioBuffer *b = new rAudioBuffer;
    b->pcm = from->pcm;
    b->sampleRate = from->sampleRate;
    b->sampleSize = from->sampleSize;
    b->channels = from->channels;
    b->volume = from->volume;
    Track(b);
    alias = source;
    alias.stream.buffer = b;
    return alias;
}

bool IsSoundValid(Sound sound) {
    return sound.frameCount > 0 && sound.stream.buffer != nullptr && sound.stream.sampleRate > 0 &&
           sound.stream.sampleSize > 0 && sound.stream.channels > 0;
}

void UnloadSound(Sound sound) {
    rAudioBuffer *b = sound.stream.buffer;
    // A stream's buffer is left alone here, as UnloadAudioStream leaves a sound's, so a handle
    // given to the wrong one frees nothing.
    if (b == nullptr || b->isStream) return;
    Untrack(b);
    delete b;
}

// The samples are shared, so an alias unloads like a sound: the last owner frees them.
void UnloadSoundAlias(Sound alias) { UnloadSound(alias); }

void PlaySound(Sound sound) { PlayBuffer(sound.stream.buffer); }
void StopSound(Sound sound) { StopBuffer(sound.stream.buffer); }
void PauseSound(Sound sound) {
    // The pause flag is kept apart from `playing`, so the position survives; starting the sound
    // anew clears it.
    EditBuffer(sound.stream.buffer, [](rAudioBuffer &x) { x.paused = true; });
}
void ResumeSound(Sound sound) {
    EditBuffer(sound.stream.buffer, [](rAudioBuffer &x) {
        if (x.playing) x.paused = false;
    });
}
bool IsSoundPlaying(Sound sound) { return BufferPlaying(sound.stream.buffer); }
void SetSoundVolume(Sound sound, float volume) { SetVolume(sound.stream.buffer, volume); }
void SetSoundPitch(Sound sound, float pitch) { SetPitch(sound.stream.buffer, pitch); }
void SetSoundPan(Sound sound, float pan) { SetPan(sound.stream.buffer, pan); }

/* ---- Audio streams ---- */

AudioStream LoadAudioStream(unsigned int sampleRate, unsigned int sampleSize, unsigned int channels) {
    AudioStream stream = {};
    if (!device.ready) return stream;
    if (sampleRate == 0 || sampleRate > 768000 || (sampleSize != 8 && sampleSize != 16 && sampleSize != 32) ||
        channels == 0 || channels > 2) {
        TraceLog(LOG_WARNING, "STREAM: Format not supported (%u Hz, %u bit, %u channels)", sampleRate, sampleSize,
                 channels);
        return stream;
    }
    rAudioBuffer *b = new rAudioBuffer;
    b->isStream = true;
    b->sampleRate = sampleRate;
    b->sampleSize = sampleSize;
    b->channels = channels;
    // A thirtieth of a second at the device rate, 1600 frames, unless a default was set, and never
    // less than a device period. The queue holds two such parts: 3200 frames, or 6400 floats.
    size_t sub = device.defaultStreamFrames > 0 ? static_cast<size_t>(device.defaultStreamFrames) : kDeviceRate / 30;
    if (sub < device.periodFrames) sub = device.periodFrames;
    b->subBufferFrames = sub;
    b->queueCapacity = 2 * sub;
    b->queue.assign(2 * b->queueCapacity, 0.0f);
    b->callbackData.assign(b->queueCapacity * FrameBytes(*b), 0);
    Track(b);
    stream.buffer = b;
    stream.sampleRate = sampleRate;
    stream.sampleSize = sampleSize;
    stream.channels = channels;
    return stream;
}

bool IsAudioStreamValid(AudioStream stream) {
    return stream.buffer != nullptr && stream.sampleRate > 0 && stream.sampleSize > 0 && stream.channels > 0;
}

void UnloadAudioStream(AudioStream stream) {
    rAudioBuffer *b = stream.buffer;
    if (b == nullptr || !b->isStream) return;
    Untrack(b);
    delete b;
}

// Copies the frames in, so `data` may be reused after the call. What does not fit is dropped with
// a warning, so it is best called once IsAudioStreamProcessed says there is room.
void UpdateAudioStream(AudioStream stream, const void *data, int frameCount) {
    rAudioBuffer *b = stream.buffer;
    if (b == nullptr || !b->isStream || data == nullptr || frameCount <= 0) return;
    EditBuffer(b, [&](rAudioBuffer &x) {
        if (PushFrames(x, static_cast<const unsigned char *>(data), static_cast<size_t>(frameCount)) <
            static_cast<size_t>(frameCount)) {
            TraceLog(LOG_WARNING, "STREAM: Buffer not available for updating");
        }
    });
}

// True when at least half of the queue is free: with parts of 1600 frames in a queue of 3200, at
// most 1600 are still waiting.
bool IsAudioStreamProcessed(AudioStream stream) {
    return ReadBuffer(
        stream.buffer, [](rAudioBuffer &x) { return x.isStream && x.queueCapacity - x.queueCount >= x.subBufferFrames; },
        false);
}

void PlayAudioStream(AudioStream stream) { PlayBuffer(stream.buffer); }
void PauseAudioStream(AudioStream stream) {
    EditBuffer(stream.buffer, [](rAudioBuffer &x) { x.paused = true; });
}
void ResumeAudioStream(AudioStream stream) {
    EditBuffer(stream.buffer, [](rAudioBuffer &x) {
        if (x.playing) x.paused = false;
    });
}
bool IsAudioStreamPlaying(AudioStream stream) { return BufferPlaying(stream.buffer); }
void StopAudioStream(AudioStream stream) { StopBuffer(stream.buffer); }
void SetAudioStreamVolume(AudioStream stream, float volume) { SetVolume(stream.buffer, volume); }
void SetAudioStreamPitch(AudioStream stream, float pitch) { SetPitch(stream.buffer, pitch); }
void SetAudioStreamPan(AudioStream stream, float pan) { SetPan(stream.buffer, pan); }
// Applies to streams loaded afterwards; existing queues keep their size. Zero or less brings the
// built-in size back.
void SetAudioStreamBufferSizeDefault(int size) { device.defaultStreamFrames = size > 0 ? size : 0; }

// Once set, the mixer calls it when fewer than two frames are queued; null returns the stream to
// being fed by UpdateAudioStream alone.
void SetAudioStreamCallback(AudioStream stream, AudioCallback callback) {
    EditBuffer(stream.buffer, [callback](rAudioBuffer &x) {
        if (x.isStream) x.callback = callback;
    });
}

/* ---- Music ---- */

Music LoadMusicStream(const char *fileName) {
    Music music = {};
    if (!device.ready || fileName == nullptr) return music;
    if (!IsFileExtension(fileName, ".ogg")) {
        TraceLog(LOG_WARNING, "STREAM: [%s] File format not supported", fileName);
        return music;
    }
    int error = 0;
    stb_vorbis *vorbis = stb_vorbis_open_filename(fileName, &error, nullptr);
    if (vorbis == nullptr) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Music file could not be opened", fileName);
        return music;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    const unsigned frames = stb_vorbis_stream_length_in_samples(vorbis);
    if (info.channels <= 0 || info.channels > 2 || frames == 0) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Music file could not be opened", fileName);
        stb_vorbis_close(vorbis);
        return music;
    }
    // The 16 bits are only the format the stream reports. Decoded music enters the queue as floats
    // through PushFloatFrames and is never packed to 16 bits.
    AudioStream stream = LoadAudioStream(info.sample_rate, 16, static_cast<unsigned>(info.channels));
    if (stream.buffer == nullptr) {
        stb_vorbis_close(vorbis);
        return music;
    }
    MusicContext *ctx = new MusicContext;
    ctx->vorbis = vorbis;
    ctx->channels = static_cast<unsigned>(info.channels);
    // Room for one part of the queue, the most that UpdateMusicStream decodes before it hands the
    // frames over.
    ctx->decoded.assign(stream.buffer->subBufferFrames * ctx->channels, 0.0f);
    music.stream = stream;
    music.frameCount = frames;
    music.looping = true;
    music.ctxType = kMusicOgg;
    music.ctxData = ctx;
    TraceLog(LOG_INFO, "FILEIO: [%s] Music file loaded successfully", fileName);
    TraceLog(LOG_INFO, "    > Sample rate:   %i Hz", info.sample_rate);
    TraceLog(LOG_INFO, "    > Channels:      %i", info.channels);
    TraceLog(LOG_INFO, "    > Total frames:  %u", frames);
    return music;
}

bool IsMusicValid(Music music) {
    return music.ctxData != nullptr && music.frameCount > 0 && IsAudioStreamValid(music.stream);
}

// The context is shared by every copy of the Music, so only one of them may be unloaded, and the
// others are dead afterwards.
void UnloadMusicStream(Music music) {
    UnloadAudioStream(music.stream);
    MusicContext *ctx = static_cast<MusicContext *>(music.ctxData);
    if (ctx == nullptr || music.ctxType != kMusicOgg) return;
    stb_vorbis_close(ctx->vorbis);
    delete ctx;
}

void PlayMusicStream(Music music) {
    MusicContext *ctx = static_cast<MusicContext *>(music.ctxData);
    // Reads and clears the end mark in one locked step. After a natural end the decoder stands at
    // the end of the file, so it is rewound here; a music that was only paused keeps its place.
    const bool finished = ReadBuffer(
        music.stream.buffer,
        [](rAudioBuffer &x) {
            const bool was = x.finished;
            x.finished = false;
            return was;
        },
        false);
    if (finished && ctx != nullptr && music.ctxType == kMusicOgg) {
        stb_vorbis_seek_start(ctx->vorbis);
        ctx->playedBase = 0;
    }
    PlayAudioStream(music.stream);
}
bool IsMusicStreamPlaying(Music music) { return IsAudioStreamPlaying(music.stream); }
void PauseMusicStream(Music music) { PauseAudioStream(music.stream); }
void ResumeMusicStream(Music music) { ResumeAudioStream(music.stream); }

// Tops the queue up one part at a time until less than a part is free. It has to be called
// regularly while the music plays: the queue holds two parts, and the mixer leaves silence when
// they run out. A paused music is still filled, since it counts as playing.
void UpdateMusicStream(Music music) {
    rAudioBuffer *b = music.stream.buffer;
    MusicContext *ctx = static_cast<MusicContext *>(music.ctxData);
    if (b == nullptr || ctx == nullptr || music.ctxType != kMusicOgg) return;
    const size_t chunk = b->subBufferFrames;
    while (ReadBuffer(b, [](rAudioBuffer &x) { return x.playing && !x.endOfData; }, false) && IsAudioStreamProcessed(music.stream)) {
        // Decode outside the lock so the audio thread never waits on it.
        size_t filled = 0;
        bool ended = false;
        bool rewound = false;
        while (filled < chunk) {
            // Takes its limit in floats but returns frames per channel, hence the factor on one
            // side only.
            const int got = stb_vorbis_get_samples_float_interleaved(
                ctx->vorbis, static_cast<int>(ctx->channels), ctx->decoded.data() + filled * ctx->channels,
                static_cast<int>((chunk - filled) * ctx->channels));
            if (got > 0) {
                filled += static_cast<size_t>(got);
                rewound = false;
                continue;
            }
            // At the end a looping music rewinds and goes on filling the same part, so the loop
            // has no gap: 600 frames from the end are followed by 1000 from the start. A second
            // empty read right after a rewind means the file yields nothing, and without this test
            // the loop would never end.
            if (!music.looping || rewound) {
                ended = true;
                break;
            }
            stb_vorbis_seek_start(ctx->vorbis);
            rewound = true;
        }
        // The last frames and the end mark go in under one lock, so the mixer stops only after
        // playing them.
        EditBuffer(b, [&](rAudioBuffer &x) {
            PushFloatFrames(x, ctx->decoded.data(), ctx->channels, filled);
            if (ended) x.endOfData = true;
        });
        if (ended || filled == 0) break;
    }
}

// The queue is cleared and the decoder rewound together, so the next play starts at the beginning
// with a time of 0.
void StopMusicStream(Music music) {
    StopAudioStream(music.stream);
    MusicContext *ctx = static_cast<MusicContext *>(music.ctxData);
    if (ctx == nullptr || music.ctxType != kMusicOgg) return;
    stb_vorbis_seek_start(ctx->vorbis);
    ctx->playedBase = 0;
}

void SeekMusicStream(Music music, float position) {
    MusicContext *ctx = static_cast<MusicContext *>(music.ctxData);
    if (ctx == nullptr || music.ctxType != kMusicOgg || music.stream.buffer == nullptr || !isfinite(position)) return;
    double frame = static_cast<double>(position) * music.stream.sampleRate;
    if (frame < 0.0) frame = 0.0;
    // A position past the end lands on the last frame, as frame numbers run from 0 to frameCount -
    // 1.
    unsigned target = frame >= music.frameCount ? music.frameCount - 1 : static_cast<unsigned>(frame);
    if (!stb_vorbis_seek(ctx->vorbis, target)) {
        stb_vorbis_seek_start(ctx->vorbis);
        target = 0;
    }
    // Drops what was decoded before the jump. Clearing also zeroes the consumed count, so the new
    // base alone gives the time until mixing goes on.
    EditBuffer(music.stream.buffer, [](rAudioBuffer &x) { ClearQueue(x); });
    ctx->playedBase = target;
}

void SetMusicVolume(Music music, float volume) { SetAudioStreamVolume(music.stream, volume); }
void SetMusicPitch(Music music, float pitch) { SetAudioStreamPitch(music.stream, pitch); }
void SetMusicPan(Music music, float pan) { SetAudioStreamPan(music.stream, pan); }

float GetMusicTimeLength(Music music) {
    if (music.stream.sampleRate == 0) return 0.0f;
    return static_cast<float>(music.frameCount) / static_cast<float>(music.stream.sampleRate);
}

float GetMusicTimePlayed(Music music) {
    MusicContext *ctx = static_cast<MusicContext *>(music.ctxData);
    if (ctx == nullptr || music.frameCount == 0 || music.stream.sampleRate == 0) return 0.0f;
    const unsigned long long consumed =
        ReadBuffer(music.stream.buffer, [](rAudioBuffer &x) { return x.framesConsumed; }, 0ULL);
    // At 44100 Hz a seek to 10 s sets the base to 441000; after 44100 more frames this gives
    // 485100, or 11 s. The remainder brings a looping music back to 0 at each turn, since the
    // consumed count runs on through loops.
    const unsigned long long played = (ctx->playedBase + consumed) % music.frameCount;
    return static_cast<float>(static_cast<double>(played) / music.stream.sampleRate);
}

}  // extern "C"

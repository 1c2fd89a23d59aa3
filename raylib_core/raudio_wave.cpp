// Waves: the WAV reader, OGG decoding, format conversion and float samples.
#include "raylib_core/raylib.h"

// The decoder itself is in libstb.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <vector>

namespace {

constexpr uint16_t kWavPcm = 1;
constexpr uint16_t kWavFloat = 3;
constexpr uint16_t kWavExtensible = 0xFFFE;
// Both the WAV reader and WaveFormat hold channel counts to this limit.
constexpr unsigned kMaxChannels = 8;
constexpr unsigned kMaxSampleRate = 768000;
// A sound the game loads is seconds long; this bounds what a bad header can ask for.
constexpr uint64_t kMaxSamples = uint64_t{1} << 30;

// Bounded little-endian reads over one file image: every read checks what is left.
struct ByteReader {
    const unsigned char *data = nullptr;
    size_t size = 0;
    // Stays at or below size, because every advance follows a check; that keeps the subtraction in
    // Has from wrapping.
    size_t at = 0;
    // Sticky: once a Read or Skip runs past the end, Has answers false for good, so later reads
    // give 0.
    bool ok = true;

    bool Has(size_t n) const { return ok && n <= size - at; }
    uint32_t Read(int bytes) {
        if (!Has(static_cast<size_t>(bytes))) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        // The first byte is the lowest: bytes 44 AC 00 00 give 0xAC44, which is 44100.
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(data[at + i]) << (8 * i);
        at += static_cast<size_t>(bytes);
        return v;
    }
    // A mismatch leaves the position and ok untouched, unlike a failed Read.
    bool Tag(const char *tag) {
        if (!Has(4) || memcmp(data + at, tag, 4) != 0) return false;
        at += 4;
        return true;
    }
    void Skip(size_t n) {
        if (!Has(n)) {
            ok = false;
            return;
        }
        at += n;
    }
};

struct WavFormat {
    uint16_t tag = 0;
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bits = 0;
    // Bytes in one frame, that is one sample for every channel.
    unsigned blockAlign = 0;
};

float PcmToFloat(const unsigned char *p, const WavFormat &f) {
    // Adding 100 to float formats keeps 32-bit float (132) apart from 32-bit integer (32) in a
    // single switch.
    switch (f.tag == kWavFloat ? 100 + f.bits : f.bits) {
    // 8-bit WAV samples are unsigned with silence at 128, so 0 gives -1.0 and 128 gives 0.0.
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
    case 24: {
        // The three bytes go into the top of the word so that the sign bit lands in bit 31. Bytes
        // 00 00 40 become 0x40000000, which is 0.5; 00 00 80 becomes -1.0.
        const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                               (static_cast<uint32_t>(p[2]) << 24));
        return static_cast<float>(v) / 2147483648.0f;
    }
    case 32: {
        const int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
        return static_cast<float>(v) / 2147483648.0f;
    }
    case 132: {
        // memcpy rather than a pointer cast, since a sample inside the file image need not be
        // aligned for a float.
        float v = 0.0f;
        memcpy(&v, p, 4);
        return v;
    }
    case 164: {
        double v = 0.0;
        memcpy(&v, p, 8);
        return static_cast<float>(v);
    }
    default: return 0.0f;
    }
}

short FloatToShort(float v) {
    // Written as a negated comparison so that NaN also ends here and never reaches lrintf.
    if (!(v > -1.0f)) return -32768;
    if (!(v < 1.0f)) return 32767;
    // Only values strictly between -1 and 1 get here, so the product fits a short.
    return static_cast<short>(lrintf(v * 32767.0f));
}

bool SupportedWavFormat(const WavFormat &f) {
    if (f.channels == 0 || f.channels > kMaxChannels) return false;
    if (f.sampleRate == 0 || f.sampleRate > kMaxSampleRate) return false;
    const bool pcm = f.tag == kWavPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool flt = f.tag == kWavFloat && (f.bits == 32 || f.bits == 64);
    // The block size must agree with the other fields, since samples are later addressed by bits /
    // 8: 16-bit stereo needs 2 * 16 / 8 = 4. This also makes blockAlign non-zero for the divisions
    // in LoadWav.
    return (pcm || flt) && f.blockAlign == f.channels * f.bits / 8;
}

// RIFF/WAVE of integer or float PCM, as 16-bit samples. A truncated or
// inconsistent file gives an empty wave: nothing is read past the end.
Wave LoadWav(const unsigned char *data, size_t size) {
    Wave wave = {};
    ByteReader r{data, size};
    if (!r.Tag("RIFF")) return wave;
    // The RIFF size field is passed over; the bounds come from the real buffer size.
    r.Read(4);
    if (!r.Tag("WAVE")) return wave;
    WavFormat format;
    bool haveFormat = false;
    const unsigned char *pcm = nullptr;
    size_t pcmBytes = 0;
    // Walks the chunks until the first data chunk. Running out of bytes before one is found
    // returns the empty wave.
    while (r.ok && pcm == nullptr) {
        if (!r.Has(8)) return wave;
        const size_t chunkAt = r.at;
        r.Skip(4);
        const uint32_t chunkSize = r.Read(4);
        // The whole chunk body has to be present, so the data pointer taken below covers chunkSize
        // readable bytes.
        if (!r.Has(chunkSize)) return wave;
        const size_t body = r.at;
        if (memcmp(data + chunkAt, "fmt ", 4) == 0) {
            if (chunkSize < 16) return wave;
            format.tag = static_cast<uint16_t>(r.Read(2));
            format.channels = r.Read(2);
            format.sampleRate = r.Read(4);
            r.Read(4);
            format.blockAlign = r.Read(2);
            format.bits = r.Read(2);
            if (format.tag == kWavExtensible) {
                // The extensible layout keeps the real format tag in the first two bytes of its
                // sub-format GUID, 24 bytes into the body: 16 already read plus the 8 skipped
                // here.
                if (chunkSize < 40) return wave;
                r.Skip(8);
                format.tag = static_cast<uint16_t>(r.Read(2));
            }
            if (!SupportedWavFormat(format)) return wave;
            haveFormat = true;
        } else if (memcmp(data + chunkAt, "data", 4) == 0) {
            // haveFormat is tested first because blockAlign is still 0 until a fmt chunk was
            // accepted; the format must therefore come before the data.
            if (!haveFormat || chunkSize % format.blockAlign != 0) return wave;
            pcm = data + body;
            pcmBytes = chunkSize;
        }
        // Goes back to the body start, however much of it was parsed, so that the skip lands
        // exactly on the chunk's end.
        r.at = body;
        r.Skip(chunkSize);
        // RIFF pads odd-sized chunks with one byte that chunkSize does not count. A missing pad at
        // the end of the file is tolerated.
        if (chunkSize % 2 != 0 && r.Has(1)) r.Skip(1);
    }
    if (pcm == nullptr) return wave;
    const uint64_t frames = pcmBytes / format.blockAlign;
    const uint64_t samples = frames * format.channels;
    // samples is at least frames, so passing this limit also means that the frame count fits the
    // unsigned field.
    if (frames == 0 || samples > kMaxSamples) return wave;
    short *out = static_cast<short *>(RL_MALLOC(samples * sizeof(short)));
    if (out == nullptr) return wave;
    const unsigned bytes = format.bits / 8;
    for (uint64_t i = 0; i < samples; ++i) {
        const unsigned char *p = pcm + i * bytes;
        // 16-bit PCM is copied as it stands; going through float would divide by 32768 and
        // multiply by 32767, shifting loud samples by one.
        if (format.tag == kWavPcm && format.bits == 16) {
            out[i] = static_cast<short>(p[0] | (p[1] << 8));
        } else {
            out[i] = FloatToShort(PcmToFloat(p, format));
        }
    }
    wave.frameCount = static_cast<unsigned>(frames);
    wave.sampleRate = format.sampleRate;
    wave.sampleSize = 16;
    wave.channels = format.channels;
    wave.data = out;
    return wave;
}

Wave LoadOgg(const unsigned char *data, int size) {
    Wave wave = {};
    int channels = 0;
    int sampleRate = 0;
    short *samples = nullptr;
    // stb_vorbis allocates the sample buffer with malloc and returns frames per channel, or a
    // negative number on failure.
    const int frames = stb_vorbis_decode_memory(data, size, &channels, &sampleRate, &samples);
    if (frames <= 0 || samples == nullptr || channels <= 0 || sampleRate <= 0) {
        free(samples);
        return wave;
    }
    wave.frameCount = static_cast<unsigned>(frames);
    wave.sampleRate = static_cast<unsigned>(sampleRate);
    wave.sampleSize = 16;
    wave.channels = static_cast<unsigned>(channels);
    // Ownership passes to the wave and UnloadWave releases it with RL_FREE, so that macro must
    // stay compatible with the decoder's malloc.
    wave.data = samples;
    return wave;
}

// The index counts interleaved samples, not frames: channel c of frame f is f * channels + c.
// There is no bounds check, so callers keep it below frameCount * channels.
float SampleAt(const Wave &w, size_t i) {
    switch (w.sampleSize) {
    case 8: return (static_cast<float>(static_cast<const unsigned char *>(w.data)[i]) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<const short *>(w.data)[i]) / 32768.0f;
    case 32: return static_cast<const float *>(w.data)[i];
    default: return 0.0f;
    }
}

bool KnownSampleSize(unsigned size) { return size == 8 || size == 16 || size == 32; }

}  // namespace

extern "C" {

// Picks the decoder by extension, dot included and case ignored. Failure shows as a wave with null
// data, and the caller keeps ownership of fileData.
Wave LoadWaveFromMemory(const char *fileType, const unsigned char *fileData, int dataSize) {
    Wave wave = {};
    if (fileType == nullptr || fileData == nullptr || dataSize <= 0) return wave;
    if (strcasecmp(fileType, ".wav") == 0) {
        wave = LoadWav(fileData, static_cast<size_t>(dataSize));
    } else if (strcasecmp(fileType, ".ogg") == 0) {
        wave = LoadOgg(fileData, dataSize);
    } else {
        TraceLog(LOG_WARNING, "WAVE: Data format not supported");
        return wave;
    }
    if (wave.data == nullptr) {
        TraceLog(LOG_WARNING, "WAVE: Failed to load %s data", fileType);
    } else {
        TraceLog(LOG_INFO, "WAVE: Data loaded successfully (%i Hz, %i bit, %i channels)", wave.sampleRate,
                 wave.sampleSize, wave.channels);
    }
    return wave;
}

Wave LoadWave(const char *fileName) {
    Wave wave = {};
    int size = 0;
    unsigned char *data = LoadFileData(fileName, &size);
    if (data == nullptr) return wave;
    wave = LoadWaveFromMemory(GetFileExtension(fileName), data, size);
    // The file bytes can go at once because both decoders write their samples into a buffer of
    // their own.
    UnloadFileData(data);
    return wave;
}

// Tests only that the fields are non-zero; a sample size such as 24 passes, which is why the
// conversions also ask KnownSampleSize.
bool IsWaveValid(Wave wave) {
    return wave.data != nullptr && wave.frameCount > 0 && wave.sampleRate > 0 && wave.sampleSize > 0 &&
           wave.channels > 0;
}

// The wave comes by value, so the caller's copy keeps its old pointer and must not be used or
// unloaded again. An empty wave is fine, as freeing null does nothing.
void UnloadWave(Wave wave) { RL_FREE(wave.data); }

float *LoadWaveSamples(Wave wave) {
    if (!IsWaveValid(wave) || !KnownSampleSize(wave.sampleSize)) return nullptr;
    // Widened before multiplying so that the product is not computed in 32 bits.
    const size_t count = static_cast<size_t>(wave.frameCount) * wave.channels;
    float *samples = static_cast<float *>(RL_MALLOC(count * sizeof(float)));
    if (samples == nullptr) return nullptr;
    for (size_t i = 0; i < count; ++i) samples[i] = SampleAt(wave, i);
    return samples;
}

void UnloadWaveSamples(float *samples) { RL_FREE(samples); }

// Channels are mixed down or duplicated, the rate is changed by linear
// interpolation, then samples are stored at the new size (8-bit unsigned,
// 16-bit signed or 32-bit float).
void WaveFormat(Wave *wave, int sampleRate, int sampleSize, int channels) {
    if (wave == nullptr || !IsWaveValid(*wave) || !KnownSampleSize(wave->sampleSize)) return;
    if (sampleRate <= 0 || static_cast<unsigned>(sampleRate) > kMaxSampleRate ||
        !KnownSampleSize(static_cast<unsigned>(sampleSize)) || channels <= 0 ||
        static_cast<unsigned>(channels) > kMaxChannels) {
        TraceLog(LOG_WARNING, "WAVE: Format not supported for conversion");
        return;
    }
    const unsigned outRate = static_cast<unsigned>(sampleRate);
    const unsigned outChannels = static_cast<unsigned>(channels);
    const unsigned outSize = static_cast<unsigned>(sampleSize);
    if (wave->sampleRate == outRate && wave->sampleSize == outSize && wave->channels == outChannels) return;

    const unsigned inChannels = wave->channels;
    const uint64_t inFrames = wave->frameCount;
    // Rounds up so that the tail is kept: 3 frames from 44100 to 48000 Hz give (144000 + 44099) /
    // 44100 = 4.
    const uint64_t outFrames = (inFrames * outRate + wave->sampleRate - 1) / wave->sampleRate;
    if (outFrames == 0 || outFrames * outChannels > kMaxSamples || outFrames > std::numeric_limits<unsigned>::max()) {
        TraceLog(LOG_WARNING, "WAVE: Conversion too large");
        return;
    }

    // Channel conversion at the source rate.
    std::vector<float> mixed(inFrames * outChannels);
    for (uint64_t f = 0; f < inFrames; ++f) {
        const size_t in = f * inChannels;
        // Mono takes the average of all inputs, so 0.5 and -0.5 cancel to 0.
        if (outChannels == 1) {
            float sum = 0.0f;
            for (unsigned c = 0; c < inChannels; ++c) sum += SampleAt(*wave, in + c);
            mixed[f] = sum / static_cast<float>(inChannels);
        } else {
            // With several outputs, a mono source is copied to each one. Otherwise channels map by
            // index: extra inputs are dropped and extra outputs stay silent.
            for (unsigned c = 0; c < outChannels; ++c) {
                float v = 0.0f;
                if (inChannels == 1) {
                    v = SampleAt(*wave, in);
                } else if (c < inChannels) {
                    v = SampleAt(*wave, in + c);
                }
                mixed[f * outChannels + c] = v;
            }
        }
    }

    const size_t outCount = static_cast<size_t>(outFrames) * outChannels;
    void *out = RL_MALLOC(outCount * (outSize / 8));
    if (out == nullptr) return;
    // Source frames per output frame: 44100 to 48000 Hz gives 0.91875, so output frame 2 reads
    // position 1.8375, between source frames 1 and 2.
    const double step = static_cast<double>(wave->sampleRate) / outRate;
    for (uint64_t f = 0; f < outFrames; ++f) {
        const double at = static_cast<double>(f) * step;
        uint64_t i = static_cast<uint64_t>(at);
        if (i >= inFrames) i = inFrames - 1;
        // At the last source frame both neighbours are the same, so the final value is held.
        const uint64_t next = i + 1 < inFrames ? i + 1 : i;
        const float t = static_cast<float>(at - static_cast<double>(i));
        for (unsigned c = 0; c < outChannels; ++c) {
            const float a = mixed[i * outChannels + c];
            const float v = a + (mixed[next * outChannels + c] - a) * t;
            const size_t o = f * outChannels + c;
            switch (outSize) {
            case 8: {
                const float clamped = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
                // Maps -1, 0 and 1 to 1, 128 and 255, keeping silence at the unsigned midpoint.
                static_cast<unsigned char *>(out)[o] = static_cast<unsigned char>(lrintf(clamped * 127.0f + 128.0f));
                break;
            }
            case 16: static_cast<short *>(out)[o] = FloatToShort(v); break;
            default: static_cast<float *>(out)[o] = v; break;
            }
        }
    }
    // The old samples are released only now, so each earlier return leaves the wave as it was.
    RL_FREE(wave->data);
    wave->data = out;
    wave->frameCount = static_cast<unsigned>(outFrames);
    wave->sampleRate = outRate;
    wave->sampleSize = outSize;
    wave->channels = outChannels;
}

}  // extern "C"

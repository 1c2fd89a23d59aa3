// Waves need no device: the WAV reader, OGG decoding and format conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "raylib_core/raylib.h"
#include "sound_files.h"
#include "tests/server/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the low bytes of v in little-endian order, as WAV headers hold them: Put(b, 4, 8000, 4)
// writes 40 1F 00 00 in hex. It overwrites in place and never grows b, so at + bytes must not pass
// b.size().
void Put(Bytes& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// A 16-bit stereo file of 4 frames: header 44 bytes, then 16 bytes of samples.
Bytes Stereo16() {
    return test_audio::Wav16({0.5f, -0.5f, 0.25f, -0.25f, 0.0f, 0.0f, 1.0f, -1.0f}, 22050, 2);
}

// A chunk's header and body spliced in before the "data" chunk (offset 36).
Bytes WithChunkBeforeData(Bytes b, const char* tag, const Bytes& body) {
    Bytes chunk(tag, tag + 4);
    // Makes room for the four size bytes after the tag; the body is appended behind them.
    chunk.resize(8);
    Put(chunk, 4, static_cast<uint32_t>(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets, so an odd body gets a pad byte that its size field does
    // not count: a 5-byte body states 5 but takes 8 + 5 + 1 = 14 bytes.
    if (body.size() % 2) chunk.push_back(0);
    b.insert(b.begin() + 36, chunk.begin(), chunk.end());
    return b;
}

// One float format chunk (tag 3, or extensible with the float subformat).
Bytes FloatWav(bool extensible) {
    const float samples[2] = {0.75f, -0.125f};
    Bytes b(12, 0);
    std::memcpy(b.data(), "RIFF", 4);
    std::memcpy(b.data() + 8, "WAVE", 4);
    Bytes fmt(extensible ? 40 : 16, 0);
    Put(fmt, 0, extensible ? 0xFFFE : 3, 2);
    Put(fmt, 2, 1, 2);
    Put(fmt, 4, 8000, 4);
    // Bytes per second: 8000 frames of one 4-byte sample.
    Put(fmt, 8, 32000, 4);
    Put(fmt, 12, 4, 2);
    Put(fmt, 14, 32, 2);
    if (extensible) {
        // The extension holds the 22 bytes that follow this field, 18 + 22 = 40. The subformat
        // begins at offset 24, and its first two bytes carry the real format tag.
        Put(fmt, 16, 22, 2);
        Put(fmt, 24, 3, 2);
    }
    const auto chunk = [&](const char* tag, const Bytes& body) {
        b.insert(b.end(), tag, tag + 4);
        // The position is kept as an index because the inserts may move the buffer.
        const size_t at = b.size();
        b.resize(at + 4);
        Put(b, at, static_cast<uint32_t>(body.size()), 4);
        b.insert(b.end(), body.begin(), body.end());
    };
    chunk("fmt ", fmt);
    Bytes data(8);
    std::memcpy(data.data(), samples, 8);
    chunk("data", data);
    // Must come after both chunks, since the RIFF size counts everything past its own first 8
    // bytes: the plain file is 12 + 24 + 16 = 52 bytes and states 44.
    Put(b, 4, static_cast<uint32_t>(b.size() - 8), 4);
    return b;
}

struct Loaded {
    unsigned frames = 0;
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<float> samples;
};

// Loads a file image through raylib and copies out what the tests compare, so nothing of the wave
// outlives the call. A refused file shows as 0 frames.
Loaded Load(const Bytes& file) {
    Loaded out;
    Wave w = LoadWaveFromMemory(".wav", file.data(), static_cast<int>(file.size()));
    out.frames = w.frameCount;
    out.rate = w.sampleRate;
    out.channels = w.channels;
    if (float* s = LoadWaveSamples(w)) {
        // Samples are interleaved, so the count is frames times channels.
        out.samples.assign(s, s + static_cast<size_t>(w.frameCount) * w.channels);
        UnloadWaveSamples(s);
    }
    // Checked for every file that loads, so float input must arrive as 16-bit too.
    if (w.data != nullptr) {
        EXPECT_EQ(w.sampleSize, 16u);
    }
    UnloadWave(w);
    return out;
}

TEST(AudioModuleWave, ReaderTakesWellFormedFilesAndRefusesBrokenOnes) {
    const Bytes good = Stereo16();
    struct Case {
        const char* name;
        Bytes file;
        unsigned frames;
    };
    Bytes truncated = good;
    // The data chunk still states 16 bytes, but only 13 are left.
    truncated.resize(good.size() - 3);
    Bytes bigData = good;
    Put(bigData, 40, 1u << 30, 4);
    Bytes badAlign = good;
    // Two channels of 2 bytes need a block align of 4, not 3.
    Put(badAlign, 32, 3, 2);
    Bytes noChannels = good;
    Put(noChannels, 22, 0, 2);
    Bytes partialFrame = good;
    // 14 bytes at 4 per frame would be 3.5 frames.
    Put(partialFrame, 40, 14, 4);
    Bytes adpcm = good;
    Put(adpcm, 20, 2, 2);
    // Keeps the 12-byte RIFF header, then puts the data chunk ahead of the 24-byte format chunk.
    Bytes dataFirst(good.begin(), good.begin() + 12);
    dataFirst.insert(dataFirst.end(), good.begin() + 36, good.end());
    dataFirst.insert(dataFirst.end(), good.begin() + 12, good.begin() + 36);
    const Case cases[] = {
        {"well formed", good, 4},
        {"odd-sized chunk before the data, with its pad byte", WithChunkBeforeData(good, "LIST", Bytes(5, 'x')), 4},
        {"truncated samples", truncated, 0},
        {"data chunk larger than the file", bigData, 0},
        {"block align disagreeing with the format", badAlign, 0},
        {"no channels", noChannels, 0},
        {"data not a whole number of frames", partialFrame, 0},
        {"compressed format", adpcm, 0},
        {"data before the format", dataFirst, 0},
        {"header only", Bytes(good.begin(), good.begin() + 12), 0},
        {"not RIFF", Bytes(good.size(), 0), 0},
    };
    for (const Case& c : cases) {
        const Loaded w = Load(c.file);
        EXPECT_EQ(w.frames, c.frames) << c.name;
        // A refused file has no rate or samples to compare.
        if (c.frames == 0) continue;
        EXPECT_EQ(w.rate, 22050u) << c.name;
        ASSERT_EQ(w.samples.size(), 8u) << c.name;
        EXPECT_NEAR(w.samples[0], 0.5f, 1e-4) << c.name;
        EXPECT_NEAR(w.samples[7], -1.0f, 1e-4) << c.name;
    }
    // Every prefix of a good file loads whole or not at all, never past its end.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_EQ(Load(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))).frames, 0u) << n;
    }
}

// 0.75 and -0.125 must survive the step from float to 16 bits; the tolerance of 1e-4 is about
// three 16-bit steps.
TEST(AudioModuleWave, FloatFilesBecomeSixteenBit) {
    for (const bool extensible : {false, true}) {
        const Loaded w = Load(FloatWav(extensible));
        ASSERT_EQ(w.frames, 2u) << extensible;
        EXPECT_EQ(w.channels, 1u);
        EXPECT_NEAR(w.samples[0], 0.75f, 1e-4);
        EXPECT_NEAR(w.samples[1], -0.125f, 1e-4);
    }
}

TEST(AudioModuleWave, FormatConvertsRateChannelsAndSampleSize) {
    // Stereo at 24 kHz: left a ramp, right its negation plus 0.5.
    std::vector<float> s;
    for (int i = 0; i < 100; ++i) {
        s.push_back(static_cast<float>(i) / 200.0f);
        s.push_back(0.5f - static_cast<float>(i) / 200.0f);
    }
    const Bytes file = test_audio::Wav16(s, 24000, 2);
    Wave w = LoadWaveFromMemory(".wav", file.data(), static_cast<int>(file.size()));
    WaveFormat(&w, 48000, 32, 1);
    ASSERT_EQ(w.sampleRate, 48000u);
    ASSERT_EQ(w.sampleSize, 32u);
    ASSERT_EQ(w.channels, 1u);
    // Twice the rate gives twice the frames: 100 * 48000 / 24000.
    ASSERT_EQ(w.frameCount, 200u);
    float* out = LoadWaveSamples(w);
    ASSERT_NE(out, nullptr);
    // The two channels average to 0.25 everywhere.
    for (unsigned i = 0; i < w.frameCount; ++i) ASSERT_NEAR(out[i], 0.25f, 1e-4) << i;
    UnloadWaveSamples(out);

    // Starts from the converted wave, not from the file: 200 frames * 8000 / 48000 = 33.3, which
    // is expected to round up to 34.
    WaveFormat(&w, 8000, 8, 2);
    EXPECT_EQ(w.frameCount, 34u);
    EXPECT_EQ(w.channels, 2u);
    out = LoadWaveSamples(w);
    ASSERT_NE(out, nullptr);
    // Index 10 is the left sample of frame 5, as the wave is stereo again. The tolerance is one
    // step of an 8-bit sample.
    EXPECT_NEAR(out[10], 0.25f, 1.0f / 128.0f);
    UnloadWaveSamples(out);
    UnloadWave(w);

    // Nothing to convert, or an unknown target: the wave stays as it was.
    Wave empty = {};
    WaveFormat(&empty, 48000, 32, 1);
    EXPECT_EQ(empty.data, nullptr);
    Wave kept = LoadWaveFromMemory(".wav", file.data(), static_cast<int>(file.size()));
    // 24 bits is the unknown target. The call must refuse as a whole: had the rate alone been
    // converted, the frame count would be 200 instead of 100.
    WaveFormat(&kept, 48000, 24, 1);
    EXPECT_EQ(kept.sampleSize, 16u);
    EXPECT_EQ(kept.frameCount, 100u);
    UnloadWave(kept);
}

TEST(AudioModuleWave, OggDecodesToSixteenBit) {
    zm_test::TempDir dir;
    const std::string path = (dir.path() / "tone.ogg").string();
    // 4410 samples at 44100 Hz make a tenth of a second of tone.
    ASSERT_TRUE(test_audio::WriteOgg(path, test_audio::Tone(44100, 4410, 440.0f, 0.5f), 44100, 1));
    Wave w = LoadWave(path.c_str());
    ASSERT_TRUE(IsWaveValid(w));
    EXPECT_EQ(w.sampleSize, 16u);
    EXPECT_EQ(w.sampleRate, 44100u);
    EXPECT_EQ(w.channels, 1u);
    // Neither length nor level has to come back exactly: the frame count may be off by 64 and the
    // peak by 0.05.
    EXPECT_NEAR(static_cast<double>(w.frameCount), 4410.0, 64.0);
    float* s = LoadWaveSamples(w);
    float peak = 0.0f;
    for (unsigned i = 0; i < w.frameCount; ++i) peak = std::fmax(peak, std::fabs(s[i]));
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    UnloadWaveSamples(s);
    UnloadWave(w);

    Wave missing = LoadWave((dir.path() / "none.ogg").string().c_str());
    EXPECT_FALSE(IsWaveValid(missing));
}

}  // namespace

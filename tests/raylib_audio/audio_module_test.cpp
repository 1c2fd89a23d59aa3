// The audio module against SDL's disk driver: what the device mixed is read
// back from the PCM file it wrote (32-bit float stereo at 48 kHz).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "raylib_core/raylib.h"
#include "sound_files.h"
#include "tests/server/temp_dir.h"

namespace {

using test_audio::Tone;

// At pan 0.5 each channel gets this share of the level, so a 0.5 tone should peak at 0.34375.
constexpr float kCentre = 0.6875f;  // the pan law at 0.5, each channel
constexpr int kRate = 48000;

struct Pcm {
    std::vector<float> samples;
    size_t frames() const { return samples.size() / 2; }
    float Left(size_t i) const { return samples[2 * i]; }
    float Right(size_t i) const { return samples[2 * i + 1]; }
};

// The frames where either channel is above `floor`.
struct Span {
    size_t first = 0;
    size_t count = 0;
};

// The span runs from the first frame above the floor to the last, quiet frames between them
// included: sound at frames 100 and 104 only gives a count of 5. With nothing above the floor both
// fields stay 0.
Span Sounding(const Pcm& pcm, float floor) {
    Span span;
    bool found = false;
    size_t last = 0;
    for (size_t i = 0; i < pcm.frames(); ++i) {
        if (std::fabs(pcm.Left(i)) > floor || std::fabs(pcm.Right(i)) > floor) {
            if (!found) span.first = i;
            found = true;
            last = i;
        }
    }
    if (found) span.count = last - span.first + 1;
    return span;
}

float PeakOf(const Pcm& pcm, bool left) {
    float peak = 0.0f;
    for (size_t i = 0; i < pcm.frames(); ++i) peak = std::fmax(peak, std::fabs(left ? pcm.Left(i) : pcm.Right(i)));
    return peak;
}

// Polls until `done` holds; the generous limit only keeps a broken build from hanging.
template <typename Done>
bool WaitFor(Done done) {
    // The condition is tested before the clock, so one that already holds returns at once. It runs
    // again about every 5 ms, which the music tests use to feed their stream from inside it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class AudioModule : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        pcmPath = (dir.path() / "out.raw").string();
        // SDL reads these variables when the audio driver starts, so they must be set before
        // InitAudioDevice. The 1 replaces a value left by an earlier test.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", pcmPath.c_str(), 1);
        InitAudioDevice();
        ASSERT_TRUE(IsAudioDeviceReady());
    }
    // A test that called Finish has closed the device already, so CloseAudioDevice must accept a
    // second call.
    void TearDown() override { CloseAudioDevice(); }

    std::string Path(const char* name) const { return (dir.path() / name).string(); }

    Sound SoundOf(const std::vector<float>& samples, int rate, int channels) {
        const std::string path = Path("sound.wav");
        EXPECT_TRUE(test_audio::WriteWav16(path, samples, rate, channels));
        Sound sound = LoadSound(path.c_str());
        EXPECT_TRUE(IsSoundValid(sound));
        return sound;
    }

    void PlayToEnd(Sound sound) {
        PlaySound(sound);
        ASSERT_TRUE(WaitFor([&] { return !IsSoundPlaying(sound); }));
    }

    // Closes the device so the file is complete, then reads it.
    Pcm Finish() {
        CloseAudioDevice();
        Pcm pcm;
        std::ifstream in(pcmPath, std::ios::binary);
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0);
        pcm.samples.resize(static_cast<size_t>(size) / sizeof(float));
        in.read(reinterpret_cast<char*>(pcm.samples.data()), static_cast<std::streamsize>(pcm.samples.size() * sizeof(float)));
        return pcm;
    }

    zm_test::TempDir dir;
    std::string pcmPath;
};

// Zero crossings of the left channel inside a span.
int Crossings(const Pcm& pcm, Span span) {
    // A zero sample counts as positive, so -0.1, 0, 0.1 is one crossing and not two. The loop
    // looks one frame back and therefore starts after the first; an empty span gives 0.
    int n = 0;
    for (size_t i = span.first + 1; i < span.first + span.count; ++i) {
        if ((pcm.Left(i - 1) < 0.0f) != (pcm.Left(i) < 0.0f)) ++n;
    }
    return n;
}

TEST_F(AudioModule, ToneAppearsAtItsLevelAndPitchAfterResampling) {
    // A quarter second of 440 Hz at 44.1 kHz, converted to the device's 48 kHz.
    Sound sound = SoundOf(Tone(44100, 11025, 440.0f, 0.5f), 44100, 1);
    // 11025 frames at 44100 Hz last 0.25 s, which is 12000 frames at 48000 Hz.
    EXPECT_EQ(sound.frameCount, 12000u);
    PlayToEnd(sound);
    UnloadSound(sound);
    const Pcm pcm = Finish();
    const Span span = Sounding(pcm, 1e-3f);
    EXPECT_NEAR(static_cast<double>(span.count), 12000.0, 30.0);
    EXPECT_NEAR(PeakOf(pcm, true), 0.5f * kCentre, 0.01f);
    EXPECT_NEAR(PeakOf(pcm, false), 0.5f * kCentre, 0.01f);
    // 440 Hz for 0.25 s is 110 cycles, and each crosses zero twice.
    EXPECT_NEAR(Crossings(pcm, span), 220, 3);
}

TEST_F(AudioModule, AliasPlaysAlongsideItsSource) {
    Sound sound = SoundOf(std::vector<float>(24000, 0.25f), kRate, 1);
    Sound alias = LoadSoundAlias(sound);
    ASSERT_TRUE(IsSoundValid(alias));
    PlaySound(sound);
    PlaySound(alias);
    EXPECT_TRUE(IsSoundPlaying(sound));
    EXPECT_TRUE(IsSoundPlaying(alias));
    ASSERT_TRUE(WaitFor([&] { return !IsSoundPlaying(sound) && !IsSoundPlaying(alias); }));
    // The alias goes first because it shares the sample data that the source owns.
    UnloadSoundAlias(alias);
    UnloadSound(sound);
    const Pcm pcm = Finish();
    // However far apart the two starts fell, the overlap and the two single
    // stretches add up to one whole sound.
    size_t both = 0, single = 0;
    // With one sound playing the left channel holds 0.171875, with both 0.34375. If the starts are
    // 100 frames apart, 23900 frames overlap and 200 are single, and 23900 + 200 / 2 = 24000.
    for (size_t i = 0; i < pcm.frames(); ++i) {
        if (std::fabs(pcm.Left(i) - 2.0f * 0.25f * kCentre) < 1e-3f) ++both;
        if (std::fabs(pcm.Left(i) - 0.25f * kCentre) < 1e-3f) ++single;
    }
    EXPECT_GT(both, 0u);
    EXPECT_EQ(single % 2, 0u);
    EXPECT_EQ(both + single / 2, 24000u);
}

TEST_F(AudioModule, PitchTwoHalvesTheLength) {
    Sound sound = SoundOf(std::vector<float>(24000, 0.25f), kRate, 1);
    size_t lengths[2] = {};
    const float pitches[2] = {1.0f, 2.0f};
    Pcm pcm;
    for (int k = 0; k < 2; ++k) SetSoundPitch(sound, pitches[k]), PlayToEnd(sound);
    UnloadSound(sound);
    pcm = Finish();
    // Two separate runs of sound, counted apart.
    int run = -1;
    bool inside = false;
    for (size_t i = 0; i < pcm.frames(); ++i) {
        const bool on = pcm.Left(i) != 0.0f;
        // run goes from -1 to 0 to 1 and stays there, so a third stretch of sound would add to
        // lengths[1] and fail the check instead of writing past the array.
        if (on && !inside && run < 1) ++run;
        if (on) ++lengths[run];
        inside = on;
    }
    EXPECT_EQ(lengths[0], 24000u);
    EXPECT_EQ(lengths[1], 12000u);
}

TEST_F(AudioModule, PanOneSilencesTheRightChannel) {
    Sound sound = SoundOf(Tone(kRate, 4800, 440.0f, 0.5f), kRate, 1);
    SetSoundPan(sound, 1.0f);
    PlayToEnd(sound);
    UnloadSound(sound);
    const Pcm pcm = Finish();
    // Full pan gives the left channel the whole 0.5, without the centre factor, and the right
    // exactly zero.
    EXPECT_NEAR(PeakOf(pcm, true), 0.5f, 0.01f);
    EXPECT_EQ(PeakOf(pcm, false), 0.0f);
}

TEST_F(AudioModule, MasterVolumeZeroGivesSilence) {
    SetMasterVolume(0.0f);
    EXPECT_EQ(GetMasterVolume(), 0.0f);
    Sound sound = SoundOf(Tone(kRate, 4800, 440.0f, 0.5f), kRate, 1);
    PlayToEnd(sound);
    UnloadSound(sound);
    SetMasterVolume(1.0f);
    const Pcm pcm = Finish();
    // The file must hold more frames than the sound, or an empty recording would pass for silence.
    // With a floor of 0 below, a single nonzero sample is enough to fail.
    EXPECT_GT(pcm.frames(), 4800u);
    EXPECT_EQ(Sounding(pcm, 0.0f).count, 0u);
}

TEST_F(AudioModule, MusicLoopsOrStopsAtItsEnd) {
    const std::string path = Path("music.ogg");
    ASSERT_TRUE(test_audio::WriteOgg(path, Tone(kRate, 24000, 440.0f, 0.4f), kRate, 1));
    // A two-second queue: a slow test machine does not starve the stream.
    SetAudioStreamBufferSizeDefault(48000);
    // The looping pass ends with Finish, which closes the device, so it opens it again for the
    // second pass. That pass only checks that music without looping stops by itself.
    for (const bool looping : {true, false}) {
        Music music = LoadMusicStream(path.c_str());
        ASSERT_TRUE(IsMusicValid(music));
        EXPECT_NEAR(GetMusicTimeLength(music), 0.5f, 0.01f);
        music.looping = looping;
        PlayMusicStream(music);
        float last = 0.0f;
        bool wrapped = false;
        // Fed from this thread as the game does each frame.
        ASSERT_TRUE(WaitFor([&] {
            UpdateMusicStream(music);
            const float played = GetMusicTimePlayed(music);
            // A drop of more than 0.1 s marks a wrap: from 0.45 to 0.02, say, since 0.12 < 0.45.
            // The flag stays set, because by the next round the time is rising again.
            wrapped = wrapped || played + 0.1f < last;
            last = played;
            return looping ? (wrapped && played > 0.25f) : !IsMusicStreamPlaying(music);
        }));
        StopMusicStream(music);
        UnloadMusicStream(music);
        if (!looping) continue;
        const Pcm pcm = Finish();
        const Span span = Sounding(pcm, 0.05f);
        // One unbroken tone longer than the file: it wrapped without a gap.
        EXPECT_GT(span.count, 34000u);
        // A tone passes zero too, but at 440 Hz and this level it stays below 1e-3 for about one
        // frame, so eight quiet frames in a row mean a gap.
        size_t quiet = 0, longest = 0;
        for (size_t i = span.first; i < span.first + span.count; ++i) {
            quiet = std::fabs(pcm.Left(i)) < 1e-3f ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        EXPECT_LT(longest, 8u);
        InitAudioDevice();
        ASSERT_TRUE(IsAudioDeviceReady());
    }
    SetAudioStreamBufferSizeDefault(0);
}

TEST_F(AudioModule, SeekMovesPlaybackAndThePlayedTime) {
    // Half a second at 220 Hz, then half a second at 880 Hz.
    std::vector<float> samples = Tone(kRate, 24000, 220.0f, 0.4f);
    const std::vector<float> high = Tone(kRate, 24000, 880.0f, 0.4f);
    samples.insert(samples.end(), high.begin(), high.end());
    const std::string path = Path("two.ogg");
    ASSERT_TRUE(test_audio::WriteOgg(path, samples, kRate, 1));
    SetAudioStreamBufferSizeDefault(48000);
    Music music = LoadMusicStream(path.c_str());
    ASSERT_TRUE(IsMusicValid(music));
    music.looping = false;
    SeekMusicStream(music, 0.5f);
    EXPECT_NEAR(GetMusicTimePlayed(music), 0.5f, 1e-3f);
    PlayMusicStream(music);
    ASSERT_TRUE(WaitFor([&] {
        UpdateMusicStream(music);
        return !IsMusicStreamPlaying(music);
    }));
    UnloadMusicStream(music);
    SetAudioStreamBufferSizeDefault(0);
    const Pcm pcm = Finish();
    const Span span = Sounding(pcm, 0.05f);
    // From 0.5 s on only the 880 Hz half is left: 24000 frames with 880 crossings. A seek that did
    // nothing would give about 48000 frames and 1100 crossings.
    EXPECT_NEAR(static_cast<double>(span.count), 24000.0, 200.0);
    EXPECT_NEAR(Crossings(pcm, span), 880, 20);
}

std::atomic<unsigned> streamFrames{0};
std::atomic<int> streamCalls{0};

// Writes a sawtooth that climbs by 0.0005 a frame from 0 to 0.4995 and starts again every 1000
// frames, with the right channel negated. The frame count is advanced only after the loop, so the
// next call picks up the ramp where this one ended.
void RampCallback(void* buffer, unsigned frames) {
    float* out = static_cast<float*>(buffer);
    for (unsigned i = 0; i < frames; ++i) {
        const float v = static_cast<float>((streamFrames + i) % 1000) / 1000.0f * 0.5f;
        out[2 * i] = v;
        out[2 * i + 1] = -v;
    }
    streamFrames += frames;
    ++streamCalls;
}

TEST_F(AudioModule, StreamCallbackSamplesAppearInOrder) {
    AudioStream stream = LoadAudioStream(48000, 32, 2);
    ASSERT_TRUE(IsAudioStreamValid(stream));
    SetAudioStreamCallback(stream, RampCallback);
    PlayAudioStream(stream);
    ASSERT_TRUE(WaitFor([] { return streamCalls >= 12; }));
    StopAudioStream(stream);
    SetAudioStreamCallback(stream, nullptr);
    UnloadAudioStream(stream);
    const Pcm pcm = Finish();
    // The ramp's steps, frame after frame, with no gap or repeat.
    size_t longest = 0, run = 0;
    for (size_t i = 1; i < pcm.frames(); ++i) {
        const float step = pcm.Left(i) - pcm.Left(i - 1);
        // A step is either the climb, 0.0005 scaled by the pan law, or the drop of 0.4995 at the
        // restart. A repeated frame gives a step of 0 and a skipped one twice the climb, and both
        // end the run.
        const bool inRamp = std::fabs(step - 0.0005f * kCentre) < 1e-5f || std::fabs(step + 0.4995f * kCentre) < 1e-5f;
        run = inRamp && std::fabs(pcm.Right(i) + pcm.Left(i)) < 1e-6f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GT(longest, 10000u);
}

TEST(AudioModuleDevice, UnknownDriverWarnsOnceAndEverythingIsANoOp) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // Static, so that the lambda can use it without a capture: only a lambda with none converts to
    // the plain function pointer the log callback takes.
    static int warnings = 0;
    SetTraceLogCallback([](int level, const char*, va_list) {
        if (level == LOG_WARNING) ++warnings;
    });
    InitAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
    EXPECT_EQ(warnings, 1);

    zm_test::TempDir dir;
    const std::string wav = (dir.path() / "a.wav").string();
    ASSERT_TRUE(test_audio::WriteWav16(wav, Tone(kRate, 480, 440.0f, 0.5f), kRate, 1));
    Sound sound = LoadSound(wav.c_str());
    EXPECT_FALSE(IsSoundValid(sound));
    // From here the calls take handles that failed to load. None may crash, and the queries must
    // answer as if nothing plays.
    PlaySound(sound);
    SetSoundVolume(sound, 0.5f);
    EXPECT_FALSE(IsSoundPlaying(sound));
    Sound alias = LoadSoundAlias(sound);
    UnloadSoundAlias(alias);
    UnloadSound(sound);
    Music music = LoadMusicStream(wav.c_str());
    EXPECT_FALSE(IsMusicValid(music));
    PlayMusicStream(music);
    UpdateMusicStream(music);
    SeekMusicStream(music, 1.0f);
    EXPECT_EQ(GetMusicTimePlayed(music), 0.0f);
    UnloadMusicStream(music);
    AudioStream stream = LoadAudioStream(48000, 32, 2);
    EXPECT_FALSE(IsAudioStreamValid(stream));
    SetAudioStreamCallback(stream, RampCallback);
    PlayAudioStream(stream);
    UnloadAudioStream(stream);
    SetMasterVolume(0.3f);
    CloseAudioDevice();
    // A wave loads without a device: it is only file data.
    Wave wave = LoadWave(wav.c_str());
    EXPECT_TRUE(IsWaveValid(wave));
    UnloadWave(wave);
    SetTraceLogCallback(nullptr);
}

}  // namespace

// Sound packs, voice pools and spatial playback on SDL's dummy and disk
// drivers, with small sound files written into a temporary client folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/sound_packs.h"
#include "sound_assets.h"

namespace {

using infra::audio_detail::State;

// The log callback has no user pointer, so the lines live in a static that both the callback and
// the tests can reach.
std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Formats the message at once, because the argument list is valid only during the call. Text
// beyond 511 characters is cut, and the level is ignored.
void KeepLog(int, const char* text, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, text, args);
    LogLines().push_back(line);
}

// Compares whole lines, so the expected text must include the "AUDIO: " prefix.
bool Logged(const std::string& line) {
    for (const std::string& l : LogLines()) {
        if (l == line) return true;
    }
    return false;
}

// Each test gets its own client folder and starts with the dummy driver, no pack chosen and an
// empty log. The folder is a member, so it exists before SetUp and outlasts TearDown, which closes
// the audio while the files are still there.
class SoundPacks : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("ZELMORAN_SFX_PACK");
        LogLines().clear();
        SetTraceLogCallback(KeepLog);
    }
    void TearDown() override {
        // Some tests have already shut the audio down by now, so this has to work as a repeated
        // call too.
        infra::ShutdownAudio();
        unsetenv("ZELMORAN_SFX_PACK");
        SetTraceLogCallback(nullptr);
    }
    sound_test::SoundFolder folder;
};

TEST_F(SoundPacks, OnlyTheExactWordWithAWholePackSelectsTheRecreatedPack) {
    folder.LegacyPack(2400);
    folder.RecreatedPack(2400);
    struct Case {
        const char* value;
        bool removePackJson;
        bool recreated;
    };
    // The case that removes pack.json comes last, because the file stays removed for whatever
    // would follow.
    const Case cases[] = {
        {"recreated", false, true},
        {"Recreated", false, false},
        {"recreated ", false, false},
        {"recreated-20261102", false, false},
        {"", false, false},
        {"recreated", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ZELMORAN_SFX_PACK=\"") + c.value + "\"" + (c.removePackJson ? " without pack.json" : ""));
        if (c.removePackJson) folder.Remove("assets/audio/sfx/recreated-20261102/pack.json");
        setenv("ZELMORAN_SFX_PACK", c.value, 1);
        LogLines().clear();
        infra::InitAudio();
        ASSERT_TRUE(infra::IsAudioReady());
        EXPECT_EQ(State().recreatedPack, c.recreated);
        EXPECT_TRUE(Logged(std::string("AUDIO: Gameplay SFX pack: ") + (c.recreated ? "recreated-20261102" : "legacy-v3")));
        // Impacts exist only in the recreated pack.
        EXPECT_EQ(State().impact.own.loaded, c.recreated);
        EXPECT_EQ(State().impact.enemy.loaded, c.recreated);
        // Closing the device makes the next case's InitAudio choose the pack again from the
        // environment.
        infra::ShutdownAudio();
    }
}

// Frame counts tell which file each voice aliases: base 2400, alternates 4800 and 7200.
std::vector<unsigned> VoiceFrames(const infra::audio_detail::VoicePool& pool) {
    std::vector<unsigned> frames;
    for (const Sound& voice : pool.voices) frames.push_back(voice.frameCount);
    return frames;
}

TEST_F(SoundPacks, VoicesTakeTheirAlternateEveryThirdVoiceAndOnlyWhereItHasFrames) {
    folder.LegacyPack(2400);
    // 1200 frames differ from every legacy length, so a voice that took its file from the wrong
    // pack is noticed.
    folder.RecreatedPack(1200);
    folder.Remove("assets/sfx/jump_2.ogg");
    infra::InitAudio();
    ASSERT_TRUE(infra::IsAudioReady());
    // Voice i takes the file i % 3: voices 0, 3, 6 and 9 the base, 1, 4 and 7 the first alternate,
    // 2, 5 and 8 the second.
    const std::vector<unsigned> cycling = {2400, 4800, 7200, 2400, 4800, 7200, 2400, 4800, 7200, 2400};
    EXPECT_EQ(VoiceFrames(State().land.own), cycling);
    EXPECT_EQ(VoiceFrames(State().hookGrab.enemy), cycling);
    EXPECT_EQ(VoiceFrames(State().hookReject.own), cycling);
    // Without jump_2.ogg, voices 2, 5 and 8 fall back to the base sound and do not move on to
    // another alternate.
    EXPECT_EQ(VoiceFrames(State().jump.own),
              (std::vector<unsigned>{2400, 4800, 2400, 2400, 4800, 2400, 2400, 4800, 2400, 2400}));
    EXPECT_EQ(VoiceFrames(State().shot.own), std::vector<unsigned>(10, 2400));
    infra::ShutdownAudio();

    // The recreated pack's land and hook grab have no alternates; jump and reject keep theirs.
    setenv("ZELMORAN_SFX_PACK", "recreated", 1);
    infra::InitAudio();
    ASSERT_TRUE(State().recreatedPack);
    EXPECT_EQ(VoiceFrames(State().land.own), std::vector<unsigned>(10, 1200));
    EXPECT_EQ(VoiceFrames(State().hookGrab.own), std::vector<unsigned>(10, 1200));
    EXPECT_EQ(VoiceFrames(State().hookReject.own), cycling);
    // RecreatedPack writes a single explosion file, so both explosion pools must show the same
    // lengths.
    EXPECT_EQ(VoiceFrames(State().explosion1.own), VoiceFrames(State().explosion0.own));
}

TEST_F(SoundPacks, AMissingBaseSoundLeavesItsPoolEmptyAndSilent) {
    folder.LegacyPack(2400);
    folder.Remove("assets/sfx/land.ogg");
    infra::InitAudio();
    ASSERT_TRUE(infra::IsAudioReady());
    EXPECT_FALSE(State().land.own.loaded);
    // A null stream buffer is how raylib's Sound looks when nothing was loaded into it.
    for (const Sound& voice : State().land.own.voices) EXPECT_EQ(voice.stream.buffer, nullptr);
    infra::PlayLandSound({0.0f, 0.0f}, false);  // nothing to play, nothing breaks
    EXPECT_TRUE(State().jump.own.loaded);
}

TEST_F(SoundPacks, VolumesClampAndTheMasterVolumeWaitsForTheDevice) {
    struct Case {
        float in;
        float stored;
    };
    // NaN has to end up as 0, although every ordered comparison with it is false.
    const Case cases[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
    for (const Case& c : cases) {
        infra::SetUiVolume(c.in);
        EXPECT_EQ(infra::audio_detail::VolumeOf(infra::audio_detail::Volume::Ui), c.stored) << c.in;
        infra::SetEnemyHookVolume(c.in);
        EXPECT_EQ(infra::audio_detail::VolumeOf(infra::audio_detail::Volume::EnemyHook), c.stored) << c.in;
    }
    // The fixture does not reset volumes, so they go back to full here.
    infra::SetUiVolume(1.0f);
    infra::SetEnemyHookVolume(1.0f);

    infra::SetMasterVolume(0.9f);
    // No device is open yet, so the request for 0.9 leaves the stored value at 0.5.
    EXPECT_EQ(infra::GetMasterVolume(), 0.5f);
    folder.LegacyPack(2400);
    infra::InitAudio();
    ASSERT_TRUE(infra::IsAudioReady());
    // The unqualified name is raylib's function, which asks the device, while the one in infra
    // returns the stored value. Both are checked because they could drift apart.
    EXPECT_EQ(GetMasterVolume(), 0.5f);  // the device got the stored value
    infra::SetMasterVolume(3.0f);
    EXPECT_EQ(infra::GetMasterVolume(), 1.0f);
    EXPECT_EQ(GetMasterVolume(), 1.0f);
    // Returns to the 0.5 that the check before InitAudio expects to find.
    infra::SetMasterVolume(0.5f);
}

TEST_F(SoundPacks, TheEleventhRequestOnABusyPoolIsDroppedWithTheCursorBackWhereItWas) {
    // Four seconds per sound, so no voice finishes and frees itself while the requests are made.
    folder.LegacyPack(48000 * 4);
    infra::InitAudio();
    ASSERT_TRUE(infra::IsAudioReady());
    infra::SetListenerPosition({0.0f, 0.0f});
    auto& pool = State().shot.own;
    for (int i = 0; i < 10; ++i) {
        // The source is 10 units from the listener and well within hearing, so a refusal can only
        // come from the pool being busy.
        EXPECT_TRUE(infra::audio_detail::PlaySpatial(pool, {10.0f, 0.0f}, 1.0f)) << i;
    }
    for (const Sound& voice : pool.voices) EXPECT_TRUE(IsSoundPlaying(voice));
    // Ten starts take the cursor once round the ten voices and back to 0. The refused request must
    // leave it there as well.
    EXPECT_EQ(pool.cursor, 0);
    EXPECT_FALSE(infra::audio_detail::PlaySpatial(pool, {10.0f, 0.0f}, 1.0f));
    EXPECT_EQ(pool.cursor, 0);
    // The enemy pool is a pool of its own.
    EXPECT_TRUE(infra::audio_detail::PlaySpatial(State().shot.enemy, {10.0f, 0.0f}, 1.0f));
}

TEST_F(SoundPacks, TheGameplayStreamNeedsTheThreeRequiredWavsAndUsesHookWavsOnlyAsASet) {
    // The first three flags say which files are written; `mixer` and `hookWavs` are what InitAudio
    // should make of them.
    struct Case {
        const char* name;
        bool required;
        bool hooks;
        bool removeOneHook;
        bool mixer;
        bool hookWavs;
    };
    const Case cases[] = {
        {"none", false, false, false, false, false},
        {"required only", true, false, false, true, false},
        {"all seven", true, true, false, true, true},
        {"three hook files", true, true, true, true, false},
    };
    folder.LegacyPack(2400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote. On the first pass the folder does not exist, which
        // remove_all accepts.
        std::filesystem::remove_all(folder.path() / "assets/audio/sfx/gameplay-20261103");
        if (c.required) folder.GameplayWavs(c.hooks);
        if (c.removeOneHook) folder.Remove("assets/audio/sfx/gameplay-20261103/hook_miss_surface.wav");
        LogLines().clear();
        infra::InitAudio();
        ASSERT_TRUE(infra::IsAudioReady());
        EXPECT_EQ(State().mixer != nullptr, c.mixer);
        EXPECT_EQ(State().suppliedHookWavs, c.hookWavs);
        EXPECT_EQ(Logged("AUDIO: Supplied gameplay WAVs, moving thrust and local cave acoustics enabled"), c.mixer);
        infra::ShutdownAudio();
        // Shutdown must clear both fields, or a case with fewer files could still see the mixer or
        // hook flag of the one before.
        EXPECT_EQ(State().mixer, nullptr);
        EXPECT_FALSE(State().suppliedHookWavs);
    }
}

TEST_F(SoundPacks, PlayingWithoutADeviceDoesNothing) {
    // SDL knows no driver by this name, so opening the device fails. SetUp puts the dummy driver
    // back for the next test.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    folder.LegacyPack(2400);
    infra::InitAudio();
    ASSERT_FALSE(infra::IsAudioReady());
    infra::PlayShootSound({0.0f, 0.0f}, false);
    infra::PlayUiClickSound();
    infra::PlayMatchFoundFeedback();
    EXPECT_FALSE(State().shot.own.loaded);
    infra::SetKillVolume(0.5f);  // stored regardless
    EXPECT_EQ(infra::audio_detail::VolumeOf(infra::audio_detail::Volume::Kill), 0.5f);
    infra::SetKillVolume(1.0f);
}

// What the disk driver wrote: 32-bit float stereo.
std::vector<float> ReadPcm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// An empty vector also gives 0, which would look like silence, so the caller first asserts that
// samples were written.
float Peak(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples) peak = std::fmax(peak, std::fabs(s));
    return peak;
}

TEST_F(SoundPacks, ASoundAtTheEdgeOfHearingLeavesSilenceOnTheDevice) {
    folder.LegacyPack(4800);
    struct Case {
        float distance;
        bool audible;
    };
    // 816 is the first distance that must be silent, 900 lies beyond it and 400 is inside.
    for (const Case c : {Case{816.0f, false}, Case{900.0f, false}, Case{400.0f, true}}) {
        SCOPED_TRACE(c.distance);
        const std::string pcm = (folder.path() / "out.raw").string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
        infra::InitAudio();
        ASSERT_TRUE(infra::IsAudioReady());
        // The listener stands away from the origin, so the distance has to be measured from it:
        // the source at x = 916 is 816 away.
        infra::SetListenerPosition({100.0f, 50.0f});
        infra::PlayShootSound({100.0f + c.distance, 50.0f}, false);
        // The device was just opened, so the first request goes to voice 0.
        const Sound& voice = State().shot.own.voices[0];
        EXPECT_EQ(IsSoundPlaying(voice), c.audible);
        // The sound lasts 100 ms; the limit only keeps a stuck voice from hanging the test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (IsSoundPlaying(voice) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Gives the driver time to write more blocks. In the silent cases the loop above ends at
        // once, so this pause is what puts samples into the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        infra::ShutdownAudio();
        const std::vector<float> samples = ReadPcm(pcm);
        ASSERT_FALSE(samples.empty());
        if (c.audible) {
            EXPECT_GT(Peak(samples), 0.05f);
        } else {
            // Exactly zero, not merely quiet: an inaudible request must not reach the mix at all.
            EXPECT_EQ(Peak(samples), 0.0f);
        }
    }
}

}  // namespace

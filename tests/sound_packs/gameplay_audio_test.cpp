// The gameplay audio update, the menu music and the film sound on SDL's
// dummy driver; the self test also on the disk driver, its cues read back
// from the PCM it wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "application/map_visual.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/gameplay_audio.h"
#include "infra/audio/sound/sound_packs.h"
#include "sound_assets.h"
#include "tests/core/sim_fixtures.h"

namespace {

using infra::audio_detail::State;

constexpr float kFrame = 1.0f / 60.0f;

class GameplayAudio : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("ZELMORAN_SFX_PACK");
        folder.LegacyPack(48000);
    }
    void TearDown() override {
        infra::ShutdownAudio();
        unsetenv("ZELMORAN_SFX_PACK");
    }
    void Start() {
        infra::InitAudio();
        ASSERT_TRUE(infra::IsAudioReady());
    }
    sound_test::SoundFolder folder;
};

// A match state with one projectile in slot 5.
core::GameState Match() {
    core::GameState state = simtest::FloorState();
    state.projectiles[5].active = true;
    state.projectiles[5].ownerId = 2;
    state.projectiles[5].serial = 77;
    state.projectiles[5].position = {400.0f, 300.0f};
    return state;
}

TEST_F(GameplayAudio, EachFramePublishesTheProjectilesWithOnePitchPerFlight) {
    folder.GameplayWavs(true);
    Start();
    ASSERT_NE(State().mixer, nullptr);
    core::GameState state = Match();
    const core::Vec2 listener{300.0f, 300.0f};
    infra::UpdateGameplayAudio(state, listener, 2, kFrame, nullptr);
    const auto& scene = State().staged;
    const int32_t generation = scene.generation;
    EXPECT_TRUE(scene.active);
    EXPECT_EQ(scene.listener, listener);
    const auto& source = scene.sources[5];
    EXPECT_TRUE(source.active);
    EXPECT_EQ(source.id, 77u);
    EXPECT_EQ(source.owner, 2);
    EXPECT_GE(source.pitch, 0.98f);
    EXPECT_LE(source.pitch, 1.02f);
    EXPECT_EQ(source.send, 0.0f);  // open air
    const float pitch = source.pitch;
    EXPECT_FALSE(scene.sources[4].active);

    // Out of hearing it is published inactive; back in range it keeps its pitch.
    state.projectiles[5].position = {300.0f + 816.0f, 300.0f};
    infra::UpdateGameplayAudio(state, listener, 2, kFrame, nullptr);
    EXPECT_FALSE(source.active);
    state.projectiles[5].position = {500.0f, 300.0f};
    infra::UpdateGameplayAudio(state, listener, 2, kFrame, nullptr);
    EXPECT_TRUE(source.active);
    EXPECT_EQ(source.pitch, pitch);
    EXPECT_EQ(scene.generation, generation);

    // A reload of the same map object with a new revision is a new match context.
    state.map.revision += 1;
    infra::UpdateGameplayAudio(state, listener, 2, kFrame, nullptr);
    EXPECT_EQ(scene.generation, generation + 1);
    EXPECT_NE(source.pitch, pitch);
    // The shared sequence of one-shots is left alone by thrust pitches.
    EXPECT_EQ(State().pitchSequence, 0u);
}

TEST_F(GameplayAudio, SourcesInACaveSendToTheReflection) {
    folder.GameplayWavs(false);
    Start();
    // Rock everywhere but a 128-unit tunnel from y 320 to 448.
    core::GameState state = Match();
    core::GameMap& map = state.map;
    for (auto& tile : map.tiles) tile = core::MapTile{1, 0};
    for (int y = 10; y < 14; ++y) {
        for (int x = 0; x < map.width; ++x) simtest::SetTile(map, x, y, core::TileType::Empty);
    }
    state.projectiles[5].position = {500.0f, 384.0f};  // in the tunnel
    state.projectiles[6] = state.projectiles[5];
    state.projectiles[6].serial = 78;
    state.projectiles[6].position = {500.0f, 200.0f};  // inside the rock
    infra::UpdateGameplayAudio(state, {300.0f, 384.0f}, 0, kFrame, nullptr);
    EXPECT_FLOAT_EQ(State().listenerEnclosure, 1.0f);
    EXPECT_FLOAT_EQ(State().staged.sources[5].send, 1.0f);
    EXPECT_FLOAT_EQ(State().staged.sources[6].send, 0.35f);
    // A listener inside rock hears no reflection at all.
    infra::UpdateGameplayAudio(state, {300.0f, 200.0f}, 0, 0.1f, nullptr);
    EXPECT_EQ(State().listenerEnclosure, 0.0f);
    EXPECT_EQ(State().staged.sources[5].send, 0.0f);
}

TEST_F(GameplayAudio, TheSceneFallsSilentWhenTheMenuMusicIsWantedOrNoFrameCame) {
    folder.GameplayWavs(false);
    Start();
    core::GameState state = Match();
    infra::UpdateGameplayAudio(state, {300.0f, 300.0f}, 0, kFrame, nullptr);
    infra::UpdateMenuMusic(false, kFrame);  // a game frame came: nothing changes
    const int32_t generation = State().staged.generation;
    EXPECT_TRUE(State().staged.active);
    infra::UpdateMenuMusic(false, kFrame);  // no game frame since
    EXPECT_FALSE(State().staged.active);
    EXPECT_EQ(State().staged.generation, generation + 1);
    EXPECT_FALSE(State().staged.sources[5].active);
    EXPECT_EQ(State().map, nullptr);

    infra::UpdateGameplayAudio(state, {300.0f, 300.0f}, 0, kFrame, nullptr);
    EXPECT_EQ(State().staged.generation, generation + 2);  // the map is new again
    infra::UpdateMenuMusic(true, kFrame);
    EXPECT_FALSE(State().staged.active);
    EXPECT_EQ(State().staged.generation, generation + 3);
}

TEST_F(GameplayAudio, HookContactsPlayThePooledGrabOnlyWithoutTheHookWavs) {
    for (bool hookWavs : {false, true}) {
        SCOPED_TRACE(hookWavs ? "with the hook WAVs" : "without the hook WAVs");
        folder.GameplayWavs(hookWavs);
        Start();
        ASSERT_NE(State().mixer, nullptr);
        ASSERT_EQ(State().suppliedHookWavs, hookWavs);
        core::GameState state = simtest::FloorState();
        state.matchMode = 1;
        for (int y = 0; y < simtest::kFloorRow; ++y) simtest::SetTile(state.map, 12, y, core::TileType::Solid);
        state.world->SpawnPlayerEntity(0, "p", {300.0f, 300.0f});
        const auto step = [&](int n, bool hook) {
            core::InputTable inputs;
            inputs.present[0] = 1;
            inputs.slots[0].hook = hook ? 1 : 0;
            for (int i = 0; i < n; ++i) {
                auto& player = *state.world->TryGetMutablePlayerState(0);
                player.aimOffset = {100.0f, 0.0f};
                player.aimPoint = state.world->TryGetPlayerPosition(0)->value + player.aimOffset;
                core::UpdatePhysics(state, 0.02f, inputs);
            }
        };
        const auto playing = [](const infra::audio_detail::VoicePool& pool) {
            int n = 0;
            for (const Sound& voice : pool.voices) n += IsSoundPlaying(voice);
            return n;
        };
        step(1, false);
        infra::UpdateGameplayAudio(state, {300.0f, 300.0f}, 0, kFrame, nullptr);
        step(3, true);
        ASSERT_EQ(state.world->TryGetPlayerHook(0)->state, 2);
        const unsigned pitchesBefore = State().pitchSequence;
        infra::UpdateGameplayAudio(state, {300.0f, 300.0f}, 0, kFrame, nullptr);
        // Without the WAVs the contact plays the pool and the launch is silent;
        // with them both go to the mixer, each with a pitch of the shared sequence.
        EXPECT_EQ(playing(State().hookGrab.own), hookWavs ? 0 : 1);
        EXPECT_EQ(playing(State().hookGrab.enemy), 0);
        EXPECT_EQ(playing(State().hookReject.own), 0);
        unsigned expected = pitchesBefore;
        for (int i = 0; i < (hookWavs ? 2 : 1); ++i) infra::audio_detail::NextGameplayPitch(expected);
        EXPECT_EQ(State().pitchSequence, expected);
        infra::ShutdownAudio();
    }
}

TEST_F(GameplayAudio, MenuMusicFadesInSlowlyOutFasterAndPausesAtSilence) {
    folder.Ogg("assets/audio/music/echoes-of-a-lost-civilization.ogg", 48000 * 3);
    Start();
    ASSERT_TRUE(State().menuLoaded);
    infra::UpdateMenuMusic(true, 5.0f);  // one long frame counts as 0.1 s
    EXPECT_FLOAT_EQ(State().menuGain, 0.1f / 1.8f);
    EXPECT_TRUE(State().menuPlaying);
    EXPECT_TRUE(IsMusicStreamPlaying(State().menuMusic));
    for (int i = 0; i < 30; ++i) infra::UpdateMenuMusic(true, 0.1f);
    EXPECT_FLOAT_EQ(State().menuGain, 1.0f);
    infra::UpdateMenuMusic(false, 0.1f);
    EXPECT_NEAR(State().menuGain, 1.0f - 0.1f / 0.65f, 1e-5f);
    EXPECT_TRUE(State().menuPlaying);
    for (int i = 0; i < 7; ++i) infra::UpdateMenuMusic(false, 0.1f);
    EXPECT_EQ(State().menuGain, 0.0f);
    EXPECT_FALSE(State().menuPlaying);
    EXPECT_FALSE(IsMusicStreamPlaying(State().menuMusic));  // paused, not stopped
    EXPECT_TRUE(State().menuStarted);
    infra::UpdateMenuMusic(true, NAN);
    EXPECT_EQ(State().menuGain, 0.0f);
    EXPECT_TRUE(IsMusicStreamPlaying(State().menuMusic));

    // The home film takes over: the music pauses and starts over from silence.
    infra::UpdateMenuMusic(true, 0.1f);
    infra::UpdateHomeFilmAudio(true, true, 0.0);
    infra::UpdateMenuMusic(true, 0.1f);
    EXPECT_EQ(State().menuGain, 0.0f);
    EXPECT_FALSE(IsMusicStreamPlaying(State().menuMusic));
}

TEST_F(GameplayAudio, TheFilmSoundFollowsThePictureAndStopsAtItsEnd) {
    folder.Ogg("assets/ui/main_menu/cinematic-sound.ogg", 48000 * 4);
    Start();
    Music& film = State().filmSound;
    ASSERT_NE(film.stream.buffer, nullptr);
    infra::UpdateHomeFilmAudio(true, true, 1.0);
    EXPECT_TRUE(IsMusicStreamPlaying(film));
    EXPECT_NEAR(GetMusicTimePlayed(film), 1.0f, 0.2f);
    infra::UpdateHomeFilmAudio(true, true, 3.0);  // a jump forward
    EXPECT_NEAR(GetMusicTimePlayed(film), 3.0f, 0.2f);
    infra::UpdateHomeFilmAudio(true, true, 1.0);  // a scrub back by 2 s
    EXPECT_NEAR(GetMusicTimePlayed(film), 1.0f, 0.2f);
    infra::UpdateHomeFilmAudio(true, false, 1.0);  // paused picture
    EXPECT_FALSE(IsMusicStreamPlaying(film));
    infra::UpdateHomeFilmAudio(true, true, 2.0);
    EXPECT_TRUE(IsMusicStreamPlaying(film));
    infra::UpdateHomeFilmAudio(true, true, GetMusicTimeLength(film));
    EXPECT_FALSE(IsMusicStreamPlaying(film));
    EXPECT_FALSE(State().filmPlaying);
}

// ---- The self test ----

// The drawing library logs on the same stream; the report is one whole line of it.
bool HasLine(const std::string& output, const std::string& line) {
    return output.rfind(line, 0) == 0 || output.find("\n" + line) != std::string::npos;
}

std::vector<float> ReadPcmFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Frames where sound starts after at least 100 ms of silence.
std::vector<size_t> Onsets(const std::vector<float>& samples) {
    std::vector<size_t> onsets;
    size_t quiet = 48000;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const bool loud = std::fabs(samples[i]) > 0.01f || std::fabs(samples[i + 1]) > 0.01f;
        if (loud && quiet >= 4800) onsets.push_back(i / 2);
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}

TEST_F(GameplayAudio, TheSelfTestPlaysItsCuesAQuarterSecondApart) {
    struct Case {
        const char* pack;
        size_t cues;
        const char* line;
    };
    folder.LegacyPack(2400);  // 50 ms cues
    folder.RecreatedPack(2400);
    for (const Case c : {Case{"legacy", 5, "legacy pack"}, Case{"recreated", 6, "six recreated cues"}}) {
        SCOPED_TRACE(c.pack);
        const std::string pcm = (folder.path() / "check.raw").string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
        setenv("ZELMORAN_SFX_PACK", c.pack, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(infra::CheckGameplayAudio(), 0);
        EXPECT_TRUE(HasLine(testing::internal::GetCapturedStdout(),
                            std::string("Gameplay audio: ") + c.line +
                                " loaded and played; no window, network or settings writes.\n"));
        EXPECT_FALSE(infra::IsAudioReady());
        const std::vector<size_t> onsets = Onsets(ReadPcmFile(pcm));
        ASSERT_EQ(onsets.size(), c.cues);
        // 250 ms apart, or 500 ms across the silent impact of the legacy pack.
        // The cues are played on the wall clock and the disk driver writes at
        // its own pace, so a loaded machine moves each onset by a buffer or
        // more either way: the bounds only tell a quarter second from a half.
        for (size_t i = 1; i < onsets.size(); ++i) {
            const double gap = static_cast<double>(onsets[i] - onsets[i - 1]) / 48000.0;
            const double expected = (c.cues == 5 && i == 2) ? 0.5 : 0.25;
            EXPECT_GT(gap, expected - 0.15) << i;
            EXPECT_LT(gap, expected + 0.2) << i;
        }
    }
}

TEST_F(GameplayAudio, TheSelfTestNamesTheMixerAndFailsWithoutDeviceOrSounds) {
    folder.GameplayWavs(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(infra::CheckGameplayAudio(), 0);
    EXPECT_TRUE(HasLine(testing::internal::GetCapturedStdout(),
                        "Gameplay audio: supplied gameplay pack with movement cues loaded and played; no window, "
                        "network or settings writes.\n"));

    folder.Remove("assets/sfx/ui_click.ogg");
    testing::internal::CaptureStderr();
    EXPECT_EQ(infra::CheckGameplayAudio(), 1);
    EXPECT_TRUE(HasLine(testing::internal::GetCapturedStderr(), "Gameplay audio: device or required sounds unavailable.\n"));
    EXPECT_FALSE(infra::IsAudioReady());

    folder.LegacyPack(2400);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(infra::CheckGameplayAudio(), 1);
    EXPECT_TRUE(HasLine(testing::internal::GetCapturedStderr(), "Gameplay audio: device or required sounds unavailable.\n"));
}

}  // namespace

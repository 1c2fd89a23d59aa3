// The gameplay mixer's lifetime against SDL's audio thread, on the disk
// driver: matches left, replays ended, maps switched and the audio shut down
// while every voice sounds, many times over, and the exits that never reach
// the shutdown. Run under AddressSanitizer and ThreadSanitizer, a read of
// freed state on the audio thread fails the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/game_state.h"
#include "infra/audio/gameplay_mixer.h"
#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/gameplay_audio.h"
#include "infra/audio/sound/sound_packs.h"
#include "tests/build_paths.h"
#include "tests/sound_packs/sound_assets.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using infra::audio_detail::State;

constexpr float kFrame = 1.0f / 60.0f;
constexpr core::Vec2 kListener{300.0f, 300.0f};

// Every projectile slot in flight around the listener: every loop voice sounds.
std::unique_ptr<core::GameState> BusyMatch(int serialBase) {
    auto state = std::make_unique<core::GameState>();
    for (size_t i = 0; i < state->projectiles.size(); ++i) {
        core::ProjectileSnapshot& p = state->projectiles[i];
        p.active = true;
        p.ownerId = static_cast<int32_t>(i % 4);
        p.serial = serialBase + static_cast<int32_t>(i);
        p.position = {kListener.x - 200.0f + 6.0f * static_cast<float>(i), kListener.y};
    }
    return state;
}

// Frames of play with one-shots on every pool and the mixer's ring kept full.
void Play(const core::GameState& state, int frames) {
    for (int f = 0; f < frames; ++f) {
        infra::UpdateGameplayAudio(state, kListener, 0, kFrame, nullptr);
        for (uint32_t kind = 0; kind < 6; ++kind) {
            infra::audio_detail::QueueMixerEvent(kind, kListener + core::Vec2{10.0f * kind, 0.0f}, 1.0f);
        }
        const bool enemy = f % 2 == 1;
        infra::PlayShootSound(kListener, enemy);
        infra::PlayExplosionSound(kListener, enemy);
        infra::PlayHookGrabSound(kListener, enemy);
        infra::PlayJumpSound(kListener, enemy);
        infra::PlayLandSound(kListener, enemy);
        infra::UpdateMenuMusic(false, kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

class AudioLifetime : public testing::Test {
protected:
    void SetUp() override {
        pcm = folder.path() / "out.pcm";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
        unsetenv("ZELMORAN_SFX_PACK");
        folder.LegacyPack(4800);
        folder.GameplayWavs(true);
    }
    void TearDown() override { infra::ShutdownAudio(); }

    // The largest sample the device wrote, 0 for silence; NaN when one is not finite.
    float Loudest() const {
        std::ifstream in(pcm, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        float loudest = 0.0f;
        for (size_t i = 0; i + sizeof(float) <= bytes.size(); i += sizeof(float)) {
            float v = 0.0f;
            std::memcpy(&v, bytes.data() + i, sizeof v);
            if (!std::isfinite(v)) return NAN;
            loudest = std::max(loudest, std::fabs(v));
        }
        return loudest;
    }

    sound_test::SoundFolder folder;
    fs::path pcm;
};

TEST_F(AudioLifetime, TheAudioThreadOutlivesNoStateOfTheGameThread) {
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        infra::InitAudio();
        ASSERT_TRUE(infra::IsAudioReady());
        ASSERT_NE(State().mixer, nullptr) << "the gameplay stream did not open";
        // A match on one map, then another: the old match state goes while its sounds still play.
        auto match = BusyMatch(1);
        Play(*match, 6);
        auto next = BusyMatch(1000);
        Play(*next, 3);
        match.reset();
        Play(*next, 3);
        // Leaving the match or ending a replay: a menu frame fades the scene out, the state goes.
        infra::UpdateMenuMusic(true, kFrame);
        next.reset();
        infra::UpdateMenuMusic(true, kFrame);
        // A new match, then quitting in the middle of it.
        match = BusyMatch(5000);
        Play(*match, 4);
        // Played on until the device has written what it heard, however late
        // its thread got to run (the device starts its file anew each round).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Loudest() <= 0.01f && std::chrono::steady_clock::now() < giveUp) Play(*match, 1);
        infra::ShutdownAudio();
        match.reset();
        EXPECT_FALSE(infra::IsAudioReady());
    }
    const float loudest = Loudest();
    EXPECT_TRUE(std::isfinite(loudest));
    EXPECT_GT(loudest, 0.01f) << "the voices were never heard";
}

// The mixer being destroyed waits for the callback that is rendering it,
// whoever destroys it and however the stream was left.
TEST_F(AudioLifetime, AMixerIsNeverFreedWhileItsCallbackRenders) {
    using namespace infra::audio_detail;
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> out(2 * 256);
        while (!done.load()) {
            RenderGameplayAudio(out.data(), 256);
            blocks.fetch_add(1);
        }
    });
    GameplaySamples samples;
    samples.shot.assign(4800, 0.5f);
    samples.thrustLoop.assign(48000, 0.25f);
    for (int i = 0; i < 200; ++i) {
        auto mixer = std::make_unique<GameplayMixer>();
        mixer->SetSamples(samples);
        GameplayAudioScene scene;
        scene.active = true;
        scene.generation = i + 1;
        for (GameplayAudioSource& source : scene.sources) {
            source.active = true;
            source.volume = 1.0f;
        }
        mixer->PublishScene(scene);
        mixer->QueueEvent(GameplayAudioEvent{{}, 0, 1.0f, 0.0f, scene.generation, 1.0f});
        BindGameplayMixer(mixer.get());
        const long before = blocks.load();
        while (blocks.load() < before + 2) std::this_thread::yield();
        // Still bound: its own destructor unbinds it.
        mixer.reset();
    }
    done = true;
    audio.join();
    EXPECT_GT(blocks.load(), 400);
}

// Exits that skip ShutdownAudio, run in a program of their own whose last
// static destructor waits while the audio thread would still run.
TEST_F(AudioLifetime, ExitsThatSkipTheShutdownStopTheAudioFirst) {
    const std::string probe = (fs::path(ZM_BINARY_DIR) / "tests" / "audio_exit_probe").string();
    for (const char* how : {"exit", "quick-exit"}) {
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(std::string(how) + " " + std::to_string(run));
            const fs::path err = folder.path() / "probe.err";
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<char*> argv{const_cast<char*>(probe.c_str()), const_cast<char*>(how), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            std::ifstream in(err);
            const std::string errors{std::istreambuf_iterator<char>(in), {}};
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
            EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        }
    }
}

}  // namespace

// Starts the game's audio with the gameplay stream sounding, then leaves by
// an exit that never reaches ShutdownAudio, as the window system's error
// handler and the restart from an exit hook do. "exit" calls exit(3);
// "quick-exit" calls quick_exit(3). Run in a folder holding the sound files.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/game_state.h"
#include "infra/audio/sound/gameplay_audio.h"
#include "infra/audio/sound/sound_packs.h"

namespace {

// Built before the audio state, so destroyed after it: while it waits, an
// audio thread still running would render a freed mixer.
struct LateDestructor {
    ~LateDestructor() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
} lateDestructor;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    infra::InitAudio();
    if (!infra::IsAudioReady()) {
        std::fputs("no audio device\n", stderr);
        return 3;
    }
    // Static, like the match state of the client's own loop.
    static core::GameState state;
    for (size_t i = 0; i < state.projectiles.size(); ++i) {
        state.projectiles[i].active = true;
        state.projectiles[i].ownerId = static_cast<int>(i % 4);
        state.projectiles[i].serial = static_cast<int>(i + 1);
        state.projectiles[i].position = {300.0f + static_cast<float>(i), 300.0f};
    }
    for (int frame = 0; frame < 10; ++frame) {
        infra::UpdateGameplayAudio(state, {300.0f, 300.0f}, 0, 1.0f / 60.0f, nullptr);
        infra::PlayShootSound({300.0f, 300.0f}, false);
        infra::PlayExplosionSound({320.0f, 300.0f}, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fflush(stdout);
    if (std::strcmp(argv[1], "exit") == 0) std::exit(0);
    if (std::strcmp(argv[1], "quick-exit") == 0) std::quick_exit(0);
    return 2;
}

#pragma once

// The game-thread side of the match soundscape and the frame-by-frame music:
// each game frame publishes its scene to the gameplay mixer and turns hook
// changes into sounds; each client frame fades the menu music; the home film
// keeps its sound track in step. Main thread only.

#include "core/vec2.h"

namespace core {
struct GameState;
}
namespace application {
struct MapVisual;
}

namespace infra {

// Once per in-game frame, after the camera moved and before drawing.
void UpdateGameplayAudio(const core::GameState& state, core::Vec2 listener, int localPlayer, float frameTime,
                         const application::MapVisual* visual);
// Once per client frame.
void UpdateMenuMusic(bool menuMusicWanted, float frameTime);
// Every home frame while the cinema draws; with the film not shown when it is left.
void UpdateHomeFilmAudio(bool filmShown, bool filmPlaying, double filmTime);
// The "--check-audio" mode: plays six cues and returns the process exit code.
int CheckGameplayAudio();

}  // namespace infra

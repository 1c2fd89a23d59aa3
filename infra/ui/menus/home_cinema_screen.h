#pragma once
// The home page's film layer: the introduction film played once at start-up,
// the looping idle film after it, and the poster as fallback and as the
// introduction's end card; the film's own clock, its soundtrack and the shade
// that keeps the home controls readable over it. Main thread only.
#include <cstdint>

#include "raylib_core/raylib.h"

namespace infra::render_internal {
struct VideoPlayer;
}

namespace infra::ui::home {

inline constexpr int32_t kCinemaPoster = 0;
inline constexpr int32_t kCinemaIntro = 1;
inline constexpr int32_t kCinemaIdle = 2;
// What the screen is cleared to under the film layer.
inline constexpr Color kCinemaGround{9, 14, 21, 255};

struct CinemaState {
    int32_t mode = kCinemaPoster;
    bool active = false;   // the home page set it up since it was last left
    bool soundOn = false;  // the player wants the introduction's soundtrack
    int32_t revision = 0;  // a change makes the next frame reopen the film
    double filmTime = 0.0;
    bool introPending = false;
    bool held = false;      // the film clock did not run in the last frame
    bool revealed = false;  // the home controls stay visible until the next restart
    double lastFrameTime = 0.0;
    bool hasLastFrameTime = false;
    Vector2 lastPointer{};
    bool hasPointer = false;
    double revealUntil = 0.0;
};

CinemaState& Cinema();

// Starts the film of `mode` from its beginning at the time `now`.
void RestartCinema(int32_t mode, double now);

// What the film layer shows in one frame, from the bottom up: the poster
// covering the screen, a veil over it, the film.
struct CinemaPicture {
    Texture2D poster{};
    bool veiled = false;
    Color veil{};
    Texture2D film{};
    bool filmCovers = false;  // else fitted
    float filmOpacity = 0.0f;
};

// Runs the film clock and the soundtrack and says what the film layer shows
// over width × height. still: reduced menu motion or the static menu
// background; paused: the quit dialog is open or the window is minimized,
// hidden or unfocused.
CinemaPicture AdvanceCinema(float width, float height, double now, bool still, bool paused);
// The poster alone (or nothing): the same picture until the poster or the size changes.
bool CinemaPictureStill(const CinemaPicture& picture);
// Clears the screen and draws the picture.
void DrawCinemaPicture(const CinemaPicture& picture, float width, float height);
// AdvanceCinema, then DrawCinemaPicture.
void DrawCinemaBackground(float width, float height, double now, bool still, bool paused);

// The darkening over the film, strength 0 to 1.
void CinemaShade(float width, float height, float strength);

// Whenever something other than the home page is about to be drawn: cancels a
// pending introduction, closes the film and silences it; the revision stays,
// so the next activation reopens the film.
void LeaveCinema();
// At renderer shutdown: as LeaveCinema, then the poster and every record are released.
void DisposeCinema();

namespace detail {
render_internal::VideoPlayer& CinemaPlayer();
// Where a cover or fit drawing of a texture of this size lands on a W × H screen.
Rectangle CinemaPlacement(float textureWidth, float textureHeight, float width, float height, bool cover);
}  // namespace detail

}  // namespace infra::ui::home

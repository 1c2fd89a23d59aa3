#pragma once
// The menu film player the home page stands on. A film is decoded on a
// thread of its own into a ring of three RGBA frames (at most the screen's
// width, capped at 1920, and 1080 rows); the main thread asks for the picture
// of a film time and uploads the due frame into one of two textures used in
// turn, so the texture it updates is never the one drawn last frame. Sound is
// not part of the player. All calls on the main thread.
#include <cstdint>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct FilmState;

struct VideoPlayer {
    FilmState* shared = nullptr;  // owned; null while closed
    Texture2D texture{};          // the texture of the frame shown last
    bool hasFrame = false;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    void* decoder = nullptr;  // an installed decoder's own state
};

inline constexpr int kFilmPlaying = 0;
inline constexpr int kFilmEnded = 1;  // a film that does not loop reached its end; its last frame stays
inline constexpr int kFilmUnavailable = 2;

// Shuts down whatever the player holds, then opens the file and starts
// decoding; false for a null path, a missing file or a thread that could not
// start. A looping film starts again at its end.
bool OpenMenuFilm(VideoPlayer& player, const char* path, bool loop);
// OpenMenuFilm with looping.
bool InitVideoPlayer(VideoPlayer& player, const char* path);
// Shows the frame due at `filmSeconds` (negative counts as 0): kFilmPlaying,
// kFilmEnded, or kFilmUnavailable when nothing is open, the time is not
// finite, the decoder failed or the texture could not be made.
int PresentMenuFilm(VideoPlayer& player, double filmSeconds);
// Advances the player's own clock by deltaSeconds (a negative or non-finite
// delta leaves it) and presents; true when a new frame reached the texture.
bool UpdateVideoFrame(VideoPlayer& player, float deltaSeconds);
// Stops and joins the decoder, frees everything and clears the player.
void ShutdownVideoPlayer(VideoPlayer& player);

// A decoder behind the three calls in place of the built-in one (a test's
// scripted films); it must outlive its installation, and null puts the
// built-in decoder back.
struct MenuFilmDecoder {
    bool (*open)(VideoPlayer& player, const char* path, bool loop) = nullptr;
    int (*present)(VideoPlayer& player, double seconds) = nullptr;
    void (*shutdown)(VideoPlayer& player) = nullptr;
};
void SetMenuFilmDecoder(const MenuFilmDecoder* decoder);

}  // namespace infra::render_internal

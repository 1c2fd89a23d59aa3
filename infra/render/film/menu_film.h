#pragma once
// The menu film player the home page stands on: open a film file, upload the
// picture of a film time into the player's frame texture, shut it down. The
// three calls go to the installed decoder; the client has none built in yet,
// so until one is installed every film fails to open and the home page shows
// its poster. Main thread only.
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct VideoPlayer {
    Texture2D frame{};          // id 0 until a first picture is uploaded
    void* decoder = nullptr;    // the installed decoder's own state
};

// Shuts down any film the player holds, then opens the file; false for a null
// path or a file that does not exist or cannot be opened. A looping film
// restarts at its end.
bool OpenMenuFilm(VideoPlayer& player, const char* path, bool loop);
// Uploads the picture of `seconds` (negative counts as 0); non-zero once the
// decoder stopped or a film that does not loop reached its end.
int PresentMenuFilm(VideoPlayer& player, double seconds);
// Stops decoding and releases the frame texture; harmless on a closed player.
void ShutdownVideoPlayer(VideoPlayer& player);

struct MenuFilmDecoder {
    bool (*open)(VideoPlayer& player, const char* path, bool loop) = nullptr;
    int (*present)(VideoPlayer& player, double seconds) = nullptr;
    void (*shutdown)(VideoPlayer& player) = nullptr;
};

// Installs the decoder behind the three calls (it must outlive its
// installation); null puts back the one that opens nothing.
void SetMenuFilmDecoder(const MenuFilmDecoder* decoder);

}  // namespace infra::render_internal

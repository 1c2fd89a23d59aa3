/*
 * Sends the film calls through a table of three functions, which at first is one that opens no
 * film and only clears the player.
 */
#include "infra/render/film/menu_film.h"

namespace infra::render_internal {

namespace {

bool OpenNothing(VideoPlayer&, const char*, bool) { return false; }
// 1 is kFilmEnded, so a caller sees a film that is already over rather than one that failed.
int PresentNothing(VideoPlayer&, double) { return 1; }
void ShutdownNothing(VideoPlayer& player) {
    if (player.frame.id != 0) UnloadTexture(player.frame);
    player = VideoPlayer{};
}

const MenuFilmDecoder noDecoder{&OpenNothing, &PresentNothing, &ShutdownNothing};
const MenuFilmDecoder* decoder = &noDecoder;

}  // namespace

bool OpenMenuFilm(VideoPlayer& player, const char* path, bool loop) {
    decoder->shutdown(player);
    if (path == nullptr || !FileExists(path)) return false;
    return decoder->open(player, path, loop);
}

int PresentMenuFilm(VideoPlayer& player, double seconds) { return decoder->present(player, seconds < 0.0 ? 0.0 : seconds); }

void ShutdownVideoPlayer(VideoPlayer& player) { decoder->shutdown(player); }

void SetMenuFilmDecoder(const MenuFilmDecoder* installed) { decoder = installed != nullptr ? installed : &noDecoder; }

}  // namespace infra::render_internal

/*
 * Plays a film by pairing a decoder thread with a presenter over one shared state on the heap.
 * Opening creates the state and starts the thread; presenting picks the due slot under the mutex,
 * uploads its pixels unlocked, then hands the slot back and wakes the decoder. Jumps in time raise
 * the generation, which makes the decoder seek. The thread must be joined before the state is
 * freed.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "infra/render/film/film_state.h"
#include "infra/render/film/menu_film.h"

namespace infra::render_internal {

namespace {

bool OpenFilm(VideoPlayer& player, const char* path, bool loop) {
    auto* state = new (std::nothrow) FilmState();
    if (state == nullptr) return false;
    state->loop = loop;
    const int widthLimit = FilmWidthLimit(IsWindowReady() ? GetScreenWidth() : 0);
    try {
        // The thread gets its own copy of the path, as the caller's string may not outlive the
        // call. The state stays valid for it because ShutdownFilm joins before deleting.
        state->decoder = std::thread([state, file = std::string(path), widthLimit] {
            RunFilmDecoder(*state, file, widthLimit);
        });
    } catch (const std::exception&) {
        delete state;
        return false;
    }
    player.shared = state;
    return true;
}

// Puts the slot's pixels on the texture whose turn it is; false when it could not be made.
bool Upload(FilmState& s, int slot, Texture2D& shown) {
    Texture2D& texture = s.textures[static_cast<size_t>(s.presented % 2)];
    const std::vector<uint8_t>& pixels = s.slots[static_cast<size_t>(slot)].pixels;
    // The output size is fixed once the file is open, so a texture made for an earlier frame fits
    // the later ones.
    if (texture.id != 0) {
        UpdateTexture(texture, pixels.data());
    } else {
        Image image{};
        image.data = const_cast<uint8_t*>(pixels.data());
        image.width = s.outputWidth;
        image.height = s.outputHeight;
        image.mipmaps = 1;
        image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
        texture = LoadTextureFromImage(image);
        if (texture.id == 0) return false;
        SetTextureFilter(texture, TEXTURE_FILTER_BILINEAR);
    }
    shown = texture;
    return true;
}

int PresentFilm(VideoPlayer& player, double t) {
    FilmState* s = player.shared;
    if (s == nullptr || !std::isfinite(t)) return kFilmUnavailable;
    t = std::max(t, 0.0);
    std::unique_lock<std::mutex> lock(s->mutex);
    if (s->failed) return kFilmUnavailable;
    const FilmPick pick = PickFilmFrame(*s, t);
    const int code = pick.ended ? kFilmEnded : kFilmPlaying;
    lock.unlock();
    s->wake.notify_all();
    if (pick.slot < 0) return code;

    Texture2D shown{};
    const bool uploaded = Upload(*s, pick.slot, shown);
    lock.lock();
    // Handed back only after the upload, because the decoder may overwrite a free slot at once.
    s->freeSlots.push_back(pick.slot);
    if (!uploaded) s->failed = true;
    const int32_t width = s->outputWidth, height = s->outputHeight;
    lock.unlock();
    s->wake.notify_all();
    if (!uploaded) return kFilmUnavailable;
    player.texture = shown;
    player.hasFrame = true;
    player.frameWidth = width;
    player.frameHeight = height;
    s->presented++;
    return code;
}

void ShutdownFilm(VideoPlayer& player) {
    if (FilmState* s = player.shared) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            // Set under the mutex so that the decoder can't test stop, miss the notify and then
            // sleep for good.
            s->stop.exchange(true);
        }
        s->wake.notify_all();
        if (s->decoder.joinable()) s->decoder.join();
        for (Texture2D& texture : s->textures) {
            if (texture.id != 0) UnloadTexture(texture);
        }
        delete s;
    }
    player = VideoPlayer{};
}

const MenuFilmDecoder builtIn{&OpenFilm, &PresentFilm, &ShutdownFilm};
const MenuFilmDecoder* decoder = &builtIn;

}  // namespace

int FilmWidthLimit(int screenWidth) { return screenWidth >= 1 && screenWidth < kFilmMaxWidth ? screenWidth : kFilmMaxWidth; }

FilmSize FilmOutputSize(int width, int height, int widthLimit) {
    // 2560 x 1600 with a limit of 1366 scales by 1366 / 2560 and gives 1366 x 854. The lower bound
    // of 1 keeps a very flat film from rounding to no rows.
    const double scale = std::min({static_cast<double>(widthLimit) / width, 1.0, static_cast<double>(kFilmMaxHeight) / height});
    return FilmSize{std::max(1, static_cast<int>(std::lround(width * scale))),
                    std::max(1, static_cast<int>(std::lround(height * scale)))};
}

double FilmFramePeriod(int num, int den) {
    return num >= 1 && den >= 1 ? static_cast<double>(den) / num : kFilmDefaultFramePeriod;
}

FilmMatrix ChooseFilmMatrix(bool specified, bool bt709, int width) {
    if (specified) return bt709 ? FilmMatrix::Bt709 : FilmMatrix::Bt601;
    return width >= 1280 ? FilmMatrix::Bt709 : FilmMatrix::Bt601;
}

FilmPick PickFilmFrame(FilmState& s, double t) {
    FilmPick pick;
    double filmTime = t;
    bool wrapped = false;
    if (!s.loop) {
        pick.ended = s.duration > 0.0 && t >= s.duration;
    } else if (s.duration > 0.0) {
        filmTime = std::fmod(t, s.duration);
        // Needed besides the back test: with a 10 s loop, a step from 1.0 to 11.5 s moves the film
        // time only to 1.5 s, yet crosses the loop's end.
        wrapped = std::floor(t / s.duration) != std::floor(s.lastRawTime / s.duration);
    }
    const bool back = filmTime < s.lastFilmTime - kFilmBackJump;
    // Time running on past the end of a film that does not loop is no jump, so the queued frames
    // are not flushed for a seek.
    const bool ahead = filmTime > s.lastFilmTime + kFilmAheadJump && !pick.ended;
    s.lastFilmTime = filmTime;
    s.lastRawTime = t;
    if (wrapped || back || ahead) {
        for (int slot : s.readySlots) s.freeSlots.push_back(slot);
        s.readySlots.clear();
        // The slot the decoder is filling is in neither queue; the new generation tells it to drop
        // that frame and seek to lastFilmTime.
        s.generation++;
        pick.flushed = true;
        return pick;
    }
    // With frames at 1.00, 1.04 and 1.08 s ready and the film at 1.05 s, the one at 1.04 s is
    // taken and 1.08 s stays queued.
    while (!s.readySlots.empty() && s.slots[static_cast<size_t>(s.readySlots.front())].time <= filmTime + kFilmDueSlack) {
        // A frame already passed over by a later due one is late: it goes back unseen.
        if (pick.slot >= 0) s.freeSlots.push_back(pick.slot);
        pick.slot = s.readySlots.front();
        s.readySlots.pop_front();
    }
    return pick;
}

bool OpenMenuFilm(VideoPlayer& player, const char* path, bool loop) {
    decoder->shutdown(player);
    if (path == nullptr || !FileExists(path)) return false;
    return decoder->open(player, path, loop);
}

bool InitVideoPlayer(VideoPlayer& player, const char* path) { return OpenMenuFilm(player, path, true); }

// NaN fails the comparison and goes on unchanged, so PresentFilm can refuse it.
int PresentMenuFilm(VideoPlayer& player, double seconds) { return decoder->present(player, seconds < 0.0 ? 0.0 : seconds); }

bool UpdateVideoFrame(VideoPlayer& player, float deltaSeconds) {
    FilmState* s = player.shared;
    if (s == nullptr) return false;
    if (std::isfinite(deltaSeconds)) s->elapsed += std::max(static_cast<double>(deltaSeconds), 0.0);
    const int32_t before = s->presented;
    PresentMenuFilm(player, s->elapsed);
    return player.shared != nullptr && player.shared->presented != before;
}

void ShutdownVideoPlayer(VideoPlayer& player) { decoder->shutdown(player); }

// Swap decoders only while no player is open: a later shutdown goes to the new one, not to the one
// that opened the film.
void SetMenuFilmDecoder(const MenuFilmDecoder* installed) { decoder = installed != nullptr ? installed : &builtIn; }

}  // namespace infra::render_internal

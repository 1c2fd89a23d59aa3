/*
 * Runs the film layer as a small state machine over poster, introduction and idle film.
 * RestartCinema only edits the shared record and raises its revision; the next AdvanceCinema
 * notices the difference from openedRevision, closes the player and opens the film of the new
 * mode. AdvanceCinema then steps the clock, asks the player for the frame at that film time and
 * describes the result as a CinemaPicture, which DrawCinemaPicture paints. A film that ends or
 * cannot be opened changes the mode within the same call.
 */
#include "infra/ui/menus/home_cinema_screen.h"

#include <algorithm>

#include "infra/audio/sound/gameplay_audio.h"
#include "infra/render/film/menu_film.h"
#include "infra/files/data_folders.h"
#include "infra/ui/menus/home_backdrop.h"

namespace infra::ui::home {

namespace {

namespace ri = infra::render_internal;

constexpr const char* kPosterPath = "assets/ui/main_menu/cinematic-poster.jpg";
constexpr const char* kIntroPath = "assets/ui/main_menu/cinematic-intro.mp4";
constexpr const char* kIdlePath = "assets/ui/main_menu/cinematic-idle.mp4";
constexpr double kMaxClockStep = 0.1;
// The introduction hands over to the poster between these film times.
constexpr double kHandOverStart = 20.04;
constexpr double kHandOverLength = 0.36;
constexpr float kTallRatio = 1.1f;

CinemaState scene;
ri::VideoPlayer player;
Texture2D poster{};
bool triedPoster = false;
// The revision the player was last set up for. It starts equal to scene.revision, so no film is
// opened until RestartCinema has run.
int32_t openedRevision = 0;

// Draws nothing for an empty texture, which lets a CinemaPicture leave its poster or film slot
// unset.
void ShowTexture(Texture2D texture, float width, float height, bool cover, float opacity) {
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    const Rectangle dest = detail::CinemaPlacement((float)texture.width, (float)texture.height, width, height, cover);
    DrawTexturePro(texture, Rectangle{0.0f, 0.0f, (float)texture.width, (float)texture.height}, dest,
                   Vector2{0.0f, 0.0f}, 0.0f, Fade(WHITE, opacity));
}

bool HasFrame() { return player.texture.id != 0; }

}  // namespace

CinemaState& Cinema() { return scene; }

// Leaves introPending, active and soundOn as they are and does not touch the player; AdvanceCinema
// reopens it when it sees the raised revision.
void RestartCinema(int32_t mode, double now) {
    scene.mode = mode;
    scene.filmTime = 0.0;
    scene.hasLastFrameTime = true;
    scene.held = false;
    scene.revealed = false;
    scene.lastFrameTime = now;
    scene.revealUntil = now;
    scene.hasPointer = false;
    scene.revision++;
}

namespace detail {

ri::VideoPlayer& CinemaPlayer() { return player; }

Rectangle CinemaPlacement(float tw, float th, float width, float height, bool cover) {
    const float sx = width / tw, sy = height / th;
    const bool tall = width / height < kTallRatio;
    // A 1920 × 1080 film in a 1280 × 1024 window has scales 0.667 and 0.948. Covering takes 0.948,
    // so the picture is about 1820 wide and starts at x = -270; fitting takes 0.667, giving 1280 ×
    // 720 at y = 152.
    const float s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const float w = tw * s, h = th * s;
    // A tall window keeps the right-hand and upper part of a covering picture.
    const float ax = cover && tall ? 0.58f : 0.5f;
    const float ay = cover ? (tall ? 0.4f : 0.5f) : (tall ? 0.36f : 0.5f);
    return Rectangle{(width - w) * ax, (height - h) * ay, w, h};
}

}  // namespace detail

CinemaPicture AdvanceCinema(float width, float height, double now, bool still, bool paused) {
    if (!triedPoster) {
        // Set before the file test, so a missing or unreadable poster is not looked up again each
        // frame. DisposeCinema clears it.
        triedPoster = true;
        if (FileExists(DataFile(kPosterPath).c_str())) {
            poster = LoadTexture(DataFile(kPosterPath).c_str());
            if (poster.id != 0) SetTextureFilter(poster, TEXTURE_FILTER_BILINEAR);
        }
    }

    // A stalled frame moves the film by at most 0.1 s; time spent paused or
    // before the first picture is not counted.
    if (!paused && HasFrame() && scene.hasLastFrameTime && !scene.held) {
        scene.filmTime += std::clamp(now - scene.lastFrameTime, 0.0, kMaxClockStep);
    }
    // Written after the clock step on purpose: the first frame after a pause still finds held set,
    // skips the step and only records the time, so the pause never reaches filmTime.
    scene.held = paused || !HasFrame();
    scene.hasLastFrameTime = true;
    scene.lastFrameTime = now;

    bool presented = false;
    // The second pass serves a restart made in the first, such as an introduction that ends and
    // hands over to the idle film without a gap. If that fails too, the mode is already the poster
    // and the loop ends.
    for (int pass = 0; pass < 2 && !presented; pass++) {
        if (openedRevision != scene.revision) {
            ri::ShutdownVideoPlayer(player);
            openedRevision = scene.revision;
            if (scene.mode == kCinemaPoster) break;
            const bool intro = scene.mode == kCinemaIntro;
            if (!ri::OpenMenuFilm(player, DataFile(intro ? kIntroPath : kIdlePath).c_str(), !intro)) {
                RestartCinema(kCinemaPoster, now);
                continue;
            }
        }
        if (scene.mode == kCinemaPoster) break;
        if (ri::PresentMenuFilm(player, scene.filmTime) != 0) {
            // The end of the film, or a decoder that stopped.
            RestartCinema(scene.mode == kCinemaIntro && !still ? kCinemaIdle : kCinemaPoster, now);
            continue;
        }
        presented = true;
    }

    CinemaPicture picture;
    bool intro = false;
    bool audible = false;
    if (presented && scene.mode == kCinemaIntro) {
        intro = true;
        // At film time 20.22 the fade is 0.18 / 0.36 = 0.5: the film is drawn half opaque and the
        // veil's opacity drops from 0.78 to 0.39.
        const float fade = (float)std::clamp((scene.filmTime - kHandOverStart) / kHandOverLength, 0.0, 1.0);
        const bool tall = width / height < kTallRatio;
        const Color veil = Fade(Color{7, 15, 23, 255}, 0.78f * (1.0f - fade));
        if (!HasFrame()) {
            picture.poster = poster;
            picture.veiled = tall;
            picture.veil = veil;
        } else if (tall) {
            picture.poster = poster;
            picture.veiled = true;
            picture.veil = veil;
            picture.film = player.texture;
            picture.filmOpacity = 1.0f - fade;
        } else if (fade > 0.0f) {
            // In a wider window the poster joins only once the fade has begun; until then the
            // fitted film stands alone on the clear colour. A tall window keeps the veiled poster
            // under the film throughout.
            picture.poster = poster;
            picture.film = player.texture;
            picture.filmOpacity = 1.0f - fade;
        } else {
            picture.film = player.texture;
            picture.filmOpacity = 1.0f;
        }
        audible = scene.soundOn && !paused && HasFrame();
    } else if (presented && scene.mode == kCinemaIdle && HasFrame()) {
        picture.film = player.texture;
        picture.filmCovers = true;
        picture.filmOpacity = 1.0f;
    } else {
        picture.poster = poster;
        if (scene.mode != kCinemaPoster && HasFrame()) {
            picture.film = player.texture;
            picture.filmCovers = true;
            picture.filmOpacity = 1.0f;
        }
    }
    // Called on every path, so leaving the introduction reaches the soundtrack as intro = false in
    // the same frame.
    UpdateHomeFilmAudio(intro, audible, scene.filmTime);
    return picture;
}

bool CinemaPictureStill(const CinemaPicture& picture) { return picture.film.id == 0 && !picture.veiled; }

void DrawCinemaPicture(const CinemaPicture& picture, float width, float height) {
    ClearBackground(kCinemaGround);
    ShowTexture(picture.poster, width, height, true, 1.0f);
    if (picture.veiled) DrawRectangleRec(Rectangle{0.0f, 0.0f, width, height}, picture.veil);
    ShowTexture(picture.film, width, height, picture.filmCovers, picture.filmOpacity);
}

void DrawCinemaBackground(float width, float height, double now, bool still, bool paused) {
    DrawCinemaPicture(AdvanceCinema(width, height, now, still, paused), width, height);
}

void CinemaShade(float width, float height, float k) {
    const int w = (int)width, h = (int)height;
    if (w <= 0 || h <= 0) return;
    // Needs k between 0 and 1, since the scaled alpha, up to 220, has to fit an unsigned char.
    auto tone = [k](float alpha) { return Color{5, 12, 22, (unsigned char)(int)(alpha * k)}; };
    if (width > 1.1f * height) {
        const int g = (int)(0.19f * (float)w);
        const int wide = (int)(0.6f * (float)w);
        DrawRectangleGradientH(0, 0, g, h, tone(204.0f), tone(135.0f));
        // Starts at the alpha the first gradient ends with, so no seam shows. At 1920 wide the two
        // meet at x = 364 and the shade runs out at 1152.
        DrawRectangleGradientH(g, 0, wide - g, h, tone(135.0f), tone(0.0f));
        const int low = (int)(0.75f * (float)h);
        DrawRectangleGradientV(0, low, w, h - low, tone(0.0f), tone(158.0f));
    } else {
        const int top = (int)(0.3f * (float)h);
        DrawRectangleGradientV(0, top, w, h - top, tone(0.0f), tone(220.0f));
    }
}

// A pending introduction is cancelled even when the layer is inactive; the rest runs only once per
// activation.
void LeaveCinema() {
    scene.introPending = false;
    if (!scene.active) return;
    ri::ShutdownVideoPlayer(player);
    UnloadHomeBackdrop();
    UpdateHomeFilmAudio(false, false, 0.0);
    scene.active = false;
    scene.mode = kCinemaPoster;
    scene.hasLastFrameTime = false;
    scene.hasPointer = false;
}

void DisposeCinema() {
    LeaveCinema();
    // Needed besides the call in LeaveCinema, which returns early when the layer is not active.
    UnloadHomeBackdrop();
    if (poster.id != 0) UnloadTexture(poster);
    poster = Texture2D{};
    triedPoster = false;
    openedRevision = 0;
    scene = CinemaState{};
}

}  // namespace infra::ui::home

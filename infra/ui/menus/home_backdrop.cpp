#include "infra/ui/menus/home_backdrop.h"

#include "infra/render/state/color_target.h"
#include "raylib_core/rlgl.h"

namespace infra::ui::home {

namespace {

constexpr int kColorBufferBit = 0x00004000;

// Everything the kept backdrop was drawn from.
struct BackdropKey {
    int width = 0;
    int height = 0;
    unsigned int poster = 0;
    float strength = 0.0f;

    bool operator==(const BackdropKey& o) const {
        return width == o.width && height == o.height && poster == o.poster && strength == o.strength;
    }
};

RenderTexture2D kept{};
BackdropKey keptKey;
bool keptValid = false;
bool copied = false;
bool reportedFallback = false;

void DrawLayers(const CinemaPicture& picture, float width, float height, float strength) {
    DrawCinemaPicture(picture, width, height);
    CinemaShade(width, height, strength);
}

bool Keep(const BackdropKey& key, const CinemaPicture& picture, float width, float height, float strength) {
    if (kept.id == 0 || kept.texture.width != key.width || kept.texture.height != key.height) {
        UnloadHomeBackdrop();
        kept = render_internal::LoadColorTarget(key.width, key.height);
        if (kept.id == 0 || kept.texture.id == 0) {
            if (!reportedFallback) {
                TraceLog(LOG_WARNING, "HOME: no backdrop target (%dx%d); the backdrop is drawn every frame",
                         key.width, key.height);
                reportedFallback = true;
            }
            UnloadHomeBackdrop();
            return false;
        }
    }
    // The target's projection is the screen's; the screen's own transform
    // comes back afterwards.
    rlDrawRenderBatchActive();
    const Matrix screen = rlGetMatrixModelview();
    BeginTextureMode(kept);
    DrawLayers(picture, width, height, strength);
    EndTextureMode();
    rlSetMatrixModelview(screen);
    keptKey = key;
    keptValid = true;
    return true;
}

}  // namespace

namespace detail {
bool HomeBackdropCopied() { return copied; }
}  // namespace detail

void DrawHomeBackdrop(const CinemaPicture& picture, float width, float height, float strength) {
    copied = false;
    const int w = GetRenderWidth(), h = GetRenderHeight();
    // The copy is pixel for pixel: only of an unscaled screen drawn straight to the window.
    const bool still = CinemaPictureStill(picture) && w > 0 && h > 0 && w == GetScreenWidth() &&
                       h == GetScreenHeight() && (float)w == width && (float)h == height &&
                       rlGetActiveFramebuffer() == 0;
    if (!still) {
        DrawLayers(picture, width, height, strength);
        return;
    }
    const BackdropKey key{w, h, picture.poster.id, strength};
    if (!(keptValid && key == keptKey) && !Keep(key, picture, width, height, strength)) {
        DrawLayers(picture, width, height, strength);
        return;
    }
    // Cleared as the drawn backdrop clears it, depth included.
    ClearBackground(kCinemaGround);
    rlDrawRenderBatchActive();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, kept.id);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    rlBlitFramebuffer(0, 0, w, h, 0, 0, w, h, kColorBufferBit);
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, 0);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    copied = true;
}

void UnloadHomeBackdrop() {
    if (kept.id != 0) UnloadRenderTexture(kept);
    kept = RenderTexture2D{};
    keptValid = false;
    copied = false;
}

}  // namespace infra::ui::home

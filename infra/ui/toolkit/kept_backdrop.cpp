#include "infra/ui/toolkit/kept_backdrop.h"

#include "infra/render/state/color_target.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

constexpr int kColorBufferBit = 0x00004000;

bool keptBackdropsEnabled = true;

bool Fill(KeptBackdrop& kept, int width, int height, void (*draw)(const void*), const void* context) {
    if (kept.target.id == 0 || kept.target.texture.width != width || kept.target.texture.height != height) {
        UnloadKeptBackdrop(kept);
        // A native device's copies are never mirrored.
        kept.topDown = !rhi::NativeGraphicsActive();
        kept.target = kept.topDown ? render_internal::LoadWindowOrderTarget(width, height)
                                   : render_internal::LoadColorTarget(width, height);
        if (kept.target.id == 0 || kept.target.texture.id == 0) {
            if (!kept.reportedFallback) {
                TraceLog(LOG_WARNING, "UI: no backdrop target (%dx%d); the backdrop is drawn every frame", width,
                         height);
                kept.reportedFallback = true;
            }
            UnloadKeptBackdrop(kept);
            return false;
        }
    }
    // The target's projection is the screen's; the screen's own transform
    // comes back afterwards.
    rlDrawRenderBatchActive();
    const Matrix screen = rlGetMatrixModelview();
    BeginTextureMode(kept.target);
    if (kept.topDown) {
        // Rows from the top, as the window holds them, so that the copy is a
        // plain one; the mirror turns every triangle round, so the other
        // face is the one culled.
        rlMatrixMode(RL_PROJECTION);
        rlLoadIdentity();
        rlOrtho(0.0, width, 0.0, height, 0.0, 1.0);
        rlMatrixMode(RL_MODELVIEW);
        rlSetCullFace(RL_CULL_FACE_FRONT);
    }
    draw(context);
    if (kept.topDown) {
        rlDrawRenderBatchActive();
        rlSetCullFace(RL_CULL_FACE_BACK);
    }
    EndTextureMode();
    rlSetMatrixModelview(screen);
    return true;
}

}  // namespace

bool CopyKeptBackdrop(KeptBackdrop& kept, std::uint64_t content, void (*draw)(const void*), const void* context) {
    kept.copied = false;
    const int w = GetRenderWidth(), h = GetRenderHeight();
    // The copy is pixel for pixel only of an unscaled screen drawn straight to the window.
    if (!keptBackdropsEnabled || w <= 0 || h <= 0 || w != GetScreenWidth() || h != GetScreenHeight() || rlGetActiveFramebuffer() != 0) {
        return false;
    }
    const bool current = kept.valid && kept.content == content && kept.target.texture.width == w &&
                         kept.target.texture.height == h;
    if (!current) {
        kept.valid = false;
        if (!Fill(kept, w, h, draw, context)) return false;
        kept.content = content;
        kept.valid = true;
    }
    rlDrawRenderBatchActive();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, kept.target.id);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    if (kept.topDown) {
        rlBlitFramebuffer(0, h, w, 0, 0, 0, w, h, kColorBufferBit);
    } else {
        rlBlitFramebuffer(0, 0, w, h, 0, 0, w, h, kColorBufferBit);
    }
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, 0);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    kept.copied = true;
    return true;
}

namespace detail {
void SetKeptBackdropsEnabled(bool enabled) { keptBackdropsEnabled = enabled; }
}  // namespace detail

void UnloadKeptBackdrop(KeptBackdrop& kept) {
    if (kept.target.id != 0) UnloadRenderTexture(kept.target);
    kept.target = RenderTexture2D{};
    kept.valid = false;
    kept.copied = false;
}

}  // namespace infra::ui

/*
 * Places menu pictures on the screen and passes them to the render layer, with plain fallbacks
 * where a texture is absent. A backdrop or the brazier goes through three steps: ChromeClip gives
 * the area that may be drawn on, VisiblePart cuts the target to it, and Clipped sets a scissor
 * around the draw call when one is needed. The placement functions are pure arithmetic; textures
 * and the still setting come from the shared render state. The full-window functions clear the
 * screen first, so they must run before anything that should stay visible.
 */
#include "infra/ui/toolkit/menu_chrome.h"

#include <algorithm>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/render/assets/home_scenery.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/map_preview.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {
namespace {

constexpr Color kWallpaperTop{11, 20, 39, 255};
constexpr Color kWallpaperBottom{6, 11, 21, 255};
// The wallpaper's ground spot, as a share of its width, and the furthest
// right it may lie on the screen.
constexpr float kWallpaperGround = 0.79066986f;
constexpr float kWallpaperGroundLimit = 0.82f;

// Written as a negated comparison so that a NaN size counts as empty too.
bool Empty(Rectangle r) { return !(r.width > 0.0f) || !(r.height > 0.0f); }

// Compares origin and size, not the far edges. That is enough here because both callers pass a
// VisiblePart result, which lies within clip, so the test holds just when the two are equal.
bool Covers(Rectangle outer, Rectangle clip) {
    return outer.x <= clip.x && outer.y <= clip.y && outer.width >= clip.width && outer.height >= clip.height;
}

// Runs draw inside visible, cut only when it does not cover the whole clip;
// the frame's own scissor, or none, holds again afterwards.
template <typename Draw>
void Clipped(Rectangle visible, Rectangle clip, Draw draw) {
    if (Covers(visible, clip)) {
        draw();
        return;
    }
    ApplyMenuScissor(visible);
    draw();
    // Scissor modes do not nest in raylib, so the frame's own rectangle has to be set again.
    // Merely ending the mode would let later widgets of a scroll area draw outside it.
    const FrameContext& frame = GetFrameContext();
    if (frame.visibleActive) {
        ApplyMenuScissor(frame.visible);
    } else {
        EndScissorMode();
    }
}

// The casts drop fractions: a width of 1279.5 paints 1279 pixels.
void WholePixelGradientV(float width, float height, Color top, Color bottom) {
    DrawRectangleGradientV(0, 0, (int)width, (int)height, top, bottom);
}

}  // namespace

namespace detail {

Rectangle ChromeClip() {
    Rectangle clip{0.0f, 0.0f, (float)GetScreenWidth(), (float)GetScreenHeight()};
    const FrameContext& frame = GetFrameContext();
    if (frame.visibleActive) clip = VisiblePart(clip, frame.visible);
    return clip;
}

// Rectangles that do not meet give size zero, not a negative one. With rect from 0 to 100 and clip
// from 150 to 200, x0 is 150 and x1 is 100, so the width becomes 0 and callers see it as empty.
Rectangle VisiblePart(Rectangle rect, Rectangle clip) {
    const float x0 = std::max(rect.x, clip.x), y0 = std::max(rect.y, clip.y);
    const float x1 = std::min(rect.x + rect.width, clip.x + clip.width);
    const float y1 = std::min(rect.y + rect.height, clip.y + clip.height);
    return Rectangle{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Scales to cover the screen, centres, then slides left if the ground spot lies too far right. A
// 1000 by 500 texture on a 1000 by 1000 screen gets s = 2 and dw = 2000, so x starts at -500. The
// spot falls near 1081, about 261 past the limit of 820, and x ends near -761. Texture sizes must
// be positive.
Rectangle WallpaperPlacement(float textureWidth, float textureHeight, float width, float height) {
    const float s = std::max(height / textureHeight, width / textureWidth);
    // The products may round to just under the screen size; taking the larger value keeps an
    // uncovered line from showing at an edge.
    const float dw = std::max(textureWidth * s, width), dh = std::max(textureHeight * s, height);
    float x = (width - dw) * 0.5f;
    const float excess = kWallpaperGround * dw + x - kWallpaperGroundLimit * width;
    if (excess > 0.0f) x -= excess;
    // Sliding stops where the picture's right edge meets the screen's, even if the ground spot is
    // then still right of its limit.
    x = std::max(x, width - dw);
    if (x > 0.0f) x = 0.0f;
    return Rectangle{x, (height - dh) * 0.5f, dw, dh};
}

Rectangle MainMenuScenePlacement(float textureWidth, float textureHeight, float width, float height) {
    const float s = std::max(height / textureHeight, width / textureWidth);
    const float dw = textureWidth * s, dh = textureHeight * s;
    // DrawMainMenuScene repeats this test to pick its shading. Change both together, or the crop
    // and the darkened side no longer match.
    const bool tall = width <= 0.9f * height;
    const float ax = tall ? 0.64f : 0.5f, ay = tall ? 0.48f : 0.58f;
    // The differences are zero or negative, so the factors say how much of the overflow is hidden
    // at the left and top. A square 1000 picture on a 2000 by 1000 window becomes 2000 high, and y
    // is -1000 * 0.58 = -580.
    return Rectangle{(width - dw) * ax, (height - dh) * ay, dw, dh};
}

}  // namespace detail

void DrawMenuBrand(Rectangle rect, Color tint) {
    if (Empty(rect)) return;
    const Texture2D mark = render_internal::GetRenderState().assets.mainMenu.wordmark;
    // A loaded mark of no size would scale by a division by zero; the text stands in for it.
    if (mark.id != 0 && mark.width > 0 && mark.height > 0) {
        // The smaller ratio keeps the whole mark inside. A 400 by 100 mark in a 200 by 80
        // rectangle gets s = 0.5, is drawn 200 by 50 and sits 15 below the top.
        const float s = std::min(rect.height / (float)mark.height, rect.width / (float)mark.width);
        const float w = (float)mark.width * s, h = (float)mark.height * s;
        DrawTexturePro(mark, Rectangle{0.0f, 0.0f, (float)mark.width, (float)mark.height},
                       Rectangle{rect.x, rect.y + (rect.height - h) * 0.5f, w, h}, Vector2{0.0f, 0.0f}, 0.0f, tint);
        return;
    }
    DrawMenuTextFitted(application::client::i18n::Translate("ZELMORAN"), rect, 0.7f * rect.height, tint, true);
}

void DrawMenuBrand(Rectangle rect) { DrawMenuBrand(rect, WHITE); }

void DrawMenuBrazier(Vector2 origin, Vector2 scale, Rectangle area, float time) {
    const Rectangle clip = detail::ChromeClip();
    const Rectangle visible = detail::VisiblePart(area, clip);
    if (Empty(visible)) return;
    Clipped(visible, clip, [&] { render_internal::DrawMenuBrazier(origin, scale, visible, time); });
}

void DrawMenuScenery(Texture2D texture, Rectangle source, Rectangle dest, double time, bool still, Color tint) {
    if (texture.id == 0 || Empty(source) || Empty(dest)) return;
    const Rectangle clip = detail::ChromeClip();
    const Rectangle visible = detail::VisiblePart(dest, clip);
    if (Empty(visible)) return;
    tint.a = 255;
    Clipped(visible, clip, [&] {
        // The full dest goes along with the visible part, so a cut picture keeps its scale and
        // position.
        render_internal::DrawHomeScenery(texture, source, dest, visible, (float)time, !still, tint);
    });
}

void DrawMenuWallpaper(Texture2D texture, float width, float height, bool still) {
    ClearBackground(menu_style::Ink);
    // A wallpaper of no size has no cover scale; it falls back like an absent one.
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) {
        WholePixelGradientV(width, height, kWallpaperTop, kWallpaperBottom);
        return;
    }
    const Rectangle dest = detail::WallpaperPlacement((float)texture.width, (float)texture.height, width, height);
    // The shared setting can only turn stillness on; a caller's still = true stands.
    if (!still) still = render_internal::GetRenderState().staticMenuBackground;
    DrawMenuScenery(texture, Rectangle{0.0f, 0.0f, (float)texture.width, (float)texture.height}, dest, GetTime(),
                    still, WHITE);
}

void DrawMainMenuScene(float width, float height, application::CosmeticLoadout, double time, double, bool still) {
    ClearBackground(menu_style::Ink);
    const render_internal::MainMenuAssets& art = render_internal::GetRenderState().assets.mainMenu;
    const Texture2D scenery = art.homeArtwork;
    const Rectangle screen{0.0f, 0.0f, width, height};
    if (scenery.id != 0 && scenery.width > 0 && scenery.height > 0) {
        const Rectangle dest =
            detail::MainMenuScenePlacement((float)scenery.width, (float)scenery.height, width, height);
        DrawMenuScenery(scenery, Rectangle{0.0f, 0.0f, (float)scenery.width, (float)scenery.height}, dest, time,
                        still, WHITE);
    } else if (!render_internal::DrawMapArtwork("ziv5", screen)) {
        // The scenery has already failed the size test here, so this call ends in the wallpaper's
        // gradient.
        DrawMenuWallpaper(scenery, width, height, still);
    }
    const int w = (int)width, h = (int)height;
    // Ink at zero alpha, so the gradients below change in opacity alone and keep their hue.
    const Color clear = Fade(menu_style::Ink, 0.0f);
    if (width <= 0.9f * height) {
        // A tall window carries its text low: the lower half darkens.
        DrawRectangleGradientV(0, h / 3, w, h - h / 3, clear, Fade(menu_style::Ink, 0.86f));
        DrawRectangleGradientV(0, 0, w, h / 6, Fade(menu_style::Ink, 0.45f), clear);
    } else {
        // A wide window carries it on the left, over the darker side.
        DrawRectangleGradientH(0, 0, (int)(0.62f * width), h, Fade(menu_style::Ink, 0.78f), clear);
        // The same truncated start is subtracted from h, so the band ends exactly at the bottom:
        // for 1081 it starts at 756 and is 325 high.
        DrawRectangleGradientV(0, (int)(0.7f * height), w, h - (int)(0.7f * height), clear,
                               Fade(menu_style::Ink, 0.6f));
    }
}

}  // namespace infra::ui

/*
 * Paints the hub's marks, dots, panels and backdrop, along with the menu icons, cursor and angled
 * panels. The mark sheet and dot texture are shared state here, filled by LoadHubArt and emptied
 * by UnloadHubArt, while icon textures come from the render state. Marks, icons and angled panels
 * check their input, record the draw and then paint, so a mark or icon is recorded even when its
 * texture is not loaded. The backdrop is copied from a kept target when possible and otherwise
 * drawn directly by the same layer function.
 */
#include "infra/ui/toolkit/hub_art.h"

#include <algorithm>
#include <cmath>

#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/files/data_folders.h"
#include "infra/input/pointer_input.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/toolkit/kept_backdrop.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

bool Finite(Rectangle r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Main thread only, between LoadHubArt and UnloadHubArt.
Texture hubSheet{};
Texture hubDots{};
// The two tints differ only in alpha, which makes the grain on panels fainter than the backdrop's
// dots.
constexpr Color PanelDots{199, 230, 237, 6};
constexpr Color BackdropDots{199, 230, 237, 14};
KeptBackdrop hubBackdrop;

// A white dot of radius 4.3 with a one-pixel soft edge at (8, 8) of a 20-pixel cell.
Image MakeDotImage() {
    Image image = GenImageColor(20, 20, WHITE);
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 20; x++) {
            const float dx = (float)x + 0.5f - 8.0f, dy = (float)y + 0.5f - 8.0f;
            // How far the pixel's centre lies inside the rim, used as coverage. Pixel (8, 8) is
            // 3.6 inside and opaque, (11, 9) is 0.49 inside and gets alpha 125, and (12, 8) is
            // outside and gets 0.
            const float edge = 4.3f - std::sqrt(dx * dx + dy * dy);
            const unsigned char alpha = edge < 0.0f ? 0 : edge > 1.0f ? 255 : (unsigned char)(edge * 255.0f);
            // Clear pixels stay white too, so filtering blends only the alpha and the dots get no
            // dark fringe.
            ImageDrawPixel(&image, x, y, Color{255, 255, 255, alpha});
        }
    }
    return image;
}

void DrawDots(Rectangle rect, float cellSize, Color tint) {
    // The source may exceed the texture, which then repeats once per cellSize pixels: a 20-pixel
    // texture over 100 pixels at cell size 5 needs a source 400 wide, or 20 dots. cellSize must
    // not be zero.
    const Rectangle source{0, 0, (float)hubDots.width * rect.width / cellSize,
                           (float)hubDots.height * rect.height / cellSize};
    DrawTexturePro(hubDots, source, rect, Vector2{0, 0}, 0.0f, tint);
}

}  // namespace

void LoadHubArt() { LoadHubArtFrom("."); }

void LoadHubArtFrom(const std::string& root) {
    UnloadHubArt();  // a second load replaces the textures instead of leaking them
    hubSheet = LoadTexture(DataFile(root + "/assets/ui/main_menu/hub-marks.png").c_str());
    if (hubSheet.id != 0) {
        // Trilinear filtering blends between mipmap levels, so they are generated before the
        // filter is set.
        GenTextureMipmaps(&hubSheet);
        SetTextureFilter(hubSheet, TEXTURE_FILTER_TRILINEAR);
    }
    Image dot = MakeDotImage();
    hubDots = LoadTextureFromImage(dot);
    UnloadImage(dot);
    if (hubDots.id != 0) {
        GenTextureMipmaps(&hubDots);
        // DrawDots samples past the texture's edge and relies on this wrap to repeat the dot.
        SetTextureWrap(hubDots, TEXTURE_WRAP_REPEAT);
        SetTextureFilter(hubDots, TEXTURE_FILTER_TRILINEAR);
    }
}

void UnloadHubArt() {
    ClearHomeDeparture();
    // The kept copy contains the old dots. Its key is only the texture id, which a later texture
    // could be given again, so it is dropped here.
    UnloadKeptBackdrop(hubBackdrop);
    if (hubSheet.id != 0) UnloadTexture(hubSheet);
    if (hubDots.id != 0) UnloadTexture(hubDots);
    // Emptying both makes a repeated unload skip them and lets the drawing functions see that
    // nothing is loaded.
    hubSheet = Texture{};
    hubDots = Texture{};
}

void DrawHubMark(HubMark mark, Rectangle rect, Color color) {
    // The negated comparisons also turn away NaN, which a plain test for <= 0 would let through.
    if (color.a == 0 || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    if (mark < 0 || mark >= 64) return;  // no cell of the 8 × 8 sheet: nothing to sample
    detail::RecordUiDraw(UiDrawKind::Mark, {}, rect, color, mark);
    if (hubSheet.id == 0) return;
    const float side = std::min(rect.width, rect.height);
    const Rectangle square{rect.x + (rect.width - side) * 0.5f, rect.y + (rect.height - side) * 0.5f, side, side};
    // The cell's side comes from the width and serves rows as well, so the sheet has to be square.
    // In a 512-pixel sheet mark 13 is column 5, row 1, at (320, 64).
    const float cell = (float)hubSheet.width * 0.125f;
    const Rectangle source{(float)(mark % 8) * cell, (float)(mark / 8) * cell, cell, cell};
    DrawTexturePro(hubSheet, source, square, Vector2{0, 0}, 0.0f, color);
}

void DrawHubGrain(Rectangle rect, float cellSize) {
    if (hubDots.id == 0 || !(cellSize > 0.0f) || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    DrawDots(rect, cellSize, PanelDots);
}

void DrawHubContentPanel(Rectangle rect, float scale, Color top, Color bottom) {
    // Below scale 1 the border stays one pixel wide while the radii keep shrinking.
    const float border = std::max(scale, 1.0f);
    Modifier m;
    m.fill = top;
    m.fillEnd = bottom;
    m.gradientAngle = 130.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = hub_style::Outline;
    m.borderWidths = {border, border, border, border};
    m.radii = {7.0f * scale, 7.0f * scale, 7.0f * scale, 7.0f * scale};
    DrawSdfBox(rect, m, true);
    // At scale 1 the grain's corner is about 4.2 from the centre of the 7-pixel corner arc, so it
    // stays inside the rounding. A panel too small for the inset gives a size that DrawHubGrain
    // rejects.
    const float inset = 4.0f * scale;
    DrawHubGrain(Rectangle{rect.x + inset, rect.y + inset, rect.width - 2.0f * inset, rect.height - 2.0f * inset},
                 6.0f * scale);
}

namespace {

// The opaque gradient covers whatever was below, so a copy stands for both layers.
void DrawHubBackdropLayers(const void* context) {
    // CopyKeptBackdrop passes the context through untyped, so it must point to a Rectangle.
    const Rectangle& screen = *static_cast<const Rectangle*>(context);
    DrawRectangleGradientEx(screen, Color{24, 34, 41, 255}, Color{14, 22, 28, 255}, Color{16, 24, 30, 255},
                            Color{31, 47, 54, 255});
    if (hubDots.id != 0 && screen.width > 0.0f && screen.height > 0.0f) DrawDots(screen, 5.0f, BackdropDots);
}

}  // namespace

void DrawHubBackdrop(float width, float height, float /*time*/) {
    // Cleared here because a backdrop of another size never reaches CopyKeptBackdrop, and
    // HubBackdropCopied would go on reporting an earlier copy.
    hubBackdrop.copied = false;
    const Rectangle screen{0, 0, width, height};
    const bool screenSized = width == (float)GetScreenWidth() && height == (float)GetScreenHeight();
    // The dot texture's id is the content key, so loading or losing the dots forces a redraw. The
    // callback runs before this call returns, which lets it point at the local rectangle.
    if (screenSized && CopyKeptBackdrop(hubBackdrop, hubDots.id, &DrawHubBackdropLayers, &screen)) return;
    DrawHubBackdropLayers(&screen);
}

namespace detail {
bool HubBackdropCopied() { return hubBackdrop.copied; }
}  // namespace detail

void DrawMenuIcon(MenuIcon icon, Rectangle rect, Color color) {
    const int value = (int)icon;
    if (color.a == 0 || !Finite(rect) || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    // None is 32, equal to the count, and so draws and records nothing.
    if (value < 0 || value >= kMenuIconCount) return;
    // The icon is recorded under its own number, before PlayAgain is mapped to Play's picture.
    detail::RecordUiDraw(UiDrawKind::Icon, {}, rect, color, value);
    if (icon == MenuIcon::ChevronRight || icon == MenuIcon::ArrowLeft) {
        const float side = std::min(rect.width, rect.height);
        const Rectangle box{rect.x + (rect.width - 0.32f * side) * 0.5f, rect.y + (rect.height - 0.5f * side) * 0.5f,
                            0.32f * side, 0.5f * side};
        DrawUiChevron(box, icon == MenuIcon::ChevronRight, color, 0.08f * side);
        return;
    }
    // The second play icon is the same picture.
    const int slot = icon == MenuIcon::PlayAgain ? (int)MenuIcon::Play : value;
    const Texture& texture = render_internal::GetRenderState().assets.mainMenu.icons.textures[(size_t)slot];
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    // The smaller ratio fits both sides: a 48 by 24 picture in a 24 by 24 rectangle is halved to
    // 24 by 12 and centred 6 pixels down.
    const float scale = std::min(rect.height / (float)texture.height, rect.width / (float)texture.width);
    const float w = (float)texture.width * scale, h = (float)texture.height * scale;
    DrawTexturePro(texture, Rectangle{0, 0, (float)texture.width, (float)texture.height},
                   Rectangle{rect.x + (rect.width - w) * 0.5f, rect.y + (rect.height - h) * 0.5f, w, h}, Vector2{0, 0},
                   0.0f, color);
}

void DrawMenuCursor() {
    if (!UsesSoftwareMenuCursor()) return;
    const core::Vec2 pointer = ReadPointerPosition();
    if (pointer.x < 0.0f || pointer.y < 0.0f || pointer.x >= (float)GetScreenWidth() ||
        pointer.y >= (float)GetScreenHeight()) {
        return;
    }
    // Whole pixels keep the tip from blurring between two of them.
    const float px = std::floor(pointer.x), py = std::floor(pointer.y);
    const float s = std::clamp(GetWindowScaleDPI().x, 1.0f, 2.5f);
    auto at = [&](float x, float y) { return Vector2{px + x * s, py + y * s}; };
    const Vector2 t = at(0, 0), a = at(0, 21), b = at(6, 16), c = at(10, 14), d = at(18, 14), e = at(10, 24),
                  f = at(14, 22), g = at(10, 13);
    constexpr Color kFill{248, 250, 255, 255};
    constexpr Color kOutline{8, 13, 24, 255};
    // Three triangles fan out from the tip for the head and two make the tail. All run
    // counter-clockwise on screen, since raylib culls the other face.
    DrawTriangle(t, a, b, kFill);
    DrawTriangle(t, b, c, kFill);
    DrawTriangle(t, c, d, kFill);
    DrawTriangle(b, e, f, kFill);
    DrawTriangle(b, f, g, kFill);
    // The path repeats the tip to close itself and leaves out g, which lies inside the head.
    const Vector2 outline[8] = {t, a, b, e, f, c, d, t};
    for (int i = 0; i + 1 < 8; i++) DrawLineEx(outline[i], outline[i + 1], 1.5f * s, kOutline);
}

void DrawAngledPanel(Rectangle rect, float cut, Color fill, Color fillEnd, Color border, float borderWidth,
                     PanelShape shape) {
    if (!std::isfinite(cut) || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    // Half the shorter side is the limit, so the two cuts cannot cross: a cut of 15 on a 100 by 20
    // panel becomes 10. A negative cut becomes 0.
    cut = cut < 0.0f ? 0.0f : std::min(cut, std::min(rect.width, rect.height) * 0.5f);
    detail::RecordUiDraw(UiDrawKind::Box, {}, rect, fill);
    const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    if (shape == 1) {
        const Vector2 points[4] = {{x0 + cut, y0}, {x1, y0}, {x1 - cut, y1}, {x0, y1}};
        DrawUiPolygon(points, 4, fill, fillEnd, border, borderWidth);
        return;
    }
    const Vector2 points[6] = {{x0 + cut, y0}, {x1, y0}, {x1, y1 - cut}, {x1 - cut, y1}, {x0, y1}, {x0, y0 + cut}};
    DrawUiPolygon(points, 6, fill, fillEnd, border, borderWidth);
}

}  // namespace infra::ui

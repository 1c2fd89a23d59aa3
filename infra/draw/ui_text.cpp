/*
 * Draws and measures UI and menu text, choosing for each call the font, the letter spacing and the
 * route to the screen. Text is first noted for an installed recorder, then offered to the HUD
 * batch, and drawn directly if the batch does not take it; slanted menu text skips the batch. Menu
 * text falls back to the UI font when its own face is not loaded, and the measuring functions make
 * the same choice, so measured and drawn widths agree. Letter spacing is a fraction of the text
 * size throughout.
 */
#include "infra/draw/ui_text.h"

#include <cmath>

#include "infra/draw/hud_batch.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

constexpr float kUiLetterSpacing = 0.06f;
constexpr float kItalicShear = 0.15f;
// Menu text hands the batch this fixed value, so SetTextSharpness does not alter it.
constexpr float kMenuBatchSharpness = 0.6f;

bool Drawable(const char* text, float size) {
    return text != nullptr && text[0] != '\0' && std::isfinite(size) && size > 0.0f;
}

bool UiFontIsSdf() { return render_internal::GetRenderState().assets.uiFontSdf; }

}  // namespace

namespace detail {

// Picks the display face only when the text would cover more than 64 framebuffer pixels and both
// faces are loaded. At scale 2, size 40 gives 80 and takes the display face, while size 32 gives
// exactly 64 and keeps the normal one. Without a scale callback the scale is 1. The result can
// have texture id 0, which callers must check for.
Font MenuFont(bool bold, float size) {
    const render_internal::RenderAssets& assets = render_internal::GetRenderState().assets;
    const Font& face = bold ? assets.mainMenu.titleFont : assets.mainMenu.bodyFont;
    const Font& display = bold ? render_internal::menuDisplayFonts.bold : render_internal::menuDisplayFonts.regular;
    const float scale = render_internal::menuDisplayFonts.framebufferScale != nullptr
                            ? render_internal::menuDisplayFonts.framebufferScale()
                            : 1.0f;
    if (face.texture.id != 0 && display.texture.id != 0 && scale * size > 64.0f) return display;
    return face;
}

}  // namespace detail

namespace {

void RecordText(const char* text, Vector2 position, Vector2 measured, float size, Color color) {
    detail::RecordUiDraw(UiDrawKind::Text, text, Rectangle{position.x, position.y, measured.x, size}, color);
}

// Kept apart from DrawUiText so that DrawMenuText, which has already recorded its text, can fall
// back to the UI font without a second record.
void DrawUiTextUnrecorded(const char* text, Vector2 position, float size, Color color) {
    const Font font = UiFont();
    const float spacing = kUiLetterSpacing * size;
    if (UiFontIsSdf()) {
        const bool shader = detail::SdfTextShaderReady();
        if (TryHudBatchText(font, text, position, size, spacing, color, shader, GetTextSharpness())) return;
        if (shader) {
            detail::UseSdfTextShader(GetTextSharpness());
            DrawTextEx(font, text, position, size, spacing, color);
            EndShaderMode();
            return;
        }
        // A distance-field font is still drawn when its shader is not ready, just without the
        // shader's edge treatment.
        DrawTextEx(font, text, position, size, spacing, color);
        return;
    }
    if (TryHudBatchText(font, text, position, size, spacing, color, false, GetTextSharpness())) return;
    DrawTextEx(font, text, position, size, spacing, color);
}

}  // namespace

void DrawUiText(const char* text, Vector2 position, float size, Color color) {
    if (!Drawable(text, size)) return;
    if (detail::UiDrawRecording()) RecordText(text, position, MeasureUiText(text, size), size, color);
    DrawUiTextUnrecorded(text, position, size, color);
}

Vector2 MeasureUiText(const char* text, float size) {
    return MeasureTextEx(UiFont(), text != nullptr ? text : "", size, kUiLetterSpacing * size);
}

void DrawUiTextRuns(const UiTextRun* runs, size_t count) { DrawUiTextRuns(runs, count, 0.0f); }

void DrawUiTextRuns(const UiTextRun* runs, size_t count, float minimumSharpness) {
    if (runs == nullptr || count == 0) return;
    // Recorded in a pass of its own, so the records keep the order of the runs whichever drawing
    // route is taken below.
    if (detail::UiDrawRecording()) {
        for (size_t i = 0; i < count; i++) {
            const UiTextRun& run = runs[i];
            if (!Drawable(run.text.c_str(), run.size)) continue;
            RecordText(run.text.c_str(), run.position, MeasureUiText(run.text.c_str(), run.size), run.size, run.color);
        }
    }
    // With no drawable run this returns before the shader is loaded or switched on.
    bool any = false;
    for (size_t i = 0; i < count && !any; i++) any = Drawable(runs[i].text.c_str(), runs[i].size);
    if (!any) return;
    const Font font = UiFont();
    const bool sdf = UiFontIsSdf();
    const bool shader = sdf && detail::SdfTextShaderReady();
    // The larger value wins: a minimum of 0.9 over a setting of 0.6 gives 0.9, and the overload
    // that passes 0 leaves the setting alone.
    const float sharpness = std::fmax(minimumSharpness, GetTextSharpness());
    // Outside a batch all runs share one shader section, which saves switching shaders for each
    // run.
    if (shader && !IsHudBatchActive()) {
        detail::UseSdfTextShader(sharpness);
        for (size_t i = 0; i < count; i++) {
            const UiTextRun& run = runs[i];
            if (!Drawable(run.text.c_str(), run.size)) continue;
            DrawTextEx(font, run.text.c_str(), run.position, run.size, kUiLetterSpacing * run.size, run.color);
        }
        EndShaderMode();
        return;
    }
    if (IsHudBatchActive()) {
        for (size_t i = 0; i < count; i++) {
            const UiTextRun& run = runs[i];
            if (!Drawable(run.text.c_str(), run.size)) continue;
            const float spacing = kUiLetterSpacing * run.size;
            if (TryHudBatchText(font, run.text.c_str(), run.position, run.size, spacing, run.color, shader, sharpness)) {
                continue;
            }
            // A run the batch declines gets its own shader section, closed at once so that the
            // next run is offered to the batch with the default shader back in place.
            if (shader) detail::UseSdfTextShader(sharpness);
            DrawTextEx(font, run.text.c_str(), run.position, run.size, spacing, run.color);
            if (shader) EndShaderMode();
        }
        return;
    }
    for (size_t i = 0; i < count; i++) {
        const UiTextRun& run = runs[i];
        if (!Drawable(run.text.c_str(), run.size)) continue;
        DrawTextEx(font, run.text.c_str(), run.position, run.size, kUiLetterSpacing * run.size, run.color);
    }
}

void DrawMenuText(const char* text, Vector2 position, float size, Color color, bool bold, bool italic,
                  float letterSpacing) {
    if (!Drawable(text, size)) return;
    if (detail::UiDrawRecording()) {
        RecordText(text, position, MeasureMenuText(text, size, bold, letterSpacing, italic), size, color);
    }
    const Font font = detail::MenuFont(bold, size);
    // MeasureMenuText tests the same condition, so the recorded width is that of the UI font
    // actually drawn. The bold, italic and letterSpacing arguments have no effect on this
    // fallback.
    if (font.texture.id == 0) {
        DrawUiTextUnrecorded(text, position, size, color);
        return;
    }
    const float spacing = letterSpacing * size;
    if (italic) {
        // The batch is ended before the matrix changes, because the slanted text is drawn directly
        // under its own transform.
        EndHudBatch();
        rlPushMatrix();
        // The shear moves a point by its height below the text's origin, so the position goes into
        // the translation and the text is drawn at zero. At size 40 the origin shifts right by 6:
        // the top (y 0) stays 6 to the right, and the bottom (y 40) is pulled back by 6 to
        // position.x.
        rlTranslatef(position.x + kItalicShear * size, position.y, 0.0f);
        // x' = x − 0.15 y: the line's bottom stays at x, its top leans right.
        const Matrix shear = {1.0f, -kItalicShear, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                              0.0f, 0.0f,          1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        // raylib's Matrix lists its fields row by row, so the second value is the share of y in
        // x'; MatrixToFloatV reorders them into the column layout that rlgl expects. Multiplied in
        // after the translation, the shear acts on the glyphs first.
        rlMultMatrixf(MatrixToFloatV(shear).v);
        DrawTextEx(font, text, Vector2{0.0f, 0.0f}, size, spacing, color);
        rlPopMatrix();
        return;
    }
    if (TryHudBatchText(font, text, position, size, spacing, color, false, kMenuBatchSharpness)) return;
    EndHudBatch();
    DrawTextEx(font, text, position, size, spacing, color);
}

Vector2 MeasureMenuText(const char* text, float size, bool bold, float spacing) {
    const Font font = detail::MenuFont(bold, size);
    // Takes MeasureUiText's own spacing too, since the fallback drawing ignores the menu spacing.
    if (font.texture.id == 0) return MeasureUiText(text, size);
    return MeasureTextEx(font, text != nullptr ? text : "", size, spacing * size);
}

Vector2 MeasureMenuText(const char* text, float size, bool bold, float spacing, bool italic) {
    Vector2 measured = MeasureMenuText(text, size, bold, spacing);
    // The slant leans the top of the last glyph out by this much.
    if (italic && text != nullptr && text[0] != '\0' && detail::MenuFont(bold, size).texture.id != 0) {
        // This equals the translation in DrawMenuText, 6 units at size 40. The fallback font is
        // drawn upright, so it gets no extra width.
        measured.x += kItalicShear * size;
    }
    return measured;
}

}  // namespace infra::ui

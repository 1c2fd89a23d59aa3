// The tutorial's world markers, its black fade with the completion screen,
// and its (empty) HUD layer.
#include "infra/ui/setup/tutorial_screen.h"

#include <cmath>
#include <utility>

#include "application/i18n.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/assets/tutorial_assets.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "infra/ui/setup/tutorial_paint.h"

namespace infra::ui {
namespace {

using application::client::TutorialView;
using application::client::i18n::Translate;
using detail::kTutorialCyan;

// Bit 8 of the view's objectives; the exit arrow needs it set.
constexpr uint16_t kExitArrowFlag = 256;
constexpr Color kIconInk{12, 19, 30, 255};

// Triangles in world units are drawn facing the viewer whichever way they were given.
void WorldTriangle(Vector2 a, Vector2 b, Vector2 c, Color colour) {
    // Twice the signed area, positive when the points run clockwise with y pointing down; swapping
    // two points reverses them. (0,0), (1,0), (0,1) gives 1 and is turned round.
    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (cross > 0.0f) std::swap(b, c);
    DrawBatchTriangle(a, b, c, colour);
}

// A filled rectangle given by two corners, as two triangles.
void Corners(float x0, float y0, float x1, float y1, Color colour) {
    // The halves share the diagonal from (x0, y0) to (x1, y1).
    WorldTriangle(Vector2{x0, y0}, Vector2{x0, y1}, Vector2{x1, y1}, colour);
    WorldTriangle(Vector2{x0, y0}, Vector2{x1, y1}, Vector2{x1, y0}, colour);
}

// Painted back to front around (ex, ey): outline, body, tanks, the strip between them, then the
// nozzles. Later shapes cover earlier ones, so changing the order hides details.
void Jetpack(float ex, float ey) {
    const Color dark{16, 18, 31, 255}, body{117, 104, 145, 255}, tank{182, 165, 212, 255}, glow{111, 255, 245, 255};
    Corners(ex - 10.4f, ey - 16.4f, ex + 10.4f, ey + 15.2f, dark);
    Corners(ex - 8.4f, ey - 14.4f, ex + 8.4f, ey + 11.2f, body);
    Corners(ex - 6.8f, ey - 12.8f, ex - 1.8f, ey + 6.2f, tank);
    Corners(ex + 2.0f, ey - 12.8f, ex + 7.0f, ey + 6.2f, tank);
    Corners(ex - 2.8f, ey - 7.8f, ex + 2.8f, ey + 3.6f, dark);
    Corners(ex - 1.6f, ey - 5.8f, ex + 1.6f, ey + 0.8f, glow);
    // k is a nozzle's centre at half size: -2.3 spans ex - 7.8 to ex - 1.4, and 2.3 mirrors it.
    // The glow below sits one unit further in on both sides.
    for (const float k : {-2.3f, 2.3f}) Corners(ex + 2 * (k - 1.6f), ey + 11.2f, ex + 2 * (k + 1.6f), ey + 16.8f, dark);
    for (const float k : {-2.3f, 2.3f}) Corners(ex + 2 * (k - 1.1f), ey + 12.4f, ex + 2 * (k + 1.1f), ey + 14.2f, glow);
}

void Hook(float ex, float ey) {
    // The wide dark line goes first, so the 3-unit cyan one over it keeps a rim of 2 units on each
    // side.
    DrawBatchLine(Vector2{ex - 17.0f, ey + 10.0f}, Vector2{ex + 8.0f, ey - 9.0f}, 7.0f, kIconInk);
    DrawBatchLine(Vector2{ex - 17.0f, ey + 10.0f}, Vector2{ex + 8.0f, ey - 9.0f}, 3.0f, kTutorialCyan);
    const Vector2 claw[6] = {{ex + 8.0f, ey - 9.0f},  {ex + 16.0f, ey - 17.0f}, {ex + 25.0f, ey - 15.0f},
                             {ex + 18.0f, ey - 8.0f}, {ex + 23.0f, ey - 1.0f},  {ex + 27.0f, ey - 8.0f}};
    // Six points give five segments; the claw stays open because the last point is not joined to
    // the first.
    for (int i = 0; i + 1 < 6; ++i) DrawBatchLine(claw[i], claw[i + 1], 4.0f, Color{210, 222, 231, 255});
}

void Launcher(float ex, float ey) {
    // The dark box reaches 3 units past the grey one, 4 on the right, and so serves as its
    // outline.
    DrawHudRectangle(Rectangle{ex - 21.0f, ey - 9.0f, 38.0f, 17.0f}, kIconInk);
    DrawHudRectangle(Rectangle{ex - 18.0f, ey - 6.0f, 31.0f, 11.0f}, Color{121, 132, 158, 255});
    DrawHudRectangle(Rectangle{ex - 13.0f, ey - 8.0f, 4.0f, 15.0f}, Color{213, 221, 231, 255});
    // The tip starts on the grey box's right edge at its full height and narrows to a point at ex
    // + 25.
    WorldTriangle(Vector2{ex + 13.0f, ey - 6.0f}, Vector2{ex + 13.0f, ey + 5.0f}, Vector2{ex + 25.0f, ey}, kTutorialCyan);
    DrawHudRectangle(Rectangle{ex - 6.0f, ey + 7.0f, 7.0f, 9.0f}, kIconInk);
    DrawBatchLine(Vector2{ex - 19.0f, ey + 10.0f}, Vector2{ex - 10.0f, ey + 6.0f}, 4.0f, Color{196, 207, 225, 255});
}

}  // namespace

void DrawTutorialMarkers(const TutorialView& view) {
    // Completion 2 is the state in which DrawTutorialTransition shows the completion screen, so
    // the markers give way to it.
    if (!view.active || detail::TutorialGuidanceHidden(view) || detail::TutorialCompletion(view) == 2) return;
    const uint8_t missing = detail::TutorialPickup(view);
    if (missing != 0) {
        const float ex = view.equipment.x, ey = view.equipment.y;
        // The circle takes a whole-number centre, so the ring can sit a fraction of a unit off the
        // icon.
        DrawCircleLines(static_cast<int>(ex), static_cast<int>(ey), 29.0f, Color{124, 245, 237, 140});
        DrawBatchLine(Vector2{ex - 14.0f, ey + 30.0f}, Vector2{ex + 14.0f, ey + 30.0f}, 2.0f, kTutorialCyan);
        // Separate tests on a bit mask: with several bits set, the icons are drawn over one
        // another at the same centre.
        if (missing & application::tutorial::kEquipmentAirJump) Jetpack(ex, ey);
        if (missing & application::tutorial::kEquipmentHook) Hook(ex, ey);
        if (missing & application::tutorial::kEquipmentWeapon) Launcher(ex, ey);
    }
    // Kinds 3 and 4 hold the arrow back until the gate opens; for other kinds the objective bit is
    // enough.
    const bool gated = view.kind == 3 || view.kind == 4;
    if ((view.objectives & kExitArrowFlag) != 0 && (!gated || view.state.gateOpen)) {
        // Subtracting 48, half the side, centres the image 25 units right of the exit zone's left
        // edge and 160 above entranceY. With minX at 1000 the left side is at 977.
        DrawTutorialImage(render_internal::kTutorialExitArrow,
                          Rectangle{view.exitZone.minX + 25.0f - 48.0f, view.entranceY - 160.0f - 48.0f, 96.0f, 96.0f});
    }
}

// The fade is painted first and the completion screen over it, so the emblem and title stay
// visible on full black.
void DrawTutorialTransition(const TutorialView& view) {
    const int W = GetScreenWidth();
    const int H = GetScreenHeight();
    const float fade = view.transition;
    // A fade that is zero, negative or not finite paints nothing, and one above 1 is held at full
    // black. 0.5 gives an alpha of 128.
    if (std::isfinite(fade) && fade > 0.0f) {
        const unsigned char alpha = fade > 1.0f ? 255 : static_cast<unsigned char>(std::lround(255.0f * fade));
        DrawRectangle(0, 0, W, H, Color{0, 0, 0, alpha});
    }
    // Checked after the fade, which is therefore drawn even for an inactive view.
    if (!view.active || detail::TutorialCompletion(view) != 2) return;
    const bool large = H > 539;
    const float cx = static_cast<float>(W) / 2.0f, cy = static_cast<float>(H) / 2.0f;
    // Both layouts leave 13 pixels between emblem and title: cy + 6 to cy + 19 when large, cy to
    // cy + 13 when small.
    const Rectangle emblem = large ? Rectangle{cx - 88.0f, cy - 170.0f, 176.0f, 176.0f}
                                   : Rectangle{cx - 64.0f, cy - 128.0f, 128.0f, 128.0f};
    const float titleSize = large ? 36.0f : 28.0f;
    const float titleTop = cy + (large ? 19.0f : 13.0f);
    const float marksY = titleTop + (large ? 53.0f : 42.0f);
    const float spacing = large ? 28.0f : 23.0f;
    DrawTutorialImage(render_internal::kTutorialCompletionEmblem, emblem);
    const char* title = Translate("TUTORIEL TERMINÉ");
    const float width = tutorial_paint::TextWidth(title, titleSize);
    tutorial_paint::Text(title, std::round(cx - width / 2.0f), std::round(titleTop), titleSize, Color{241, 247, 250, 255});
    for (int i = 0; i < 5; ++i) {
        // Subtracting 2 puts the third of the five marks on the centre line; the large layout
        // spreads them from -56 to 56.
        const float mx = cx + static_cast<float>(i - 2) * spacing, my = marksY;
        // The lowest bit is the leftmost mark: a value of 5 ticks the first and third and leaves
        // circles for the rest.
        if ((view.state.completedChapters >> i) & 1u) {
            const Vector2 check[3] = {{mx - 5.0f, my}, {mx - 1.0f, my + 4.0f}, {mx + 6.0f, my - 4.0f}};
            DrawUiPolyline(check, 3, 2.0f, kTutorialCyan);
        } else {
            DrawCircleLines(static_cast<int>(std::round(mx)), static_cast<int>(std::round(my)), 4.0f,
                            Color{88, 116, 132, 255});
        }
    }
}

void DrawTutorialHud(const TutorialView&) {}

void DrawTutorialImage(render_internal::TutorialImage image, Rectangle destination) {
    render_internal::DrawTutorialAsset(render_internal::GetRenderState().assets.tutorial, image, destination);
}

}  // namespace infra::ui

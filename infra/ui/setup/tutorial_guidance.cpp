// The tutorial's guidance card: its layout by lesson, the card with its
// animated controls row, the pass that draws it at 60 % through one flat
// layer while the player stands behind it, and the pits' shading.
#include "infra/ui/setup/tutorial_guidance.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "application/i18n.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/ui/setup/tutorial_paint.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {
namespace {

using application::client::TutorialView;
using application::client::i18n::Translate;
using detail::GuidanceLayout;
using detail::kTutorialCyan;
using detail::kTutorialWhite;
using namespace tutorial_paint;

// Layout takes 24 off the screen width, so 224 is the narrowest screen that still gives the 200
// pixel card DrawTutorialGuidance insists on. Changing one number means changing the other.
constexpr float kMinScreenWidth = 224.0f;
// Layer sizes are rounded up to multiples of this, so a card that grows by a few texels seldom
// forces a new texture. Both maximum sizes below are multiples of 64 themselves.
constexpr int kLayerStep = 64;
constexpr int kLayerMaxWidth = 1280;
constexpr int kLayerMaxHeight = 1024;
// The alpha is scaled along with the colours because premultiplied blending does not multiply
// colour by alpha again: 153 / 255 = 0.6 on all four channels.
constexpr Color kLayerTint{153, 153, 153, 153};  // 60 % of premultiplied colour

// The one render layer of the translucent card, kept from frame to frame.
struct CardLayer {
    RenderTexture2D target{};
    // Set when a layer could not be created and kept until UnloadTutorialGuidance, so a failing
    // allocation is not tried again on every frame.
    unsigned char failed = 0;
    // Mirrors the filter last set on the texture, so it must go back to 0 whenever the texture is
    // replaced.
    int filter = 0;  // 0 point, 1 bilinear
};
CardLayer cardLayer;
bool failLayerForTests = false;
bool lastTranslucent = false;

struct LessonText {
    const char* title;
    const char* instruction;
};

// The returned pointers are string literals, used by Layout as the keys it hands to Translate. A
// pending pick-up takes precedence over an open gate, lesson 0 ignores both, and kinds outside 0
// to 3 share the last texts.
LessonText TextFor(const TutorialView& v, bool pickup) {
    const bool open = v.state.gateOpen;
    switch (v.kind) {
        case 0: return {"LE PREMIER SAUT", "Avance et saute au-dessus du trou."};
        case 1:
            if (pickup) return {"LE JETPACK", "Avance pour ramasser le jetpack."};
            return {"LE DOUBLE SAUT", "Saute, relache, puis appuie encore en l'air."};
        case 2:
            if (pickup) return {"LE GRAPPIN", "Avance pour ramasser le grappin."};
            return {"DE PRISE EN PRISE", "Vise le plafond. Maintiens, relache, vise plus loin."};
        case 3:
            if (pickup) return {"LA ROQUETTE", "Avance pour ramasser le lance-roquettes."};
            if (open) return {"SORTIE OUVERTE A DROITE", "Tu peux encore ameliorer ton record, ou sortir."};
            return {"LE SAUT A LA ROQUETTE", "Vise le sol. Saute, puis tire immediatement."};
        default:
            if (open) return {"SORTIE OUVERTE A DROITE", "Ton record reste ouvert : recommence, ou sors a droite."};
            return {"LE BOOSTNADE", "Tire en l'air. Quand la roquette retombe, tire au sol."};
    }
}

// Greedy wrapping: a word joins the current line unless the measured result would exceed the
// width. Runs of whitespace collapse to one space, a single word wider than the limit keeps a line
// to itself and overflows, and empty text gives no lines.
std::vector<std::string> Wrap(const std::string& text, float size, float width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(candidate.c_str(), size) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void Arrow(float X, float U) {
    Line(Vector2{X, U}, Vector2{X + 22.0f, U}, 2.0f, kTutorialCyan);
    const Vector2 head[3] = {Vector2{X + 16.0f, U - 5.0f}, Vector2{X + 22.0f, U}, Vector2{X + 16.0f, U + 5.0f}};
    DrawUiPolyline(head, 3, 2.0f, kTutorialCyan);
}

float JumpKeyWidth(const TutorialView& v, float k) {
    const float legend = TextWidth(tutorial_draw::Legend(v.jumpLabel).c_str(), 20.0f);
    return R(std::max(legend + 24.0f, v.jumpIsSpace ? 2.75f * k : k));
}

void JumpKey(const TutorialView& v, float x, float R0, float kw, float k, bool lit) {
    tutorial_draw::Key(v.jumpLabel, Rectangle{x, R0, kw, k}, lit, v.jumpIsSpace);
}

// The robot swinging from one ceiling hold to the next, three swings a period.
void HoldToHold(const TutorialView& v, const GuidanceLayout& l, float x, float R0, float g) {
    const float W = l.width;
    // Three swings per period: the whole part of s picks the hold and the fraction is the progress
    // of that swing. At g = 0.5, s is 1.5, so the robot is halfway through its swing on the middle
    // hold.
    const float s = 3.0f * g;
    const float j = std::trunc(s);
    const float p = s - j;
    // The robot holds on for the first 73 % of a swing and flies for the rest; the same flag
    // lights the hook control, so the key and the picture stay in step.
    const bool hanging = p < 0.73f;
    detail::ActionControl(v.hookLabel, v.hookMouseButton, x + l.margin, R0, l.key_height, hanging);
    const float L = R(x + 0.51f * W) + 22.0f;
    // The strip is 46 % of the card less 22 pixels at either end, split into three because the
    // robot crosses three spacings per period even though the holds themselves span only two.
    const float Y = (R(0.46f * W) - 44.0f) / 3.0f;
    const float Z = R(R0);
    const float rh = R(l.row_height);
    for (int i = 0; i < 3; ++i) {
        const float hx = L + static_cast<float>(i) * Y;
        Fill(Rectangle{R(hx - 16.0f), Z, 32.0f, 8.0f}, Color{114, 144, 164, 255}, 0.6f);
        Line(Vector2{hx - 12.0f, Z + 1.0f}, Vector2{hx + 12.0f, Z + 1.0f}, 2.0f, kTutorialCyan);
    }
    // The robot starts each swing a quarter spacing before its hold, passes under it at p = 0.25
    // and ends a quarter before the next, so its position is continuous from one swing to the
    // next. The sine is zero at both ends and lifts it 8 pixels midway.
    const float rx = L + (s - 0.25f) * Y;
    const float ry = Z + rh - 14.0f - 8.0f * std::sin(PI * p);
    if (hanging) {
        const float hx = L + j * Y;
        Line(Vector2{hx, Z + 8.0f}, Vector2{rx, ry}, 2.0f, kTutorialCyan);
        Fill(Rectangle{hx - 3.0f, Z + 5.0f, 6.0f, 6.0f}, kTutorialCyan, 3.0f);
    } else {
        Line(Vector2{rx + 22.0f, ry - 4.0f}, Vector2{rx + 37.0f, ry - 4.0f}, 2.0f, kTutorialCyan);
        const Vector2 head[3] = {Vector2{rx + 31.0f, ry - 9.0f}, Vector2{rx + 37.0f, ry - 4.0f},
                                 Vector2{rx + 31.0f, ry + 1.0f}};
        DrawUiPolyline(head, 3, 2.0f, kTutorialCyan);
    }
    tutorial_draw::Robot(rx, ry, 1.0f);
}

// Framebuffer pixels of a UI point under the current matrices and viewport,
// y from the top of the viewport.
Vector2 ToPixels(Vector2 p, const Matrix& mvp, const int viewport[4]) {
    // There is no division by w, so this holds only for affine matrices such as an orthographic
    // projection. Device y points up, hence 1 - ndc.y: in a 1280 by 720 viewport at the origin,
    // device (0, 0) becomes pixel (640, 360).
    const Vector3 ndc = Vector3Transform(Vector3{p.x, p.y, 0.0f}, mvp);
    return Vector2{static_cast<float>(viewport[0]) + (ndc.x + 1.0f) * 0.5f * static_cast<float>(viewport[2]),
                   static_cast<float>(viewport[1]) + (1.0f - ndc.y) * 0.5f * static_cast<float>(viewport[3])};
}

// Integer division drops the remainder after the bias: 64 stays 64 and 65 becomes 128. Meant for
// sizes of zero or more.
int RoundUpToStep(int v) { return (v + kLayerStep - 1) / kLayerStep * kLayerStep; }

void FreeLayerTarget(RenderTexture2D& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    // Zeroing the handle makes a second call do nothing, so a layer is not unloaded twice.
    target = RenderTexture2D{};
}

// A layer of at least texW × texH, created or grown as needed; false when
// it cannot be had.
bool EnsureLayer(int texW, int texH) {
    const Texture2D& have = cardLayer.target.texture;
    // Tested before the failure flag: if growing the layer failed, the smaller one is still alive
    // and keeps serving cards that fit in it.
    if (cardLayer.target.id != 0 && have.width >= texW && have.height >= texH) return true;
    if (cardLayer.failed) return false;
    // Neither side shrinks when the other has to grow; otherwise cards alternating between wide
    // and tall would reallocate each time. With a width of 640 and a request for 700, the new
    // width is 704.
    const int w = std::min(std::max(RoundUpToStep(texW), have.width), kLayerMaxWidth);
    const int h = std::min(std::max(RoundUpToStep(texH), have.height), kLayerMaxHeight);
    RenderTexture2D made = LoadRenderTexture(w, h);
    const bool ok = !failLayerForTests && made.id != 0 && made.texture.id != 0 && rlFramebufferComplete(made.id);
    if (!ok) {
        FreeLayerTarget(made);
        cardLayer.failed = 1;
        TraceLog(LOG_WARNING, "tutorial card: no translucent layer (%dx%d), the card stays opaque", w, h);
        return false;
    }
    SetTextureFilter(made.texture, TEXTURE_FILTER_POINT);
    // The old layer is released only once its replacement is known to be complete, so a failed
    // attempt leaves it usable. The new texture has just been given point filtering, which is what
    // filter = 0 records.
    FreeLayerTarget(cardLayer.target);
    cardLayer.target = made;
    cardLayer.filter = 0;
    return true;
}

// The card at 60 % as one flat layer; false (nothing drawn) when the pass
// cannot run and the card must be drawn opaque.
bool DrawCardThroughLayer(const TutorialView& view, const GuidanceLayout& l, float x, float y, float time) {
    // An open HUD batch is ended before the state is captured, because the matrices and
    // framebuffer are about to change under it.
    if (IsHudBatchActive()) EndHudBatch();
    const render_internal::GpuState saved = render_internal::GpuState::Capture();
    const Matrix mvp = MatrixMultiply(saved.modelview, saved.projection);
    const int* vp = saved.viewport.data();
    // Four units of margin around everything DrawCard paints; the bottom has 9 because the shadow
    // reaches 5 below the card.
    const float left = x - 4.0f, right = x + l.width + 4.0f, top = y - 4.0f, bottom = y + l.height + 9.0f;
    const Vector2 tl = ToPixels(Vector2{left, top}, mvp, vp);
    const Vector2 tr = ToPixels(Vector2{right, top}, mvp, vp);
    const Vector2 bl = ToPixels(Vector2{left, bottom}, mvp, vp);
    const Vector2 br = ToPixels(Vector2{right, bottom}, mvp, vp);
    constexpr float kAxisTolerance = 0.0001f;
    // The layer is composited as an upright rectangle, so a rotated or skewed view cannot use it.
    // A NaN or infinity in the other two corners fails these comparisons as well, which is why
    // only tl and br are tested for finiteness below.
    const bool axisAligned = std::fabs(tl.y - tr.y) <= kAxisTolerance && std::fabs(bl.y - br.y) <= kAxisTolerance &&
                             std::fabs(tl.x - bl.x) <= kAxisTolerance && std::fabs(tr.x - br.x) <= kAxisTolerance;
    const bool finite = std::isfinite(tl.x) && std::isfinite(tl.y) && std::isfinite(br.x) && std::isfinite(br.y);
    if (!axisAligned || !finite || !(br.x > tl.x) || !(br.y > tl.y)) return false;
    const float pxPerUnitX = (tr.x - tl.x) / (right - left);
    const float pxPerUnitY = (bl.y - tl.y) / (bottom - top);
    // Even left column, top row of the viewport height's parity: the snapped
    // rectangle then starts on whole texel pairs from either GL origin.
    int px0 = static_cast<int>(std::floor(tl.x));
    if (px0 % 2 != 0) px0 -= 1;
    int py0 = static_cast<int>(std::floor(tl.y));
    // The remainder may be -1, so it is compared with zero and not with 1. With a viewport 720
    // high, row 301 moves up to 300; with one 719 high, it stays at 301.
    if (((py0 - vp[3]) % 2) != 0) py0 -= 1;
    const int px1 = static_cast<int>(std::ceil(br.x));
    const int py1 = static_cast<int>(std::ceil(br.y));
    const int pixW = px1 - px0, pixH = py1 - py0;
    if (pixW <= 0 || pixH <= 0) return false;
    // The layer holds at most two texels per UI unit, and at most one per pixel. At 4 pixels per
    // unit, an 800 pixel span gets 400 texels; at 1 or 2 pixels per unit the span is matched one
    // to one.
    int texW = static_cast<int>(std::ceil(std::min(2.0f / pxPerUnitX, 1.0f) * static_cast<float>(pixW)));
    int texH = static_cast<int>(std::ceil(std::min(2.0f / pxPerUnitY, 1.0f) * static_cast<float>(pixH)));
    if (texW < 1 || texH < 1) return false;
    texW = std::min(texW, kLayerMaxWidth);
    texH = std::min(texH, kLayerMaxHeight);
    if (!EnsureLayer(texW, texH)) {
        // Creating a render texture touches GPU bindings, so the caller's state is put back before
        // it draws the opaque card.
        saved.Restore();
        return false;
    }
    // Point sampling keeps text sharp when texels and pixels match one to one; as soon as either
    // axis is stretched, bilinear sampling smooths the enlargement. The tolerance absorbs float
    // rounding.
    const int filter = (static_cast<float>(texW) / static_cast<float>(pixW) < 0.99999f ||
                        static_cast<float>(texH) / static_cast<float>(pixH) < 0.99999f)
                           ? 1
                           : 0;
    if (filter != cardLayer.filter) {
        SetTextureFilter(cardLayer.target.texture, filter == 1 ? TEXTURE_FILTER_BILINEAR : TEXTURE_FILTER_POINT);
        cardLayer.filter = filter;
    }
    // The snapped rectangle back in UI units.
    const float ux0 = left + (static_cast<float>(px0) - tl.x) / pxPerUnitX;
    const float uy0 = top + (static_cast<float>(py0) - tl.y) / pxPerUnitY;
    const float uw = static_cast<float>(pixW) / pxPerUnitX;
    const float uh = static_cast<float>(pixH) / pxPerUnitY;
    const int layerW = cardLayer.target.texture.width;
    const int layerH = cardLayer.target.texture.height;

    rlEnableFramebuffer(cardLayer.target.id);
    rlViewport(0, 0, layerW, layerH);
    rlSetMatrixProjection(MatrixOrtho(0.0, layerW, layerH, 0.0, 0.0, 1.0));
    // Moves the snapped corner to the origin first, then scales UI units to texels; the reverse
    // order would scale the offset too. The card fills only the top-left texW by texH of a layer
    // that may be larger.
    rlSetMatrixModelview(MatrixMultiply(MatrixTranslate(-ux0, -uy0, 0.0f),
                                        MatrixScale(static_cast<float>(texW) / uw, static_cast<float>(texH) / uh, 1.0f)));
    // The caller's scissor box is in screen coordinates and would cut the card at the wrong place
    // inside the layer.
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlEnableColorBlend();
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    // The factors must be set before the custom mode is selected, since that call applies them.
    // Alpha uses a source factor of one so the layer stores true coverage: a half-opaque shape
    // over clear texels leaves 0.5, where ordinary alpha blending would leave 0.25. Colour ends up
    // premultiplied, as the composite expects.
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    detail::DrawCard(view, l, x, y, time);
    // Everything DrawCard queued has to be submitted while the layer is still bound, or it would
    // land on the screen with the wrong matrices.
    if (IsHudBatchActive()) EndHudBatch();
    rlDrawRenderBatchActive();

    // The target, matrices and scissor are put back by hand because the composite needs them
    // together with its own blend mode; the full Restore comes after it.
    rlEnableFramebuffer(saved.framebuffer);
    rlViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    rlSetMatrixProjection(saved.projection);
    rlSetMatrixModelview(saved.modelview);
    rlScissor(saved.scissor[0], saved.scissor[1], saved.scissor[2], saved.scissor[3]);
    if (saved.scissorTest) rlEnableScissorTest();
    rlSetBlendMode(RL_BLEND_ALPHA_PREMULTIPLY);
    // Render textures are stored bottom row first, so the card's top rows lie at the high end and
    // the negative height flips them upright. With a layer 320 high and texH 300, the source
    // covers rows 20 to 320.
    const Rectangle source{0.0f, static_cast<float>(layerH - texH), static_cast<float>(texW), -static_cast<float>(texH)};
    DrawTexturePro(cardLayer.target.texture, source, Rectangle{ux0, uy0, uw, uh}, Vector2{0.0f, 0.0f}, 0.0f,
                   kLayerTint);
    // Flushed before Restore, so the quad is still drawn with premultiplied blending.
    rlDrawRenderBatchActive();
    saved.Restore();
    return true;
}

}  // namespace

namespace detail {

uint8_t TutorialCompletion(const TutorialView& view) {
    switch (view.state.phase) {
        case application::tutorial::kPhaseFinished: return 2;
        case application::tutorial::kPhaseCompleted:
        case application::tutorial::kPhaseWaiting: return 1;
        default: return 0;
    }
}

bool TutorialGuidanceHidden(const TutorialView& view) {
    return view.state.phase == application::tutorial::kPhaseWaiting;
}

uint8_t TutorialPickup(const TutorialView& view) {
    // Equipment is a bit mask: what the chapter requires, less what the player already carries.
    // Zero means nothing is left to pick up, and the card then shows the lesson itself.
    return static_cast<uint8_t>(view.missingEquipment & ~view.state.equipment);
}

GuidanceLayout Layout(const TutorialView& view, float screenWidth, float screenHeight) {
    GuidanceLayout l;
    // Too small or invalid a screen gives an all-zero layout; DrawTutorialGuidance recognises it
    // by its width, and TutorialGuidanceHeight returns its zero height.
    if (!std::isfinite(screenWidth) || !std::isfinite(screenHeight) || screenWidth < kMinScreenWidth ||
        !(screenHeight > 0.0f)) {
        return l;
    }
    const bool compact = screenHeight < 540.0f;
    l.width = std::min(screenWidth - 24.0f, 620.0f);
    l.title_size = compact ? 24.0f : 28.0f;
    l.text_size = compact ? 20.0f : 22.0f;
    l.margin = compact ? 12.0f : 16.0f;
    l.key_height = compact ? 44.0f : 52.0f;
    l.row_height = compact ? 50.0f : 72.0f;
    l.pickup = TutorialPickup(view) != 0;
    const LessonText text = TextFor(view, l.pickup);
    l.title = Translate(text.title);
    l.lines = Wrap(Translate(text.instruction), l.text_size, l.width - 2.0f * l.margin);
    if (!l.pickup && view.kind == 3) l.illustration_height = compact ? 104.0f : 118.0f;
    // Must add up the same steps DrawCard takes down the card, or the row would spill out or leave
    // a gap. In the larger layout with one line of text: 32 + 28 + 7 + 26 + 10 + 72 = 175, and the
    // rocket lesson's strip brings it to 305.
    l.height = 2.0f * l.margin + l.title_size + 7.0f + static_cast<float>(l.lines.size()) * (l.text_size + 4.0f) +
               10.0f + l.row_height;
    if (l.illustration_height > 0.0f) l.height += l.illustration_height + 12.0f;
    return l;
}

void DrawCard(const TutorialView& view, const GuidanceLayout& l, float x, float y, float time) {
    const float W = l.width;
    const float k = l.key_height;
    const float radius = 0.02f * std::min(W, l.height);
    // The shadow is the same rectangle 5 pixels lower, painted first so that the panel covers all
    // but its lower edge.
    Fill(Rectangle{R(x), R(y + 5.0f), R(W), R(l.height)}, Color{0, 0, 0, 95}, radius);
    Fill(Rectangle{R(x), R(y), R(W), R(l.height)}, Color{8, 18, 30, 247}, radius);
    Line(Vector2{R(x + l.margin), R(y + 1.0f)}, Vector2{R(x + W - l.margin), R(y + 1.0f)}, 2.0f,
         Color{91, 151, 160, 255});
    Text(l.title.c_str(), R(x + l.margin), R(y + l.margin), l.title_size, kTutorialWhite);
    float lineY = y + l.margin + l.title_size + 7.0f;
    for (const std::string& line : l.lines) {
        Text(line.c_str(), R(x + l.margin), R(lineY), l.text_size, kTutorialWhite);
        lineY += l.text_size + 4.0f;
    }
    const float R0 = R(lineY + 10.0f);
    const float U = R0 + k / 2.0f;
    const float period = view.kind == 4 ? 5.4f : 3.6f;
    // Phase of the loop, from 0 up to but not including 1, which drives every animation in the
    // row. A time of 9 seconds in a 3.6 second period gives 0.5; a negative or non-finite time
    // freezes the row at its start.
    const float g = std::isfinite(time) && time > 0.0f ? std::fmod(time, period) / period : 0.0f;
    const float kw = JumpKeyWidth(view, k);
    const float mw = MovementWidth(view, k);
    // While equipment is still to be collected, every lesson shows just the lit movement keys and
    // an arrow, so the lesson's own controls are skipped.
    if (l.pickup) {
        Movement(view, R(x + (W - mw - 40.0f) / 2.0f), R0, k, true);
        Arrow(R(x + (W + mw) / 2.0f), U);
        return;
    }
    switch (view.kind) {
        case 0: {
            // The 48 pixels between the two controls are 12 before the arrow, 22 for the arrow and
            // 14 after it; the same numbers recur in the positions below.
            const float x0 = x + (W - mw - kw - 48.0f) / 2.0f;
            Movement(view, R(x0), R0, k, g < 0.5f);
            Arrow(R(x0 + mw + 12.0f), U);
            JumpKey(view, R(x0 + mw + 48.0f), R0, kw, k, g > 0.55f && g < 0.8f);
            break;
        }
        case 1: {
            const float x0 = x + (W - 2.0f * kw - 48.0f) / 2.0f;
            JumpKey(view, R(x0), R0, kw, k, g < 0.25f);
            Arrow(R(x0 + kw + 12.0f), U);
            JumpKey(view, R(x0 + kw + 48.0f), R0, kw, k, g > 0.5f && g < 0.75f);
            break;
        }
        case 2: HoldToHold(view, l, x, R0, g); break;
        case 3: {
            const float fw = ActionControlWidth(view.fireLabel, view.fireMouseButton, k);
            const float x0 = x + (W - kw - 45.0f - fw) / 2.0f;
            JumpKey(view, R(x0), R0, kw, k, g > 0.06f && g < 0.4f);
            Arrow(R(x0 + kw + 10.0f), U);
            // Fire lights 0.02 of a period after jump, about 0.07 seconds, and both go out
            // together: this shows the order the instruction asks for.
            ActionControl(view.fireLabel, view.fireMouseButton, R(x0 + kw + 45.0f), R0, k, g > 0.08f && g < 0.4f);
            tutorial_draw::RocketExample(
                Rectangle{R(x + l.margin), R(R0 + l.row_height + 12.0f), R(W - 2.0f * l.margin), l.illustration_height},
                g);
            break;
        }
        default: {
            // Lit twice per loop, once for each shot: over 5.4 seconds, from about 0.2 to 0.7 and
            // again from about 3.1 to 4.1.
            const bool lit = g > 0.04f && (g < 0.13f || (g > 0.58f && g < 0.76f));
            ActionControl(view.fireLabel, view.fireMouseButton, R(x + l.margin), R0, k, lit);
            Arrow(R(x + 0.43f * W), U);
            tutorial_draw::BoostnadeExample(Rectangle{R(x + 0.55f * W), R0, R(0.4f * W), l.row_height}, g);
            break;
        }
    }
}

bool GuidanceCardWasTranslucent() { return lastTranslucent; }
void FailGuidanceLayerForTests(bool fail) { failLayerForTests = fail; }

}  // namespace detail

void DrawTutorialGuidance(const TutorialView& view, const Camera2D& camera, float time, const core::Vec2* localPlayer) {
    // Cleared first so that every early return reports an untranslucent card.
    lastTranslucent = false;
    if (!view.active || detail::TutorialGuidanceHidden(view) || detail::TutorialCompletion(view) != 0) return;
    if (!std::isfinite(camera.zoom) || !(camera.zoom > 0.0f)) return;
    const float screenW = static_cast<float>(GetScreenWidth());
    const float screenH = static_cast<float>(GetScreenHeight());
    const GuidanceLayout l = detail::Layout(view, screenW, screenH);
    if (l.width < 200.0f) return;
    const Vector2 anchor = GetWorldToScreen2D(Vector2{view.cardAnchor.x, view.cardAnchor.y}, camera);
    if (!std::isfinite(anchor.x) || !std::isfinite(anchor.y)) return;
    const float x = R(anchor.x - l.width / 2.0f);
    // The anchor is the middle of the card's bottom edge, so the card stands above its point in
    // the world. Its size is in screen pixels and does not follow the zoom.
    const float y = R(anchor.y - l.height);
    const bool visible = x < screenW && x + l.width > 0.0f && y < screenH && y + l.height + 5.0f > 0.0f;
    if (!visible) {
        // The height marks are still drawn when the card is off-screen; the empty rectangle tells
        // them there is no card to avoid.
        detail::HeightMarks(view, camera, Rectangle{});
        return;
    }
    bool behind = false;
    if (localPlayer != nullptr) {
        const Vector2 p = GetWorldToScreen2D(Vector2{localPlayer->x, localPlayer->y}, camera);
        // Half the player's box, 18 by 24 world units, scaled to the screen with 4 pixels to
        // spare. At zoom 2 that is 40 by 52 pixels, so the card turns translucent slightly before
        // they touch.
        const float hx = 18.0f * camera.zoom + 4.0f;
        const float hy = 24.0f * camera.zoom + 4.0f;
        behind = p.x + hx >= x && p.x - hx <= x + l.width && p.y + hy >= y && p.y - hy <= y + l.height + 5.0f;
    }
    if (behind) lastTranslucent = DrawCardThroughLayer(view, l, x, y, time);
    // Covers both an unobstructed card and a layer pass that returned false, which has drawn
    // nothing, so the card is painted exactly once.
    if (!lastTranslucent) detail::DrawCard(view, l, x, y, time);
    detail::HeightMarks(view, camera, Rectangle{x, y, R(l.width), R(l.height)});
}

float TutorialGuidanceHeight(const TutorialView& view, float screenWidth, float screenHeight) {
    return detail::Layout(view, screenWidth, screenHeight).height;
}

void UnloadTutorialGuidance() {
    // Needs a live graphics context, since it deletes GPU objects. The fresh CardLayer also clears
    // the failure flag, and the next translucent card creates its layer again.
    FreeLayerTarget(cardLayer.target);
    cardLayer = CardLayer{};
}

void DrawTutorialAbyss(const TutorialView& view, const Camera2D& camera) {
    if (!view.active || !std::isfinite(camera.zoom) || !(camera.zoom > 0.0f)) return;
    if (!std::isfinite(view.abyssTop) || !std::isfinite(view.abyssBottom) || !(view.abyssTop < view.abyssBottom)) {
        return;
    }
    const int W = GetScreenWidth();
    const int H = GetScreenHeight();
    const float top = GetWorldToScreen2D(Vector2{0.0f, view.abyssTop}, camera).y;
    const float bottom = GetWorldToScreen2D(Vector2{0.0f, view.abyssBottom}, camera).y;
    if (!std::isfinite(top) || !std::isfinite(bottom) || top >= static_cast<float>(H)) return;
    const Color black{0, 0, 0, 255};
    // The fully black level is at or above the top of the window, so no gradient is visible and
    // one fill does.
    if (bottom <= 0.0f) {
        DrawRectangle(0, 0, W, H, black);
        return;
    }
    // Clamped before the integer cast: a far pit's rows would not fit an int.
    const int r0 = top > 0.0f ? static_cast<int>(std::floor(top)) : 0;
    int r1 = bottom < static_cast<float>(H) ? static_cast<int>(std::ceil(bottom)) : H;
    // Happens when the pit's two edges project onto the same whole row: there is no row to shade,
    // so only the black below is drawn.
    if (r1 < H && r0 >= r1) {
        DrawRectangle(0, r1, W, H - r1, black);
        return;
    }
    if (r1 >= H) {
        r1 = H;
        if (r0 >= H) return;
    }
    // Measured from the pit's true edges and not from the clamped rows, so the shading does not
    // shift when part of the pit is off-screen. With top at -100 and bottom at 300, row 0 is a
    // quarter of the way down and gets alpha 64.
    const auto alpha = [&](int row) {
        const float f = std::clamp((static_cast<float>(row) - top) / (bottom - top), 0.0f, 1.0f);
        return static_cast<unsigned char>(std::lround(255.0f * f));
    };
    DrawRectangleGradientV(0, r0, W, r1 - r0, Color{0, 0, 0, alpha(r0)}, Color{0, 0, 0, alpha(r1)});
    // Below the gradient the window is filled with solid black; when the pit's bottom is past the
    // window, the gradient already ends at the last row with partial alpha.
    if (r1 < H) DrawRectangle(0, r1, W, H - r1, black);
}

}  // namespace infra::ui

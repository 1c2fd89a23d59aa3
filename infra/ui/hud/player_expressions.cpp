/*
 * Draws what players express above their robots: a typing bubble, an emote bubble, and the emote
 * wheel for the local player. Each visited player is filtered by state and screen position, then
 * its slot's times are compared with the view's clock to choose the bubbles. Nothing is remembered
 * between frames, so each fade and pop is computed from the times in the view. World positions
 * pass through the camera first, and the sizes and offsets after that are screen pixels.
 */
#include <algorithm>
#include <cmath>

#include "application/client/view/emote_wheel.h"
#include "application/i18n.h"
#include "core/game_state.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/hud/expressions.h"

namespace infra::ui {

namespace {

using application::client::ExpressionsView;
using application::client::i18n::Translate;

constexpr Color kMint{153, 240, 220, 255};
constexpr Color kNavy{34, 48, 76, 255};
constexpr Color kDeepNavy{13, 21, 39, 255};
// Margins around the screen, in pixels, within which a player just outside is still drawn, because
// bubbles and wheel reach well beyond the robot's centre.
constexpr float kCullX = 120.0f;
constexpr float kCullY = 180.0f;
constexpr float kTypingLift = 44.0f;

float Clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// The three opacities scale with one alpha, so fill and outline fade together.
ExpressionPaint BubblePaint(float alpha) {
    return ExpressionPaint{Fade(kNavy, 0.97f * alpha), Fade(kDeepNavy, 0.94f * alpha), Fade(kMint, 0.48f * alpha),
                           0.9f};
}

// The anchor is the point the bubble floats above. Opacity stays full until the last 0.2 s before
// typingEnd, then falls linearly to zero.
void DrawTypingBubble(Vector2 a, double t, double typingEnd) {
    const float g = Clamp01((typingEnd - t) / 0.2);
    DrawExpressionBubble(Rectangle{a.x - 23.5f, a.y - 34.0f, 47.0f, 26.0f}, 10.0f, BubblePaint(g));
    const double phase = 5.2 * std::fmod(t, 60.0);
    for (int i = 0; i < 3; ++i) {
        // Maps the sine to 0..1, which drives a dot's height, size and opacity together. Each dot
        // trails the one to its left by 0.85 radians, so the bounce travels rightwards.
        const float j = static_cast<float>(0.5 * std::sin(phase - 0.85 * i) + 0.5);
        const Color dot = Fade(kMint, (0.5f * j + 0.5f) * g);
        DrawExpressionRing(Vector2{a.x + 10.0f * static_cast<float>(i - 1), a.y - 21.0f - 2.2f * j}, 0.0f,
                           2.5f + 0.45f * j, ExpressionPaint{dot, dot, Color{}, 0.0f}, 0.0f, PI);
    }
}

void DrawEmoteBubble(Vector2 a, const application::client::ExpressionSlot& slot, double t, bool typing) {
    const detail::EmoteBubbleLook look = detail::LookOfEmoteBubble(slot.shownAt, slot.expiresAt, t);
    // With a typing bubble present the emote moves up 44 px. At full size it then spans 93 to 47
    // px above the anchor, clear of the typing bubble, whose top is at 34 px.
    const float lift = typing ? kTypingLift : 0.0f;
    const float v = look.scale;
    const Vector2 c{a.x, a.y - 23.0f - lift - 3.0f * look.pop};
    DrawExpressionBubble(Rectangle{c.x - 24.5f * v, c.y - 23.0f * v, 49.0f * v, 46.0f * v}, 10.0f,
                         BubblePaint(look.alpha));
    DrawExpressionIcon(slot.emote, c, 37.0f * v, look.alpha);
}

// A label centred on x, shrunk to fit maxWidth when one is given.
void DrawCentredLabel(const char* text, float x, float y, float size, float maxWidth, Color colour) {
    float s = size;
    const float width = MeasureUiText(text, size).x;
    // Text only ever shrinks: a label 140 px wide at size 12 with a limit of 70 is drawn at size
    // 6. A limit of zero turns fitting off, and the width test avoids dividing by zero for an
    // empty text.
    if (maxWidth > 0.0f && width > 1.0f) s = std::min(size, size * maxWidth / width);
    const float w = MeasureUiText(text, s).x;
    DrawUiText(text, Vector2{x - w * 0.5f, y}, s, colour);
}

void DrawEmoteWheel(const ExpressionsView& view, Vector2 o, float sw, float sh) {
    const int n = application::client::EmoteWheelCount(view.activeWheel, view.capability);
    // An empty wheel draws nothing; this also protects the divisions by n below.
    if (n <= 0) return;
    const Vector2 w = detail::EmoteWheelCentre(o, sw, sh);
    // During the cooldown the icons and the selection highlight are dimmed to 60 percent.
    const float d = view.cooldownSeconds > 0.0f ? 0.6f : 1.0f;
    DrawExpressionRing(Vector2{w.x + 2.0f, w.y + 4.0f}, 37.0f, 122.0f,
                       ExpressionPaint{Color{3, 7, 16, 110}, Color{3, 7, 16, 80}, Color{}, 0.0f}, 0.0f, PI);
    DrawExpressionRing(w, 37.0f, 119.0f,
                       ExpressionPaint{Color{26, 39, 62, 246}, Fade(kDeepNavy, 0.95f), Fade(kMint, 0.34f), 0.85f},
                       0.0f, PI);
    // Half of one entry's angle: with 8 entries each sector spans 45 degrees, so this is 22.5. The
    // highlights subtract a little more to leave a gap between neighbours.
    const float slice = PI / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const application::Emote e = application::client::EmoteWheelEntry(view.activeWheel, i);
        // Entry 0 sits at the top and the others follow clockwise, since y grows downwards. With 4
        // entries, entry 1 has angle 0 and lies on the right.
        const float theta = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n) - PI * 0.5f;
        const Vector2 p{w.x + 84.0f * std::cos(theta), w.y + 84.0f * std::sin(theta)};
        if (e == view.wheelSelection) {
            const Color glow = Fade(kMint, 0.13f * d);
            DrawExpressionRing(w, 39.0f, 116.0f, ExpressionPaint{glow, glow, Color{}, 0.0f}, theta, slice - 0.03f);
            const Color edge = Fade(kMint, 0.9f * d);
            DrawExpressionRing(w, 116.0f, 119.0f, ExpressionPaint{edge, edge, Color{}, 0.0f}, theta, slice - 0.05f);
            DrawExpressionRing(p, 0.0f, 28.0f,
                               ExpressionPaint{Fade(Color{46, 91, 108, 255}, 0.96f), Fade(kDeepNavy, 0.99f),
                                               Fade(kMint, d), 1.1f},
                               0.0f, PI);
            DrawExpressionIcon(e, p, 41.0f, d);
        } else {
            DrawExpressionRing(p, 0.0f, 26.0f,
                               ExpressionPaint{Fade(kNavy, 0.96f), Fade(kDeepNavy, 0.99f),
                                               Fade(Color{111, 125, 161, 255}, 0.65f), 0.85f},
                               0.0f, PI);
            DrawExpressionIcon(e, p, 37.0f, d);
        }
    }
    // While the cooldown runs, the waiting text takes the place of the selected entry's name.
    const char* label = view.cooldownSeconds > 0.0f ? Translate("Patiente") : ExpressionName(view.wheelSelection);
    DrawCentredLabel(label, w.x, w.y + 24.0f, 12.0f, 70.0f, Fade(kMint, 0.95f));
    if (view.capability > 1) {
        DrawCentredLabel(view.activeWheel == 1 ? Translate("GESTES  2/2") : Translate("ÉMOTES  1/2"), w.x,
                         w.y - 140.0f, 12.0f, 0.0f, Fade(kMint, 0.9f));
        DrawCentredLabel(Translate("Molette"), w.x, w.y + 126.0f, 11.0f, 0.0f, Color{143, 157, 185, 210});
    }
    // The pointer is an offset from the wheel's centre, not a screen position, and is drawn last
    // to stay above the icons.
    DrawExpressionRing(Vector2{w.x + view.wheelPointer.x, w.y + view.wheelPointer.y}, 0.0f, 4.0f,
                       ExpressionPaint{Color{8, 15, 27, 255}, Color{8, 15, 27, 255}, kMint, 1.2f}, 0.0f, PI);
}

}  // namespace

namespace detail {

// Fades in over 0.1 s and out over the last 0.3 s, the lower of the two winning, so a short-lived
// emote may never become opaque. The scale grows from 0.75 to 1 in 0.18 s: 0.09 s after the start,
// with the end far off, pop is 0.5, scale about 0.93 and alpha 0.9.
EmoteBubbleLook LookOfEmoteBubble(double start, double end, double now) {
    EmoteBubbleLook look;
    look.alpha = std::min(Clamp01((end - now) / 0.3), Clamp01((now - start) / 0.1));
    look.pop = Clamp01((now - start) / 0.18);
    look.scale = 0.25f * std::sin(PI * 0.5f * look.pop) + 0.75f;
    return look;
}

// Lets the caller skip the whole player visit when the wheel is closed and every slot has run out.
bool ExpressionsLive(const ExpressionsView& view) {
    if (view.wheelOpen) return true;
    for (const auto& slot : view.slots) {
        if (view.now < slot.expiresAt || view.now < slot.typingUntil) return true;
    }
    return false;
}

// Keeps the wheel and its labels on screen: at 1280 px wide, a player at x = 50 gets a wheel
// centred at 123. On a screen narrower than 246 px the limit becomes half the width, which centres
// the wheel instead of crossing the two bounds.
Vector2 EmoteWheelCentre(Vector2 player, float sw, float sh) {
    const float hx = std::min(sw * 0.5f, 123.0f);
    const float hy = std::min(sh * 0.5f, 144.0f);
    return Vector2{std::min(sw - hx, std::max(hx, player.x)), std::min(sh - hy, std::max(hy, player.y))};
}

}  // namespace detail

void DrawPlayerExpressions(const core::GameState& state, int localPlayer, const ExpressionsView& view,
                           const Camera2D& camera) {
    if (!state.world || !detail::ExpressionsLive(view)) return;
    const auto sw = static_cast<float>(GetScreenWidth());
    const auto sh = static_cast<float>(GetScreenHeight());
    const double t = view.now;
    state.world->VisitPlayers([&](const core::GameWorld::PlayerView& player) {
        // The id range protects the slot lookup below, and the null checks must precede each
        // dereference. Dead or captured players show nothing, and for the local player that
        // includes an open wheel.
        if (player.id < 0 || player.id >= core::kMaxPlayers || !player.position || !player.health ||
            !player.health->alive || !player.capture || player.capture->isCaptured) {
            return;
        }
        const Vector2 world{player.position->value.x, player.position->value.y};
        const Vector2 o = GetWorldToScreen2D(world, camera);
        if (o.x < -kCullX || o.x > sw + kCullX || o.y < -kCullY || o.y > sh + kCullY) return;
        // The bubbles float 60 world units above the robot's centre.
        const Vector2 a = GetWorldToScreen2D(Vector2{world.x, world.y - 40.0f - 20.0f}, camera);
        const auto& slot = view.slots[static_cast<size_t>(player.id)];
        const bool typing = slot.typingUntil > t;
        if (typing) DrawTypingBubble(a, t, slot.typingUntil);
        // Emotes 9 to 12 get no bubble here, and 0 stands for no emote.
        const bool gesture = slot.emote >= 9 && slot.emote <= 12;
        if (slot.emote != 0 && !gesture && slot.expiresAt > t) DrawEmoteBubble(a, slot, t, typing);
        // The wheel is centred on the robot itself, not on the raised bubble anchor.
        if (player.id == localPlayer && view.wheelOpen) DrawEmoteWheel(view, o, sw, sh);
    });
}

}  // namespace infra::ui

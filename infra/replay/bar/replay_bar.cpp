// The playback bar and the transition screen, drawn with the drawing library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "application/client/hud_names.h"
#include "application/i18n.h"
#include "infra/render/state/render_state.h"
#include "infra/replay/bar/playback_screen.h"
#include "raylib_core/raylib.h"

namespace infra::replay {
namespace {

using application::client::i18n::Translate;

constexpr Color kBarColor{5, 15, 26, 245};
constexpr Color kButtonColor{23, 45, 62, 255};
constexpr Color kButtonHoverColor{40, 78, 103, 255};
constexpr Color kTrackColor{40, 62, 83, 255};
constexpr Color kProgressColor{76, 221, 238, 255};
constexpr Color kHintColor{164, 187, 210, 255};
constexpr Color kTransitionBackground{8, 16, 26, 255};
// An upper limit: a button lower than this uses its own height as the text size.
constexpr float kButtonTextSize = 17.0f;

Rectangle ToRectangle(const ControlsRect& r) { return {r.x, r.y, r.width, r.height}; }

// Cuts the text to the width with a trailing "…", never inside a UTF-8 sequence.
std::string FitText(const std::string& text, int size, float width) {
    if (static_cast<float>(MeasureText(text.c_str(), size)) <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        do {
            cut.pop_back();
        } while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
        if (!cut.empty()) cut.pop_back();
        // The ellipsis is part of what is measured, so an accepted candidate fits together with
        // it.
        const std::string candidate = cut + "\xE2\x80\xA6";
        if (static_cast<float>(MeasureText(candidate.c_str(), size)) <= width) return candidate;
    }
    // Reached when not even the ellipsis alone fits; the caller then draws an empty string.
    return {};
}

// The size is cut to whole pixels and is at least 1, and the same number serves for measuring and
// drawing. Text is centred vertically in either mode: size 36 in a box 40 high starts 2 pixels
// down. With `centred`, a text 120 wide in a box 200 wide starts 40 pixels in.
void DrawTextIn(const std::string& text, const ControlsRect& box, float size, Color color, bool centred) {
    const int pixels = std::max(1, static_cast<int>(size));
    const std::string fitted = FitText(text, pixels, box.width);
    const float textWidth = std::min(static_cast<float>(MeasureText(fitted.c_str(), pixels)), box.width);
    const float x = centred ? box.x + (box.width - textWidth) * 0.5f : box.x;
    const float y = box.y + (box.height - static_cast<float>(pixels)) * 0.5f;
    DrawText(fitted.c_str(), static_cast<int>(x), static_cast<int>(y), pixels, color);
}

void DrawReplayButton(const ControlsRect& bounds, const char* label, bool active) {
    DrawRectangleRec(ToRectangle(bounds), active ? kButtonHoverColor : kButtonColor);
    DrawTextIn(label, bounds, std::min(bounds.height, kButtonTextSize), WHITE, true);
}

// Minutes and seconds of a clock in milliseconds, "m:ss".
std::string ClockText(uint64_t ms) {
    // Fractions of a second are dropped and minutes are not carried into hours: 125,999 ms gives
    // "2:05" and 3,600,000 ms gives "60:00".
    const uint64_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

// Draws and presents a complete frame of its own, so it must not be called while another
// BeginDrawing is open. On a screen 1080 high the title box spans 492 to 532 and the status box
// 544 to 568.
void DrawReplayTransition(const std::string& message) {
    BeginDrawing();
    ClearBackground(kTransitionBackground);
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    const ControlsRect title{0.0f, height * 0.5f - 48.0f, static_cast<float>(width), 40.0f};
    const ControlsRect status{0.0f, height * 0.5f + 4.0f, static_cast<float>(width), 24.0f};
    DrawTextIn(Translate("REPLAY"), title, 36.0f, WHITE, true);
    DrawTextIn(message, status, 18.0f, kHintColor, true);
    EndDrawing();
}

int RaylibPlaybackScreen::ScreenWidth() const { return GetScreenWidth(); }
int RaylibPlaybackScreen::ScreenHeight() const { return GetScreenHeight(); }

void RaylibPlaybackScreen::RenderPlayback(const core::GameState& state, const application::MapVisual& visual,
                                          int followedSlot, const application::client::HudState& hud, float dt,
                                          double sceneSeconds) {
    // The render state is shared beyond this call, so the camera and the time override are copied
    // first and put back afterwards. Otherwise whatever renders next would start from the
    // playback's camera and stay fixed at its scene time.
    render_internal::RenderState& renderState = render_internal::GetRenderState();
    const Camera2D camera = renderState.camera;
    const double override = renderState.sceneTimeOverride;
    renderState.sceneTimeOverride = sceneSeconds;
    render_.RenderGame(state, visual, followedSlot, hud, dt, nullptr);
    renderState.camera = camera;
    renderState.sceneTimeOverride = override;
}

void RaylibPlaybackScreen::DrawTransition(const std::string& message) { DrawReplayTransition(message); }

// Draws into the frame the caller has open, and does nothing without a playback. The layout is
// computed from the current screen size on each call, so the bar follows a resized window.
void NativeReplay::DrawOverlay(int followedSlot, const application::client::HudState& hud) const {
    if (!playback) return;
    const Playback& p = *playback;
    const ControlsLayout layout = Controls(GetScreenWidth(), GetScreenHeight());
    // The position counts only while the pointer is inside, so an old position does not keep a
    // button lit.
    const auto hovered = [&](const ControlsRect& r) { return p.pointerInside && RectContains(r, p.pointerPosition); };
    const double duration = p.demo.summary.durationMs;

    DrawRectangleRec(ToRectangle(layout.bar), kBarColor);
    // The end is tested first, so a finished demo shows "REVOIR" even when it is also paused. A
    // demo of zero length counts as finished from the start.
    const char* play = p.timeMs >= duration ? "REVOIR" : p.paused ? "LECTURE" : "PAUSE";
    DrawReplayButton(layout.playButton, Translate(play), hovered(layout.playButton));
    DrawReplayButton(layout.previousButton, "<", hovered(layout.previousButton));
    DrawReplayButton(layout.nextButton, ">", hovered(layout.nextButton));
    DrawReplayButton(layout.backButton, Translate("RETOUR"), hovered(layout.backButton));

    std::string camera = Translate("CAMÉRA");
    const core::PlayerStateComponent* player =
        p.state.world != nullptr ? p.state.world->TryGetPlayerState(followedSlot) : nullptr;
    if (player != nullptr) {
        // The name sits in a fixed-size array that may be full with no terminator, so the length
        // is bounded by the array. The string must outlive the view on the next line, which owns
        // no text and may refer to it.
        const std::string own(player->name.data(), strnlen(player->name.data(), player->name.size()));
        const std::string_view name = application::client::ResolvePlayerName(hud, followedSlot, own);
        // The generic label stays when there is no world, no such player or no name.
        if (!name.empty()) camera = std::string(Translate("Vue de ")) + std::string(name);
    }
    DrawTextIn(camera, layout.cameraLabel, 18.0f, WHITE, true);
    // Aligned left, so the clock keeps its starting point as its digits change width.
    DrawTextIn(ClockText(static_cast<uint64_t>(p.timeMs)) + " / " + ClockText(p.demo.summary.durationMs),
               layout.clock, 18.0f, WHITE, false);

    const ControlsRect& line = layout.timeline;
    const float centre = line.y + line.height / 2.0f;
    const float progress = duration > 0.0 ? static_cast<float>(p.timeMs / duration) * line.width : 0.0f;
    DrawRectangleRec({line.x, centre - 2.0f, line.width, 4.0f}, kTrackColor);
    DrawRectangleRec({line.x, centre - 2.0f, progress, 4.0f}, kProgressColor);
    // Drawn last, over both bars. A drag keeps the knob large even when the pointer has left the
    // timeline.
    DrawCircleV({line.x + progress, centre}, hovered(line) || p.dragging ? 7.0f : 5.0f, WHITE);
    DrawTextIn(Translate("Espace / A  Lecture   ·   Gauche/Droite  ±5 s   ·   Haut/Bas  Joueur   ·   Échap / B  Retour"),
               layout.hint, 14.0f, kHintColor, false);
}

}  // namespace infra::replay

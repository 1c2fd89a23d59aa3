// The playback bar and the transition screen, drawn with the drawing library.
#include <algorithm>
#include <cstring>
#include <string>

#include "application/client/view/hud_names.h"
#include "application/i18n.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/replay/playback_screen.h"
#include "infra/ui/menus/connection_screen.h"
#include "infra/ui/toolkit/hub_art.h"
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
constexpr float kButtonTextSize = 17.0f;

Rectangle ToRectangle(const ControlsRect& r) { return {r.x, r.y, r.width, r.height}; }

constexpr float kButtonLetterSpacing = 0.025f;

float MenuWidth(const std::string& text, float size, bool bold, float spacing) {
    return ui::MeasureMenuText(text.c_str(), size, bold, spacing).x;
}

// Cuts the text to the width with a trailing "…", never inside a UTF-8 sequence.
std::string FitText(const std::string& text, float size, bool bold, float spacing, float width) {
    if (MenuWidth(text, size, bold, spacing) <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
        do {
            cut.pop_back();
        } while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
        // The ellipsis is part of the measured text, so the returned string fits as a whole.
        const std::string candidate = cut + "\xE2\x80\xA6";
        if (MenuWidth(candidate, size, bold, spacing) <= width) return candidate;
    }
    // Reached when not even the ellipsis fits; DrawTextIn then draws nothing.
    return {};
}

// Menu text fitted into the box, centred vertically and, when asked, horizontally.
void DrawTextIn(const std::string& text, const ControlsRect& box, float size, Color color, bool bold, bool centred,
                float spacing = 0.0f) {
    // The text keeps its size here and loses its end instead, unlike the button labels, which
    // shrink.
    const std::string fitted = FitText(text, size, bold, spacing, box.width);
    if (fitted.empty()) return;
    const float textWidth = std::min(MenuWidth(fitted, size, bold, spacing), box.width);
    const float x = centred ? box.x + (box.width - textWidth) * 0.5f : box.x;
    // The text size stands for its height: size 18 in a box 30 high starts 6 below the top.
    const float y = box.y + (box.height - size) * 0.5f;
    ui::DrawMenuText(fitted.c_str(), {x, y}, size, color, bold, false, spacing);
}

// The label shrinks to the button's width rather than losing letters, centred.
void DrawReplayButton(const ControlsRect& bounds, const char* label, bool active) {
    DrawRectangleRec(ToRectangle(bounds), active ? kButtonHoverColor : kButtonColor);
    const float size = std::min(bounds.height, kButtonTextSize);
    // A label of 60 on a button of 80 starts 10 in. A wider one gets the whole button width, and
    // the fitted drawing shrinks it.
    const float width = std::min(MenuWidth(label, size, true, kButtonLetterSpacing), bounds.width);
    ui::DrawMenuTextFitted(label, Rectangle{bounds.x + (bounds.width - width) * 0.5f, bounds.y, width, bounds.height},
                           size, WHITE, true);
}

}  // namespace

// Opens and ends its own drawing frame, so it must not be called while another frame is open.
void DrawReplayTransition(const std::string& message) {
    BeginDrawing();
    ui::DrawConnectionContents(message, Translate("REPLAY"));
    ui::DrawMenuCursor();
    EndDrawing();
}

int RaylibPlaybackScreen::ScreenWidth() const { return GetScreenWidth(); }
int RaylibPlaybackScreen::ScreenHeight() const { return GetScreenHeight(); }

void RaylibPlaybackScreen::RenderPlayback(const core::GameState& state, const application::MapVisual& visual,
                                          int followedSlot, const application::client::HudState& hud, float dt,
                                          double sceneSeconds) {
    render_internal::RenderState& renderState = render_internal::GetRenderState();
    // The camera and the scene time live in state shared with the renderer. Both are saved as
    // copies and put back after the call, so a playback frame leaves neither changed for whoever
    // draws next.
    const Camera2D camera = renderState.camera;
    const double override = renderState.sceneTimeOverride;
    // Must be set before RenderGame, so that the scene is drawn at the playback's time.
    renderState.sceneTimeOverride = sceneSeconds;
    render_.RenderGame(state, visual, followedSlot, hud, dt, nullptr);
    renderState.camera = camera;
    renderState.sceneTimeOverride = override;
}

void RaylibPlaybackScreen::DrawTransition(const std::string& message) { DrawReplayTransition(message); }

// Draws into a frame the caller has already opened. Without a playback it draws nothing, the
// cursor included.
void NativeReplay::DrawOverlay(int followedSlot, const application::client::HudState& hud) const {
    if (!playback) return;
    const Playback& p = *playback;
    const ControlsLayout layout = Controls(GetScreenWidth(), GetScreenHeight());
    // The pointer position counts just while the pointer is inside; otherwise a leftover position
    // could keep a button lit.
    const auto hovered = [&](const ControlsRect& r) { return p.pointerInside && RectContains(r, p.pointerPosition); };
    const double duration = p.demo.summary.durationMs;

    DrawRectangleRec(ToRectangle(layout.bar), kBarColor);
    // The end of the recording is tested first, so a replay that is paused there offers "REVOIR"
    // and not "LECTURE".
    const char* play = p.timeMs >= duration ? "REVOIR" : p.paused ? "LECTURE" : "PAUSE";
    DrawReplayButton(layout.playButton, Translate(play), hovered(layout.playButton));
    DrawReplayButton(layout.previousButton, "<", hovered(layout.previousButton));
    DrawReplayButton(layout.nextButton, ">", hovered(layout.nextButton));
    DrawReplayButton(layout.backButton, Translate("RETOUR"), hovered(layout.backButton));

    std::string camera = Translate("CAMÉRA");
    // Null without a world or when the lookup yields no player for the slot; the label then stays
    // "CAMÉRA".
    const core::PlayerStateComponent* player =
        p.state.world != nullptr ? p.state.world->TryGetPlayerState(followedSlot) : nullptr;
    if (player != nullptr) {
        // The length is bounded by the array's size, so a name that fills it without a terminating
        // zero is still read correctly.
        const std::string own(player->name.data(), strnlen(player->name.data(), player->name.size()));
        // The result is a view that may point into the local copy, so it is turned into a string
        // while that copy still exists.
        const std::string_view name = application::client::ResolvePlayerName(hud, followedSlot, own);
        if (!name.empty()) camera = std::string(Translate("Vue de ")) + std::string(name);
    }
    ui::DrawMenuTextFitted(camera.c_str(), ToRectangle(layout.cameraLabel), 18.0f, WHITE, true);
    DrawTextIn(ui::MatchClock(static_cast<unsigned long long>(p.timeMs)) + " / " +
                   ui::MatchClock(p.demo.summary.durationMs),
               layout.clock, 18.0f, WHITE, false, false);

    const ControlsRect& line = layout.timeline;
    const float centre = line.y + line.height / 2.0f;
    const float progress = duration > 0.0 ? static_cast<float>(p.timeMs / duration) * line.width : 0.0f;
    DrawRectangleRec({line.x, centre - 2.0f, line.width, 4.0f}, kTrackColor);
    DrawRectangleRec({line.x, centre - 2.0f, progress, 4.0f}, kProgressColor);
    // The knob stays enlarged during a drag, even when the pointer slips off the line.
    DrawCircleV({line.x + progress, centre}, hovered(line) || p.dragging ? 7.0f : 5.0f, WHITE);
    DrawTextIn(Translate("Espace / A  Lecture   ·   Gauche/Droite  ±5 s   ·   Haut/Bas  Joueur   ·   Échap / B  Retour"),
               layout.hint, 14.0f, kHintColor, false, false);
    // Drawn last so that it lies over the bar.
    ui::DrawMenuCursor();
}

}  // namespace infra::replay

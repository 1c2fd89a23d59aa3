#pragma once
// The in-game pause menu drawn over the paused frame: one of four faces a
// frame (the leave confirmation, the settings page, the host's session panel
// or the main page, in that order of precedence), with the tutorial's panel
// beside or under the main page's buttons during the tutorial. It returns the
// player's intents and lets the settings form and the session panel edit
// their fields of the view in place. The self-contained pause screen draws
// the main page on a plain background as one whole frame. Main thread only.
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/client/menus/pause_actions.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Between the caller's BeginDrawing and EndDrawing; page 0 is the main page,
// any page of 1 or more the settings page. Only sets fields of `out`.
void DrawPauseOverlay(application::client::MenuViewState& view, int page,
                      application::client::PauseOverlayActions& out);
// One whole frame of the main page; the frame's settings intents are dropped.
void DrawPauseScreen(application::client::MenuViewState& view, application::client::PauseActions& out);

namespace detail {

// The focus scope of the overlay's frame.
int PauseOverlayScope(const application::client::MenuViewState& view, int page);

// The text broken into lines no wider than the width where possible, measured
// in the menu font (its heading or body face) or in the UI font; a word wider
// than the width is cut between characters.
std::vector<std::string> TutorialLines(const std::string& text, float width, float size, bool menuFont,
                                       bool heading);
// The height a tutorial button of that width needs for its wrapped label.
float TutorialButtonHeight(const std::string& label, float width, float s);

// The main page's geometry in a window of that size at the page scale.
struct PauseMainLayout {
    float column = 0.0f;  // c
    float x0 = 0.0f;
    float y0 = 0.0f;
    float side = 0.0f;    // sw
    float margin = 0.0f;  // m
    float buttonScale = 0.0f;
    Rectangle resume{};
    Rectangle settings{};
    Rectangle leave{};
    Rectangle manage{};
    bool compactTutorial = false;  // the tutorial's single-row form
};
PauseMainLayout ResolvePauseMainLayout(float width, float height, float s);

// The leave confirmation for a message of `lines` lines.
struct PauseLeaveLayout {
    Rectangle dialog{};
    float margin = 0.0f;     // p
    float textSize = 0.0f;   // t
    Rectangle resume{};
    Rectangle leave{};
};
PauseLeaveLayout ResolvePauseLeaveLayout(float width, float height, float s, int lines);

// The tutorial panel's rows from the content top, for an area of that width.
struct TutorialPanelLayout {
    float cardWidth = 0.0f;
    float cardHeight = 0.0f;
    float restartY = 0.0f;
    float restartHeight = 0.0f;
    float skipY = 0.0f;
    float skipHeight = 0.0f;
    float chapterY[5]{};
    float chapterHeight[5]{};
    float contentHeight = 0.0f;
};
TutorialPanelLayout ResolveTutorialPanelLayout(const application::client::TutorialView& tutorial, float width,
                                               float s);

}  // namespace detail

}  // namespace infra::ui

#pragma once
// The tutorial course, the body of the local setup page while the view's play
// mode is the tutorial: the selected chapter's artwork, the course panel with
// the progress, the chapter's title and sentence, the start button and the
// tutorial's message, and under them a strip of five chapter cards that is one
// adjustable control. It writes the chapter to select and the chapter to
// start into the actions. Main thread only, inside the page's UI frame.
#include <string>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

inline constexpr int kTutorialChapters = 5;

struct HubTutorialSetupLayout {
    Rectangle panel{};
    Rectangle hero{};
    Rectangle course{};
    Rectangle heading{};
    Rectangle progressRow{};
    Rectangle pipsRow{};
    Rectangle titleRow{};
    Rectangle description{};
    Rectangle button{};
    Rectangle messageArea{};
    Rectangle strip{};
    Rectangle cards[kTutorialChapters]{};
    Rectangle cardArt[kTutorialChapters]{};
    Rectangle cardTitles[kTutorialChapters]{};
    float contentHeight = 0.0f;  // from the body top to the strip's bottom
    bool wide = false;           // the artwork beside the course column
};

// The course of a body `width` wide starting at (x, y), with the page's
// visible height and whether a message shows.
HubTutorialSetupLayout ResolveHubTutorialSetupLayout(float x, float y, float width, float visibleHeight, float scale,
                                                     bool message);

// Draws the course at the layout; the selected chapter is the view's, clamped to 0..4.
void DrawTutorialCourse(const application::client::MenuViewState& view, application::client::MenuActions& actions,
                        const HubTutorialSetupLayout& layout, float scale);

namespace detail {
// The start button's label for the selected chapter (translated).
const char* TutorialStartLabel(const application::client::TutorialView& tutorial, int selected);
// "n / 5 chapitres terminés" and the selected chapter's state suffix.
std::string TutorialProgressLine(const application::client::TutorialView& tutorial, int selected);
Color TutorialPipColor(const application::client::TutorialView& tutorial, int chapter, int selected);
}  // namespace detail

}  // namespace infra::ui

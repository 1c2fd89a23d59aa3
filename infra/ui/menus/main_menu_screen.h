#pragma once
// The home page, menu page 0: the film behind everything, the brand, the
// launch button ("JOUER" or the client update), "Quitter" with its
// confirmation, and the footer. During the introduction film the controls
// hide until the pointer moves or the user navigates. Main thread only.
#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

struct MainMenuLayout {
    float width = 1.0f;  // the size laid out, at least 1 × 1
    float height = 1.0f;
    bool compact = false;
    bool tall = false;
    Rectangle primary{};
    Rectangle quit{};
    Rectangle footer{};
    Rectangle skip{};
    Rectangle tools{};
    Rectangle logo{};
};

// A pure function of the screen size; sizes below 1 count as 1.
MainMenuLayout ResolveMainMenuLayout(float width, float height);

// Draws one whole home frame and returns its CPU time in milliseconds.
float DrawMainMenuScreen(application::client::MenuViewState& view, application::client::MenuActions& actions);

namespace detail {
// The engine clock the home page reads; null restores GetTime.
void SetHomeClock(double (*clock)());
double HomeNow();
// An update is offered: a version is offered and the status is not "no
// update", or it is downloading or ready.
bool HomeUpdateOffered(const application::client::MenuViewState& view);
// The home page's statics back at their first state.
void ResetHomePage();
}  // namespace detail

}  // namespace infra::ui

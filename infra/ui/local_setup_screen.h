#pragma once
// Menu pages 1, 4 and 12: a local game set up and launched, or, while the
// view's play mode is the tutorial, the tutorial course. The setup edits the
// view's session setup in place (room name, mode, capacity, duel limits and
// the name field's editing flag; the client copies it back after the frame)
// and returns the launch, the map choice and the maps page as intents. The
// body scrolls in the toolkit's offset of its page when it does not fit.
// Main thread only.
#include <string>
#include <vector>

#include "application/client/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// DrawLocalSetupScreen is declared with the other pages in menu_pages.h.

namespace detail {
// The two panels of the local setup for a body `width` wide at (x, y).
struct LocalSetupGeometry {
    bool twoColumns = false;
    Rectangle rules{};
    Rectangle map{};
    Rectangle preview{};
    float height = 0.0f;  // the body's natural height
};
LocalSetupGeometry ResolveLocalSetupGeometry(float x, float y, float width, float visibleHeight, float scale,
                                             bool duel, bool notice);
// The map choice's items: one per local map (its catalogue name, " (perso)"
// after a personal one, else the file name without folder and extension),
// after "Choisir une carte" when no valid map is selected.
struct LocalMapItems {
    std::vector<std::string> items;
    int shown = 0;
    bool placeholder = false;
};
LocalMapItems LocalSetupMapItems(const application::client::SessionSetupView& setup);
}  // namespace detail

}  // namespace infra::ui

#pragma once
// Menu pages 1, 4 and 12: a local game set up and launched, or, while the
// view's play mode is the tutorial, the tutorial course. The setup edits the
// view's session setup in place (room name, mode, capacity, duel limits and
// the name field's editing flag; the client copies it back after the frame)
// and returns the launch, the map choice and the maps page as intents. The
// body scrolls in the toolkit's offset of its page when it does not fit.
// Main thread only.
#include "application/client/menus/menu_view.h"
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
}  // namespace detail

}  // namespace infra::ui

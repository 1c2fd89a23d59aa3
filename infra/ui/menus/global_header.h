#pragma once
// The navigation bar across the top of every hub page: the brand back to
// home, six destinations with the current section marked, and the account
// box (portrait in its rank frame, pilot name, credits). Immediate mode, main
// thread, inside a menu frame.
#include <array>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// requestCurrent false: activating the current page's destination only clicks.
void DrawGlobalMenuHeader(const application::client::MenuViewState& view, application::client::MenuActions& actions,
                          bool requestCurrent);
void DrawGlobalMenuHeader(const application::client::MenuViewState& view, application::client::MenuActions& actions);

// The matchmaking status button in the account box's place; true when it is
// shown, and then the header ends there (matchmaking_flow_panel.cpp).
bool DrawMatchmakingHeaderStatus(const application::client::MenuViewState& view,
                                 application::client::MenuActions& actions, Rectangle box, float scale);

// The frame around the player's portrait in the header and the profile card:
// 0 to 11, or -1 for none.
int ChooseAccountFrame(const application::client::MenuViewState& view);

namespace detail {

struct GlobalHeaderGeometry {
    float scale = 1.0f;  // f
    float barHeight = 0.0f;
    bool twoRows = false;
    float topRowHeight = 0.0f;
    float margin = 0.0f;
    float gap = 0.0f;
    Rectangle brand{};
    Rectangle accountBox{};
    Rectangle row{};  // where the destinations are packed from the left
    float labelSize = 0.0f;
    float glyphSize = 0.0f;
    float extraWidth = 0.0f;  // p, added to every destination's natural width
    float itemGap = 0.0f;
};

// Everything from the screen size and whether the account box is the wide one.
GlobalHeaderGeometry ResolveGlobalHeaderGeometry(float width, float height, bool wideBox);

struct HeaderDestination {
    application::client::MenuPage page = 0;
    const char* label = "";  // translated
    int glyph = 0;
};

// The six destinations of the frame, labels translated.
std::array<HeaderDestination, 6> HeaderDestinations(const application::client::MenuViewState& view);
// The row of the active destination, or -1.
int ActiveHeaderDestination(application::client::MenuPage page);
// The destination rectangles packed left to right with the common factor k.
std::array<Rectangle, 6> HeaderItemRects(const GlobalHeaderGeometry& g, const std::array<float, 6>& naturalWidths);

// The destination rectangles of the view's frame, labels measured as drawn.
std::array<Rectangle, 6> HeaderItemsFor(const application::client::MenuViewState& view,
                                        const GlobalHeaderGeometry& geometry);

bool PublicPlayAllowed(const application::client::MenuViewState& view);
bool UpdateOffered(const application::client::MenuViewState& view);
bool WideAccountBox(const application::client::MenuViewState& view);

}  // namespace detail

}  // namespace infra::ui

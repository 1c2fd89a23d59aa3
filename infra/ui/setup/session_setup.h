#pragma once
// The host's session panel: the room name, mode, capacity, duel limits and
// map of a local session, and the buttons that restart it or apply the
// changes. It edits the view's session setup in place (name, mode,
// capacity, limits and the name field's editing flag; the client copies the
// setup back after the frame) and returns the rest as intents. One or two
// columns by the width of its area. Main thread only, inside the caller's
// UI frame and focus scope.
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Reset by the caller before each frame; the panel only sets fields.
struct SessionPanelActions {
    int selectMap = -1;              // an index into the local maps
    bool refreshLocalMaps = false;   // never set by the panel itself
    bool applySession = false;       // the launch button
    bool restartSession = false;     // "Relancer"
    bool chooseMap = false;          // "Choisir une carte", outside the host panel
};

void DrawSessionSetup(application::client::MenuViewState& view, SessionPanelActions& out, Rectangle area, float s);
// The height the panel needs in an area of this size: the taller column.
float SessionSetupHeight(const application::client::SessionSetupView& setup, float width, float height, float s);

namespace detail {

struct SessionSetupLayout {
    bool twoColumns = false;
    float leftWidth = 0.0f;
    Rectangle name{};
    Rectangle mode{};
    Rectangle capacity{};
    Rectangle scoreLimit{};
    Rectangle timeLimit{};
    float rulesHeight = 0.0f;
    bool description = false;
    Rectangle descriptionCard{};
    float leftHeight = 0.0f;
    Rectangle mapHeader{};
    Rectangle mapChoice{};
    Rectangle preview{};
    Rectangle buttonRow{};
    Rectangle launchRow{};
    Rectangle notice{};
    float rightBottom = 0.0f;  // from the area's top
    float requiredHeight = 0.0f;
};
SessionSetupLayout ResolveSessionSetupLayout(Rectangle area, float s, bool duel, bool notice);

// The map items of a setup: one per local map, after the "Choisir une carte"
// placeholder when no valid map is selected; shown is the item on display.
struct SessionMapItems {
    std::vector<std::string> items;
    int shown = 0;
    bool placeholder = false;
};
SessionMapItems SessionSetupMapItems(const application::client::SessionSetupView& setup);

}  // namespace detail

}  // namespace infra::ui

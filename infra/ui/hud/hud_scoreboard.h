#pragma once
// The scoreboard drawn while its binding is held: a dimmed screen under a
// centred table of every player, scrolled by the wheel, the arrow, page,
// Home and End keys or its scrollbar. Each hold opens at the top. Main
// thread only.
#include <string>

#include "application/client/view/hud_state.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::ui {

void DrawHudScoreboard(const core::GameState& state, const application::client::HudState& hud, int localPlayer);

namespace detail {

// The table on a screen of sw x sh for that many rows, statistics columns
// and legend lines; pixels in screen coordinates.
struct ScoreboardLayout {
    float scale = 1.0f;
    float panelWidth = 0.0f;
    bool wide = false;  // room for the kill/death column
    float rowHeight = 0.0f;
    int visibleRows = 1;
    int hiddenRows = 0;
    float listHeight = 0.0f;
    Rectangle panel{};
    float contentLeft = 0.0f;
    float contentRight = 0.0f;
    float headerY = 0.0f;
    float firstRowY = 0.0f;
    float nameX = 0.0f;
    float nameWidth = 0.0f;
    float statusX = 0.0f;
    int columns = 0;
    float columnX[6] = {};
};
// Scale and width only: enough to know whether the table is wide.
ScoreboardLayout SizeHudScoreboard(float sw, float sh);
ScoreboardLayout LayoutHudScoreboard(float sw, float sh, int rows, int columns, int legendLines);

// The keys and wheel of one frame.
struct ScoreboardScrollInput {
    float wheel = 0.0f;
    bool down = false;  // pressed or repeated
    bool up = false;
    bool pageDown = false;
    bool pageUp = false;
    bool home = false;
    bool end = false;
};
// The first visible row after this frame's input; End shows the last rows as is.
int ScrollHudScoreboard(int first, int hidden, int visible, const ScoreboardScrollInput& input);

// "n joueurs  /  a–b  /  page p/q" when rows do not all fit, else "n joueur(s)".
std::string ScoreboardCountLine(int rows, int visible, int first);

// The scroll record's first visible row, for tests.
int HudScoreboardFirstRow();

}  // namespace detail

}  // namespace infra::ui

/*
 * Draws the score table for as long as the HUD state marks it visible and keeps its scroll
 * position from frame to frame. DrawHudScoreboard first sizes the panel, because the width decides
 * which columns the board is built with, then lays out the table from the board's row, column and
 * legend counts. Input moves the file-wide scroll record before the rows are drawn, so fades, rows
 * and count line all show the same position. The layout, scrolling and count functions in detail
 * work from their arguments alone.
 */
#include "infra/ui/hud/hud_scoreboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application/client/i18n/format.h"
#include "application/client/view/killfeed.h"
#include "application/client/view/scoreboard.h"
#include "application/i18n.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/scroll_fade.h"

namespace infra::ui {

namespace {

using application::client::ScoreColumn;
using application::client::i18n::Translate;
namespace style = menu_style;

constexpr Color kMutedText{151, 162, 185, 255};
// Must not exceed the length of ScoreboardLayout::columnX, which the layout fills up to this
// count.
constexpr int kMaxColumns = 6;

// Lives while the binding is held; a release resets it, so each hold opens at the top.
struct ScoreboardScroll {
    bool shown = false;
    // Set by a press on the track and kept until the button is released, so the pointer may leave
    // the bar during a drag.
    bool dragging = false;
    // Index of the top visible row, counted from 0 in the board's rows.
    int first = 0;
    // Distance in pixels from the thumb's top to the pointer, fixed at the press so that the thumb
    // does not jump under the pointer.
    float grab = 0.0f;
};

ScoreboardScroll scroll;

const char* ColumnLabel(ScoreColumn column) {
    switch (column) {
    case ScoreColumn::Rounds: return Translate("MANCHES");
    case ScoreColumn::Score: return Translate("SCORE");
    case ScoreColumn::Captives: return Translate("CAPTIFS");
    case ScoreColumn::Kills: return Translate("ÉLIM.");
    case ScoreColumn::Deaths: return Translate("MORTS");
    case ScoreColumn::Ratio: return "K/D";
    }
    return "";
}

std::string ColumnCell(ScoreColumn column, const application::client::ScoreboardRow& row) {
    switch (column) {
    case ScoreColumn::Rounds: return std::to_string(row.rounds);
    case ScoreColumn::Score: return std::to_string(row.score);
    case ScoreColumn::Captives: return std::to_string(row.captives);
    case ScoreColumn::Kills: return std::to_string(row.kills);
    case ScoreColumn::Deaths: return std::to_string(row.deaths);
    case ScoreColumn::Ratio: return application::client::CombatRatio(row.kills, row.deaths);
    }
    return "";
}

// Counts a trailing line break as starting one more, empty line. The legend loop in
// DrawHudScoreboard does the same, so the panel height reserved from this number matches what is
// drawn.
int LegendLines(const std::string& legend) {
    if (legend.empty()) return 0;
    return static_cast<int>(std::count(legend.begin(), legend.end(), '\n')) + 1;
}

// The arrows also react to key repeat, so holding one keeps scrolling; the page, Home and End keys
// act once per press.
detail::ScoreboardScrollInput ReadScrollInput() {
    detail::ScoreboardScrollInput in;
    in.wheel = GetMouseWheelMove();
    in.down = IsKeyPressed(KEY_DOWN) || IsKeyPressedRepeat(KEY_DOWN);
    in.up = IsKeyPressed(KEY_UP) || IsKeyPressedRepeat(KEY_UP);
    in.pageDown = IsKeyPressed(KEY_PAGE_DOWN);
    in.pageUp = IsKeyPressed(KEY_PAGE_UP);
    in.home = IsKeyPressed(KEY_HOME);
    in.end = IsKeyPressed(KEY_END);
    return in;
}

// The keys, wheel and scrollbar of the frame; then the track and thumb.
void ScrollAndDrawBar(const detail::ScoreboardLayout& l, int rows, bool chatOpen) {
    const int hidden = l.hiddenRows;
    const int visible = l.visibleRows;
    const float s = l.scale;
    const float bx = l.panel.x + l.panel.width - 10.0f * s;
    // The thumb takes the visible share of the track: 10 of 40 rows on a 380 pixel list give 95,
    // leaving 285 of travel for 30 hidden rows, or 9.5 pixels a row. The lower bound of 24 keeps
    // it large enough to grab.
    const float th = std::max(24.0f, l.listHeight * static_cast<float>(visible) / static_cast<float>(rows));
    const float travel = l.listHeight - th;
    // While the chat is open the keys belong to typing, so no input is read and a drag ends. The
    // position stays and the bar is still drawn.
    if (chatOpen) {
        scroll.dragging = false;
    } else {
        scroll.first = detail::ScrollHudScoreboard(scroll.first, hidden, visible, ReadScrollInput());
        const Vector2 mouse = GetMousePosition();
        // Taken after keys and wheel have moved the list, so the press below is compared with
        // where the thumb is now.
        const float thumbTop = l.firstRowY + static_cast<float>(scroll.first) * travel / static_cast<float>(hidden);
        if (IsMouseButtonPressed(MOUSE_BUTTON_LEFT) &&
            CheckCollisionPointRec(mouse, Rectangle{bx - 4.0f, l.firstRowY, 3.0f * s + 8.0f, l.listHeight})) {
            scroll.dragging = true;
            // A press on the thumb keeps the point that was hit; a press elsewhere on the track
            // centres the thumb on the pointer.
            scroll.grab = (mouse.y >= thumbTop && mouse.y <= thumbTop + th) ? mouse.y - thumbTop : th * 0.5f;
        }
        if (IsMouseButtonDown(MOUSE_BUTTON_LEFT)) {
            if (scroll.dragging && travel > 0.0f) {
                // With the thumb of 95 and the travel of 285, a press 200 pixels down the bare
                // track has a grab of 47.5: 152.5 / 285 is about 0.535, times 30 hidden rows gives
                // row 16. Positions beyond the ends stop at the first or last one.
                const float u = (mouse.y - l.firstRowY - scroll.grab) / travel;
                scroll.first = u < 0.0f ? 0 : u > 1.0f ? hidden : static_cast<int>(std::lround(u * hidden));
            }
        } else {
            scroll.dragging = false;
        }
    }
    DrawRectangleRec(Rectangle{bx, l.firstRowY, 3.0f * s, l.listHeight}, Color{43, 77, 110, 100});
    DrawRectangleRec(Rectangle{bx, l.firstRowY + static_cast<float>(scroll.first) * travel / static_cast<float>(hidden),
                               3.0f * s, th},
                     style::Cyan);
}

void DrawRow(const detail::ScoreboardLayout& l, const application::client::Scoreboard& board, int r, float y) {
    const float s = l.scale;
    const float rh = l.rowHeight;
    const auto& row = board.rows[static_cast<size_t>(r)];
    Color ink = style::White;
    if (row.local) {
        DrawRectangleRec(Rectangle{l.panel.x + 1.0f, y, l.panel.width - 2.0f, rh}, Color{47, 233, 243, 22});
        DrawRectangleRec(Rectangle{l.panel.x + 1.0f, y + 4.0f * s, 3.0f * s, rh - 8.0f * s}, style::Cyan);
        ink = style::Cyan;
    } else if (r % 2 == 1) {
        DrawRectangleRec(Rectangle{l.panel.x + 1.0f, y, l.panel.width - 2.0f, rh}, Color{43, 77, 110, 18});
    }
    const float t = 17.0f * s;
    DrawHudTextIn(std::to_string(r + 1), Rectangle{l.contentLeft, y, 28.0f * s, rh}, t, style::Text, false);
    if (row.local) {
        // The name gives up 34 pixels: 30 for the tag after it and 4 as a gap.
        DrawHudTextIn(row.name, Rectangle{l.nameX, y, l.nameWidth - 34.0f * s, rh}, t, ink, false);
        DrawHudTextIn(Translate("TOI"), Rectangle{l.nameX + l.nameWidth - 30.0f * s, y, 30.0f * s, rh}, 11.0f * s,
                      style::Cyan, false);
    } else {
        DrawHudTextIn(row.name, Rectangle{l.nameX, y, l.nameWidth, rh}, t, ink, false);
    }
    // Indexing board.columns is in range because the caller passes the layout no more columns than
    // the board has.
    for (int k = 0; k < l.columns; ++k) {
        DrawHudTextIn(ColumnCell(board.columns[static_cast<size_t>(k)], row),
                      Rectangle{l.columnX[k], y, 53.0f * s, rh}, t, ink, true);
    }
    DrawCircleV(Vector2{l.statusX + 4.0f * s, y + rh * 0.5f}, 2.5f * s, row.inGame ? style::Cyan : style::Frame);
    DrawHudTextIn(row.status, Rectangle{l.statusX + 14.0f * s, y, l.contentRight - l.statusX - 14.0f * s, rh},
                  14.0f * s, row.inGame ? style::Text : kMutedText, false);
}

}  // namespace

namespace detail {

// A 960 x 600 screen gives scale 1 and a panel of 860, which is wide. At 640 x 480 the scale stops
// at 0.9 and the panel is 608, below the 702 needed, so the board is built without the wide form.
ScoreboardLayout SizeHudScoreboard(float sw, float sh) {
    ScoreboardLayout l;
    l.scale = std::clamp(std::min(sh / 600.0f, sw / 960.0f), 0.9f, 1.25f);
    l.panelWidth = std::min(860.0f * l.scale, sw - 32.0f);
    l.wide = l.panelWidth >= 780.0f * l.scale;
    return l;
}

ScoreboardLayout LayoutHudScoreboard(float sw, float sh, int rows, int columns, int legendLines) {
    ScoreboardLayout l = SizeHudScoreboard(sw, sh);
    const float s = l.scale;
    l.rowHeight = 38.0f * s;
    // At scale 1, 143 is 112 above the first row, 27 below the list down to the legend, and 4 at
    // the bottom. These match the offsets used here and in DrawHudScoreboard.
    const float fixed = static_cast<float>(legendLines) * 17.0f * s + 143.0f * s;
    int v = static_cast<int>(std::trunc((sh - 48.0f - fixed) / l.rowHeight));
    // At least one row even on a tiny screen or with no players. With zero rows hiddenRows becomes
    // -1, so test it with > 0. Example: 960 x 600, 20 rows and one legend line leave 392 pixels,
    // which is 10 rows shown and 10 hidden.
    v = std::max(1, std::min(std::max(v, 1), rows));
    l.visibleRows = v;
    l.listHeight = static_cast<float>(v) * l.rowHeight;
    l.hiddenRows = rows - v;
    const float ph = fixed + l.listHeight;
    l.panel = Rectangle{(sw - l.panelWidth) * 0.5f, (sh - ph) * 0.5f, l.panelWidth, ph};
    l.contentLeft = l.panel.x + 20.0f * s;
    l.contentRight = l.panel.x + l.panelWidth - 24.0f * s;
    l.headerY = l.panel.y + 82.0f * s;
    l.firstRowY = l.panel.y + 112.0f * s;
    l.nameX = l.contentLeft + 43.0f * s;
    l.statusX = l.contentRight - 140.0f * s;
    l.columns = std::clamp(columns, 0, kMaxColumns);
    const float n = static_cast<float>(l.columns);
    for (int k = 0; k < l.columns; ++k) {
        // Columns are 64 apart and packed against the status column, so fewer columns leave more
        // room for names. With five at 960 x 600 the first starts at 412 and the name gets 283.
        l.columnX[k] = l.statusX - 14.0f * s - n * 64.0f * s + static_cast<float>(k) * 64.0f * s;
    }
    const float x0 = l.columns > 0 ? l.columnX[0] : l.statusX - 14.0f * s;
    l.nameWidth = std::max(0.0f, x0 - l.nameX - 16.0f * s);
    return l;
}

int ScrollHudScoreboard(int first, int hidden, int visible, const ScoreboardScrollInput& in) {
    // One wheel notch is three rows, and a positive wheel value goes up: from row 5, a value of 1
    // leads to row 2.
    int f = first - static_cast<int>(std::lround(in.wheel * 3.0f));
    if (in.down) f += 1;
    if (in.up) f -= 1;
    if (in.pageDown) f += visible;
    if (in.pageUp) f -= visible;
    if (in.home) f = 0;
    // End wins over every other input of the frame. The rest is clamped only once, at the end:
    // page down from 28 with 10 visible and 30 hidden makes 38, then 30.
    if (in.end) return hidden;
    return std::clamp(f, 0, std::max(0, hidden));
}

std::string ScoreboardCountLine(int rows, int visible, int first) {
    namespace i18n = application::client::i18n;
    char buffer[128];
    if (rows > visible && visible > 0) {
        // The page number rounds up, so the last position shows the last page. With 25 rows and 10
        // visible, row index 8 gives 9–18 on page 2/3, and index 15 gives 16–25 on page 3/3.
        i18n::FormatTranslated(buffer, sizeof buffer, "%d joueurs  /  %d\xE2\x80\x93%d  /  page %d/%d", rows,
                               first + 1, std::min(first + visible, rows), (first + visible - 1) / visible + 1,
                               (rows + visible - 1) / visible);
    } else {
        i18n::FormatTranslated(buffer, sizeof buffer, "%d joueur%s", rows, rows == 1 ? "" : "s");
    }
    return buffer;
}

int HudScoreboardFirstRow() { return scroll.first; }

}  // namespace detail

void DrawHudScoreboard(const core::GameState& state, const application::client::HudState& hud, int localPlayer) {
    if (!hud.scoreboardVisible) {
        // Resetting on hidden frames is what ends a hold, so this function has to be called while
        // the table is hidden as well.
        scroll = ScoreboardScroll{};
        return;
    }
    if (!scroll.shown) {
        scroll.first = 0;
        scroll.grab = 0.0f;
        scroll.shown = true;
    }
    const int swi = GetScreenWidth(), shi = GetScreenHeight();
    const auto sw = static_cast<float>(swi), sh = static_cast<float>(shi);
    const detail::ScoreboardLayout size = detail::SizeHudScoreboard(sw, sh);
    const application::client::Scoreboard board = application::client::BuildScoreboard(state, hud, localPlayer, size.wide);
    const int rows = static_cast<int>(board.rows.size());
    const detail::ScoreboardLayout l = detail::LayoutHudScoreboard(
        sw, sh, rows, static_cast<int>(std::min<size_t>(board.columns.size(), kMaxColumns)), LegendLines(board.help));
    const float s = l.scale;
    const Rectangle& p = l.panel;

    DrawRectangle(0, 0, swi, shi, Color{3, 10, 20, 105});
    DrawHudSurface(p, 247);
    DrawRectangleRec(Rectangle{p.x, p.y, p.width, 2.0f * s}, style::Cyan);
    DrawMenuText(Translate("CLASSEMENT"), Vector2{l.contentLeft, p.y + 15.0f * s}, 34.0f * s, style::White, true, true,
                 0.025f);
    DrawMenuText(board.title.c_str(), Vector2{l.contentLeft, p.y + 53.0f * s}, 17.0f * s, style::Text, true, false,
                 0.025f);
    DrawHudTextIn("#", Rectangle{l.contentLeft, l.headerY, 28.0f * s, 26.0f * s}, 13.0f * s, style::Text, false);
    DrawHudTextIn(Translate("JOUEUR"), Rectangle{l.nameX, l.headerY, l.nameWidth, 26.0f * s}, 13.0f * s, style::Text,
                  false);
    for (int k = 0; k < l.columns; ++k) {
        DrawHudTextIn(ColumnLabel(board.columns[static_cast<size_t>(k)]),
                      Rectangle{l.columnX[k] - 8.0f * s, l.headerY, 61.0f * s, 26.0f * s}, 12.0f * s, style::Text,
                      true);
    }
    DrawHudTextIn(Translate("ÉTAT"),
                  Rectangle{l.statusX + 14.0f * s, l.headerY, l.contentRight - l.statusX - 14.0f * s, 26.0f * s},
                  13.0f * s, style::Text, false);
    DrawUiLine(Vector2{l.contentLeft, l.firstRowY - 2.0f * s}, Vector2{l.contentRight, l.firstRowY - 2.0f * s}, 1.0f,
               style::Frame);

    // Has to run before scroll.first is read below; otherwise rows and count line would lag a
    // frame behind the bar.
    if (l.hiddenRows > 0) {
        ScrollAndDrawBar(l, rows, hud.chat.open);
    } else {
        scroll.dragging = false;
        scroll.first = 0;
    }
    const int f = scroll.first;

    ScrollFadeEdges fades;
    if (l.hiddenRows > 0) {
        // An edge fades only when rows are hidden beyond it. The quarter limit keeps the two fades
        // from covering a short list: one row of 38 pixels gets 9.5 instead of 16.
        const float cap = std::min(16.0f, 0.25f * l.listHeight);
        fades.start = std::min(cap, static_cast<float>(f) * l.rowHeight);
        fades.end = std::min(cap, static_cast<float>(l.hiddenRows - f) * l.rowHeight);
    }
    int layer = -1;
    const ScrollFadeOperations& fade = ScrollFadeBackend();
    // The capture needs both operations. Without them, or when capture returns a negative layer,
    // the rows are drawn directly and simply lack the fade.
    if ((fades.start > 0.0f || fades.end > 0.0f) && fade.capture != nullptr && fade.finish != nullptr) {
        layer = fade.capture(Rectangle{p.x + 1.0f, l.firstRowY, p.width - 2.0f, l.listHeight}, ScrollAxis::Vertical,
                             fades);
    }
    // The second condition matters for an empty board, where the layout still reports one visible
    // row.
    for (int i = 0; i < l.visibleRows && f + i < rows; ++i) {
        DrawRow(l, board, f + i, l.firstRowY + static_cast<float>(i) * l.rowHeight);
    }
    if (layer >= 0) fade.finish(layer, fades);

    const float textWidth = p.width - 40.0f * s;
    if (rows == 0) {
        DrawHudTextIn(Translate("Aucun joueur"), Rectangle{l.contentLeft, l.firstRowY, textWidth, l.rowHeight},
                      17.0f * s, style::Text, false);
    }
    DrawHudTextIn(detail::ScoreboardCountLine(rows, l.visibleRows, f),
                  Rectangle{l.contentLeft, l.firstRowY + l.listHeight + 5.0f * s, textWidth, 22.0f * s}, 12.0f * s,
                  style::Text, false);
    float y = l.firstRowY + l.listHeight + 27.0f * s;
    size_t start = 0;
    // The last piece ends at size(), which moves start to size() + 1 and stops the loop before
    // substr could be given a position past the end.
    while (!board.help.empty() && start <= board.help.size()) {
        const size_t end = std::min(board.help.find('\n', start), board.help.size());
        DrawHudTextIn(board.help.substr(start, end - start), Rectangle{l.contentLeft, y, textWidth, 17.0f * s},
                      12.0f * s, kMutedText, false);
        y += 17.0f * s;
        start = end + 1;
    }
    if (rows > l.visibleRows) {
        DrawHudTextIn(Translate("Molette  /  Haut, Bas  /  PgUp, PgDn"),
                      Rectangle{l.contentLeft, p.y + 48.0f * s, textWidth, 26.0f * s}, 12.0f * s, style::Text, true);
    }
}

}  // namespace infra::ui

/*
 * Draws one selectable tile and reports its click in the same call; for the border colour, hover
 * outranks emphasis and emphasis outranks highlight.
 */
#include "infra/ui/menus/menu_session_choice.h"

#include <algorithm>

#include "infra/draw/menu_text.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

constexpr Color kHoverFill = menu_style::Raised;
constexpr Color kHoverBorder = menu_style::Text;
constexpr Color kHighlightedFill = menu_style::Raised;
constexpr Color kNormalFill = menu_style::Surface;
constexpr Color kEmphasisedBorder = menu_style::Accent;
constexpr Color kHighlightedBorder = menu_style::AccentHover;
constexpr Color kNormalBorder = menu_style::Frame;

}  // namespace

bool MenuSessionChoice(Rectangle rect, const char* title, const char* text, MenuIcon icon, float s, bool highlighted,
                       bool enabled, bool emphasised, float reserve) {
    // Taken whatever the tile's state, so that enabling or disabling it does not change how many
    // ids the frame hands out.
    GetFrameContext().nextWidgetId();
    const bool hovered = enabled && IsWidgetHovered(rect);
    Color fill = highlighted ? kHighlightedFill : kNormalFill;
    Color border = emphasised ? kEmphasisedBorder : highlighted ? kHighlightedBorder : kNormalBorder;
    if (hovered) {
        fill = kHoverFill;
        border = kHoverBorder;
    }
    // The emphasised border never gets thinner than 1.5: at scale 0.5 it is 1.5 instead of 1, at
    // scale 1 it is 2.
    const float width = emphasised ? std::max(2.0f * s, 1.5f) : s;
    DrawAngledPanel(rect, 4.0f * s, fill, fill, border, width, 0);
    const Color label = enabled ? menu_style::White : menu_style::Muted;
    DrawMenuIcon(icon, Rectangle{rect.x + 20 * s, rect.y + 21 * s, 28 * s, 28 * s}, label);
    // Only the title gives up the reserve. For a 400 wide tile at scale 1 with a reserve of 60,
    // the title gets 265 and the text below 325.
    DrawMenuTextFitted(title, Rectangle{rect.x + 65 * s, rect.y + 8 * s, rect.width - 75 * s - reserve, 28 * s},
                       22 * s, label, true);
    DrawMenuTextFitted(text, Rectangle{rect.x + 65 * s, rect.y + 34 * s, rect.width - 75 * s, 22 * s}, 22 * s,
                       menu_style::Text, false);
    const bool clicked = enabled && IsWidgetClicked(rect);
    if (clicked) PlayUiClick();
    return clicked;
}

}  // namespace infra::ui

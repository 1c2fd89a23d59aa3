/*
 * Draws one menu button and reports its click in a single call per frame. The pointer state picks
 * a set of colours, then the cut-cornered box, the icon and the label are painted in that order,
 * and the click is tested last. No state is kept here between calls, so the caller passes focus
 * and selection in each time.
 */
#include "infra/ui/toolkit/main_menu_button.h"

#include <algorithm>

#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

constexpr Color kHover{38, 56, 65, 255};
constexpr Color kSelected{44, 64, 72, 255};

struct Paint {
    Color fill{};
    Color fillEnd{};
    Color border{};
    Color ink{};
};

// Disabled outranks primary, and primary ignores selected. Among the other buttons selected
// outranks hovered, and pressing changes no colour.
Paint PaintFor(bool primary, bool enabled, bool hovered, bool pressed, bool selected) {
    Paint p;
    if (!enabled) {
        p.fill = p.fillEnd = Fade(hub_style::Surface, 0.6f);
        p.border = Fade(hub_style::Outline, 0.6f);
        p.ink = menu_style::Muted;
    } else if (primary) {
        // Pressed is tested first because a pressed button is also hovered.
        p.fill = pressed ? menu_style::CopperPressed : hovered ? menu_style::CopperHover : menu_style::Copper;
        p.fillEnd = menu_style::CopperPressed;
        p.border = menu_style::Accent;
        p.ink = menu_style::White;
    } else {
        p.fill = selected ? kSelected : hovered ? kHover : hub_style::Surface;
        p.fillEnd = p.fill;
        p.border = selected ? hub_style::Gold : hub_style::Outline;
        p.ink = selected || hovered ? hub_style::Label : hub_style::Quiet;
    }
    return p;
}

}  // namespace

namespace detail {

// A height of 40 at scale 1 gives 11.2; a height of 60 would give 16.8 and is held at 12.
float LaunchButtonCut(Rectangle bounds, float scale) { return std::min(0.28f * bounds.height, 12.0f * scale); }

}  // namespace detail

bool MainMenuButton(Rectangle bounds, const char* label, MenuIcon icon, float scale, bool primary, bool enabled,
                    bool focused, bool compact, bool selected) {
    if (label == nullptr) label = "";
    // Taken before the size check, so a button without room still uses its id and those of later
    // widgets do not shift.
    GetFrameContext().nextWidgetId();
    if (!(bounds.width > 0.0f) || !(bounds.height > 0.0f)) return false;
    // A disabled button is never hovered, and so never pressed either.
    const bool hovered = enabled && IsWidgetHovered(bounds);
    const bool pressed = hovered && GetFrameContext().down;
    const Paint paint = PaintFor(primary, enabled, hovered, pressed, selected);

    const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    const float cut = detail::LaunchButtonCut(bounds, scale);
    const Vector2 outline[6] = {{x + cut, y}, {x + w, y},           {x + w, y + h - cut},
                                {x + w - cut, y + h}, {x, y + h}, {x, y + cut}};
    const float border = focused ? std::max(2.0f * scale, 2.0f) : std::max(scale, 1.0f);
    detail::RecordUiDraw(UiDrawKind::Box, {}, bounds, paint.fill);
    DrawUiPolygon(outline, 6, paint.fill, paint.fillEnd, focused ? menu_style::Focus : paint.border, border);

    const float pad = (compact ? 12.0f : 18.0f) * scale;
    float left = x + pad;
    const float iconSize = std::min((compact ? 18.0f : 26.0f) * scale, 0.6f * h);
    if (icon != MenuIcon::None && iconSize > 0.0f) {
        DrawMenuIcon(icon, Rectangle{left, y + (h - iconSize) * 0.5f, iconSize, iconSize}, paint.ink);
        left += iconSize + 8.0f * scale;
    }
    const float size = std::min((compact ? 17.0f : 23.0f) * scale, 0.62f * h);
    // Stops short of the right edge by the cut, clear of the missing corner. A 200 by 50 button at
    // scale 1 with an icon starts its label at 52 and has 136 left; with no room the label is
    // skipped.
    const float room = x + w - cut - left;
    if (room > 0.0f) DrawMenuTextFitted(label, Rectangle{left, y, room, h}, size, paint.ink, true);

    if (!enabled || !IsWidgetClicked(bounds)) return false;
    PlayUiClick();
    return true;
}

}  // namespace infra::ui

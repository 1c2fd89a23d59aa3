/*
 * Draws the colour chip and the edit button in immediate mode: a widget registers its focus
 * target, paints itself from the hover and focus state, then asks Clicked whether it was
 * activated. Sizes are design units multiplied by the scale, with a floor on some line widths so
 * that they stay visible on small pages. Registration comes before painting because the focus
 * query and the click test need the control number it returns.
 */
#include "infra/ui/pages/equipment_widgets.h"

#include <algorithm>
#include <array>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::equipment {
namespace {

// Indexed by colourway, with the base colour first and the accent second. ChipColours sends an
// index past the end to row 0.
constexpr std::array<ChipPalette, 16> kPalette = {{
    {{0x82, 0x73, 0x9E, 255}, {0x2F, 0xE9, 0xF3, 255}},
    {{0xA5, 0x80, 0x4E, 255}, {0xFF, 0xB4, 0x2E, 255}},
    {{0x2D, 0x63, 0x4E, 255}, {0x5E, 0xF2, 0x75, 255}},
    {{0x68, 0x47, 0x8C, 255}, {0xBE, 0x70, 0xFF, 255}},
    {{0x7E, 0x30, 0x44, 255}, {0xFF, 0x46, 0x64, 255}},
    {{0xBB, 0x97, 0x92, 255}, {0xFF, 0x7B, 0x70, 255}},
    {{0x8B, 0x5B, 0x38, 255}, {0xFF, 0x8B, 0x30, 255}},
    {{0xBC, 0xAD, 0x79, 255}, {0xFF, 0xE1, 0x50, 255}},
    {{0x5C, 0x6E, 0x41, 255}, {0xC3, 0xF2, 0x48, 255}},
    {{0x96, 0xBA, 0xA8, 255}, {0x64, 0xF2, 0xBA, 255}},
    {{0x27, 0x53, 0x58, 255}, {0x23, 0xC4, 0xB1, 255}},
    {{0x82, 0xA3, 0xC4, 255}, {0x49, 0xB1, 0xFF, 255}},
    {{0x30, 0x41, 0x74, 255}, {0x57, 0x78, 0xFF, 255}},
    {{0x5F, 0x50, 0x86, 255}, {0x84, 0x68, 0xEB, 255}},
    {{0x4A, 0x43, 0x55, 255}, {0xFF, 0x5F, 0xCF, 255}},
    {{0xDD, 0xDD, 0xD2, 255}, {0xE3, 0xEE, 0xF8, 255}},
}};

void Outline(Rectangle rect, float width, Color color) { DrawRectangleLinesEx(rect, width, color); }

Vector2 InSquare(Rectangle square, float u, float v) {
    return Vector2{square.x + u * square.width, square.y + v * square.height};
}

}  // namespace

ChipPalette ChipColours(application::Colorway colour) {
    return kPalette[colour < kPalette.size() ? colour : 0];
}

// The pointer is asked first, and an accepted focus target counts the same. The click sounds once
// even if both happen in one frame.
bool Clicked(Rectangle rect, int control) {
    if (IsWidgetClicked(rect) || MenuControlAccepted(control)) {
        PlayUiClick();
        return true;
    }
    return false;
}

bool ColorChip(Rectangle rect, application::Colorway colour, bool selected, bool owned, float scale) {
    const float s = scale;
    const int control = RegisterMenuControl(rect, true, false);
    const FrameContext& frame = GetFrameContext();
    // Scrolled out of sight: nothing to draw, yet the keyboard may still accept it.
    if (frame.cullActive && !CheckCollisionRecs(rect, frame.cull)) return Clicked(rect, control);
    const bool hot = selected || IsWidgetHovered(rect);
    const ChipPalette palette = ChipColours(colour);
    // A 29% step from base to accent: row 0 goes from (130, 115, 158) towards (47, 233, 243) and
    // gives about (106, 149, 183).
    const Color mix = ColorLerp(palette.base, palette.accent, 0.29f);

    const Rectangle swatch{rect.x + 2 * s, rect.y + 2 * s, rect.width - 4 * s, 23 * s};
    DrawRectangleGradientEx(swatch, mix, palette.base, palette.base, palette.accent);
    // The accent strip is 11 units wide but at most 18% of the swatch. At scale 1 a swatch 50 wide
    // gets a strip of 9, and the full 11 is reached from about 61.
    const float strip = std::min(11 * s, 0.18f * swatch.width);
    DrawRectangleRec(Rectangle{swatch.x + swatch.width - strip, swatch.y, strip, swatch.height}, palette.accent);
    if (hot) DrawRectangleRec(Rectangle{rect.x, rect.y + 29 * s, rect.width, rect.height - 29 * s},
                              Fade(menu_style::Raised, 0.92f));

    const Color label = owned ? menu_style::White : ColorLerp(menu_style::Text, menu_style::White, 0.22f);
    // A locked chip gives up 24 units so that its name ends 21 from the right edge, 2 short of the
    // padlock, which starts at 19. An owned chip's name runs to 3 from the edge.
    const float margin = (owned ? 6 : 24) * s;
    // Uses the same fallback as ChipColours, so the name and the swatch agree for a colourway out
    // of range.
    const application::Colorway named = colour < kPalette.size() ? colour : 0;
    DrawMenuTextFitted(application::ColorwayName(named), Rectangle{rect.x + 3 * s, rect.y + 26 * s, rect.width - margin, 28 * s},
                       22 * s, label, selected);
    if (!owned) {
        DrawMenuIcon(MenuIcon::Lock, Rectangle{rect.x + rect.width - 19 * s, rect.y + 33 * s, 16 * s, 16 * s}, label);
    }
    if (selected) DrawRectangleRec(Rectangle{rect.x, rect.y + rect.height - 3 * s, rect.width, 3 * s}, menu_style::Accent);
    // Drawn last so the focus frame lies over the swatch and the selection bar. At scale 0.5 the
    // width would be 1 pixel, and the floor keeps it at 1.5.
    if (MenuControlFocused(control)) Outline(rect, std::max(2 * s, 1.5f), menu_style::Focus);
    return Clicked(rect, control);
}

bool EditAction(Rectangle rect, float scale) {
    const float s = scale;
    const int control = RegisterMenuControl(rect, true, false);
    const bool focused = MenuControlFocused(control);
    Color fill = menu_style::Surface;
    Color border = Fade(menu_style::Text, 0.42f);
    float borderWidth = std::max(s, 1.0f);
    // Focus takes precedence over hover, so a button that has both shows the focus border.
    if (focused) {
        fill = menu_style::Raised;
        border = menu_style::Focus;
        borderWidth = std::max(2 * s, 1.5f);
    } else if (IsWidgetHovered(rect)) {
        fill = menu_style::Raised;
        border = menu_style::Accent;
    }
    DrawAngledPanel(rect, 5 * s, fill, menu_style::Surface, border, borderWidth, 0);

    const float side = 19 * s;
    const Rectangle square{rect.x + 14 * s, rect.y + 0.5f * (rect.height - side), side, side};
    const Color ink = focused ? menu_style::White : menu_style::Text;
    // Corner points of the pencil as fractions of the icon square, in drawing order. The modulo in
    // the loop joins point 4 back to point 0 and closes the outline.
    const std::array<Vector2, 5> pencil = {InSquare(square, 0.12f, 0.92f), InSquare(square, 0.18f, 0.64f),
                                           InSquare(square, 0.72f, 0.10f), InSquare(square, 0.93f, 0.31f),
                                           InSquare(square, 0.39f, 0.85f)};
    for (size_t i = 0; i < pencil.size(); ++i) DrawUiLine(pencil[i], pencil[(i + 1) % pencil.size()], 1.8f * s, ink);
    // Both ends lie on the long sides of the outline, so this line marks off the pencil's blunt
    // end.
    DrawUiLine(InSquare(square, 0.59f, 0.23f), InSquare(square, 0.80f, 0.44f), 1.6f * s, ink);

    // The icon ends 33 units from the left and the text starts at 43; taking 51 off the width
    // leaves 8 free on the right.
    DrawMenuTextFitted(application::client::i18n::Translate("Modifier"),
                       Rectangle{rect.x + 43 * s, rect.y, rect.width - 51 * s, rect.height}, 25 * s, menu_style::White,
                       true);
    return Clicked(rect, control);
}

}  // namespace infra::ui::equipment

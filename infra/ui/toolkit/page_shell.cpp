/*
 * Draws the frame around a menu page and opens and closes its drawing. BeginPageShell resolves the
 * layout, paints the backdrop, starts the pointer and focus frames, adds back control, header and
 * title, and returns the rectangles in which the page draws its own content. EndPageShell then
 * lays the entrance veil over that content, closes the focus and UI frames and ends the drawing.
 * The two have to be called in pairs, also when a dialog cuts the first one short. The veil passes
 * between them in a variable of this file, and the remaining functions are widgets for the content
 * in between.
 */
#include "infra/ui/toolkit/page_shell.h"

#include <algorithm>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/pages/profile_card.h"
#include "infra/ui/setup/tutorial_screen.h"
#include "infra/ui/toolkit/main_menu_button.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr Color kTitleInk{246, 242, 233, 255};
constexpr Color kBackStroke{100, 123, 128, 95};
constexpr Color kGradientLeft{12, 15, 27, 236};
constexpr Color kGradientRight{16, 19, 33, 163};
// Focus ids of the dialogs. They lie outside the menus that save their focus, so a dialog starts
// on its first control while the page's own focus is stored and comes back later.
constexpr int kResolutionDialogMenu = 120;
constexpr int kSectionResetDialogMenu = 122;
constexpr double kEntranceSeconds = 0.16;
constexpr float kEntranceVeil = 0.22f;
constexpr float kTitleSpacing = -0.031f;

// Filled by BeginPageShell and drawn by EndPageShell. start is in seconds of shellClock, and an
// amount of 0 means no veil.
struct Entrance {
    double start = 0.0;
    Rectangle veil{};
    float amount = 0.0f;
};
Entrance entrance;
double (*shellClock)() = GetTime;

// The sidebar pages' back control: strokes at rest, the word once it is
// hovered or focused.
bool SidebarBack(const PageLayout& layout, float screenWidth) {
    const Rectangle back = layout.back;
    const int index = RegisterMenuControl(back, true, false);
    if (MenuControlFocused(index) || IsWidgetHovered(back)) {
        DrawMenuTextFitted(Translate("Retour"), back, 20.0f, kTitleInk, true);
    } else {
        const Rectangle t = layout.title;
        // The same formula as the back button's width in ResolvePageLayout, so the strokes fill
        // the place of the control at the right end of the title row. In a window 1000 wide that
        // is 110 pixels and 11 strokes.
        const float m = std::clamp(0.11f * screenWidth, 44.0f, 160.0f);
        const float mid = t.y + t.height * 0.5f;
        for (float x = t.x + t.width - m + 4.0f; x < t.x + t.width; x += 10.0f) {
            DrawUiLine(Vector2{x - 3.0f, mid + 3.0f}, Vector2{x, mid - 3.0f}, 1.6f, kBackStroke);
        }
    }
    if (IsWidgetClicked(back) || MenuControlAccepted(index)) {
        PlayUiClick();
        return true;
    }
    return false;
}

void DrawTitle(const char* title, const PageLayout& layout, bool sidebar, bool setup, bool hub) {
    const Rectangle t = layout.title;
    const float s = layout.scale;
    if (sidebar || setup) {
        float size = 1.276f * t.height;
        if (setup) {
            // Only setup titles shrink. The text may run up to 16 scaled units before the back
            // button; a title 600 wide with room for 450 is drawn at three quarters of its size.
            const float room = std::max(layout.back.x - 16.0f * s - t.x, 1.0f);
            const float width = MeasureMenuText(title, size, true, kTitleSpacing).x;
            // room is at least 1, so width is not zero in the division.
            if (width > room) size *= room / width;
        }
        // Centred on the row at the full size, so a shrunk title keeps its place.
        DrawMenuText(title, Vector2{t.x, t.y + (t.height - 1.276f * t.height) * 0.5f}, size, kTitleInk, true, false,
                     kTitleSpacing);
        return;
    }
    if (hub) {
        // Plain hub pages get an accent bar, at least 2 pixels wide, and the title moves right to
        // clear it.
        DrawRectangleRec(Rectangle{t.x, t.y + 8.0f * s, std::max(4.0f * s, 2.0f), 26.0f * s}, menu_style::Accent);
        DrawMenuTextFitted(title, Rectangle{t.x + 16.0f * s, t.y, t.width - 16.0f * s, t.height}, 42.0f * s,
                           menu_style::White, true, true);
        return;
    }
    DrawMenuTextFitted(title, t, 42.0f * s, menu_style::White, true, true);
}

}  // namespace

namespace detail {

// Chooses layout, backdrop, back control and title style for hub calls. BeginPageShell treats
// other calls as Plain, but still gives page 5 the hub layout and sidebar style, and pages 3 and 5
// the hub backdrop.
PageGroup HubPageGroup(ac::MenuPage page) {
    switch (page) {
    case 3: case 5: case 6: case 8: case 9: case 10: case 11: case 14: case 15: return PageGroup::Sidebar;
    case 1: case 4: case 12: return PageGroup::Setup;
    default: return PageGroup::Plain;
    }
}

void RequestBack(const ac::MenuViewState& view, ac::MenuPage backPage, ac::MenuActions& actions) {
    // Away from backPage, a known return page wins: on page 8 with backPage 1 and returnPage 5,
    // the request is for 5. On backPage itself, the request names that page and does not count as
    // back navigation.
    const bool away = view.currentPage != backPage;
    actions.requestedPage = away && view.returnPageKnown ? view.returnPage : backPage;
    actions.backNavigation = away;
}

float EntranceVeilAmount(double elapsed) {
    // Falls with the square of the time left: full at 0.22, 0.055 after 0.08 seconds and gone
    // after 0.16. A clock that runs backwards gives the full veil, not more.
    const double w = 1.0 - elapsed / kEntranceSeconds;
    if (w < 0.0) return 0.0f;
    if (w > 1.0) return kEntranceVeil;
    return kEntranceVeil * (float)(w * w);
}

// A null clock restores GetTime. A replacement has to count in seconds too.
void SetPageShellClock(double (*clock)()) { shellClock = clock != nullptr ? clock : GetTime; }

}  // namespace detail

PageLayout BeginPageShell(ac::MenuViewState& view, const char* title, int, ac::MenuActions& actions, bool,
                          ac::MenuPage backPage, bool hub) {
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const ac::MenuPage page = view.currentPage;
    const detail::PageGroup group = hub ? detail::HubPageGroup(page) : detail::PageGroup::Plain;
    const bool hubFrame = group != detail::PageGroup::Plain;
    const PageLayout layout =
        hubFrame || page == 5 ? ResolveHubPageLayout(W, H) : ResolvePageLayout(W, H, hub);
    BeginDrawing();
    // The backdrop covers it all; a whole clear first lets the frame begin without loading the last one's pixels.
    ClearBackground(menu_style::Ink);
    if (hubFrame || page == 3 || page == 5) {
        DrawHubBackdrop(W, H, layout.scale);
    } else {
        DrawMenuWallpaper(render_internal::GetRenderState().assets.mainMenu.homeArtwork, W, H, view.reduceMenuMotion);
        DrawRectangleGradientH(0, 0, (int)W, (int)H, kGradientLeft, kGradientRight);
    }

    BeginMenuFrame(view);
    // Reset before the dialog returns below, so a dialog never shows a veil left from an earlier
    // frame.
    entrance.amount = 0.0f;

    // While a dialog is open, the page's back control, header and title are neither drawn nor
    // registered, so the focus stays among the dialog's controls. The resolution dialog comes
    // before the reset dialog.
    if (view.resolutionConfirmSeconds > 0) {
        BeginModernMenu(view, kResolutionDialogMenu);
        return layout;
    }
    if (view.tabAwaitingReset >= 0) {
        BeginModernMenu(view, kSectionResetDialogMenu);
        return layout;
    }

    if (hubFrame && !view.reduceMenuMotion) {
        const double now = shellClock();
        // Has to be read before BeginModernMenu stores the new id, or the change would never be
        // seen. Closing a dialog also counts as a change, because the last id was the dialog's, so
        // the veil plays again.
        if (page != MenuInteractionState().menuId) entrance.start = now;
        entrance.amount = detail::EntranceVeilAmount(now - entrance.start);
        // The veil also covers the sidebar's place, not only the content.
        entrance.veil = PageContentWithoutSidebar(layout);
    }
    BeginModernMenu(view, page);

    const bool sidebar = group == detail::PageGroup::Sidebar || page == 5;
    const bool setup = group == detail::PageGroup::Setup;
    const float s = layout.scale;
    bool back = false;
    if (sidebar) {
        // The back control is added before anything else of the page, so on sidebar pages it holds
        // focus index 0.
        back = SidebarBack(layout, W);
    } else if (hub) {
        const float factor = W <= 600.0f || H < 460.0f ? 0.82f : 1.0f;
        // Sized like the matchmaking page's link: it sits in the header band, which the page scale does not size.
        back = PageTextLink(layout.back, Translate("Retour"), MenuIcon::ArrowLeft, factor, false, true, true);
    } else {
        back = MenuButton(layout.back, Translate("Retour"), s, false, false, true, MenuIcon::ArrowLeft);
    }
    if (back) detail::RequestBack(view, backPage, actions);

    if (hub) {
        DrawGlobalMenuHeader(view, actions);
    } else {
        DrawMenuBrand(layout.brand);
        // The card offers public play; an account that may not play keeps the brand alone.
        if (detail::PublicPlayAllowed(view)) MainMenuProfileCard(view, layout.profile, 0.8f * layout.scale, false);
    }

    // A null title is drawn as empty text.
    DrawTitle(title != nullptr ? title : "", layout, sidebar, setup, hub);
    return layout;
}

void EndPageShell(const ac::TutorialView* tutorial) {
    if (entrance.amount > 0.0f) {
        // The colour of menu_style::Ink. The alpha starts at 0.22 * 255, cut to 56.
        const Color veil{17, 20, 33, (unsigned char)(entrance.amount * 255.0f)};
        detail::RecordUiDraw(UiDrawKind::Box, {}, entrance.veil, veil);
        DrawRectangleRec(entrance.veil, veil);
    }
    // Runs once the page has registered all its controls, since it takes their count. The veil
    // above comes before EndFrame, so the menu cursor stays clear of it.
    EndModernMenu();
    EndFrame();
    // Drawn after EndFrame, so the transition covers the present passes and the cursor as well.
    if (tutorial != nullptr) DrawTutorialTransition(*tutorial);
    EndDrawing();
}

bool PageNavItem(Rectangle bounds, const char* label, MenuIcon icon, float scale, bool selected, bool enabled) {
    const int index = RegisterMenuControl(bounds, enabled, false);
    // The button reports pointer clicks itself; an accept from keyboard or gamepad is handled
    // below with its own click sound.
    if (MainMenuButton(bounds, label, icon, scale, false, enabled, MenuControlFocused(index), true, selected)) {
        return true;
    }
    // A disabled item has index -1, which is never accepted.
    if (!MenuControlAccepted(index)) return false;
    PlayUiClick();
    return true;
}

bool PageTextLink(Rectangle bounds, const char* label, MenuIcon icon, float scale, bool selected, bool enabled,
                  bool alignRight) {
    // Written as a negation so that a NaN size is turned away too. An empty link returns before it
    // registers and takes no focus index.
    if (!(bounds.width > 0.0f) || !(bounds.height > 0.0f)) return false;
    if (label == nullptr) label = "";
    const int index = RegisterMenuControl(bounds, enabled, false);
    const bool focused = MenuControlFocused(index);
    const bool hovered = enabled && IsWidgetHovered(bounds);
    // The first match wins: disabled, focused, hovered or selected, then the resting colour.
    const Color ink = !enabled   ? menu_style::Muted
                      : focused  ? menu_style::Focus
                      : hovered || selected ? menu_style::White
                                            : menu_style::Text;
    // Limited by the height of the row: at scale 1 a row 38 high gives the full 24, a row 25 high
    // gives 18.
    const float t = std::min(0.72f * bounds.height, 24.0f * scale);
    float iconSize = 0.0f, gap = 0.0f;
    if (icon != MenuIcon::None) {
        // A narrow link shrinks its icon to 24 percent of the width: 44 wide at scale 1 gives
        // about 10.6 instead of 20.
        iconSize = std::min(20.0f * scale, 0.24f * bounds.width);
        if (iconSize > 0.0f) {
            gap = 8.0f * scale;
        } else {
            iconSize = 0.0f;
        }
    }
    // The text gets what icon and gap leave over, and never less than 0.
    const float textWidth = std::max(
        std::min(MeasureMenuText(label, t, true, 0.025f).x + 1.0f, bounds.width - iconSize - gap), 0.0f);
    // The underline spans exactly this width, and right alignment shifts icon, text and line
    // together.
    const float contentWidth = iconSize + gap + textWidth;
    const float left = alignRight ? bounds.x + bounds.width - contentWidth : bounds.x;
    if (iconSize > 0.0f) {
        DrawMenuIcon(icon, Rectangle{left, bounds.y + (bounds.height - iconSize) * 0.5f, iconSize, iconSize}, ink);
    }
    DrawMenuTextFitted(label, Rectangle{left + iconSize + gap, bounds.y, textWidth, bounds.height}, t, ink, true);
    const float lineY = bounds.y + bounds.height - 2.0f * scale;
    const Vector2 from{left, lineY}, to{left + contentWidth, lineY};
    // At most one line is drawn, focus before selection before hover, and the hover line is
    // thinner.
    if (focused) {
        DrawUiLine(from, to, 2.5f * scale, menu_style::Focus);
    } else if (selected) {
        DrawUiLine(from, to, 2.5f * scale, menu_style::Accent);
    } else if (hovered) {
        DrawUiLine(from, to, scale, menu_style::Text);
    }
    // A disabled link is still drawn, in the muted colour, but cannot be activated.
    if (!enabled) return false;
    if (IsWidgetClicked(bounds) || MenuControlAccepted(index)) {
        PlayUiClick();
        return true;
    }
    return false;
}

void PageEmptyState(Rectangle bounds, const char* title, const char* text, MenuIcon icon, float scale) {
    Modifier panel;
    panel.fill = Color{35, 49, 57, 255};
    panel.fillEnd = Color{25, 37, 44, 255};
    panel.gradientAngle = 130.0f;
    panel.borderTop = panel.borderRight = panel.borderBottom = panel.borderLeft = Color{62, 79, 88, 255};
    // Stays at least one pixel wide, so the frame does not vanish at small scales.
    const float border = std::max(scale, 1.0f);
    panel.borderWidths = {border, border, border, border};
    const float radius = 7.0f * scale;
    panel.radii = {radius, radius, radius, radius};
    DrawSdfBox(bounds, panel, false);
    // Keeps the grain off the border and the rounded corners.
    const float inset = 4.0f * scale;
    DrawHubGrain(Rectangle{bounds.x + inset, bounds.y + inset, bounds.width - 2.0f * inset,
                           bounds.height - 2.0f * inset},
                 6.0f * scale);
    // Padding of 21 scaled units, less in narrow panels: 200 wide at scale 1 gives 15.
    const float u = std::min(21.0f * scale, 0.075f * bounds.width);
    DrawMenuIcon(icon, Rectangle{bounds.x + u, bounds.y + u, 26.0f * scale, 26.0f * scale}, Color{255, 213, 144, 255});
    // Leaves room for the icon of 26 units and a gap of 11.
    const float titleX = bounds.x + u + 37.0f * scale;
    DrawMenuTextFitted(title,
                       Rectangle{titleX, bounds.y + u - 2.0f * scale, std::max(bounds.x + bounds.width - u - titleX, 1.0f),
                                 32.0f * scale},
                       25.0f * scale, kTitleInk, true);
    // Starts 40 units below the padding, under the title. A panel 100 high with padding 21 at
    // scale 1 leaves 100 - 42 - 40 = 18 for the text; the floors of 1 keep the box positive when
    // less remains.
    MenuParagraph(text,
                  Rectangle{bounds.x + u, bounds.y + u + 40.0f * scale, std::max(bounds.width - 2.0f * u, 1.0f),
                            std::max(bounds.height - 2.0f * u - 40.0f * scale, 1.0f)},
                  20.0f * scale, Color{186, 201, 206, 255});
}

}  // namespace infra::ui

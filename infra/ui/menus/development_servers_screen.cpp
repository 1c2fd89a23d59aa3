// Menu page 14: the development servers the account service publishes for
// administrators, each row with its probe state, a detail panel for the chosen
// server and the join button. The list's scroll offset is the toolkit's offset
// of this page; selection, loading and availability come from the client logic.
#include <algorithm>
#include <string>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/menus/development_servers_layout.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr int kPlayHubPage = 7;
// Shared by the measuring and the drawing of a status, since the right-aligned text would miss its
// margin if the two differed.
constexpr float kStatusSpacing = 0.025f;
constexpr Color kOnline{112, 224, 186, 255};
constexpr Color kOffline{150, 167, 190, 255};
constexpr Color kNotice{255, 174, 160, 255};
constexpr Color kRowRest{23, 33, 40, 255};

struct Status {
    std::string text;
    Color color{};
};

// The availability list may be shorter than the server list, so a row without an entry gets an
// empty status, as does an unlisted state. Empty text means that the row reserves no width and
// draws no status.
Status StatusOf(const ac::DevelopmentServersView& servers, size_t i) {
    if (i >= servers.availability.size()) return Status{};
    const ac::ServerAvailability& a = servers.availability[i];
    switch (a.state) {
        case 0: return Status{Translate("VÉRIFICATION..."), menu_style::Text};
        case 1:
            // The round trip is optional and is read only once it is known to be present: 42 gives
            // "EN LIGNE · 42 ms", none gives plain "EN LIGNE".
            if (a.roundTripMs) {
                return Status{std::string(Translate("EN LIGNE · ")) + std::to_string(*a.roundTripMs) + " ms", kOnline};
            }
            return Status{Translate("EN LIGNE"), kOnline};
        case 2: return Status{Translate("HORS LIGNE"), kOffline};
        default: return Status{};
    }
}

// Both ends of the fill get the same colour, which makes the box flat instead of a gradient.
Modifier RowBox(Color fill, Color border, float width, float radius) {
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

}  // namespace

// Draws the page and collects its input in one pass. Choosing a server or joining it is only
// written to the actions; the chosen server is read from the view, so a click does not change the
// selection drawn in the same call.
void DrawDevelopmentServersScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    const ac::DevelopmentServersView& list = view.developmentServers;
    MenuInteraction& m = MenuInteractionState();
    // A reference, so that the resets and the scroll calls below change the stored offset that the
    // next frame's layout reads.
    float& scroll = m.scrollOffset[(size_t)kDevelopmentServersPage];

    // The shell comes first because its scale and content area feed the layout.
    const PageLayout page =
        BeginPageShell(view, Translate("Serveurs de développement"), 0, actions, false, kPlayHubPage, true);
    const float s = page.scale;
    const int count = (int)list.servers.size();
    // The view's status message wins over the list's own message. With no servers the list's
    // message is left out here, because the empty panel below already shows it and it would
    // otherwise appear twice.
    const std::string& noticeText = !view.statusMessage.empty() || count == 0 ? view.statusMessage : list.message;
    const DevelopmentServersLayout l =
        ResolveDevelopmentServersLayout(PageContentWithoutSidebar(page), s, count, scroll, !noticeText.empty());

    DrawMenuIcon(MenuIcon::Lock, Rectangle{l.header.x, l.header.y + 8.0f * s, 28.0f * s, 28.0f * s}, menu_style::Cyan);
    DrawMenuTextFitted(Translate("Page réservée aux administrateurs. Ces serveurs n'admettent que leurs comptes."),
                       Rectangle{l.header.x + 40.0f * s, l.header.y, l.header.width - 40.0f * s, 44.0f * s}, 24.0f * s,
                       menu_style::Text, false);

    // The selected index can lie outside the list, for example -1 with nothing chosen, so it is
    // checked before it is used as a subscript.
    const bool valid = list.selectedIndex >= 0 && list.selectedIndex < count;
    if (count == 0) {
        // An empty list forgets its offset, so servers that arrive later start from the top.
        scroll = 0.0f;
        // The loading panel goes before the failure message, so a message does not show as an
        // unavailable list while this flag is set.
        if (list.state) {
            PageEmptyState(l.empty, Translate("CHARGEMENT"), Translate("La liste des serveurs de développement arrive..."),
                           MenuIcon::Wifi, s);
        } else if (!list.message.empty()) {
            PageEmptyState(l.empty, Translate("LISTE INDISPONIBLE"), list.message.c_str(), MenuIcon::Wifi, s);
        } else {
            PageEmptyState(l.empty, Translate("AUCUN SERVEUR"),
                           Translate("Aucun serveur de développement n'est inscrit pour le moment."), MenuIcon::Wifi, s);
        }
    } else {
        // Begin and end of the scroll area depend on the same flag and must stay paired around the
        // rows.
        if (l.scrolls) {
            (void)BeginMenuScroll(l.list, scroll);
        } else {
            // The rows of this frame were already placed with the old offset; the reset shows in
            // the next layout.
            scroll = 0.0f;
        }
        // Every row goes through registration, including those scrolled out of the viewport, so
        // controls are registered in list order whatever the offset.
        for (int i = 0; i < count; ++i) {
            const ac::DevelopmentServer& server = list.servers[(size_t)i];
            const Rectangle row = l.rows[(size_t)i];
            const int control = RegisterMenuControl(row, true, false);
            const bool focused = MenuControlFocused(control);
            const bool hovered = IsWidgetHovered(row);
            const bool selected = i == list.selectedIndex;
            const Status status = StatusOf(list, (size_t)i);
            // Measured with the same size, weight and spacing as the drawing below, because the
            // text's left edge is derived from this width.
            const float statusWidth =
                status.text.empty() ? 0.0f : MeasureMenuText(status.text.c_str(), 19.0f * s, true, kStatusSpacing).x;

            // Focus over selection over hover.
            const Color border = focused ? menu_style::Focus : selected ? hub_style::Gold : hub_style::Outline;
            // The floor of one pixel keeps the border visible at small scales: at 0.6 a resting
            // border is 1 pixel instead of 0.6, a focused one 1.2.
            const float borderWidth = focused ? std::max(2.0f * s, 1.0f) : std::max(s, 1.0f);
            const Color fill = focused || selected || hovered ? hub_style::Surface : kRowRest;
            DrawSdfBox(row, RowBox(fill, border, borderWidth, 6.0f * s), false);
            DrawMenuIcon(MenuIcon::Wifi, Rectangle{row.x + 20.0f * s, row.y + 21.0f * s, 28.0f * s, 28.0f * s},
                         selected ? hub_style::Gold : hub_style::Quiet);
            // Room kept free for the status on the name's line. At scale 1 with a 100-pixel
            // status, the name ends 142 pixels before the row's right edge and the status starts
            // 118 before it, which leaves a gap of 24.
            const float r = status.text.empty() ? 0.0f : statusWidth + 32.0f * s;
            DrawMenuTextFitted(server.name.c_str(),
                               Rectangle{row.x + 65.0f * s, row.y + 8.0f * s,
                                         std::max(row.width - 75.0f * s - r, 1.0f), 28.0f * s},
                               22.0f * s, hub_style::Label, true);
            // The description sits below the status line, so it may use the width that the name
            // has to give up.
            DrawMenuTextFitted(server.description.c_str(),
                               Rectangle{row.x + 65.0f * s, row.y + 34.0f * s, std::max(row.width - 75.0f * s, 1.0f),
                                         22.0f * s},
                               21.0f * s, hub_style::Quiet, false);
            // Pointer and focus navigation lead to the same action; the control index must be the
            // one registered for this row in this frame.
            if (IsWidgetClicked(row) || MenuControlAccepted(control)) {
                PlayUiClick();
                actions.developmentServerIndex = i;
            }
            if (!status.text.empty()) {
                DrawMenuText(status.text.c_str(),
                             Vector2{row.x + row.width - 18.0f * s - statusWidth, row.y + 12.0f * s}, 19.0f * s,
                             status.color, true, false, kStatusSpacing);
            }
        }
        // Closes the area opened before the loop, with the height of all rows rather than the
        // visible part.
        if (l.scrolls) EndMenuScroll(l.list, scroll, l.contentHeight);

        DrawHubContentPanel(l.detail, s, kHubPanelTop, kHubPanelBottom);
        if (valid) {
            const ac::DevelopmentServer& chosen = list.servers[(size_t)list.selectedIndex];
            DrawMenuTextFitted(chosen.name.c_str(), l.detailTitle, 27.0f * s, menu_style::White, true);
            MenuParagraph(chosen.description.c_str(), l.detailText, 21.0f * s, menu_style::Text);
        } else {
            MenuParagraph(Translate("Choisis un serveur dans la liste."), l.detailText, 21.0f * s, menu_style::Text);
        }
        // The button stays in place without a valid selection but is passed as disabled. The
        // request carries no index of its own: it is a flag beside the selection the client
        // already holds.
        if (HubInlineButton(l.join, Translate("REJOINDRE"), MenuIcon::PlayAgain, s, valid, HubButtonStyle::Primary)) {
            actions.developmentServerRequests[kJoinDevelopmentServerRequest] = true;
        }
    }
    // The same emptiness test was given to the layout, so the notice rectangle has been set
    // whenever this draws.
    if (!noticeText.empty()) DrawMenuTextFitted(noticeText.c_str(), l.notice, 22.0f * s, kNotice, false);
    // No path above returns early, so the shell opened at the top is closed in every case.
    EndPageShell(nullptr);
    // The page has no text field of its own, so it leaves none focused.
    view.focusedTextField = 0;
}

}  // namespace infra::ui

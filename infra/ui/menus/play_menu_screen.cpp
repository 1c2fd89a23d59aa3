/*
 * Draws the play hub's secondary links and, as a whole frame of its own, the panel for joining a
 * server by address. The two meet in one file-wide state: a click on the servers link opens it,
 * and DrawPlayServerAccess reads it on later calls to draw the panel or close it, judging by the
 * menu shown last frame. Placement is worked out apart from drawing, by functions that turn sizes
 * into rectangles. Clicks end up as fields of the actions, which the panel empties again when the
 * player goes back.
 */
#include "infra/ui/menus/play_menu_screen.h"

#include <algorithm>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/menus/global_header.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr int kAddressEntry = 2;  // the text-entry state while the address is edited
constexpr int kAddressBytes = 255;
constexpr int kAccountPage = 6;
// Matched against the menu of the last frame in DrawPlayServerAccess. The panel passes the second
// id to BeginModernMenu, so it recognises itself on the next frame.
constexpr int kConnectionMenu = 124;
constexpr int kServerAccessMenu = 126;
constexpr Color kButtonDark{23, 33, 40, 255};
constexpr Color kButtonLit{47, 63, 70, 255};
constexpr Color kOutlinedFill{71, 65, 49, 255};
constexpr Color kPlayPrimaryInk{42, 34, 25, 255};
constexpr Color kPrimaryFrom{248, 204, 135, 255};
constexpr Color kPrimaryTo{223, 172, 99, 255};
constexpr Color kPrimaryHoverFrom{255, 226, 161, 255};
constexpr Color kPrimaryHoverTo{241, 192, 113, 255};

// Lives across frames. ServerAccess returns a reference to this same object, so a change made
// through it counts at the next DrawPlayServerAccess.
detail::ServerAccessState serverAccess;

Modifier PlayMenuBox(Color fill, Color fillEnd, float angle, Color border, float width, float radius) {
    Modifier m;
    m.fill = fill;
    m.fillEnd = fillEnd;
    m.gradientAngle = angle;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

// Draws icon and text alone until the pointer or the focus is on the link, then adds the box.
// Registration comes first because its index is what the focus and accept queries take.
bool PlayLink(Rectangle r, const char* label, MenuIcon icon, float s) {
    const int index = RegisterMenuControl(r, true, false);
    const bool focused = MenuControlFocused(index);
    const bool hovered = IsWidgetHovered(r);
    Color content = menu_style::Text;
    if (hovered || focused) {
        DrawSdfBox(r,
                   PlayMenuBox(hub_style::Surface, hub_style::Surface, 0.0f,
                               focused ? menu_style::Focus : hub_style::Outline, focused ? 2.0f * s : s, 5.0f * s),
                   true);
        content = menu_style::White;
    }
    DrawMenuIcon(icon, Rectangle{r.x + 10.0f * s, r.y + (r.height - 21.0f * s) * 0.5f, 21.0f * s, 21.0f * s}, content);
    DrawMenuTextFitted(label, Rectangle{r.x + 40.0f * s, r.y, std::max(r.width - 50.0f * s, 1.0f), r.height}, 22.0f * s,
                       content, true);
    const bool clicked = IsWidgetClicked(r) || MenuControlAccepted(index);
    if (clicked) PlayUiClick();
    return clicked;
}

// Runs on frames where the panel was not open too, so the text-entry state is cleared only if it
// was; otherwise it would end an edit on another page.
void CloseServerAccess(ac::MenuViewState& view) {
    if (serverAccess.open) view.focusedTextField = 0;
    serverAccess = detail::ServerAccessState{};
}

Rectangle Up(Rectangle r, float by) { return Rectangle{r.x, r.y - by, r.width, r.height}; }

}  // namespace

namespace detail {
ServerAccessState& ServerAccess() { return serverAccess; }
}  // namespace detail

bool HubInlineButton(Rectangle r, const char* label, MenuIcon icon, float s, bool enabled, HubButtonStyle style) {
    const int index = RegisterMenuControl(r, enabled, false);
    const bool focused = MenuControlFocused(index);
    const bool hovered = enabled && IsWidgetHovered(r);
    const bool clicked = enabled && (IsWidgetClicked(r) || MenuControlAccepted(index));
    if (clicked) PlayUiClick();
    const FrameContext& frame = GetFrameContext();
    // Registration and input come before this test, so a button scrolled out of view keeps its
    // place among the controls and still reports an accept.
    if (frame.cullActive && !CheckCollisionRecs(frame.cull, r)) return clicked;

    Color fill = kButtonDark, fillEnd = kButtonDark, border = hub_style::Outline, content = menu_style::Muted;
    if (enabled) {
        switch (style) {
            case HubButtonStyle::Primary:
                fill = hovered ? kPrimaryHoverFrom : kPrimaryFrom;
                fillEnd = hovered ? kPrimaryHoverTo : kPrimaryTo;
                border = focused ? menu_style::Focus : hub_style::Gold;
                content = kPlayPrimaryInk;
                break;
            case HubButtonStyle::Outlined:
                fill = fillEnd = kOutlinedFill;
                border = focused ? menu_style::Focus : hub_style::Gold;
                content = hub_style::Gold;
                break;
            case HubButtonStyle::Plain:
            default:
                fill = fillEnd = hovered || focused ? kButtonLit : kButtonDark;
                border = focused ? menu_style::Focus : hovered ? hub_style::Quiet : hub_style::Outline;
                content = hub_style::Label;
                break;
        }
    }
    const float width = std::max(focused ? 2.0f * s : s, 1.0f);
    DrawSdfBox(r,
               PlayMenuBox(fill, fillEnd, style == HubButtonStyle::Primary && enabled ? 110.0f : 0.0f, border, width,
                           5.0f * s),
               true);

    // The icon's side: a button 54 high at scale 1 gets 19, one 30 high gets 16.2.
    const float z = std::min(0.54f * r.height, 19.0f * s);
    const float iconY = r.y + (r.height - z) * 0.5f;
    const bool hasIcon = icon != MenuIcon::None;
    if (label == nullptr || label[0] == '\0') {
        if (hasIcon) DrawMenuIcon(icon, Rectangle{r.x + (r.width - z) * 0.5f, iconY, z, z}, content);
        return clicked;
    }
    const float p = std::min(0.1f * r.width, 12.0f * s);
    if (hasIcon) DrawMenuIcon(icon, Rectangle{r.x + p, iconY, z, z}, content);
    const float k = hasIcon ? 7.0f * s + z : 0.0f;
    // The label takes its measured width unless the room is smaller. At scale 1 a 190 by 54 button
    // with an icon has padding 12 and k = 26, which leaves 190 - 26 - 24 = 140; a button too
    // narrow for both gets 0, not a negative width.
    const float labelWidth =
        std::min(MeasureMenuText(label, 20.0f * s, true, 0.025f).x + s, std::max(r.width - k - 2.0f * p, 0.0f));
    const float x = hasIcon ? r.x + k + p : r.x + (r.width - labelWidth) * 0.5f;
    DrawMenuTextFitted(label, Rectangle{x, r.y, labelWidth, r.height}, 20.0f * s, content, true);
    return clicked;
}

// One row from a width of 860 scaled units, with servers against the right edge; below that a grid
// of two by two. At scale 1 a width of 408 gives cells of 200, the right column at 208 and the
// second row 52 down.
PlaySecondaryLinks ResolvePlaySecondaryLinks(Rectangle links, float s) {
    const float x = links.x, y = links.y, w = links.width, h = 44.0f * s;
    if (w >= 860.0f * s) {
        return PlaySecondaryLinks{Rectangle{x, y, 175.0f * s, h}, Rectangle{x + 183.0f * s, y, 135.0f * s, h},
                                  Rectangle{x + 326.0f * s, y, 230.0f * s, h},
                                  Rectangle{x + w - 132.0f * s, y, 132.0f * s, h}};
    }
    const float cell = (w - 8.0f * s) / 2.0f;
    const float right = x + cell + 8.0f * s;
    const float below = y + h + 8.0f * s;
    return PlaySecondaryLinks{Rectangle{x, y, cell, h}, Rectangle{right, y, cell, h}, Rectangle{x, below, cell, h},
                              Rectangle{right, below, cell, h}};
}

// In the showcase, training and tutorial take their tiles' rectangles, and custom game moves to
// the left end of the freed row with the size it already had.
PlaySecondaryLinks ResolvePlaySecondaryLinks(const MatchmakingMenuLayout& layout) {
    const float s = layout.scale;
    const Rectangle l = layout.links;
    PlaySecondaryLinks links = ResolvePlaySecondaryLinks(l, s);
    if (!layout.showcase) return links;
    links.training = layout.trainingTile;
    links.tutorial = layout.tutorialTile;
    links.customGame.x = l.x;
    links.customGame.y = l.y;
    links.servers = Rectangle{l.x + l.width - 132.0f * s, l.y, 132.0f * s, 44.0f * s};
    return links;
}

// Drawing the links ends any text entry, on each call.
void DrawPlaySecondaryActions(ac::MenuViewState& view, ac::MenuActions& actions, const MatchmakingMenuLayout& layout) {
    const PlaySecondaryLinks links = ResolvePlaySecondaryLinks(layout);
    const float s = layout.scale;
    view.focusedTextField = 0;
    // The showcase draws training and tutorial as tiles of its own.
    if (!layout.showcase) {
        if (PlayLink(links.training, Translate("Entraînement"), MenuIcon::GraduationCap, s)) {
            actions.requestedPage = 12;
            actions.playModeChoice = 0;
        }
        if (PlayLink(links.tutorial, Translate("Tutoriel"), MenuIcon::BookOpen, s)) actions.requestedPage = 4;
    }
    if (PlayLink(links.customGame, Translate("Partie personnalisée"), MenuIcon::Users, s)) actions.requestedPage = 1;
    // The administrator test stands first, so for other players the link is neither drawn nor
    // registered as a control.
    if (view.account.isAdministrator && PlayLink(links.servers, Translate("Serveurs"), MenuIcon::Wifi, s)) {
        // Starts from a fresh state: no message from an earlier join and the scroll at the top.
        serverAccess = detail::ServerAccessState{true, false, 0.0f};
        // The hub is among the menus DrawPlayServerAccess accepts as last shown, so a click on the
        // matchmaking page also asks for the hub.
        if (view.currentPage == ac::kMatchmakingPage) actions.requestedPage = ac::kPlayHubPage;
    }
}

void DrawPlaySecondaryActions(ac::MenuViewState& view, ac::MenuActions& actions, Rectangle links, float s) {
    MatchmakingMenuLayout layout;
    layout.links = links;
    layout.scale = s;
    layout.columns = 2;
    DrawPlaySecondaryActions(view, actions, layout);
}

// Works out the back link first, then hangs the content below it. For 1400 by 800 the scale is 1,
// the side margin 28 and the content 820 wide; the link ends at 155.2, the title starts at 216,
// the input at 370 and the development link at 501.
PlayServerAccessLayout ResolvePlayServerAccessLayout(float W, float H) {
    const float e = std::clamp(std::min(H / 800.0f, W / 1400.0f), 0.6f, 1.4f);
    const float o = (W - 1430.0f * e) / 2.0f > 28.0f * e ? (W - 1430.0f * e) / 2.0f : 28.0f * e;
    const float F = W - 2.0f * o;
    const float T = std::min(F, 820.0f * e);

    const bool low = H < 460.0f;
    const float base = low ? 60.68f : 74.0f;
    const float v = 0.021f * W, b = 0.037f * W, a = 0.11f * W;
    float spanStart = 0.0f, spanWidth = 0.0f, y = 0.0f, linkWidth = 0.0f, linkHeight = 38.0f, g = 0.0f;
    if (W <= 600.0f) {
        spanStart = 12.0f, spanWidth = W - 24.0f, y = 95.0f, linkWidth = std::max(a, 44.0f), g = 133.0f;
    } else if (W <= 830.0f) {
        spanStart = 16.0f, spanWidth = W - 32.0f, y = low ? 101.0f : 119.0f, linkWidth = a, g = low ? 139.0f : 157.0f;
    } else if (0.076f * W <= 112.0f) {
        // This band reaches to a width of about 1473. The link's height stays 38 until 3.7 % of
        // the width passes it, near 1027, and its width stops growing at 160, near 1455.
        spanStart = 0.038f * W, spanWidth = 0.924f * W;
        y = v < 21.0f ? base + 21.0f : base + v;
        linkHeight = v < 21.0f || b < 38.0f ? 38.0f : b;
        linkWidth = linkHeight == b && a > 160.0f ? 160.0f : a;
        g = y + linkHeight;
    } else if (W - 112.0f < 1480.0f) {
        spanStart = 56.0f, spanWidth = W - 112.0f, y = v > 33.0f ? base + 33.0f : base + v;
        linkWidth = 160.0f, linkHeight = b, g = y + linkHeight;
    } else {
        // From a width of 1592 the span stays 1480 wide and is centred.
        spanStart = (W - 1480.0f) / 2.0f, spanWidth = 1480.0f, y = base + 33.0f;
        linkWidth = 160.0f, linkHeight = std::min(b, 60.0f), g = y + linkHeight;
    }

    // Field and button share a row only if the content is at least 650 scaled units wide. At 390
    // by 844 the scale is 0.6 and 356.4 is less than 390, so the button goes below the field.
    const bool stacked = 650.0f * e > T;
    // The title sits at 27 % of the height, or higher if the rows below need the room: they end
    // 329 units under it, or 395 when stacked. It never comes closer than 22 units to the back
    // link, so in a low window the content can pass the bottom and must scroll.
    const float t = std::max(std::min(H - e * (stacked ? 404.0f : 350.0f), 0.27f * H), g + 22.0f * e);
    PlayServerAccessLayout l;
    l.scale = e;
    l.back = Rectangle{spanStart + spanWidth - linkWidth, y, linkWidth, linkHeight};
    l.title = Rectangle{o, t, T, 62.0f * e};
    l.paragraph = Rectangle{o, t + 65.0f * e, T, 42.0f * e};
    l.label = Rectangle{o, t + 123.0f * e, T, 23.0f * e};
    l.input = Rectangle{o, t + 154.0f * e, stacked ? T : T - 202.0f * e, 54.0f * e};
    l.join = stacked ? Rectangle{o, l.input.y + 66.0f * e, 190.0f * e, 54.0f * e}
                     : Rectangle{o + T - 190.0f * e, l.input.y, 190.0f * e, 54.0f * e};
    l.message = Rectangle{o, l.join.y + 66.0f * e, T, 56.0f * e};
    l.developmentServers = Rectangle{o, l.message.y + 65.0f * e, std::min(390.0f * e, T), 44.0f * e};
    l.viewport = Rectangle{o, g + 8.0f * e, F + 14.0f, std::max(H - g - 17.0f * e, 1.0f)};
    return l;
}

// Call it before another screen begins its frame: each false return comes before BeginDrawing,
// while true means the frame is already finished.
bool DrawPlayServerAccess(ac::MenuViewState& view, ac::MenuActions& actions, bool locked) {
    MenuInteraction& menu = MenuInteractionState();
    const int prev = menu.menuId;  // the menu shown last frame
    if (!view.account.isAdministrator) {
        CloseServerAccess(view);
        return false;
    }
    // Any other page shown in between closes the panel.
    const bool mayShow = !locked && ((serverAccess.joinPending && prev == kAccountPage) || prev == ac::kPlayHubPage ||
                                     prev == ac::kDevelopmentServersPage || prev == kConnectionMenu ||
                                     prev == kServerAccessMenu);
    // The account page counts as a stop on the way only while a join is pending. Closing also
    // forgets the pending join and the scroll.
    if (!mayShow) {
        CloseServerAccess(view);
        return false;
    }
    if (!serverAccess.open) return false;

    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    PlayServerAccessLayout l = ResolvePlayServerAccessLayout(W, H);
    const float s = l.scale;
    BeginDrawing();
    DrawHubBackdrop(W, H, s);
    BeginMenuFrame(view);
    BeginModernMenu(view, kServerAccessMenu);

    const std::string& message = view.statusMessage;
    const bool showMessage = serverAccess.joinPending && !message.empty();
    const float m = showMessage ? MenuParagraphHeight(message.c_str(), l.message.width, 21.0f * s) : 0.0f;
    // The link moves by the excess over the old box height, so this must come before the box
    // grows. At scale 1 a message 80 high in a box of 56 pushes the link down by 24.
    l.developmentServers.y += std::max(m - l.message.height, 0.0f);
    l.message.height = std::max(m, l.message.height);

    const Rectangle viewport = l.viewport;
    const float content = l.developmentServers.y + l.developmentServers.height - viewport.y;
    const bool scrolls = viewport.height < content;
    if (scrolls) {
        // Clamped each frame, since a resize or a shorter message can leave the old offset past
        // the new end.
        serverAccess.scroll = std::min(std::max(serverAccess.scroll, 0.0f), content - viewport.height);
        BeginMenuScroll(viewport, serverAccess.scroll);
        // Shifting the rectangles themselves keeps drawing and hit tests together. The back link
        // is left out and stays in place.
        for (Rectangle* r : {&l.title, &l.paragraph, &l.label, &l.input, &l.join, &l.message, &l.developmentServers}) {
            *r = Up(*r, serverAccess.scroll);
        }
    } else {
        serverAccess.scroll = 0.0f;
    }

    DrawMenuTextFitted(Translate("Connexion directe"), l.title, 55.0f * s, hub_style::Label, true);
    MenuParagraph(Translate("Rejoins une partie avec l’adresse fournie par son hôte."), l.paragraph, 23.0f * s,
                  menu_style::Text);
    DrawMenuTextFitted(Translate("ADRESSE DU SERVEUR"), l.label, 18.0f * s, menu_style::Text, true);

    bool editing = view.focusedTextField == kAddressEntry;
    MenuInput(l.input, view.serverAddress, editing, s, Translate("Adresse IP ou domaine (port facultatif)"),
              kAddressBytes, false, true);
    view.focusedTextField = editing ? kAddressEntry : 0;
    const bool hasAddress = !view.serverAddress.empty();
    const bool join = HubInlineButton(l.join, Translate("Rejoindre"), MenuIcon::PlayAgain, s, hasAddress,
                                      HubButtonStyle::Primary);
    // Accept joins only while the address is being edited; an empty address blocks both ways.
    if (join || (editing && hasAddress && view.input.accept)) {
        actions.joinServer = true;
        serverAccess.joinPending = true;
    }
    // The connection's own words, untranslated.
    if (showMessage) MenuParagraph(message.c_str(), l.message, 21.0f * s, menu_style::White);

    // Back from the development servers the focus lands on their link.
    if (prev == ac::kDevelopmentServersPage && menu.focusShown) {
        // The count so far is the index the next control will get, so this has to stay directly
        // before the link's PlayLink.
        menu.focusIndex = menu.controlCount;
        view.focusedTextField = 0;
    }
    if (PlayLink(l.developmentServers, Translate("Serveurs de développement"), MenuIcon::Lock, s)) {
        // This is no page request, so the panel stays open and shows again after the development
        // servers page.
        actions.developmentServerRequests[kOpenDevelopmentServersRequest] = true;
    }
    // Back link and header follow the end of the scroll area, so they are not scrolled with it.
    if (scrolls) EndMenuScroll(viewport, serverAccess.scroll, content);

    const float factor = W <= 600.0f || H < 460.0f ? 0.82f : 1.0f;
    const bool back = PageTextLink(l.back, Translate("Retour"), MenuIcon::ArrowLeft, factor, false, true, true);
    DrawGlobalMenuHeader(view, actions, true);

    // A header request for the hub counts as going back too, and this test must precede the
    // general one below, which keeps the frame's actions.
    if (back || view.input.back || actions.requestedPage == ac::kPlayHubPage) {
        // Leaving discards whatever else the frame asked for, a join included.
        actions = ac::MenuActions{};
        actions.backConsumed = true;
        serverAccess.open = false;
        view.focusedTextField = 0;
    } else if (actions.requestedPage != -1) {
        serverAccess.open = false;
        view.focusedTextField = 0;
    }
    // Reached on closing frames as well, so what was begun above is ended in reverse order.
    EndModernMenu();
    EndFrame();
    EndDrawing();
    return true;
}

}  // namespace infra::ui

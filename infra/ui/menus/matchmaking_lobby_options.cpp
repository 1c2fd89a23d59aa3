/*
 * Draws the lobby's casual or ranked choice, its status sentence and its search button, and
 * records clicks in MenuActions. DrawMatchmakingLobbyOptions looks up the selected mode once and
 * passes it to the status text and to SearchAction, which picks the button that suits the account
 * and the snapshot. MatchmakingPrimaryButton is the button behind all those cases and serves the
 * flow panel too. The queue under the current press, the button's light and the clock override are
 * file-wide state that lasts between frames, so the code expects a single caller at a time.
 */
#include "infra/ui/menus/matchmaking_lobby_options.h"

#include <algorithm>
#include <string>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/menus/matchmaking_menu_layout.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/matchmaking_mode_summary.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr Color kLobbyNoticeText{255, 176, 155, 255};
constexpr Color kPrimaryInk{40, 32, 22, 255};
constexpr Color kPressedFill{220, 174, 108, 255};
// A full fade takes an eighth of a second.
constexpr float kLightRate = 8.0f;  // light per second

double (*clockOverride)() = nullptr;
std::string pressedQueue;  // the selected queue when a press began on the search button

// One record serves whichever primary button is drawn, so it suits one such button per frame; a
// second would step the same light again.
struct PrimaryLight {
    float light = 0.0f;
    double lastPaint = 0.0;
    // Starting at -1 makes the first paint on a page with any other menuId jump to its target
    // instead of fading in.
    int previousPage = -1;
};
PrimaryLight primary;

Modifier Box(Color fill, Color border, float borderWidth, float radius) {
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {borderWidth, borderWidth, borderWidth, borderWidth};
    m.radii = {radius, radius, radius, radius};
    return m;
}

// Null counts as not offered, so a failed lookup can be passed in directly.
bool Offered(const ac::MatchmakingMode* mode) { return mode != nullptr && mode->enabled && mode->available; }

// The casual or ranked radio choice; true when picked.
bool QueueChoice(const ac::MenuViewState& view, Rectangle r, const char* label, const std::string& queue, float s) {
    const ac::MatchmakingView& m = view.matchmaking;
    const bool enabled = m.snapshotReceived && !m.busy;
    const bool selected = m.selectedQueue == queue;
    // Registered even when disabled; the index links this row to menu focus and to
    // MenuControlAccepted below.
    const int index = RegisterMenuControl(r, enabled, false);
    const bool focused = MenuControlFocused(index);
    const bool hovered = IsWidgetHovered(r);
    Color color = menu_style::Muted;
    const Color shade = Fade(menu_style::Raised, 0.35f);
    // Focus wins over hover, so a row that has both shows the focus border. A disabled row stays
    // muted even when it is the selected one.
    if (enabled && focused) {
        DrawAngledPanel(r, 3.0f * s, menu_style::Raised, shade, menu_style::Focus, std::max(2.0f * s, 1.5f), 0);
        color = menu_style::White;
    } else if (enabled && hovered) {
        DrawAngledPanel(r, 3.0f * s, menu_style::Raised, shade, Color{}, 0.0f, 0);
        color = menu_style::White;
    } else if (enabled) {
        color = selected ? menu_style::White : menu_style::Text;
    }
    const Rectangle ring{r.x + 7.0f * s, r.y + (r.height - 16.0f * s) / 2.0f, 16.0f * s, 16.0f * s};
    DrawSdfBox(ring, Box(Color{}, color, std::max(1.5f * s, 1.0f), 8.0f * s), true);
    if (selected) {
        DrawSdfBox(Rectangle{ring.x + 4.0f * s, ring.y + 4.0f * s, 8.0f * s, 8.0f * s}, Box(color, Color{}, 0.0f, 4.0f * s),
                   true);
    }
    DrawMenuTextFitted(label, Rectangle{r.x + 33.0f * s, r.y, r.width - 38.0f * s, r.height}, 24.0f * s, color,
                       selected);
    // Picking the queue that is already selected also returns true.
    const bool picked = enabled && (IsWidgetClicked(r) || MenuControlAccepted(index));
    if (picked) PlayUiClick();
    return picked;
}

// The family test is part of the result, so SearchAction can read family->casualQueue after a true
// answer without checking again.
bool RankedBlockedFor(const ac::MenuViewState& view, const ac::MatchmakingMode* mode,
                      const ac::MatchmakingFamily* family) {
    const ac::MatchmakingView& m = view.matchmaking;
    return m.snapshotReceived && mode != nullptr && m.polled && Offered(mode) && mode->ranked && family != nullptr &&
           MatchmakingRankedBlocked(m);
}

// Every path draws exactly one primary button, which suits the single light record. The early
// returns matter: falling through would draw a second button over the first.
void SearchAction(const ac::MenuViewState& view, const ac::MatchmakingMode* mode, const ac::MatchmakingFamily* family,
                  Rectangle action, float s, ac::MenuActions& actions, bool& focusSearch) {
    const ac::MatchmakingView& m = view.matchmaking;
    const bool still = view.reduceMenuMotion;
    const FrameContext& frame = GetFrameContext();
    // Has to run before the press test further down, which may set pressedQueue in this same
    // frame. The value survives while the button is held and on the release frame, where it is
    // compared; a new press or an idle frame clears it.
    if (frame.pressed || (!frame.down && !frame.released)) pressedQueue.clear();

    if (!view.account.canPlayPublic) {
        const bool service = view.account.hasAccountService;
        if (MatchmakingPrimaryButton(action, Translate(service ? "SE CONNECTER" : "EN LIGNE INDISPONIBLE"),
                                     MenuIcon::User, s, service, still)) {
            actions.signIn = true;
        }
        return;
    }

    const bool blocked = RankedBlockedFor(view, mode, family);
    if (blocked) {
        const ac::MatchmakingMode* casual =
            family->casualQueue.empty() ? nullptr : ac::FindPublicQueue(m, family->casualQueue);
        // With ranked play blocked, the button only switches to the casual queue, and searching
        // takes another click. If the casual queue isn't offered either, control falls to the
        // disabled button at the end.
        if (Offered(casual)) {
            if (MatchmakingPrimaryButton(action, Translate("PASSER EN NON CLASSÉ"), MenuIcon::ChevronRight, s, !m.busy,
                                         still)) {
                actions.matchmakingQueue = family->casualQueue;
            }
            return;
        }
    } else if (m.snapshotReceived && mode != nullptr && m.polled && Offered(mode) && !m.busy) {
        // Focus is aimed at controlCount, the place the button takes when it registers, so this
        // has to come before the button call. Clearing accepted keeps an accept already pending in
        // this frame from starting a search. The request stays set until a frame where searching
        // is possible.
        if (focusSearch) {
            MenuInteraction& menu = MenuInteractionState();
            menu.focusIndex = menu.controlCount;
            menu.accepted = false;
            menu.navigated = menu.focusShown;
            focusSearch = false;
        }
        if (IsWidgetPressed(action)) pressedQueue = mode->id;
        // A release only starts the search the press on this button began.
        const bool enabled = !frame.released || pressedQueue == mode->id;
        if (MatchmakingPrimaryButton(action, Translate("LANCER LA RECHERCHE"), MenuIcon::PlayAgain, s, enabled, still)) {
            actions.matchmakingQueue = mode->id;
            actions.joinMatchmaking = true;
        }
        return;
    }

    // Retry takes the place of search only when an error came before any snapshot; once a snapshot
    // is in, the error shows in the status text alone.
    if (!blocked && !m.snapshotReceived && !m.error.empty()) {
        if (!m.busy) {
            if (MatchmakingPrimaryButton(action, Translate("RÉESSAYER"), MenuIcon::ChevronRight, s, m.polled, still)) {
                actions.retryMatchmaking = true;
            }
        } else {
            MatchmakingPrimaryButton(action, Translate("DEMANDE EN COURS"), MenuIcon::ChevronRight, s, false, still);
        }
        return;
    }
    // The result can be ignored because a disabled button never reports a click.
    MatchmakingPrimaryButton(action, Translate(m.busy ? "DEMANDE EN COURS" : "LANCER LA RECHERCHE"),
                             MenuIcon::PlayAgain, s, false, still);
}

}  // namespace

namespace detail {

// Null goes back to GetTime. The override drives this button's light as well as the flow panel's
// ring and spinner.
void SetMatchmakingClock(double (*clock)()) { clockOverride = clock; }
double MatchmakingNow() { return clockOverride != nullptr ? clockOverride() : GetTime(); }

// Leaves the clock override alone; only SetMatchmakingClock changes it.
void ResetMatchmakingLobbyOptions() {
    pressedQueue.clear();
    primary = PrimaryLight{};
}

LobbyStatus MatchmakingLobbyStatus(const ac::MenuViewState& view, const ac::MatchmakingMode* mode) {
    const ac::AccountView& account = view.account;
    const ac::MatchmakingView& m = view.matchmaking;
    LobbyStatus status;
    // Follows the error alone, whichever sentence is chosen below.
    status.notice = !m.error.empty();
    if (!account.hasAccountService) {
        status.text = Translate("L'entraînement et les parties personnalisées sont disponibles en jeu local.");
    } else if (account.canPlayPublic) {
        if (!m.polled) {
            status.text = Translate("Le service multijoueur est indisponible.");
        } else if (!m.error.empty()) {
            status.text = m.error;
        } else if (m.snapshotReceived && mode == nullptr) {
            // Mode is null when the selected queue isn't listed or when no family was given.
            status.text.clear();
        } else if (m.snapshotReceived && Offered(mode) && mode->ranked && MatchmakingRankedBlocked(m)) {
            status.text = Translate("L'accès au classé est suspendu pour ce compte.");
        } else if (m.snapshotReceived && Offered(mode)) {
            status.text = MatchmakingModeSummary(*mode);
        } else if (m.snapshotReceived) {
            status.text = Translate("Cette file est indisponible pour le moment.");
        } else {
            status.text = Translate("Chargement des files d'attente.");
        }
    } else if (account.canPlayLocal) {
        status.text = Translate("Connecte-toi pour jouer en ligne. Le jeu local reste accessible.");
    } else {
        status.text = Translate("Connecte-toi pour rejoindre une partie en ligne.");
    }
    return status;
}

}  // namespace detail

void DrawMatchmakingLobbyOptions(const ac::MenuViewState& view, ac::MenuActions& actions,
                                 const ac::MatchmakingFamily* family, Rectangle block, float s, bool& focusSearch) {
    const ac::MatchmakingView& m = view.matchmaking;
    // Without a family the mode stays null even if a queue is selected, which rules out the search
    // button.
    const ac::MatchmakingMode* mode = family != nullptr ? ac::FindPublicQueue(m, m.selectedQueue) : nullptr;
    float labelWidth = 0.0f;
    for (const char* label : {"Non classé", "Classé"}) {
        // The selected label is drawn bold, so both weights are measured and the widest is kept;
        // the layout then doesn't shift when the choice changes.
        for (const bool bold : {false, true}) {
            labelWidth = std::max(labelWidth, MeasureMenuText(Translate(label), 24.0f * s, bold, 0.025f).x);
        }
    }
    const MatchmakingChoiceLayout c = ResolveMatchmakingChoices(block, s, labelWidth);
    if (family != nullptr) {
        if (!family->casualQueue.empty() && !family->rankedQueue.empty()) {
            if (QueueChoice(view, c.casual, Translate("Non classé"), family->casualQueue, s)) {
                actions.matchmakingQueue = family->casualQueue;
            }
            if (QueueChoice(view, c.ranked, Translate("Classé"), family->rankedQueue, s)) {
                actions.matchmakingQueue = family->rankedQueue;
            }
        } else {
            // A family with a single queue leaves nothing to choose, so its label is plain text
            // and no control is registered.
            DrawMenuTextFitted(Translate(family->casualQueue.empty() ? "Classé" : "Non classé"), c.casual, 24.0f * s,
                               menu_style::White, true);
        }
    }
    // A pick made above has only been written to actions, so the status and the button still
    // describe the old selection in this frame.
    const detail::LobbyStatus status = detail::MatchmakingLobbyStatus(view, mode);
    MenuParagraph(status.text.c_str(), c.status, 20.0f * s, status.notice ? kLobbyNoticeText : menu_style::Text);
    SearchAction(view, mode, family, c.action, s, actions, focusSearch);
}

bool MatchmakingPrimaryButton(Rectangle r, const char* label, MenuIcon icon, float s, bool enabled, bool reduceMotion) {
    const int index = RegisterMenuControl(r, enabled, false);
    const bool focused = MenuControlFocused(index);
    const bool hovered = enabled && IsWidgetHovered(r);
    const bool pressedLook = hovered && GetFrameContext().down;
    const bool clicked = enabled && (IsWidgetClicked(r) || MenuControlAccepted(index));

    const float target = hovered || focused ? 1.0f : 0.0f;
    const double now = detail::MatchmakingNow();
    const int page = MenuInteractionState().menuId;
    if (reduceMotion || !enabled) {
        primary.light = target;
    } else if (page == primary.previousPage) {
        // At 60 frames per second each step is about 0.13, so a fade takes some eight frames. The
        // clamp keeps a long pause from overshooting, and a clock that runs backwards gives a step
        // of 0, never a negative one that would put the next clamp's bounds out of order.
        const float step = std::clamp((float)(now - primary.lastPaint) * kLightRate, 0.0f, 1.0f);
        primary.light += std::clamp(target - primary.light, -step, step);
    } else {
        primary.light = target;
    }
    // Updated on every branch, so that a later fade measures only the time since the last paint.
    primary.lastPaint = now;
    primary.previousPage = page;
    const float light = primary.light;

    Rectangle box = r;
    Color fill = hub_style::Surface, border = hub_style::Outline, content = hub_style::Quiet;
    if (enabled && pressedLook) {
        fill = kPressedFill, border = hub_style::Gold, content = kPrimaryInk;
        // Only the drawn box sinks; hit tests keep using r, so the press can't move the button
        // from under the pointer.
        if (!reduceMotion) box.y += s;
    } else if (enabled) {
        // Light stays within 0 and 1, so the channels stay within a byte: full light gives 254,
        // 211, 142.
        fill = Color{(unsigned char)(242.0f + 12.0f * light), (unsigned char)(197.0f + 14.0f * light),
                     (unsigned char)(127.0f + 15.0f * light), 255};
        border = hub_style::Gold, content = kPrimaryInk;
    }
    if (focused) border = menu_style::Focus;
    DrawSdfBox(box, Box(fill, border, focused ? 2.0f * s : s, 5.0f * s), true);

    const float z = std::min(0.49f * r.height, 26.0f * s);
    const float slide = reduceMotion ? 0.0f : 3.0f * s * light;
    DrawMenuIcon(icon, Rectangle{r.x + r.width - 25.0f * s - z + slide, box.y + (r.height - z) / 2.0f, z, z}, content);
    // The width leaves out the icon and its margins but not the slide, so the label stays still
    // while the icon moves. With s = 1 and a 372 by 50 button, the icon is 24.5 wide and the label
    // gets 283.5.
    DrawMenuTextFitted(label, Rectangle{r.x + 27.0f * s, box.y, r.width - 25.0f * s - z - 12.0f * s - 27.0f * s, r.height},
                       25.0f * s, content, true);
    if (clicked) PlayUiClick();
    return clicked;
}

}  // namespace infra::ui

/*
 * Joins the managed match state with matchmaking ratings into player cards, lays them out in a
 * scrollable grid and paints the lobby over the window. DrawRankedWaitingLobby runs the frame: it
 * checks visibility, builds the cards, resolves the layout, applies input, resolves the layout
 * again and then draws. The layout functions are pure calculations, which lets the grid serve
 * other panels too. The scroll offset and the key of the match it belongs to live in the shared
 * render state between frames.
 */
#include "infra/ui/menus/ranked_waiting_lobby.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "application/managed_match_messages.h"
#include "infra/draw/menu_text.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/scroll_fade.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
namespace i18n = application::client::i18n;

constexpr float kScrollLane = 14.0f;  // window pixels kept free for the scrollbar
// Multiplied by the layout scale when used, unlike the scrollbar lane, which stays in window
// pixels.
constexpr float kScrollStep = 88.0f;

// Bounded by the array size, so a larger count in the message cannot lead the loops past the
// participants.
int ParticipantCount(const application::MsgManagedMatchState& state) {
    return std::min<int>(state.participantCount, (int)state.participants.size());
}

// The local card's frame: the equipped one when the account may show it.
std::optional<int32_t> EquippedLobbyFrame(const std::string& playerId) {
    const ac::frame_detail::Store& store = ac::frame_detail::Data();
    // The store describes a single account, so another player's id yields no override. The empty
    // check keeps two missing ids from counting as a match.
    if (store.publicAccountId.empty() || store.publicAccountId != playerId) return std::nullopt;
    const ac::frame_detail::AccountFrames& record = ac::frame_detail::Account(playerId);
    const int e = record.equipped;
    // A tier frame needs that tier to have been reached: equipped 5 with highestTier 3 gives no
    // override, and the card shows its rated tier's frame.
    if (e >= 0 && e <= 9 && record.highestTier >= e) return e;
    if ((e == 10 || e == 11) && store.administrator) return e;
    return std::nullopt;
}

}  // namespace

bool RankedLobbyVisible(const ac::ManagedMatchView& view) {
    const auto& state = view.state;
    // The state is tested first because the other conditions read through it;
    // DrawRankedWaitingLobby relies on this check before it dereferences the state.
    return state && std::string_view(state->mode).starts_with("ranked_") &&
           (state->phase == 0 || state->phase == 1 || state->phase == 3);
}

std::vector<RankedPlayerCardData> RankedLobbyPlayers(const ac::ManagedMatchView& view,
                                                     const std::array<application::CosmeticLoadout, 16>& loadouts) {
    std::vector<RankedPlayerCardData> cards;
    if (!view.state) return cards;
    const application::MsgManagedMatchState& state = *view.state;
    for (int i = 0; i < ParticipantCount(state); ++i) {
        const application::NetManagedMatchParticipant& p = state.participants[(size_t)i];
        RankedPlayerCardData card;
        card.displayName = p.displayName;
        // Loadouts are indexed by slot, not by position in the participant list. A slot outside 0
        // to 15 gets a default loadout.
        card.loadout = p.slot >= 0 && p.slot <= 15 ? loadouts[(size_t)p.slot] : application::CosmeticLoadout{};
        // Rating and match count come from the matchmaking entry with the same player id. The
        // match state's name has priority and the matchmaking name only fills an empty one. With
        // no matching entry the rank stays unavailable.
        for (const ac::MatchmakingParticipant& m : view.participants) {
            if (m.playerId != p.playerId) continue;
            card.rating = m.rating;
            card.rankedPlayed = m.played;
            if (card.displayName.empty()) card.displayName = m.displayName;
            break;
        }
        // The local player is recognised by slot here, while the frame lookup checks the account
        // id as well; both must agree for an equipped frame to show.
        card.local = p.slot == view.localEntry;
        if (card.local) card.frameTier = EquippedLobbyFrame(p.playerId);
        // A disconnected player keeps ready at false even if the state still marks them ready, so
        // the reconnecting line is not drawn in the ready colour.
        if (p.connected) {
            card.ready = p.ready;
            card.status = i18n::Translate(p.ready ? "Prêt" : "Préparation");
        } else {
            card.status = i18n::Translate("Reconnexion");
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

// Fills the cells row by row from the area's top left. The area's height is not used: rows may run
// past it, and the caller compares contentHeight with its own space.
RankedPlayerGrid ResolveRankedPlayerGrid(Rectangle area, int count, float scale) {
    RankedPlayerGrid grid;
    const float g = 12.0f * scale, hc = 118.0f * scale;
    count = std::clamp(count, 0, 16);
    // These thresholds are window pixels and ignore the scale.
    const int most = area.width >= 1000.0f ? 4 : area.width >= 480.0f ? 2 : 1;
    // There is at least one column even for zero cards, since the divisions below need it. Three
    // cards in a wide area give three columns, not four with a gap.
    grid.columns = count < 2 ? 1 : std::min(count, most);
    grid.count = count;
    // At scale 1, a width of 1000 with four columns gives (1000 - 14 - 36) / 4 = 237.5 per card.
    const float wc = std::max((area.width - kScrollLane - (float)(grid.columns - 1) * g) / (float)grid.columns, 1.0f);
    for (int i = 0; i < count; ++i) {
        grid.cells[(size_t)i] = Rectangle{area.x + (float)(i % grid.columns) * (wc + g),
                                          area.y + (float)(i / grid.columns) * (hc + g), wc, hc};
    }
    // Rounds up: five cards in four columns take two rows, 2 * 118 + 12 = 248 units high at scale
    // 1.
    const int rows = (count + grid.columns - 1) / grid.columns;
    grid.contentHeight = rows == 0 ? 0.0f : (float)rows * hc + (float)(rows - 1) * g;
    return grid;
}

// Resolves the grid at the panel's inner width, since the column count and so the height depend on
// it. With no cards the 72-unit minimum leaves room for the message, 150 units in all.
float RankedRosterPanelHeight(float width, int count, float scale) {
    const RankedPlayerGrid grid = ResolveRankedPlayerGrid(Rectangle{0.0f, 0.0f, width - 32.0f * scale, 0.0f}, count, scale);
    return 78.0f * scale + std::max(grid.contentHeight, 72.0f * scale);
}

RankedLobbyLayout ResolveRankedLobbyLayout(float W, float H, int n, float scroll) {
    RankedLobbyLayout l;
    // The tighter dimension decides: 1280 x 720 gives 1, while 1920 x 1080 would give 1.5 and is
    // held at 1.25. Below the lower bound the layout stops shrinking.
    const float e = std::clamp(std::min(H / 720.0f, W / 1280.0f), 0.72f, 1.25f);
    l.scale = e;
    const float pw = std::min(W - 32.0f, 1160.0f);
    const float px = (W - pw) / 2.0f;
    l.panel = Rectangle{px, 16.0f, pw, H - 32.0f};
    l.title = Rectangle{px + 22.0f * e, 16.0f + 16.0f * e, pw - 44.0f * e, 72.0f * e};
    // The 151 units are 100 above for the title and 51 below. The footer begins 40 units above the
    // panel's bottom, which leaves an 11-unit gap after the roster.
    l.roster = Rectangle{px + 18.0f * e, 16.0f + 100.0f * e, pw - 36.0f * e, H - 32.0f - 151.0f * e};
    l.footer = Rectangle{px + 18.0f * e, H - 16.0f - 40.0f * e, pw - 36.0f * e, 28.0f * e};
    l.grid = ResolveRankedPlayerGrid(l.roster, n, e);
    l.maxScroll = std::max(l.grid.contentHeight - l.roster.height, 0.0f);
    // The clamped value is returned in the layout so the caller can store it; an offset past the
    // end after a window resize is pulled back here.
    l.scroll = scroll < 0.0f ? 0.0f : std::min(scroll, l.maxScroll);
    // Only the cells move. contentHeight stays the full height, which maxScroll and the scrollbar
    // thumb depend on.
    for (int i = 0; i < l.grid.count; ++i) l.grid.cells[(size_t)i].y -= l.scroll;
    return l;
}

namespace detail {

std::string RankedLobbyStatus(uint8_t phase, uint64_t countdownMs) {
    if (phase == 1 && countdownMs > 0) {
        // Rounds up to whole seconds: 2001 ms reads 3 and 1 ms still reads 1, so the countdown
        // does not show 0 before the imminent text takes over.
        return std::string(i18n::Translate("Départ dans ")) + std::to_string((countdownMs + 999) / 1000) + " s";
    }
    if (phase == 1) return i18n::Translate("Départ imminent");
    if (phase == 3) return i18n::Translate("Reconnexion en cours");
    return i18n::Translate("Préparation des joueurs");
}

}  // namespace detail

bool DrawRankedWaitingLobby(const ac::ManagedMatchView& view, bool acceptInput, int gamepadSteps,
                            const std::array<application::CosmeticLoadout, 16>& loadouts, float coveredBottom) {
    if (!RankedLobbyVisible(view)) return false;
    const application::MsgManagedMatchState& state = *view.state;
    auto& render = render_internal::GetRenderState();
    // A change of match, allocation or mode starts the list at the top again instead of keeping
    // the previous group's offset.
    const std::string key = state.matchId + ":" + state.allocationId + ":" + state.mode;
    if (key != render.rankedLobbyKey) {
        render.rankedLobbyKey = key;
        render.rankedLobbyScroll = 0.0f;
    }
    const std::vector<RankedPlayerCardData> cards = RankedLobbyPlayers(view, loadouts);
    // A replay's bar covers the bottom: under its 245 alpha the lobby's
    // footer showed faintly through the time line, so the lobby keeps above it.
    const float W = (float)GetScreenWidth(), H = std::max((float)GetScreenHeight() - std::max(coveredBottom, 0.0f), 1.0f);
    const int n = (int)cards.size();
    // This first pass pulls the stored offset into the current range and provides the scale, page
    // height and maxScroll that the input below needs.
    RankedLobbyLayout layout = ResolveRankedLobbyLayout(W, H, n, render.rankedLobbyScroll);
    const float e = layout.scale;
    float target = layout.scroll;
    if (acceptInput) {
        // A positive wheel value means scrolling up, hence the minus; gamepad steps already count
        // downwards.
        target += (float)gamepadSteps * kScrollStep * e - GetMouseWheelMove() * kScrollStep * e;
        if (IsKeyPressed(KEY_PAGE_DOWN)) target += 0.8f * layout.roster.height;
        if (IsKeyPressed(KEY_PAGE_UP)) target -= 0.8f * layout.roster.height;
        // Home and End assign the target and so override any wheel, gamepad or page movement of
        // the same frame.
        if (IsKeyPressed(KEY_HOME)) target = 0.0f;
        if (IsKeyPressed(KEY_END)) target = layout.maxScroll;
    }
    // The second pass clamps the new target and moves the cells, so input takes effect in this
    // frame. What is stored is the clamped offset, so scrolling past an end does not build up
    // distance to undo.
    layout = ResolveRankedLobbyLayout(W, H, n, target);
    render.rankedLobbyScroll = layout.scroll;

    DrawRectangleRec(Rectangle{0.0f, 0.0f, W, H}, Fade(menu_style::Ink, 0.95f));
    DrawAngledPanel(layout.panel, 10.0f * e, menu_style::Surface, menu_style::Ink, menu_style::Frame, e, 0);

    const Rectangle& title = layout.title;
    const float side = std::min(196.0f * e, 0.29f * title.width);
    const float lw = title.width - side - 20.0f * e;
    const std::string modeTitle = MatchmakingModeTitle(state.mode, nullptr);
    DrawMenuTextFitted(modeTitle.c_str(), Rectangle{title.x, title.y, lw, 21.0f * e}, 18.0f * e, menu_style::Cyan,
                       true);
    const std::string status = detail::RankedLobbyStatus(state.phase, view.countdownMs);
    DrawMenuTextFitted(status.c_str(), Rectangle{title.x, title.y + 25.0f * e, lw, 44.0f * e}, 39.0f * e,
                       menu_style::White, true, true);

    const float x2 = title.x + title.width - side;
    // The counter shows ready players, except in phase 3, where it is recounted from the
    // connection flags. The segments below are filled from the same number.
    int j = state.readyPlayers;
    const char* label = "JOUEURS PRÊTS";
    if (state.phase == 3) {
        j = 0;
        for (int i = 0; i < ParticipantCount(state); ++i) j += state.participants[(size_t)i].connected ? 1 : 0;
        label = "EN LIGNE";
    }
    DrawMenuTextFitted(i18n::Translate(label), Rectangle{x2, title.y, side, 21.0f * e}, 17.0f * e, menu_style::Text,
                       true);
    const std::string counter = std::to_string(j) + " / " + std::to_string(state.expectedPlayers);
    DrawMenuTextFitted(counter.c_str(), Rectangle{x2, title.y + 20.0f * e, side, 35.0f * e}, 34.0f * e,
                       state.phase == 1 ? menu_style::Accent : menu_style::White, true);
    const int m = std::min<int>(state.expectedPlayers, 16);
    if (m > 0) {
        // The segments share the width left after 2-unit gaps: four players in 196 units at scale
        // 1 get (196 - 6) / 4 = 47.5 each.
        const float sw = (side - (float)(m - 1) * 2.0f * e) / (float)m;
        for (int k = 0; k < m; ++k) {
            DrawRectangleRec(Rectangle{x2 + (float)k * (sw + 2.0f * e), title.y + 60.0f * e, sw, 4.0f * e},
                             k < j ? menu_style::Cyan : menu_style::Frame);
        }
    }

    const Rectangle& roster = layout.roster;
    ScrollFadeEdges fades{};
    int fadeSlot = -1;
    if (std::isfinite(layout.scroll) && std::isfinite(layout.maxScroll) && layout.maxScroll > 0.0f) {
        const float quarter = 0.25f * roster.height;
        // Each fade grows with the distance hidden beyond its edge, up to 16 pixels or a quarter
        // of the roster. At scroll 5 the top fade is 5 pixels, and at either end of the list that
        // side's fade is 0.
        fades.start = std::min({layout.scroll, 16.0f, quarter});
        fades.end = std::min({layout.maxScroll - layout.scroll, 16.0f, quarter});
        const ScrollFadeOperations& backend = ScrollFadeBackend();
        if (roster.width > 0.0f && roster.height > 0.0f && (fades.start > 0.0f || fades.end > 0.0f) &&
            backend.capture != nullptr) {
            // The capture is taken before any card is drawn and completed by finish after the
            // scissor ends. A slot of -1 means there is nothing to finish.
            fadeSlot = backend.capture(roster, ScrollAxis::Vertical, fades);
        }
    }
    ApplyMenuScissor(roster);
    for (int k = 0; k < layout.grid.count; ++k) {
        const Rectangle cell = layout.grid.cells[(size_t)k];
        // Cards wholly above or below the roster are skipped; partly visible ones are drawn and
        // cut by the scissor.
        if (cell.y + cell.height <= roster.y || cell.y >= roster.y + roster.height) continue;
        DrawRankedPlayerCard(cell, cards[(size_t)k], e);
    }
    if (cards.empty()) {
        DrawMenuTextFitted(i18n::Translate("Les identités du groupe seront actualisées."), roster, 23.0f * e,
                           menu_style::Text, false);
    }
    EndScissorMode();
    if (fadeSlot >= 0 && ScrollFadeBackend().finish != nullptr) ScrollFadeBackend().finish(fadeSlot, fades);

    if (layout.maxScroll > 0.0f) {
        // The thumb takes the visible share of the track: a 400-pixel roster over 800 pixels of
        // content gives 200. The 24-pixel minimum keeps it visible for long lists. The division is
        // sound because a positive maxScroll implies a positive contentHeight.
        const float th = std::max(roster.height * roster.height / layout.grid.contentHeight, 24.0f);
        const float tx = roster.x + roster.width - 7.0f;
        DrawRectangleRec(Rectangle{tx, roster.y, 5.0f, roster.height}, Color{28, 48, 70, 220});
        // The thumb travels over the track minus its own height, so it touches the bottom exactly
        // when scroll equals maxScroll.
        DrawRectangleRec(
            Rectangle{tx, roster.y + (roster.height - th) * layout.scroll / layout.maxScroll, 5.0f, th},
            Color{77, 159, 181, 255});
    }
    // The scrolling hint has priority over the phase texts whenever the cards overflow the roster.
    const char* footer = layout.maxScroll > 0.0f
                             ? "Parcourir le groupe \u00B7 Molette, Page haut/bas ou croix directionnelle"
                         : state.phase == 3 ? "En attente du retour des joueurs déconnectés."
                                            : "Le départ est automatique quand tous les joueurs sont prêts.";
    DrawMenuTextFitted(i18n::Translate(footer), layout.footer, 18.0f * e, menu_style::Text, false);
    return true;
}

}  // namespace infra::ui

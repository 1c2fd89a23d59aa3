/*
 * Builds ranked card data from the menu view and passes it to the shared grid and card drawing.
 * AssignmentRosterCards and RankIdentityCard only assemble data; the two Draw functions place and
 * paint it. The group path draws a panel and title first, then lays its cards out with
 * ResolveRankedPlayerGrid, while the identity path sends one compact card straight to
 * DrawRankedPlayerCard. Both paths take the local player's frame from EquippedFrame, and no state
 * is kept here between calls.
 */
#include "infra/ui/menus/ranked_assignment_roster.h"

#include <algorithm>
#include <optional>

#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/ui/menus/ranked_waiting_lobby.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr int kSignedInWithSession = 3;
// Matches the 16 cells of RankedPlayerGrid, whose resolver clamps its count to the same number.
constexpr size_t kMostCards = 16;

// The signed-in player's frame: a tier frame already reached, or an
// administrator's frame while signed in as one.
std::optional<int32_t> EquippedFrame(const ac::AccountView& account) {
    if (account.playerId.empty()) return std::nullopt;
    const ac::frame_detail::AccountFrames& record = ac::frame_detail::Account(account.playerId);
    const int32_t e = record.equipped;
    // Frames 0 to 9 must have been reached: with highestTier 6, an equipped 4 is shown, but an
    // equipped 7 gives no override and the card falls back to the frame of its rated tier.
    if (e >= 0 && e <= 9 && record.highestTier >= e) return e;
    if ((e == 10 || e == 11) && account.accountState == kSignedInWithSession && account.isAdministrator) return e;
    return std::nullopt;
}

}  // namespace

namespace detail {

std::vector<RankedPlayerCardData> AssignmentRosterCards(const ac::MenuViewState& view) {
    std::vector<RankedPlayerCardData> cards;
    const auto& assignment = view.matchmaking.snapshot.assignment;
    if (!assignment) return cards;
    const ac::AccountView& account = view.account;
    const size_t count = std::min(assignment->participants.size(), kMostCards);
    for (size_t i = 0; i < count; ++i) {
        const ac::MatchmakingParticipant& p = assignment->participants[i];
        RankedPlayerCardData card;
        card.displayName = p.displayName;
        // The empty check keeps a view without an account id from claiming a participant whose id
        // is also empty. The local card alone gets a loadout and a frame override; the others keep
        // the defaults.
        if (!account.playerId.empty() && account.playerId == p.playerId) {
            card.local = true;
            card.loadout = view.equipped;
            card.frameTier = EquippedFrame(account);
            if (card.displayName.empty()) card.displayName = account.displayName;
        }
        if (card.displayName.empty()) card.displayName = Translate("Joueur ") + std::to_string(i + 1);
        card.rating = p.rating;
        card.rankedPlayed = p.played;
        cards.push_back(std::move(card));
    }
    return cards;
}

RankedPlayerCardData RankIdentityCard(const ac::MenuViewState& view, const std::string& modeId) {
    RankedPlayerCardData card;
    card.displayName = view.account.displayName;
    card.local = true;
    card.showProgress = true;
    card.compact = true;
    card.loadout = view.equipped;
    card.frameTier = EquippedFrame(view.account);
    for (const ac::MatchmakingRating& r : view.matchmaking.snapshot.ratings) {
        // The first entry for the mode wins. Without one, rating and rankedPlayed stay unset, and
        // the card reads as an unavailable rank, not as an unplayed one.
        if (r.mode != modeId) continue;
        card.rating = r.rating;
        card.rankedPlayed = r.played;
        break;
    }
    return card;
}

}  // namespace detail

void DrawRankedAssignmentRoster(const ac::MenuViewState& view, Rectangle area, float s) {
    const auto& assignment = view.matchmaking.snapshot.assignment;
    if (!assignment) return;
    DrawAngledPanel(area, 7.0f * s, Color{6, 17, 30, 250}, Color{7, 19, 33, 250}, menu_style::Frame, s, 0);
    const size_t n = assignment->participants.size();
    const std::string title = n == 0 ? std::string(Translate("Ton groupe"))
                                     : Translate("Ton groupe · ") + std::to_string(n) + Translate(" joueurs");
    DrawMenuTextFitted(title.c_str(), Rectangle{area.x + 20.0f * s, area.y + 14.0f * s, area.width - 40.0f * s, 32.0f * s},
                       27.0f * s, menu_style::White, true);
    // The insets, 16 on both sides and 62 above plus 16 below, are the 32 and 78 that
    // RankedRosterPanelHeight adds around the grid; change them together.
    const Rectangle body{area.x + 16.0f * s, area.y + 62.0f * s, area.width - 32.0f * s, area.height - 78.0f * s};
    if (n == 0) {
        DrawMenuTextFitted(Translate("Les identités et les rangs seront actualisés."), body, 22.0f * s, menu_style::Text,
                           false);
        return;
    }
    const std::vector<RankedPlayerCardData> cards = detail::AssignmentRosterCards(view);
    // The cards are capped at 16, so grid.count equals their number and the loop indexes both
    // arrays within bounds.
    const RankedPlayerGrid grid = ResolveRankedPlayerGrid(body, (int)cards.size(), s);
    for (int i = 0; i < grid.count; ++i) DrawRankedPlayerCard(grid.cells[(size_t)i], cards[(size_t)i], s);
}

void DrawMatchmakingRankIdentity(const ac::MenuViewState& view, const std::string& modeId, Rectangle area, float s) {
    DrawRankedPlayerCard(area, detail::RankIdentityCard(view, modeId), s);
}

}  // namespace infra::ui

// Menu page 13, shown after a service-run match: the personal result card
// (the mode's artwork, the outcome, eliminations, rounds or place and, in
// ranked modes, the rating change), the play-again, profile and main-menu
// buttons, and a scrolled area with the summary strip and the final
// standings. Its scroll offset is the toolkit's offset of this page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "application/client/online/managed_result_history.h"
#include "application/client/i18n/format.h"
#include "application/i18n.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/ui_text.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "infra/ui/hud/hud_driver.h"
#include "infra/ui/menus/match_result_screen.h"
#include "infra/ui/menus/matchmaking_mode_card.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;
using application::MsgManagedMatchState;
using application::NetManagedMatchParticipant;
using Combats = std::array<replay::Combat, replay::kSlots>;

constexpr int kResultMenu = 13;
constexpr int kHomePage = 0;
constexpr Color kLocalRowTop{56, 58, 50, 255};
constexpr Color kFirstPlace{250, 201, 111, 255};
constexpr Color kRatingLoss{255, 135, 144, 255};
constexpr float kTitleSpacing = 0.025f;

// The count comes from a network message, so it is capped at the array's size before any loop uses
// it as a bound.
int Count(const MsgManagedMatchState& state) {
    return std::min<int>(state.participantCount, (int)state.participants.size());
}

bool DuelMode(std::string_view mode) { return mode == "ranked_duel" || mode == "casual_duel"; }
bool ClassicMode(std::string_view mode) { return mode == "ranked_classic" || mode == "casual_classic"; }
bool RankedMode(std::string_view mode) { return mode.starts_with("ranked_"); }

// Returns a pointer into the given state, valid as long as that state is, or null when no entry
// has the slot. DrawPersonalResult relies on its being the array element itself, not a copy.
const NetManagedMatchParticipant* LocalParticipant(const MsgManagedMatchState& state, int localSlot) {
    for (int i = 0; i < Count(state); ++i) {
        if (state.participants[(size_t)i].slot == localSlot) return &state.participants[(size_t)i];
    }
    return nullptr;
}

// Null when the view's list does not contain the mode. The title lookup receives the id as well,
// so it does not depend on an entry being found.
const ac::MatchmakingMode* ModeOf(const ac::MenuViewState& view, const std::string& id) {
    for (const ac::MatchmakingMode& mode : view.matchmaking.modes) {
        if (mode.id == id) return &mode;
    }
    return nullptr;
}

void Divider(float x, float y, float e, float h) { DrawRectangleRec(Rectangle{x, y + 28.0f * e, e, h - 56.0f * e}, hub_style::Outline); }

// Requires match.state to be set, which DrawMatchResultScreen checks first. The card is split into
// emblem and outcome, a middle column for rounds or place, and a rating column in ranked modes.
void DrawPersonalResult(const ac::MenuViewState& view, Rectangle r, float e) {
    const ac::ManagedMatchView& match = view.managedMatch;
    const MsgManagedMatchState& state = *match.state;
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    const NetManagedMatchParticipant* local = LocalParticipant(state, match.localEntry);
    // The rating history belongs to the signed-in account, so it is looked up only when the local
    // participant carries that account's player id. Otherwise the rating column shows a text
    // instead of a number.
    const ac::PlayerHistoryMatch* history =
        local != nullptr && local->playerId == view.account.playerId
            ? ac::internal::FindManagedResultHistory(state, view.profile)
            : nullptr;

    DrawHubContentPanel(r, e, kHubPanelTop, kHubPanelBottom);
    const Rectangle art{x + e, y + e, 0.57f * w, h - 2.0f * e};
    DrawMatchmakingArtwork(art, state.mode, e, view.reduceMenuMotion);
    // Has to come after the artwork and before the texts: it darkens the picture and blends its
    // right edge into the panel.
    DrawRectangleGradientH((int)art.x, (int)art.y, (int)art.width, (int)art.height, Fade(menu_style::Ink, 0.64f),
                           hub_style::Surface);

    // At scale 1 and a width of 1080, 12% would be 129.6, so the emblem stops at 96. It is centred
    // vertically, and the texts start 26 units to its right.
    const float E = std::min(0.12f * w, 96.0f * e);
    DrawMatchEmblem(Rectangle{x + 14.0f * e, y + (h - E) / 2.0f, E, E}, match.outcome);

    const bool ranked = RankedMode(state.mode);
    const float t = x + E + 26.0f * e;
    // Unranked modes have no rating column, so the middle column runs to the card's edge. At a
    // width of 1080 it spans 594 to about 832 when ranked and about 724 to 1080 otherwise.
    const float split = x + (ranked ? 0.55f : 0.67f) * w;
    const float middleEnd = x + (ranked ? 0.77f : 1.0f) * w;
    const float tw = split - 12.0f * e - t;
    const std::string title = MatchmakingModeTitle(state.mode, ModeOf(view, state.mode));
    DrawMenuTextFitted(title.c_str(), Rectangle{t, y + 17.0f * e, tw, 25.0f * e}, 21.0f * e, hub_style::Label, true);
    DrawMenuTextFitted(MatchOutcomeTitle(match.outcome), Rectangle{t, y + 40.0f * e, tw, 60.0f * e}, 54.0f * e,
                       MatchOutcomeColor(match.outcome), true, true);

    if (local != nullptr) {
        const std::string line = detail::EliminationsLine(local->eliminations);
        DrawMenuTextFitted(line.c_str(), Rectangle{t, y + 106.0f * e, tw, 23.0f * e}, 21.0f * e, hub_style::Quiet,
                           false);
        std::string label, value;
        // A score such as "3 – 1" makes sense only with exactly two participants. A duel with
        // another count falls through to the placement.
        if (DuelMode(state.mode) && Count(state) == 2) {
            // Comparing addresses works because local points into this same array. The local
            // player's rounds therefore always stand first.
            const NetManagedMatchParticipant& other =
                &state.participants[0] == local ? state.participants[1] : state.participants[0];
            label = Translate("MANCHES");
            value = std::to_string(local->roundWins) + " \u2013 " + std::to_string(other.roundWins);
        } else if (local->placement != 0) {
            // Placement 0 means no place is known, which leaves the value empty and the whole
            // middle column undrawn.
            label = Translate("TA PLACE");
            value = std::to_string(local->placement) + " / " + std::to_string(Count(state));
        }
        if (!value.empty()) {
            const float mw = middleEnd - split;
            Divider(split, y, e, h);
            MatchCentered(label.c_str(), Rectangle{split, y + 31.0f * e, mw, 24.0f * e}, 19.0f * e, hub_style::Quiet, true);
            MatchCentered(value.c_str(), Rectangle{split, y + 57.0f * e, mw, 55.0f * e}, 46.0f * e, hub_style::Label, true);
        }
    }

    if (!ranked) return;
    const float rx = x + 0.77f * w;
    Divider(rx, y, e, h);
    const float rw = 0.23f * w - 24.0f * e;
    MatchCentered(Translate("VARIATION ELO"), Rectangle{rx + 12.0f * e, y + 31.0f * e, rw, 24.0f * e}, 19.0f * e,
                  hub_style::Quiet, true);
    const Rectangle value{rx + 12.0f * e, y + 57.0f * e, rw, 55.0f * e};
    // The change is shown only if it is present and finite. Until then the column says whether the
    // profile is still loading or the change is unconfirmed.
    if (history != nullptr && history->ratingDelta && std::isfinite(*history->ratingDelta)) {
        const double d = *history->ratingDelta;
        MatchCentered(detail::FormatRatingChange(d).c_str(), value, 46.0f * e, detail::RatingChangeColor(d), true);
    } else {
        MatchCentered(Translate(view.profile.loading ? "En cours" : "Non confirmé"), value, 24.0f * e,
                      hub_style::Label, true);
    }
}

// The strip is 78 units high and scrolls with the standings, because its top is derived from the
// scroll offset. Standings places its own heading below that height, so the two must change
// together.
void DrawSummaryStrip(const MsgManagedMatchState& state, float X, float L, float c, float e) {
    DrawHubContentPanel(Rectangle{X, c, L, 78.0f * e}, e, kHubPanelTop, kHubPanelBottom);
    const std::string values[3] = {MatchClock(state.matchTimeMs), std::to_string(state.currentRound),
                                   std::to_string(Count(state))};
    const char* labels[3] = {"DURÉE", "MANCHES", "JOUEURS"};
    const float g = 12.0f * e;
    for (int k = 0; k < 3; ++k) {
        // Each third keeps 12 units free on both sides: a width of 1080 gives cells of 360 with
        // 336 for the text.
        const float x = X + g + (float)k * L / 3.0f;
        const float cw = L / 3.0f - 24.0f * e;
        MatchCentered(Translate(labels[k]), Rectangle{x, c + 8.0f * e, cw, 22.0f * e}, 17.0f * e, hub_style::Quiet, true);
        MatchCentered(values[k].c_str(), Rectangle{x, c + 31.0f * e, cw, 35.0f * e}, 30.0f * e, hub_style::Label, true);
    }
}

// A null combat is normal and means no recorded figures: the table then shows a single
// eliminations column taken from the match state. Column positions are fractions of the table
// width, so headings and rows share the same rectangles.
void Standings(const ac::ManagedMatchView& match, const Combats* combat, float X, float L, float c, float e) {
    const MsgManagedMatchState& state = *match.state;
    const detail::StandingsColumns columns = detail::ResolveStandingsColumns(state.mode, combat != nullptr);
    const bool duel = DuelMode(state.mode);

    DrawMenuText(Translate("CLASSEMENT FINAL"), Vector2{X + 20.0f * e, c + 103.0f * e}, 21.0f * e, hub_style::Label,
                 true, false, kTitleSpacing);
    // Takes its horizontal values as fractions of the table width but its vertical ones in pixels,
    // already scaled.
    const auto column = [&](float from, float width, float top, float height) {
        return Rectangle{X + from * L, top, width * L, height};
    };
    if (columns.kind) {
        MatchCentered(Translate(duel ? "MANCHES" : "SURVIE"), column(columns.kindX, columns.kindWidth, c + 94.0f * e, 42.0f * e),
                      16.0f * e, hub_style::Quiet, true);
    }
    const char* combatHeads[3] = {"ÉLIM.", "MORTS", "K/D"};
    for (int k = 0; k < columns.figureCount; ++k) {
        // "K/D" is used as it stands and skips translation.
        const char* head = combat == nullptr ? Translate("ÉLIMINATIONS") : k == 2 ? "K/D" : Translate(combatHeads[k]);
        MatchCentered(head, column(columns.figureX[k], columns.figureWidth, c + 94.0f * e, 42.0f * e), 16.0f * e,
                      hub_style::Quiet, true);
    }

    const std::vector<int> order = detail::MatchResultStandingsOrder(state);
    for (size_t i = 0; i < order.size(); ++i) {
        const NetManagedMatchParticipant& p = state.participants[(size_t)order[i]];
        // Rows are 48 high on a pitch of 52, starting at 138: the third row begins at 138 + 104 =
        // 242. The layout's content height uses the same 138 and 52, and a change on one side
        // alone would cut off the last rows or leave empty space.
        const float y = c + (138.0f + 52.0f * (float)i) * e;
        const Rectangle row{X, y, L, 48.0f * e};
        const bool local = p.slot == match.localEntry;
        if (local) {
            DrawHubContentPanel(row, e, kLocalRowTop, hub_style::Surface);
            DrawRectangleRec(Rectangle{X + 2.0f * e, y + 6.0f * e, 3.0f * e, 36.0f * e}, menu_style::Accent);
        } else {
            // Striping follows the position in the sorted table, not the participant's index, so
            // the shades alternate from row to row.
            DrawRectangleRec(row, i % 2 == 0 ? menu_style::Surface : menu_style::Ink);
        }
        const Rectangle place{X + 8.0f * e, y, 40.0f * e, 48.0f * e};
        if (p.placement == 0) {
            MatchCentered("\u2014", place, 23.0f * e, hub_style::Quiet, true);
        } else {
            MatchCentered(std::to_string(p.placement).c_str(), place, 23.0f * e,
                          p.placement == 1 ? kFirstPlace : hub_style::Quiet, true);
        }
        // A copy is taken because the local player's marker is appended to it.
        std::string name = p.displayName.empty() ? std::string(Translate("Joueur")) : p.displayName;
        if (local) name += Translate("  ·  Toi");
        // The name starts at 59 and is 68 narrower than its column, which leaves 9 units before
        // the next one.
        DrawMenuTextFitted(name.c_str(), Rectangle{X + 59.0f * e, y + 12.0f * e, columns.nameEnd * L - 68.0f * e, 28.0f * e},
                           25.0f * e, local ? menu_style::Accent : hub_style::Label, true);
        if (columns.kind) {
            // The extra column counts rounds won in duels and shows survival time in classic
            // modes. Other modes do not have it.
            const std::string kind = duel ? std::to_string(p.roundWins) : MatchClock(p.survivalMs);
            MatchCentered(kind.c_str(), column(columns.kindX, columns.kindWidth, y, 48.0f * e), 27.0f * e,
                          hub_style::Label, true);
        }
        std::string figures[3];
        // The slot indexes the combat array, so it is checked first. Without a usable record the
        // eliminations come from the match state, and deaths and ratio become dashes.
        if (combat != nullptr && p.slot >= 0 && p.slot < (int)replay::kSlots) {
            const replay::Combat& record = (*combat)[(size_t)p.slot];
            figures[0] = std::to_string(record.kills);
            figures[1] = std::to_string(record.deaths);
            figures[2] = replay::FormatRatio(record);
        } else {
            figures[0] = std::to_string(p.eliminations);
            figures[1] = figures[2] = "\u2014";
        }
        for (int k = 0; k < columns.figureCount; ++k) {
            MatchCentered(figures[k].c_str(), column(columns.figureX[k], columns.figureWidth, y, 48.0f * e), 24.0f * e,
                          hub_style::Quiet, true);
        }
    }
}

}  // namespace

namespace detail {

// Pure arithmetic on the window size. For 1280 by 720 the scale is 1, the column is 1080 wide from
// x = 100, the buttons are 352 wide at y = 652, and the viewport runs from 177 to 640, 12 above
// them.
MatchResultLayout ResolveMatchResultLayout(float W, float H, int participants) {
    MatchResultLayout l;
    // The scale follows the window's width alone and is limited at both ends: a width of 1600
    // would give 1.25 but stays at 1.15.
    const float e = std::clamp(W / 1280.0f, 0.72f, 1.15f);
    l.scale = e;
    l.width = std::min(W - 32.0f, 1080.0f * e);
    l.left = (W - l.width) / 2.0f;
    l.gap = 12.0f * e;
    l.card = Rectangle{l.left, 17.0f * e, l.width, 148.0f * e};
    const float b = (l.width - 2.0f * l.gap) / 3.0f;
    for (int k = 0; k < 3; ++k) {
        l.buttons[k] = Rectangle{l.left + (float)k * (b + l.gap), H - 68.0f * e, b, 52.0f * e};
    }
    l.viewport = Rectangle{l.left, 177.0f * e, l.width, H - 257.0f * e};
    // Must agree with the row spacing in Standings. Eight participants need 8 × 52 + 138 = 554
    // units, which in a viewport of 463 leaves 91 to scroll.
    l.contentHeight = ((float)std::clamp(participants, 0, 16) * 52.0f + 138.0f) * e;
    l.maxOffset = std::max(0.0f, l.contentHeight - l.viewport.height);
    return l;
}

// Returns participant indices and leaves the state untouched. Known places come first in ascending
// order and unknown ones last: placements 0, 2, 1, 0 give the order 2, 1, 0, 3.
std::vector<int> MatchResultStandingsOrder(const MsgManagedMatchState& state) {
    std::vector<int> order;
    for (int i = 0; i < Count(state); ++i) order.push_back(i);
    // The stable sort keeps participants with equal or unknown places in message order, so rows do
    // not swap between frames.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const uint8_t pa = state.participants[(size_t)a].placement, pb = state.participants[(size_t)b].placement;
        // Two unknown places compare as equal in both directions, which the sort needs for a
        // consistent order.
        return pa != 0 && (pb == 0 || pa < pb);
    });
    return order;
}

// Both sets of columns end exactly at the table's right edge: 0.48 + 0.15 + 0.37 with combat
// figures, 0.61 + 0.19 + 0.2 without.
StandingsColumns ResolveStandingsColumns(std::string_view mode, bool combatKnown) {
    StandingsColumns c;
    c.kind = DuelMode(mode) || ClassicMode(mode);
    if (combatKnown) {
        c.kindX = 0.48f;
        c.kindWidth = 0.15f;
        c.figureCount = 3;
        c.figureWidth = 0.37f / 3.0f;
        for (int k = 0; k < 3; ++k) c.figureX[k] = 0.63f + (float)k * c.figureWidth;
    } else {
        c.kindX = 0.61f;
        c.kindWidth = 0.19f;
        c.figureCount = 1;
        c.figureWidth = 0.2f;
        c.figureX[0] = 0.8f;
    }
    // The name runs up to the first column in use. Without the extra column it also takes that
    // column's space, reaching 0.63 instead of 0.48 with combat figures.
    c.nameEnd = c.kind ? c.kindX : c.figureX[0];
    return c;
}

std::string FormatRatingChange(double delta) {
    char text[32];
    // Zero is printed without a sign. The comparison also holds for negative zero, and printing
    // the constant avoids a "-0.0".
    if (delta == 0.0) {
        std::snprintf(text, sizeof text, "%.1f", 0.0);
    } else {
        // The plus flag puts a sign on gains too: 12.34 becomes "+12.3" before the decimal
        // separator is adapted.
        std::snprintf(text, sizeof text, "%+.1f", delta);
    }
    // French writes a decimal comma; an English reader keeps the point, like the client's other decimals.
    return ac::i18n::WithDecimalSeparator(text);
}

Color RatingChangeColor(double delta) {
    return delta > 0.0 ? menu_style::Success : delta < 0.0 ? kRatingLoss : hub_style::Label;
}

std::string EliminationsLine(int32_t eliminations) {
    // The space before the word is part of the translated text, so a translation has to keep it or
    // the number runs into the word.
    return std::to_string(eliminations) + Translate(eliminations == 1 ? " élimination" : " éliminations");
}

// End takes precedence over Home, and both over the stored offset. Entering the page resets the
// scroll, and the final clamp pulls an old offset of 150 back to 91 when that is the new maximum.
// maxOffset must not be negative, which the layout guarantees.
float MatchResultScrollOffset(float offset, bool entering, bool home, bool end, float maxOffset) {
    if (entering) offset = 0.0f;
    if (end) return maxOffset;
    if (home) return 0.0f;
    return std::clamp(offset, 0.0f, maxOffset);
}

}  // namespace detail

void DrawMatchResultScreen(ac::MenuViewState& view, ac::MenuActions& actions) {
    const ac::ManagedMatchView& match = view.managedMatch;
    // Leaves before BeginDrawing, so no frame is left open. The page change is only requested
    // here.
    if (!match.state) {
        actions.requestedPage = ac::kMatchmakingPage;
        return;
    }
    const MsgManagedMatchState& state = *match.state;
    const float W = (float)GetScreenWidth(), H = (float)GetScreenHeight();
    const detail::MatchResultLayout l = detail::ResolveMatchResultLayout(W, H, Count(state));
    const float e = l.scale;

    MenuInteraction& m = MenuInteractionState();
    float& offset = m.scrollOffset[(size_t)kResultMenu];
    // Entry is detected by comparing the last active menu id with this page's, so the check has to
    // run before BeginModernMenu is given the new id.
    offset = detail::MatchResultScrollOffset(offset, m.menuId != kResultMenu, IsKeyPressed(KEY_HOME),
                                             IsKeyPressed(KEY_END), l.maxOffset);

    // The begin calls nest: the drawing frame, the menu frame, then the modern menu. They are
    // closed below in reverse order, and nothing in between may return early.
    BeginDrawing();
    DrawHubBackdrop(W, H, 0.0f);
    BeginMenuFrame(view);
    BeginModernMenu(view, kResultMenu);

    DrawPersonalResult(view, l.card, e);

    // Playing again goes to the matchmaking page and also asks to join the queue. The redirect for
    // a missing state opens that page without queueing.
    if (HubInlineButton(l.buttons[0], Translate("REJOUER"), MenuIcon::Play, e, true, HubButtonStyle::Primary)) {
        actions.requestedPage = ac::kMatchmakingPage;
        actions.queueAgain = true;
    }
    if (HubInlineButton(l.buttons[1], Translate("MON PROFIL"), MenuIcon::User, e, true, HubButtonStyle::Plain)) {
        actions.requestedPage = ac::kProfilePage;
    }
    if (HubInlineButton(l.buttons[2], Translate("MENU PRINCIPAL"), MenuIcon::ArrowLeft, e, true, HubButtonStyle::Plain)) {
        actions.requestedPage = kHomePage;
    }

    (void)BeginMenuScroll(l.viewport, offset);
    // Top of the scrolled content on screen. Strip and standings are both placed from it and so
    // move together.
    const float c = l.viewport.y - offset;
    DrawSummaryStrip(state, l.left, l.width, c, e);
    // The combat record is looked up by account and match id. The pointer may be null, in which
    // case Standings falls back to the match state's own figures.
    Standings(match, replay::Replays().ResultCombat(view.account.playerId, state.matchId), l.left, l.width, c, e);
    EndMenuScroll(l.viewport, offset, l.contentHeight);

    EndModernMenu();
    EndFrame();
    EndDrawing();
}

}  // namespace infra::ui

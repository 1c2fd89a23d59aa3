/*
 * Draws the score strip of a managed match and, while players are awaited, a card below it. The
 * layout function turns the view and a screen size into rectangles and texts without drawing, and
 * the draw function then paints that result in order. A view without a match state yields an empty
 * layout, so nothing appears. The phase number alone decides whether the card shows and which
 * title and line it carries.
 */
#include "infra/ui/hud/managed_match_hud.h"

#include <algorithm>
#include <string_view>

#include "application/i18n.h"
#include "application/managed_match_messages.h"
#include "infra/draw/hud_text.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui {

namespace {

namespace ac = application::client;
using application::client::i18n::Translate;

constexpr unsigned char kStripOpacity = 238;
constexpr unsigned char kCardOpacity = 245;
constexpr float kStripHeight = 76.0f;
constexpr float kCardHeight = 112.0f;

bool CountsDown(uint8_t phase) { return phase == 1; }
bool Paused(uint8_t phase) { return phase == 3; }
// Phases 0, 1 and 3 bring up the card: 1 shows the countdown, 3 the pause texts and 0 the
// gathering texts. A phase outside these three leaves the strip alone on screen.
bool Waiting(uint8_t phase) { return phase == 0 || phase == 1 || phase == 3; }

}  // namespace

namespace detail {

// Every position derives from the given size, so the result can be checked without a window. It
// returns early twice: with nothing shown when there is no state, and with the strip only when the
// phase is not a waiting one.
ManagedHudLayout ResolveManagedHudLayout(const ac::ManagedMatchView& view, float W, float H) {
    ManagedHudLayout l;
    if (!view.state) return l;
    const application::MsgManagedMatchState& state = *view.state;
    l.shown = true;

    // The strip keeps 16 px free on each side until it reaches 470 px: a 400 px screen gives 368,
    // an 800 px screen gives 470.
    const float S = std::min(W - 32.0f, 470.0f);
    const float x0 = (W - S) / 2.0f;
    const float y0 = W < 1100.0f ? 72.0f : 16.0f;
    l.strip = Rectangle{x0, y0, S, kStripHeight};
    // The dividers split the strip into columns of 36, 28 and 36 percent; the text rectangles
    // below repeat these fractions and must change with them.
    l.dividers[0] = Rectangle{x0 + 0.36f * S, y0 + 16.0f, 1.0f, 44.0f};
    l.dividers[1] = Rectangle{x0 + 0.64f * S, y0 + 16.0f, 1.0f, 44.0f};

    std::string round = std::string(Translate("MANCHE ")) + std::to_string(state.currentRound);
    // A round total of zero drops the " / n" part, leaving just the current round.
    if (state.rounds != 0) round += " / " + std::to_string(state.rounds);
    l.stripTexts.push_back({round, Rectangle{x0 + 8.0f, y0 + 7.0f, 0.36f * S - 16.0f, 24.0f}, 17.0f, menu_style::Text});
    l.stripTexts.push_back({MatchClock(view.elapsedMs), Rectangle{x0 + 8.0f, y0 + 30.0f, 0.36f * S - 16.0f, 34.0f},
                            30.0f, menu_style::White});

    const Rectangle middle{x0 + 0.36f * S + 8.0f, y0 + 12.0f, 0.28f * S - 16.0f, 50.0f};
    // A substring test, so any mode whose name contains "duel" counts.
    const bool duel = std::string_view(state.mode).find("duel") != std::string_view::npos;
    // The first two participants are read only when the count is exactly two; a duel with another
    // count falls back to the player count, in the larger size.
    if (duel && state.participantCount == 2) {
        l.stripTexts.push_back({std::to_string(state.participants[0].roundWins) + " : " +
                                    std::to_string(state.participants[1].roundWins),
                                middle, 34.0f, menu_style::Cyan});
    } else {
        l.stripTexts.push_back({std::to_string(state.participantCount) + Translate(" JOUEURS"), middle,
                                duel ? 34.0f : 18.0f, menu_style::Cyan});
    }

    const Rectangle label{x0 + 0.64f * S + 8.0f, y0 + 7.0f, 0.36f * S - 16.0f, 24.0f};
    const Rectangle value{x0 + 0.64f * S + 8.0f, y0 + 30.0f, 0.36f * S - 16.0f, 34.0f};
    // The open-ended format has no round clock to show.
    const bool openEnded = state.mode == "casual_classic";
    const char* labelText = Paused(state.phase) ? "EN PAUSE" : openEnded ? "FORMAT LIBRE" : "TEMPS RESTANT";
    l.stripTexts.push_back({Translate(labelText), label, 15.0f, menu_style::Text});
    if (openEnded) {
        l.stripTexts.push_back({Translate("SANS LIMITE"), value, 19.0f, menu_style::White});
    } else {
        l.stripTexts.push_back({MatchClock(view.roundRemainingMs), value, 29.0f, menu_style::White});
    }

    if (!Waiting(state.phase)) return l;
    l.card = true;
    const float C = std::min(W - 32.0f, 510.0f);
    const float cx = (W - C) / 2.0f;
    // The card sits near mid-screen but never closer than 18 px under the 76 px strip. On a
    // 1280x720 screen, 0.47 * 720 - 50 = 288.4 wins over 16 + 94 = 110.
    const float cy = std::max(0.47f * H - 50.0f, y0 + 94.0f);
    l.cardRect = Rectangle{cx, cy, C, kCardHeight};
    const char* title = CountsDown(state.phase) ? "PRÊTS AU DÉPART"
                        : Paused(state.phase)   ? "RECONNEXION EN COURS"
                                                : "PRÉPARATION DES JOUEURS";
    l.cardTexts.push_back({Translate(title), Rectangle{cx + 14.0f, cy + 12.0f, C - 28.0f, 30.0f}, 26.0f, menu_style::White});
    const Rectangle line{cx + 14.0f, cy + 45.0f, C - 28.0f, 48.0f};
    if (CountsDown(state.phase)) {
        // Rounds up to whole seconds: 2001 ms shows 3, 2000 ms shows 2, and 0 appears only once no
        // time is left.
        l.cardTexts.push_back({std::to_string((view.countdownMs + 999) / 1000), line, 47.0f, menu_style::Cyan});
    } else {
        l.cardTexts.push_back({std::to_string(state.readyPlayers) + " / " + std::to_string(state.expectedPlayers) +
                                   Translate(" prêts"),
                               line, 27.0f, menu_style::Cyan});
    }
    // No expected players means an empty bar instead of a division by zero.
    const float f = state.expectedPlayers == 0 ? 0.0f : (float)state.readyPlayers / (float)state.expectedPlayers;
    l.barTrack = Rectangle{cx + 18.0f, cy + 102.0f, C - 36.0f, 3.0f};
    l.barFill = Rectangle{cx + 18.0f, cy + 102.0f, (C - 36.0f) * f, 3.0f};
    return l;
}

}  // namespace detail

void DrawManagedMatchHud(const ac::ManagedMatchView& view) {
    const detail::ManagedHudLayout l =
        detail::ResolveManagedHudLayout(view, (float)GetScreenWidth(), (float)GetScreenHeight());
    if (!l.shown) return;
    DrawHudSurface(l.strip, kStripOpacity);
    for (const Rectangle& divider : l.dividers) DrawRectangleRec(divider, menu_style::Frame);
    for (const detail::ManagedHudText& t : l.stripTexts) MatchCentered(t.text.c_str(), t.rect, t.size, t.color, true);
    if (!l.card) return;
    DrawHudSurface(l.cardRect, kCardOpacity);
    for (const detail::ManagedHudText& t : l.cardTexts) MatchCentered(t.text.c_str(), t.rect, t.size, t.color, true);
    DrawRectangleRec(l.barTrack, menu_style::Frame);
    if (l.barFill.width > 0.0f) DrawRectangleRec(l.barFill, menu_style::Cyan);
}

}  // namespace infra::ui

/*
 * Builds the summary by trying the most specific wording first: duel rounds, then ranked group
 * filling, then classic entry, then a plain start threshold. Each branch needs positive numbers
 * for its wording, and missing ones fall back to the player maximum or to an empty string.
 * Translated fragments carry their own spaces, since they are joined as they stand.
 */
#include "infra/ui/menus/matchmaking_mode_summary.h"

#include "application/i18n.h"

namespace infra::ui {

namespace {

namespace i18n = application::client::i18n;

std::string T(const char* french) { return i18n::Translate(french); }
std::string N(int value) { return std::to_string(value); }

std::string Capacity(int max) {
    if (max <= 0) return {};
    return T("Jusqu\u2019à ") + N(max) + T(max == 1 ? " joueur." : " joueurs.");
}

// A minimum of zero or less counts as unknown, so the sentence falls back to the maximum, and to
// nothing when that is unknown too.
std::string StartThreshold(int min, int max) {
    if (min <= 0) return Capacity(max);
    return T("La partie démarre à partir de ") + N(min) + T(min == 1 ? " joueur." : " joueurs.");
}

}  // namespace

std::string MatchmakingModeSummary(const application::client::MatchmakingMode& mode) {
    const int min = mode.minPlayers, max = mode.maxPlayers, fill = mode.fillSeconds;
    const bool duel = mode.id == "casual_duel" || mode.id == "ranked_duel";
    if (duel && mode.rounds > 0 && mode.roundSeconds > 0 && mode.eliminationsToWin > 0) {
        // Only whole minutes are shown as minutes: 120 becomes "2 min", while 90 stays "90 s".
        const std::string length = mode.roundSeconds % 60 == 0 ? N(mode.roundSeconds / 60) + T(" min")
                                                                : N(mode.roundSeconds) + " s";
        return N(mode.rounds) + T(mode.rounds == 1 ? " manche de " : " manches de ") + length + " \u00B7 " +
               N(mode.eliminationsToWin) + T(mode.eliminationsToWin == 1 ? " élimination" : " éliminations") +
               T(" pour gagner la manche.");
    }
    if (mode.ranked) {
        if (fill <= 0) return StartThreshold(min, max);
        // The fill time is only mentioned together with a known minimum.
        if (min <= 0) return Capacity(max);
        return T("À partir de ") + N(min) + T(" joueurs, le groupe se complète pendant ") + N(fill) + " s.";
    }
    if (mode.id == "casual_classic" || mode.id == "ranked_classic") {
        if (min == 1) return T("Tu peux entrer seul. Les autres joueurs te rejoignent en cours de partie.");
        if (min > 1) return T("La partie démarre à partir de ") + N(min) + T(" joueurs.");
        return Capacity(max);
    }
    return StartThreshold(min, max);
}

}  // namespace infra::ui

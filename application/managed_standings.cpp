/*
 * Ranks participants by sorting their indices, not the records, so each place can be written back
 * at its owner's position. One strict comparison drives both the sort and the detection of ties.
 */
#include "application/managed_standings.h"

#include <algorithm>
#include <numeric>

namespace application {
namespace {

// True when `a` places strictly before `b`.
bool Before(const ManagedStanding& a, const ManagedStanding& b, bool duel) {
    if (a.forfeit != b.forfeit) return !a.forfeit;
    // Two forfeits compare equal whatever their scores, so all of them share one place.
    if (a.forfeit) return false;
    if (duel) return a.roundWins > b.roundWins;
    if (a.surviving != b.surviving) return a.surviving;
    if (a.eliminations != b.eliminations) return a.eliminations > b.eliminations;
    return a.survivalMs > b.survivalMs;
}

}  // namespace

bool IsManagedDuelMode(std::string_view mode) { return mode == "ranked_duel" || mode == "casual_duel"; }

std::vector<uint8_t> RankManagedStandings(const std::vector<ManagedStanding>& standings, std::string_view mode) {
    const bool duel = IsManagedDuelMode(mode);
    std::vector<size_t> sorted(standings.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return Before(standings[a], standings[b], duel); });
    std::vector<uint8_t> ranks(standings.size(), 0);
    for (size_t position = 0; position < sorted.size(); ++position) {
        const size_t index = sorted[position];
        const size_t previous = position > 0 ? sorted[position - 1] : index;
        // Neither placing before the other means a tie; checking the neighbour is enough because
        // sorting puts equals side by side.
        const bool tied = position > 0 && !Before(standings[previous], standings[index], duel) &&
                          !Before(standings[index], standings[previous], duel);
        // Duel round wins of 1, 3, 1, 0 give 2, 1, 2, 4: the last takes its position plus one.
        ranks[index] = tied ? ranks[previous] : static_cast<uint8_t>(std::min<size_t>(position + 1, 255));
    }
    return ranks;
}

}  // namespace application

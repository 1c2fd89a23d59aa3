#pragma once
// The final standings of a managed match: who places where once it is over.
// The dedicated server publishes these places to the players' result screen,
// and the outside services record the same places from the server's result
// report, so both read them from this one rule.
#include <cstdint>
#include <string_view>
#include <vector>

namespace application {

// What a participant's place depends on.
struct ManagedStanding {
    bool forfeit = false;
    int32_t roundWins = 0;
    bool surviving = false;
    int32_t eliminations = 0;
    uint64_t survivalMs = 0;
};

// "ranked_duel" or "casual_duel".
bool IsManagedDuelMode(std::string_view mode);

// One place per standing, in the standings' order, 1 the first: a forfeit
// places after everyone who stayed; a duel goes by round wins, other modes by
// survival, then eliminations, then the time survived. Equal records share a
// place and the next record skips the places they took (1, 2, 2, 4). Places
// above 255 read 255.
std::vector<uint8_t> RankManagedStandings(const std::vector<ManagedStanding>& standings, std::string_view mode);

}  // namespace application

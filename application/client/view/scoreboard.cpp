/*
 * Turns the game state and the HUD model into a finished scoreboard: title, columns, sorted rows
 * and help text. The match mode and the presence of a managed match decide which columns appear,
 * where kills come from and how rows are ordered. Rows are gathered from the world's players,
 * paired with their placement for sorting, then moved into the board without it. The inputs are
 * only read, so the board can be rebuilt at will.
 */
#include "application/client/view/scoreboard.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "application/client/view/hud_names.h"
#include "application/i18n.h"
#include "application/managed_match_messages.h"
#include "core/game_state.h"
#include "core/game_world.h"

namespace application::client {
namespace {

using i18n::Translate;

// The match mode values that select the duel and ZCATCH layouts; any other mode gets the training
// title and neither a score nor a captives column.
constexpr uint8_t kDuelMode = 2;
constexpr uint8_t kCaptureMode = 3;

// A count below zero shows and sorts as 0: a score can fall below it, and the
// match state's round wins and eliminations, which arrive never negative, go
// through the same path so that no other source can sort as a huge count.
uint32_t NonNegative(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

// Gives the name held in the player's state, or the translated placeholder when it is empty, so
// name resolution always receives a non-empty fallback.
std::string StateName(const core::PlayerStateComponent& state) {
    const std::string name(state.name.data(), strnlen(state.name.data(), state.name.size()));
    return name.empty() ? std::string(Translate("Joueur")) : name;
}

// One sort key: a pointer to the row's member and its direction. It lets the comparison walk a
// list chosen at run time instead of having a branch per mode.
struct Criterion {
    uint32_t ScoreboardRow::*field;
    bool ascending;
};

// Returns null both without a managed match and for a slot that is not among its participants, so
// callers treat the two alike. The received count is capped to the array before it is used as a
// bound.
const NetManagedMatchParticipant* FindParticipant(const MsgManagedMatchState* match, int slot) {
    if (match == nullptr) return nullptr;
    const size_t count = std::min<size_t>(match->participantCount, match->participants.size());
    for (size_t i = 0; i < count; ++i) {
        if (match->participants[i].slot == slot) return &match->participants[i];
    }
    return nullptr;
}

// The order of the tests is the priority: captured comes before spectating, and spectating before
// the health states. inGame is cleared at the start and becomes true only for a living player who
// matched none of the earlier cases.
std::string StatusOf(const core::GameWorld& world, const core::GameWorld::PlayerView& player, const HudState& hud,
                     bool local, bool& inGame) {
    inGame = false;
    if (player.capture != nullptr && player.capture->isCaptured) {
        const int captor = player.capture->capturedBy;
        // The captor is named only if it is another player still in the world; a negative slot,
        // the player's own slot or a captor who has gone gives the plain captured text.
        const core::PlayerStateComponent* captorState =
            captor >= 0 && captor != player.id ? world.TryGetPlayerState(captor) : nullptr;
        if (captorState == nullptr) return Translate("Capturé");
        const std::string fallback = StateName(*captorState);
        return std::string(Translate("Capturé par ")) + std::string(ResolvePlayerName(hud, captor, fallback));
    }
    if (local && hud.spectating) return Translate("Spectateur");
    if (player.health == nullptr) return Translate("Indisponible");
    if (player.health->alive) {
        inGame = true;
        return Translate("En jeu");
    }
    return Translate("Réapparition");
}

}  // namespace

// Without a world the board still gets its title, columns and help, with no rows. withRatio only
// adds the column; the ratio is neither stored in a row nor used for sorting.
Scoreboard BuildScoreboard(const core::GameState& state, const HudState& hud, int localSlot, bool withRatio) {
    const uint8_t mode = core::EffectiveMatchMode(state);
    const bool duel = mode == kDuelMode;
    const bool zcatch = mode == kCaptureMode;
    const MsgManagedMatchState* match = hud.managedMatch.state.get();
    const bool managed = match != nullptr;

    Scoreboard board;
    board.title = zcatch ? Translate("ZCATCH") : duel ? Translate("DUEL / 1v1") : Translate("ENTRAÎNEMENT");
    if (duel && state.scoreLimit != 0) {
        board.title += Translate("   ·   manche en ");
        board.title += std::to_string(state.scoreLimit);
    }
    if (managed) board.columns.push_back(ScoreColumn::Rounds);
    if (duel) board.columns.push_back(ScoreColumn::Score);
    if (zcatch) board.columns.push_back(ScoreColumn::Captives);
    board.columns.push_back(ScoreColumn::Kills);
    board.columns.push_back(ScoreColumn::Deaths);
    if (withRatio) board.columns.push_back(ScoreColumn::Ratio);

    std::vector<std::pair<int32_t, ScoreboardRow>> placed;
    // Stays true only if each listed player has a positive placement in the managed match. One
    // missing placement turns placement ordering off for the whole board, since placed and
    // unplaced rows could not be compared by it.
    bool allPlaced = managed;
    if (state.world) {
        const core::GameWorld& world = *state.world;
        world.VisitPlayers([&](const core::GameWorld::PlayerView& player) {
            if (player.state == nullptr) return;
            ScoreboardRow row;
            row.slot = player.id;
            row.local = row.slot == localSlot;
            row.name = std::string(ResolvePlayerName(hud, row.slot, StateName(*player.state)));
            const NetManagedMatchParticipant* participant = FindParticipant(match, row.slot);
            const bool inRange = row.slot >= 0 && row.slot < core::kMaxPlayers;
            // A slot outside the counter array gets zero counts instead of an out-of-range read.
            const CombatCount counts = inRange ? hud.combat[static_cast<size_t>(row.slot)] : CombatCount{};
            row.rounds = participant != nullptr ? NonNegative(participant->roundWins) : 0;
            row.score = duel ? NonNegative(player.state->score) : 0;
            row.captives = zcatch && player.capture != nullptr ? NonNegative(player.capture->capturedCount) : 0;
            // Kills come from the source that fits the mode: the match's eliminations, the ZCATCH
            // score, or this client's own counts. In a managed match a player who is not a
            // participant shows 0 and does not fall back to the local count. Deaths come from the
            // local counts in every mode.
            if (managed) {
                row.kills = participant != nullptr ? NonNegative(participant->eliminations) : 0;
            } else if (zcatch) {
                row.kills = NonNegative(player.state->score);
            } else {
                row.kills = counts.kills;
            }
            row.deaths = counts.deaths;
            // Needs row.local, set above, and fills row.inGame through its last argument.
            row.status = StatusOf(world, player, hud, row.local, row.inGame);
            const int32_t placement = participant != nullptr ? participant->placement : 0;
            if (placement <= 0) allPlaced = false;
            placed.emplace_back(placement, std::move(row));
        });
    }

    // The keys are listed from strongest to weakest in the order of the columns. With equal kills,
    // fewer deaths rank higher: 5 kills and 1 death come before 5 and 3.
    std::vector<Criterion> criteria;
    if (managed) criteria.push_back({&ScoreboardRow::rounds, false});
    if (duel) criteria.push_back({&ScoreboardRow::score, false});
    if (zcatch) criteria.push_back({&ScoreboardRow::captives, false});
    criteria.push_back({&ScoreboardRow::kills, false});
    criteria.push_back({&ScoreboardRow::deaths, true});
    std::sort(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
        // Differing placements decide alone; the criteria are consulted only when two are equal.
        if (allPlaced && a.first != b.first) return a.first < b.first;
        for (const Criterion& c : criteria) {
            const uint32_t va = a.second.*c.field;
            const uint32_t vb = b.second.*c.field;
            if (va != vb) return c.ascending ? va < vb : va > vb;
        }
        // The slot settles full ties. std::sort does not preserve the order of equal elements, so
        // without this tied rows could swap places between rebuilds.
        return a.second.slot < b.second.slot;
    });
    board.rows.reserve(placed.size());
    for (auto& entry : placed) board.rows.push_back(std::move(entry.second));

    // In managed and ZCATCH boards only the deaths are counted by this client, so the text speaks
    // of deaths alone; elsewhere kills are local counts too.
    board.help = managed || zcatch ? Translate("Morts : éliminations subies, comptées depuis ton arrivée.")
                                   : Translate("Éliminations et morts comptées depuis ton arrivée.");
    if (duel) board.help += Translate("\nScore : éliminations de la manche en cours.");
    if (managed) {
        board.help += Translate(
            "\nManches : manches gagnées. La victoire ou la défaite de la partie s’affiche à la fin.");
    }
    return board;
}

}  // namespace application::client

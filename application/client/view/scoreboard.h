#pragma once

// The in-game scoreboard, built for every frame that shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "application/client/view/hud_state.h"

namespace core {
struct GameState;
}

namespace application::client {

enum class ScoreColumn : uint32_t {
    Rounds = 0,    // "MANCHES"
    Score = 1,     // "SCORE"
    Captives = 2,  // "CAPTIFS"
    Kills = 3,     // "ÉLIM."
    Deaths = 4,    // "MORTS"
    Ratio = 5,     // "K/D", CombatRatio(kills, deaths)
};

struct ScoreboardRow {
    int32_t slot = -1;
    std::string name;
    std::string status;
    bool local = false;
    bool inGame = false;  // the status is the in-play text
    uint32_t rounds = 0;
    uint32_t score = 0;
    uint32_t captives = 0;
    uint32_t kills = 0;
    uint32_t deaths = 0;
};

struct Scoreboard {
    std::string title;
    std::vector<ScoreColumn> columns;
    std::vector<ScoreboardRow> rows;
    std::string help;  // may hold line breaks
};

Scoreboard BuildScoreboard(const core::GameState& state, const HudState& hud, int localSlot, bool withRatio);

}  // namespace application::client

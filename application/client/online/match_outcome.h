#pragma once
// The local player's result of a finished managed match.
#include <cstdint>

namespace application::client {

enum class MatchOutcome : int32_t {
    None = 0,
    Victory = 1,  // sole first place
    Defeat = 2,
    Draw = 3,  // first place shared
    Forfeit = 4,
};

}  // namespace application::client

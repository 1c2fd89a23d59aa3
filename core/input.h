#pragma once

#include <array>
#include <cstdint>

namespace core {

// One player's commands for one step: seven held flags, 0 released, non-zero held.
struct InputState {
    signed char left = 0;
    signed char right = 0;
    signed char jump = 0;
    signed char hook = 0;
    signed char fire = 0;
    signed char portalA = 0;
    unsigned char portalB = 0;

    bool operator==(const InputState&) const = default;
};
static_assert(sizeof(InputState) == 7);

inline constexpr int kMaxPlayers = 16;

// The input of one step for the whole match, indexed by player id.
struct InputTable {
    std::array<InputState, kMaxPlayers> slots{};
    std::array<uint8_t, kMaxPlayers> present{};
};
static_assert(sizeof(InputTable) == 128);

}  // namespace core

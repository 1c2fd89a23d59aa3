#pragma once

// The state of a backend-managed match and the client's readiness answer.

#include <array>
#include <cstdint>
#include <string>

#include "core/input.h"

namespace application {

inline constexpr uint8_t kManagedPhaseFinished = 5;
inline constexpr uint32_t kMaxManagedRounds = 99;
inline constexpr uint64_t kMaxManagedCountdownMs = 5000;

struct NetManagedMatchParticipant {
    int32_t slot = -1;        // 0 to 15 when used
    std::string playerId;     // a lower-case UUID text
    std::string displayName;  // empty or a valid display name
    int32_t eliminations = 0;
    int32_t roundWins = 0;  // never above currentRound
    uint64_t survivalMs = 0;
    uint8_t placement = 0;  // 0 not placed, else 1 to participantCount
    bool connected = false;
    bool ready = false;
    bool forfeited = false;
    bool surviving = false;
    bool operator==(const NetManagedMatchParticipant&) const = default;
};

struct MsgManagedMatchState {
    uint32_t mapGeneration = 0;  // never 0; states of another generation are ignored
    uint32_t revision = 0;       // never 0; grows with every published state
    std::string matchId;         // lower-case UUID texts
    std::string allocationId;
    std::string mode;  // "ranked_duel", "casual_duel", "ranked_classic" or "casual_classic"
    uint8_t phase = 0;  // 0 to 5; 5 is the finished match
    uint32_t currentRound = 1;
    uint32_t rounds = 0;  // below 100; 0 in casual classic
    uint64_t matchTimeMs = 0;
    uint64_t roundRemainingMs = 0;
    uint64_t countdownMs = 0;  // at most 5000
    uint8_t readyPlayers = 0;  // readyPlayers <= expectedPlayers <= participantCount
    uint8_t expectedPlayers = 0;
    uint8_t participantCount = 0;  // 1 to 16
    std::string endReason;  // empty, "rounds", "forfeit", "time_limit" or "last_survivor"
    std::array<NetManagedMatchParticipant, core::kMaxPlayers> participants{};
    bool operator==(const MsgManagedMatchState&) const = default;
};

struct MsgManagedClientReady {
    uint32_t mapGeneration = 0;  // the generation of the state being answered, never 0
    std::string allocationId;    // a lower-case UUID text
    bool operator==(const MsgManagedClientReady&) const = default;
};

}  // namespace application

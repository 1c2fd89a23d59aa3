#pragma once

// The fixed-layout messages of a play session: joining, inputs, kills, the
// session's map and the server's figures.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/input.h"
#include "core/vec2.h"

namespace application {

// Two floats, x then y, as vectors travel in messages.
struct NetVector2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const NetVector2&) const = default;
};

inline constexpr size_t kJoinNameBytes = 16;  // 15 bytes of name and a NUL

struct MsgJoin {
    std::array<char, kJoinNameBytes> name{};  // NUL-terminated, NUL-padded
    bool operator==(const MsgJoin&) const = default;
};

struct MsgWelcome {
    uint32_t slot = 0;  // the player slot, 0 to 15, given to the newcomer
    bool operator==(const MsgWelcome&) const = default;
};

// Why the server turned a join away. The codec carries any byte; the client
// shows an unknown value as a generic refusal.
enum class JoinDeniedReason : uint8_t {
    ServerFull = 1,
    AccountsRequired = 2,   // sign-in and a recent client needed, or admission unavailable
    Refused = 3,            // the account or its proof was refused
    ServiceUnavailable = 4, // account service or managed worker unavailable
};

struct MsgJoinDenied {
    JoinDeniedReason reason = JoinDeniedReason::ServerFull;
    bool operator==(const MsgJoinDenied&) const = default;
};

// One player's input for one simulation step.
struct MsgInput {
    uint32_t tick = 0;  // the client step this input belongs to
    core::InputState input;
    core::Vec2 aimOffset;  // aim relative to the player, world units
    // Cumulative released-to-held transitions since the connection began; the
    // server compares successive values. Only the input batch carries them.
    uint32_t firePresses = 0;
    uint32_t hookPresses = 0;
    uint32_t jumpPresses = 0;
    uint32_t portalAPresses = 0;
    uint32_t portalBPresses = 0;
    bool operator==(const MsgInput&) const = default;
};

// The victim is always a player slot, 0 to 15. A killer of -1 means that no
// player made the kill (the kill feed then counts none); the codec carries any
// other killer outside 0 to 15 as -1, so receivers never index with it.
struct MsgKillEvent {
    int32_t killer = -1;
    int32_t victim = 0;
    bool operator==(const MsgKillEvent&) const = default;
};

// The server's statistics for the client's diagnostics. The codec carries the
// values in this order and checks none of them.
struct MsgServerTelemetry {
    uint8_t players = 0;
    uint8_t alivePlayers = 0;
    uint8_t deepestInputQueue = 0;
    uint8_t spectators = 0;
    uint32_t serverTick = 0;  // the client shows its increase per second
    uint32_t replayFrames = 0;
    uint32_t replayCapacity = 0;
    uint32_t explosionHistoryEntries = 0;
    float explosionHistoryCapacity = 0.0f;
    float explosionsRecorded = 0.0f;
    int32_t killEventsSent = 0;
    bool operator==(const MsgServerTelemetry&) const = default;
};

}  // namespace application

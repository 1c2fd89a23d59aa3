#pragma once

// Remote-player and projectile interpolation and its render clock.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/input.h"
#include "core/match_records.h"
#include "core/vec2.h"

namespace application::client::internal {

inline constexpr size_t kHistoryLength = 32;
inline constexpr size_t kProjectileFlights = 64;

// One quantity of one player at the newest snapshot ticks, oldest first from `head`.
struct TimedVec2History {
    struct Sample {
        uint32_t tick = 0;
        core::Vec2 value;
    };
    std::array<Sample, kHistoryLength> samples{};
    uint64_t head = 0;   // ring index of the oldest sample
    uint64_t count = 0;  // 0..kHistoryLength
};

// A projectile of the authoritative state followed from snapshot to snapshot.
struct ProjectileFlight {
    core::ProjectileSnapshot anchor;  // the record its path is computed from
    core::ProjectileSnapshot latest;
    uint32_t anchorTick = 0;
    uint32_t latestTick = 0;
    uint32_t expiryTick = 0;
    bool reanchored = false;
};

struct InterpolationState {
    std::array<TimedVec2History, core::kMaxPlayers> positionHistories{};
    std::array<TimedVec2History, core::kMaxPlayers> hookPointHistories{};
    std::array<TimedVec2History, core::kMaxPlayers> aimHistories{};
    std::array<int32_t, core::kMaxPlayers> teleportCounters{};
    std::array<uint32_t, core::kMaxPlayers> hookPathSignatures{};
    std::array<ProjectileFlight, kProjectileFlights> flights{};
    double renderTick = 0.0;  // ticks of 0.02 s, fractional
    bool renderTickValid = false;
    bool delayedClock = false;  // renderTick itself trails the newest snapshot
    float smoothedSnapshotInterval = 0.02f;
    bool hasSmoothedInterval = false;
    float interpolationDelay = 0.04f;
    float secondsSinceSnapshot = 0.0f;
    uint32_t lastSnapshotTick = 0;
    bool hasSnapshot = false;
    double lastSnapshotTime = 0.0;  // clock port seconds
    bool hasSnapshotTime = false;
};

}  // namespace application::client::internal

#pragma once

#include <cstdint>

#include "core/vec2.h"

namespace core {

// An explosion that clients still show.
struct ExplosionMarker {
    Vec2 position{};
    float timeLeft = 0.0f;  // seconds; 0.3 when created
    int32_t ownerId = -1;
    bool active = false;
};

// A defeat: the victim's last attacker (-1 nobody) and the victim.
struct KillRecord {
    int32_t killerId = -1;
    int32_t victimId = -1;
};

// An explosion hit of the current step.
struct HitRecord {
    int32_t attackerId = -1;
    int32_t victimId = -1;
    Vec2 position{};         // the explosion point
    Vec2 shooterVelocity{};  // the shooter's velocity at launch
};

// A projectile as drawn; ownerId -1 marks an empty slot.
struct ProjectileSnapshot {
    Vec2 position{};
    Vec2 velocity{};
    float lifeTime = 0.0f;
    int32_t ownerId = -1;
    bool active = false;
    int32_t serial = 0;
};

inline constexpr int kMaxProjectileSnapshots = 64;
inline constexpr int kMaxExplosionMarkers = 64;
inline constexpr int kMaxKillRecords = 16;
inline constexpr int kMaxHitRecords = 16;

}  // namespace core

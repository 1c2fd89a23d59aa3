/*
 * Turns one projectile blast into its effects on the match. Explode leaves a marker, then goes
 * through the players once, skipping dead ones: it pushes those in range and marks robots other
 * than the shooter as beaten through hp, lastAttackerId and a hit record. The shooter is pushed
 * too, and that push feeds the boost counters and the magazine refund. What the pass learns about
 * kills and boosts is combined after it ends.
 */
#include "core/explosion.h"

#include <cmath>

#include "core/explosion_push.h"
#include "core/projectiles.h"

namespace core {

namespace {

constexpr float kLethalRadiusSquared = kLethalRadius * kLethalRadius;
constexpr float kSkyShotLaunchSpeed = -500.0f;
constexpr float kSkyShotMinAge = 0.7f;
constexpr float kDownShotLaunchSpeed = 500.0f;
constexpr float kDownShotMaxAge = 0.25f;
constexpr unsigned kShotHistoryBits = 8;

// Takes the first free slot; when all are active the blast leaves no marker.
void WriteMarker(GameState& state, Vec2 position, int ownerId) {
    for (ExplosionMarker& marker : state.explosions) {
        if (!marker.active) {
            marker = ExplosionMarker{position, kExplosionMarkerTime, ownerId, true};
            return;
        }
    }
}

// The distance in shots between the shooter's latest serial and this one.
// Serials skip 0 when they wrap, so a wrapped pair is one closer.
uint32_t ShotsSince(uint32_t latest, uint32_t serial) {
    // Unsigned subtraction carries across the wrap: latest 2 and serial 4294967295 give 3, and the
    // skipped 0 brings that down to 2.
    uint32_t k = latest - serial;
    if (latest < serial) {
        k -= 1;
    }
    return k;
}

void CountOwnerBoost(PlayerStateComponent& owner, Vec2 before, Vec2 after, unsigned serial, Vec2 launchVelocity,
                     Vec2 velocity, float age, bool& boosted) {
    // Up is negative y, so a lower y velocity means the blast added upward speed.
    if (after.y < before.y - kBoostEpsilon) {
        owner.selfBoosts += 1;
        if (serial != 0) {
            if (launchVelocity.y < kSkyShotLaunchSpeed && velocity.y > 0.0f && age >= kSkyShotMinAge) {
                owner.skyShotBoosts += 1;
                owner.skyShotSerial = static_cast<int32_t>(serial);
            } else if (launchVelocity.y > kDownShotLaunchSpeed && age <= kDownShotMaxAge) {
                owner.downShotBoosts += 1;
                owner.downShotSerial = static_cast<int32_t>(serial);
            }
        }
    }
    // Total speed decides here, not upward speed: going from y 300 to y -200 counts in selfBoosts
    // but leaves boosted false, because 40000 is below 90000.
    boosted = LengthSquared(after) > LengthSquared(before) + kBoostEpsilon;

    const uint32_t latest = static_cast<uint32_t>(owner.shotSerial);
    if (!owner.magazineEnabled || !owner.boostRefund || serial == 0 || latest == 0) {
        return;
    }
    const uint32_t k = ShotsSince(latest, serial);
    // Bit k stands for the shot k before the latest. The range test has to come first, since
    // shifting by 32 or more is undefined.
    if (k >= kShotHistoryBits || (owner.shotHistory & (1u << k)) == 0) {
        return;
    }
    // The shot's ammunition comes back once, and only when it boosted its shooter.
    owner.shotHistory = static_cast<uint8_t>(owner.shotHistory & ~(1u << k));
    if (boosted && owner.ammo <= kMagazineSize - 1) {
        owner.ammo += 1;
    }
}

}  // namespace

namespace ecs_internal {

void Explode(GameWorld& world, GameState& state, Vec2 position, int ownerId, Vec2 shooterVelocity,
             float stepFraction, unsigned serial, Vec2 launchVelocity, Vec2 velocity, float age) {
    WriteMarker(state, position, ownerId);
    bool defeatedSomeone = false;
    bool boosted = false;
    world.Registry().Each<Position, Velocity, Health, PlayerStateComponent>(
        [&](Entity, Position& robot, Velocity& robotVelocity, Health& health, PlayerStateComponent& playerState) {
            if (!health.alive) {
                return;
            }
            // Places the robot where it was when the blast went off: moving from x 100 to x 200
            // with stepFraction 0.25 puts it at 125.
            const Vec2 at = playerState.previousPositionValid
                                ? playerState.previousPosition +
                                      (robot.value - playerState.previousPosition) * stepFraction
                                : robot.value;
            const Vec2 offset = at - position;
            const float distanceSquared = LengthSquared(offset);
            const Vec2 before = robotVelocity.value;
            if (PushAway(robotVelocity.value, offset)) {
                playerState.grounded = false;
            }
            if (playerState.id != ownerId) {
                // A robot exactly at the centre is not pushed but is defeated.
                if (distanceSquared <= kLethalRadiusSquared) {
                    // Only hp drops here; alive is untouched, so a later blast that still finds it
                    // set records another hit and replaces lastAttackerId.
                    health.hp = 0.0f;
                    health.lastAttackerId = ownerId;
                    if (state.hitCount >= 0 && state.hitCount < kMaxHitRecords) {
                        state.hits[static_cast<size_t>(state.hitCount)] =
                            HitRecord{ownerId, playerState.id, position, shooterVelocity};
                        state.hitCount += 1;
                    }
                    defeatedSomeone = true;
                }
                return;
            }
            CountOwnerBoost(playerState, before, robotVelocity.value, serial, launchVelocity, velocity, age, boosted);
        });
    // Decided after the pass because a victim may be visited later than the shooter.
    if (boosted && !defeatedSomeone) {
        if (PlayerStateComponent* owner = world.TryGetMutablePlayerState(ownerId)) {
            owner->boostsWithoutKill += 1;
        }
    }
}

}  // namespace ecs_internal

}  // namespace core

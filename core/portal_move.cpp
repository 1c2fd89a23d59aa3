/*
 * Carries a player's step through up to four portals. Each round finds the next crossing, moves
 * the box up to it, and continues from the exit with the turned velocity and the rest of the
 * motion; whatever is left at the end is an ordinary box move. The exit guard in the player's
 * state lasts across steps and keeps the player from falling straight back into the portal it
 * left.
 */
#include "core/portal_move.h"

#include <cmath>

#include "core/hook.h"
#include "core/player_movement.h"
#include "core/portals.h"

namespace core::ecs_internal {

namespace {

constexpr int kMaxPassagesPerStep = 4;
constexpr Vec2 kPlayerHalfSize{14.0f, 14.0f};
// The box stops this fraction of its move short of the portal plane.
constexpr float kApproachMargin = 0.0001f;
constexpr float kBlockedApproachSquared = 1.0f;
// The guard holds while the robot stays this close in front of and beside the
// portal it came out of (beyond its own half extent).
constexpr float kGuardDepth = 14.0f + 2.0f;
constexpr float kGuardSide = 28.0f + 2.0f;
constexpr float kStep = 0.02f;
constexpr float kStepsPerSecond = 50.0f;

void DropGuard(PortalExitGuard& guard) { guard = PortalExitGuard{}; }

// Drops the guard once its portal pair has changed or its owner is gone or dead, or the player has
// moved away. For a wall with a level normal that means a centre more than 30 units in front or 44
// to the side. The index is checked before it is used on the portals array.
void CheckGuard(GameWorld const& world, Vec2 p, PortalExitGuard& guard) {
    if (guard.owner < 0) {
        return;
    }
    PlayerStateComponent const* owner = world.TryGetPlayerState(guard.owner);
    Health const* health = world.TryGetPlayerHealth(guard.owner);
    if (!owner || !health || !health->alive || guard.portalIndex > 1 || owner->portalSerial != guard.serial ||
        !owner->portals[0].active || !owner->portals[1].active) {
        DropGuard(guard);
        return;
    }
    Portal const& portal = owner->portals[guard.portalIndex];
    const Vec2 n = portal.normal;
    const float e = kPlayerHalfSize.x * std::fabs(n.x) + kPlayerHalfSize.y * std::fabs(n.y);
    const Vec2 r = p - portal.center;
    if (Dot(n, r) > e + kGuardDepth || std::fabs(n.x * r.y - n.y * r.x) > e + kGuardSide) {
        DropGuard(guard);
    }
}

}  // namespace

PortalMove MoveThroughPortals(GameWorld& world, GameState& state, int id, PlayerStateComponent& playerState,
                              Vec2 position, Vec2 travel, Vec2 portalVelocity) {
    GameMap const& map = state.map;
    PortalMove move;
    move.position = position;
    move.velocity = portalVelocity;

    PortalExitGuard& guard = playerState.exitGuard;
    CheckGuard(world, position, guard);

    Vec2 p = position;
    Vec2 m = travel;
    Vec2 v = portalVelocity;
    int passages = 0;
    while (passages < kMaxPassagesPerStep) {
        const PortalCrossing crossing = FindPortalCrossing(state, p, p + m, kPlayerHalfSize, &guard);
        if (!crossing.found) {
            break;
        }
        const float f = crossing.t - kApproachMargin > 0.0f ? crossing.t - kApproachMargin : 0.0f;
        Vec2 q = p;
        Vec2 approach = m * f;
        const Vec2 target = p + approach;
        map.MoveBox(&q, &approach, kPlayerBoxSize, Vec2{0.0f, 0.0f}, nullptr);
        // If the map stops the box more than one unit short of the target, something stands before
        // the portal. Leaving here, ahead of the hook and guard changes, keeps a failed approach
        // without effect.
        if (LengthSquared(q - target) > kBlockedApproachSquared) {
            break;
        }
        RebaseHookPaths(state, id, crossing);
        guard.owner = crossing.owner;
        guard.portalIndex = static_cast<uint8_t>(1 - crossing.portalIndex);
        guard.serial = crossing.serial;
        move.contact = false;
        p = PortalExitPosition(crossing, kPlayerHalfSize);
        const Vec2 entryNormal = crossing.entryPortal.normal;
        const Vec2 exitNormal = crossing.exitPortal.normal;
        v = TurnThroughPortal(v, entryNormal, exitNormal);
        // Only the unused part of the motion goes on: crossing at 0.25 of a 20 unit move leaves
        // 15.
        m = TurnThroughPortal(m * (1.0f - crossing.t), entryNormal, exitNormal);
        ++passages;
    }
    if (passages == 0) {
        // Nothing was passed, so the caller makes the whole move itself from the original
        // position.
        return move;
    }

    const Vec2 before = m;
    bool contact = false;
    map.MoveBox(&p, &m, kPlayerBoxSize, Vec2{0.0f, 0.0f}, &contact);
    // The velocity differs in size from the slowed motion, so it cannot be read from m. The lost
    // motion shows which axis was blocked, and only that component is zeroed.
    const Vec2 blocked = m - before;
    if (LengthSquared(blocked) > 0.0001f) {
        if (std::fabs(blocked.x) > 0.01f) {
            v.x = 0.0f;
        }
        if (std::fabs(blocked.y) > 0.01f) {
            v.y = 0.0f;
        }
    }
    move.position = p;
    move.velocity = (v * kStep) * kStepsPerSecond;
    move.contact = contact;
    move.passed = true;
    return move;
}

}  // namespace core::ecs_internal

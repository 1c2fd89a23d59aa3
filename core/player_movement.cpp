/*
 * Advances players by one simulation step. Own movement turns each velocity into a displacement,
 * steers it, moves the box through portals or plainly, and stores the velocity that results; hook
 * updates, hook pulls and player contacts follow in that order. Pulls change velocities and not
 * positions, so they show as travel only in the next step. Displacements are in units per step and
 * stored velocities in units per second, with kStepsPerSecond converting between them. Captured
 * and dead players leave own movement early, and the later phases work on a list of living players
 * built after it.
 */
#include "core/player_movement.h"

#include <algorithm>
#include <cmath>

#include "core/alive_players.h"
#include "core/defeat.h"
#include "core/hook.h"
#include "core/hook_rest.h"
#include "core/portal_move.h"
#include "core/spawning.h"

namespace core {

namespace {

// Per-step displacements; at the fixed 0.02 s step one unit per step is 50 units/s.
constexpr float kStepsPerSecond = 50.0f;
// Positive y points down, so gravity adds to dy and the jump values below are negative. Each step
// adds 0.5 units, which is 25 units/s of fall speed.
constexpr float kGravityPerStep = 0.5f;
constexpr float kGroundMax = 10.0f;
constexpr float kGroundAcceleration = 2.0f;
// Friction is the factor dx keeps per step without steering: on the ground 10 becomes 5, then 2.5,
// while in the air it only drops to 9.5.
constexpr float kGroundFriction = 0.5f;
constexpr float kAirMax = 5.0f;
constexpr float kAirAcceleration = 1.5f;
constexpr float kAirFriction = 0.95f;
constexpr float kGroundJump = -13.2f;
constexpr float kAirJump = -12.0f;
constexpr float kSlowdownThreshold = 550.0f;
constexpr float kSpeedCap = 6000.0f;

// Bits of jumpFlags. This one marks the current press as spent until the button is released, so a
// held button does not jump again and again.
constexpr uint8_t kJumpPressUsed = 1;
constexpr uint8_t kAirJumpUsed = 2;

// Hook pull.
constexpr float kTerrainRopeSlack = 46.0f;
constexpr float kPlayerRopeSlack = 42.0f;
constexpr float kHookPull = 150.0f;
constexpr float kHookPullSpeedLimit = 750.0f;
// Counted in steps of 0.02 s, so a player can be held for about 1.25 seconds.
constexpr float kHookHoldLimitTicks = 62.5f;
constexpr float kRopeLength = 380.0f;

float MovementLength(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Ordinary-looking rule with a twist: a pull never pushes a component past
// 750, but a component already beyond it is left where it is.
float AddClamped(float component, float increment) {
    // Only the limit on the side of the increment applies: 740 plus 50 stops at 750, 800 plus 50
    // stays 800, and 800 minus 100 gives 700.
    if (increment < 0.0f) {
        return component < -kHookPullSpeedLimit ? component
                                                : std::max(component + increment, -kHookPullSpeedLimit);
    }
    return component > kHookPullSpeedLimit ? component : std::min(component + increment, kHookPullSpeedLimit);
}

// Landing gives the air jump back but leaves kJumpPressUsed alone, so a press already spent does
// not fire again on touchdown. In the air jumpsLeft is 1 only while an allowed air jump is unused.
void ApplyLandingRule(PlayerStateComponent& state, bool landed) {
    if (landed) {
        state.jumpFlags = static_cast<uint8_t>(state.jumpFlags & ~kAirJumpUsed);
        state.grounded = true;
        state.jumpsLeft = 1;
    } else {
        state.grounded = false;
        state.jumpsLeft = (state.airJumps != 0 && (state.jumpFlags & kAirJumpUsed) == 0) ? 1 : 0;
    }
}

bool TileIndexOf(float coordinate, int limit, int* index) {
    const float cell = std::floor(coordinate / kTileSize);
    // The negated comparison also rejects NaN, and both bounds are checked before the cast because
    // converting an out-of-range float to int is undefined. Flooring matters too: a small negative
    // coordinate becomes -1 and is refused, where truncation would give tile 0.
    if (!(cell >= 0.0f) || cell >= static_cast<float>(limit)) {
        return false;
    }
    *index = static_cast<int>(cell);
    return true;
}

// The exit of the teleporter the player stands in, if it has one.
bool FindTeleportDestination(GameMap const& map, Vec2 position, Vec2* destination) {
    if (map.vectorMode) {
        map.PrepareShapeIndex();
        const int shape = map.FindShape(map.RootNode(), position);
        if (shape < 0) {
            return false;
        }
        MapShape const& entry = map.shapes[static_cast<size_t>(shape)];
        // A flags value of 0 means the entrance has no partner. Tile maps below use the tile's
        // extra value in the same way.
        if (entry.type != static_cast<uint8_t>(TileType::TeleIn) || entry.flags == 0) {
            return false;
        }
        for (MapShape const& candidate : map.shapes) {
            if (candidate.type == static_cast<uint8_t>(TileType::TeleOut) && candidate.flags == entry.flags) {
                *destination = candidate.Center();
                return true;
            }
        }
        return false;
    }
    int tx = 0;
    int ty = 0;
    if (!TileIndexOf(position.x, map.width, &tx) || !TileIndexOf(position.y, map.height, &ty)) {
        return false;
    }
    const MapTile entry = map.tiles[static_cast<size_t>(tx) + static_cast<size_t>(ty) * map.width];
    if (entry.type != static_cast<uint8_t>(TileType::TeleIn) || entry.extra == 0) {
        return false;
    }
    // Scans row by row, so when several exits share the number, the topmost row and then the
    // leftmost column wins.
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const MapTile tile = map.tiles[static_cast<size_t>(x) + static_cast<size_t>(y) * map.width];
            if (tile.type == static_cast<uint8_t>(TileType::TeleOut) && tile.extra == entry.extra) {
                *destination = {(static_cast<float>(x) + 0.5f) * kTileSize, (static_cast<float>(y) + 0.5f) * kTileSize};
                return true;
            }
        }
    }
    return false;
}

// Works on a displacement for this step and converts it back with the fixed 50 steps per second,
// so dt has to be 0.02 for velocity to carry over unchanged from step to step.
void MovePlayer(GameWorld& world, GameState& state, float dt, Position& position, Velocity& velocity,
                Health& health, PlayerStateComponent& playerState, InputState const& input) {
    GameMap const& map = state.map;
    playerState.fireCooldown -= dt;
    playerState.touching = false;
    playerState.touchingLeft = false;
    // Probed at the starting position because steering and jumping below depend on it;
    // ApplyLandingRule sets it again for the position after the move.
    playerState.grounded = ecs_internal::IsGroundedProbe(map, position.value);

    const float x = position.value.x;
    float dx = velocity.value.x * dt;
    float dy = velocity.value.y * dt;
    const float f = playerState.moveSpeedScale;

    bool steer = true;
    if (playerState.autoWalk) {
        // min/max rather than std::clamp: a negative scale must not make the bounds cross.
        dx = std::min(std::max(dx, -kGroundMax * f), kGroundMax * f);
        // Past the stop line gravity still acts, but input no longer steers and horizontal motion
        // ends.
        if (x >= playerState.autoWalkStopX) {
            dy += kGravityPerStep;
            dx = 0.0f;
            steer = false;
        }
    }
    if (steer) {
        dy += kGravityPerStep;
        const bool grounded = playerState.grounded;
        const float maxSpeed = (grounded ? kGroundMax : kAirMax) * f;
        const float acceleration = (grounded ? kGroundAcceleration : kAirAcceleration) * f;
        const float friction = grounded ? kGroundFriction : kAirFriction;
        const bool left = input.left != 0;
        const bool right = input.right != 0;
        if (right && !left) {
            // The limit bounds acceleration, not existing speed. On the ground at scale 1, a dx of
            // 9 rises to 10, while a dx of 15 left over from a hook pull stays 15 as long as the
            // player keeps steering that way.
            if (dx <= maxSpeed) {
                dx = std::min(dx + acceleration, maxSpeed);
            }
        } else if (left && !right) {
            if (dx >= -maxSpeed) {
                dx = std::max(dx - acceleration, -maxSpeed);
            }
        } else {
            dx = dx * friction;
        }
    }

    const bool jump = input.jump != 0;
    if (!jump) {
        playerState.jumpFlags = static_cast<uint8_t>(playerState.jumpFlags & ~kJumpPressUsed);
    } else if ((playerState.jumpFlags & kJumpPressUsed) == 0) {
        if (playerState.grounded) {
            playerState.jumpFlags = static_cast<uint8_t>(playerState.jumpFlags | kJumpPressUsed);
            // Replaces dy, including the gravity just added, so the height of a jump does not
            // depend on the fall speed before it. 13.2 units per step is 660 units/s upwards.
            dy = kGroundJump;
        } else if (playerState.airJumps == 0) {
            // Without air jumps a press in the air is spent at once, so holding it into the
            // landing does not jump.
            playerState.jumpFlags = static_cast<uint8_t>(playerState.jumpFlags | kJumpPressUsed);
        } else if ((playerState.jumpFlags & kAirJumpUsed) == 0) {
            playerState.jumpFlags = static_cast<uint8_t>(playerState.jumpFlags | kJumpPressUsed | kAirJumpUsed);
            dy = kAirJump;
        }
        // An air jump already used leaves the press unspent, so a jump held into
        // the landing starts on the first step on the ground.
    }
    playerState.jumpHeld = jump;

    // Shortens the last step so the walk ends on the stop line: from 95 with a stop at 100, a dx
    // of 8 becomes 5.
    if (playerState.autoWalk && input.right != 0 && x + dx > playerState.autoWalkStopX) {
        const float rest = playerState.autoWalkStopX - x;
        dx = rest > 0.0f ? rest : 0.0f;
    }

    const float speed = kStepsPerSecond * std::sqrt(dx * dx + dy * dy);
    float s = 1.0f;
    // Fast players cover less horizontal distance than their velocity says. At 550 units/s the
    // factor is 1, at 2550 it is 1/1.4, about 0.714. The speed includes dy, but only dx is scaled.
    if (speed >= kSlowdownThreshold) {
        s = 1.0f / powf(1.4f, (speed - kSlowdownThreshold) / 2000.0f);
    }
    Vec2 travel{dx * s, dy};

    Vec2 p = position.value;
    bool contact = false;
    bool passed = false;
    Vec2 newVelocity{};
    if (state.portalsEnabled && state.matchMode == static_cast<uint8_t>(MatchMode::Training)) {
        // The portal path receives the velocity before the slowdown, because its result is stored
        // directly and does not pass through the division by s below.
        const ecs_internal::PortalMove move =
            ecs_internal::MoveThroughPortals(world, state, playerState.id, playerState, p, travel,
                                             Vec2{kStepsPerSecond * dx, kStepsPerSecond * dy});
        if (move.passed) {
            passed = true;
            p = move.position;
            newVelocity = move.velocity;
            contact = move.contact;
        }
    }
    if (!passed) {
        map.MoveBox(&p, &travel, kPlayerBoxSize, Vec2{0.0f, 0.0f}, &contact);
    }

    const float slowedDx = dx * s;
    // A wall touch means the player got more than 0.01 short of the intended horizontal travel:
    // wanting 10 and moving 6 counts. Steps below 0.001 are ignored so that standing still is no
    // touch.
    if (std::fabs(slowedDx) > 0.001f && std::fabs(p.x - x) + 0.01f < std::fabs(slowedDx)) {
        playerState.touching = true;
        playerState.touchingLeft = slowedDx < 0.0f;
    }

    if (!passed) {
        // Divides the slowdown out again, or it would compound every step. With dx 51 and no
        // vertical motion the player travels about 36.4 units, yet the stored velocity stays 2550.
        // The test on s avoids dividing by a value close to zero.
        const float vx = s > 0.0001f ? ((1.0f / s) * travel.x) * kStepsPerSecond : travel.x * kStepsPerSecond;
        newVelocity = {vx, travel.y * kStepsPerSecond};
    }
    const float newSpeed = MovementLength(newVelocity);
    // Scales both components together so the cap keeps the direction.
    if (newSpeed > kSpeedCap) {
        newVelocity = newVelocity * (kSpeedCap / newSpeed);
    }
    velocity.value = newVelocity;

    ApplyLandingRule(playerState, contact || ecs_internal::IsGroundedProbe(map, p));

    position.value = p;
    // A portal jump is not a path between two points, so the previous position is marked invalid,
    // and the aim point, set from the old position at the start of the step, is computed again.
    if (passed) {
        playerState.previousPositionValid = false;
        CountDiscontinuousMove(playerState);
        playerState.aimPoint = position.value + playerState.aimOffset;
    }

    Vec2 destination{};
    // Uses the final position of the move. Velocity is kept through the teleporter, and the
    // landing rule runs again because its first result describes the place the player has left.
    if (FindTeleportDestination(map, position.value, &destination)) {
        CountDiscontinuousMove(playerState);
        playerState.previousPositionValid = false;
        position.value = destination;
        playerState.aimPoint = position.value + playerState.aimOffset;
        ApplyLandingRule(playerState, ecs_internal::IsGroundedProbe(map, position.value));
    }

    // Tested after teleporting, so an exit inside a death area counts. Only hp is cleared here;
    // alive stays set, and the hp test in OwnMovement can turn it into a defeat on a later step.
    // An attacker id of -1 credits nobody.
    if (map.IsDeath(position.value)) {
        health.hp = 0.0f;
        health.lastAttackerId = -1;
    }
}

void OwnMovement(GameWorld& world, GameState& state, float dt) {
    world.Registry().Each<Position, Velocity, Health, PlayerStateComponent, HookComponent, CaptureState,
                          InputComponent>([&](Entity entity, Position& position, Velocity& velocity, Health& health,
                                              PlayerStateComponent& playerState, HookComponent& hook,
                                              CaptureState& capture, InputComponent& input) {
        playerState.previousPosition = position.value;
        playerState.previousPositionValid = health.alive && !capture.isCaptured;
        playerState.aimPoint = position.value + playerState.aimOffset;

        // Comes before the respawn branch, so the respawn timer stands still while a player is
        // captured.
        if (capture.isCaptured) {
            health.alive = false;
            velocity.value = {0.0f, 0.0f};
            ecs_internal::ResetHook(hook, position.value);
            hook.held = false;
            return;
        }
        if (!health.alive) {
            // A dead player whose timer is already 0 stays dead, which is how spectators are kept
            // out. A timer of 0.03 falls to 0.01 and then to -0.01, so the respawn comes on the
            // second step and movement begins on the one after.
            if (health.respawnTimer > 0.0f) {
                health.respawnTimer -= dt;
                if (health.respawnTimer <= 0.0f) {
                    ecs_internal::ResetPlayerForSpawn(state, position, velocity, health, playerState, hook, capture,
                                                      ecs_internal::SpawnResetMode::Respawn, std::nullopt);
                }
            }
            return;
        }
        if (health.hp <= 0.0f) {
            ecs_internal::HandlePlayerDefeat(world, state, entity);
            return;
        }
        MovePlayer(world, state, dt, position, velocity, health, playerState, input.input);
    });
}

// Finishes all hook updates before any pull, so PullHooks sees every listed player's hook in its
// state for this step.
void UpdateHooks(GameWorld& world, GameState& state, float dt, ecs_internal::AlivePlayerList& alive) {
    WorldRegistry& registry = world.Registry();
    for (Entity entity : alive) {
        InputComponent* input = registry.TryGet<InputComponent>(entity);
        HookComponent* hook = registry.TryGet<HookComponent>(entity);
        if (input != nullptr && hook != nullptr) {
            ecs_internal::UpdateHook(world, state, entity, dt, input->input, *hook);
        }
    }
}

void PullTowardsTerrain(Vec2 position, Velocity& velocity, HookComponent const& hook, float k) {
    const float length = HookPathLength(position, hook.tip, hook.path);
    if (length <= kTerrainRopeSlack) {
        return;
    }
    // A rope through portals pulls towards the first portal it enters, not straight at the tip,
    // which may lie in a different direction.
    const Vec2 target = hook.path.count > 0 ? hook.path.passages[0].entry : hook.tip;
    const Vec2 d = Normalize(target - position);
    Vec2 pull = d * (kHookPull * k);
    if (pull.y > 0.0f) {
        pull.y *= 0.3f;
    }
    const float vx = velocity.value.x;
    // Pulling along the current motion keeps 95% of the horizontal pull, pulling against it or
    // from near rest 75%. A level pull of 150 to the right adds 142.5 at a vx of 200 and 112.5 at
    // -200.
    const bool sameDirection = std::fabs(vx) > 1.0f && pull.x != 0.0f && ((pull.x > 0.0f) == (vx > 0.0f));
    pull.x *= sameDirection ? 0.95f : 0.75f;
    const Vec2 pulled = velocity.value + pull;
    const float pulledSpeed = MovementLength(pulled);
    // The pull is dropped whole if it would reach the limit while speeding the player up: 700 plus
    // 142.5 is refused. At 900 a backward pull still applies, because it lowers the speed.
    if (pulledSpeed < kHookPullSpeedLimit || pulledSpeed < MovementLength(velocity.value)) {
        velocity.value = pulled;
    }
}

void PullHeldPlayer(GameWorld& world, Vec2 position, Velocity& velocity, HookComponent& hook, float k) {
    Position* heldPosition = world.TryGetMutablePlayerPosition(hook.hookedPlayer);
    Velocity* heldVelocity = world.TryGetMutablePlayerVelocity(hook.hookedPlayer);
    Health const* heldHealth = world.TryGetPlayerHealth(hook.hookedPlayer);
    CaptureState const* heldCapture = world.TryGetPlayerCapture(hook.hookedPlayer);
    // The rope lets go once the held player is gone, dead or captured, or the hold has lasted too
    // long. The lookups run every step, so no pointer to the other player is kept between steps.
    if (!heldPosition || !heldVelocity || !heldHealth || !heldCapture || !heldHealth->alive ||
        heldCapture->isCaptured || hook.holdTicks > kHookHoldLimitTicks) {
        ecs_internal::ReleaseHook(hook, position);
        return;
    }
    hook.tip = heldPosition->value;
    const float length = HookPathLength(position, heldPosition->value, hook.path);
    if (length <= kPlayerRopeSlack) {
        return;
    }
    HookPortalPath const& path = hook.path;
    // Each end is drawn to the portal nearest to it along the rope: the held player to the exit of
    // the last passage, the holder to the entry of the first. Without portals they are drawn
    // straight towards each other.
    const Vec2 towards = path.count > 0 ? path.passages[path.count - 1].exit : position;
    const Vec2 d = Normalize(towards - heldPosition->value);
    // The pull grows with rope length. At 190 units and k of 1, g is 75, so the held player gets
    // 112.5 and the holder 18.75.
    const float g = kHookPull * k * length / kRopeLength;
    const Vec2 e = path.count > 0 ? Normalize(path.passages[0].entry - position) : Vec2{-d.x, -d.y};
    const Vec2 heldIncrement = d * (1.5f * g);
    const Vec2 ownIncrement = e * (0.25f * g);
    heldVelocity->value.x = AddClamped(heldVelocity->value.x, heldIncrement.x);
    heldVelocity->value.y = AddClamped(heldVelocity->value.y, heldIncrement.y);
    velocity.value.x = AddClamped(velocity.value.x, ownIncrement.x);
    velocity.value.y = AddClamped(velocity.value.y, ownIncrement.y);
}

void PullHooks(GameWorld& world, float dt, ecs_internal::AlivePlayerList& alive) {
    // Equals 1 at the 0.02 s step, so the pull strength and holdTicks are both counted in normal
    // steps.
    const float k = dt * kStepsPerSecond;
    WorldRegistry& registry = world.Registry();
    for (Entity entity : alive) {
        HookComponent* hook = registry.TryGet<HookComponent>(entity);
        Position* position = registry.TryGet<Position>(entity);
        Velocity* velocity = registry.TryGet<Velocity>(entity);
        if (!hook || !position || !velocity || hook->state != static_cast<int32_t>(HookState::Attached)) {
            continue;
        }
        hook->holdTicks += k;
        if (hook->hookedPlayer < 0) {
            PullTowardsTerrain(position->value, *velocity, *hook, k);
        } else {
            PullHeldPlayer(world, position->value, *velocity, *hook, k);
        }
    }
}

}  // namespace

// Must use the same formula as the slowdown in MovePlayer, or the result would no longer match the
// distance players cover. A velocity of (2550, 0) gives about (1821, 0).
Vec2 PlayerDisplacementVelocity(Vec2 velocity) {
    const float speed = MovementLength(velocity);
    if (speed < kSlowdownThreshold) {
        return velocity;
    }
    return {velocity.x * (1.0f / powf(1.4f, (speed - kSlowdownThreshold) / 2000.0f)), velocity.y};
}

namespace ecs_internal {

bool IsGroundedProbe(GameMap const& map, Vec2 position) {
    // For a centre at (100, 100) the points are (112, 118) and (88, 118). Keeping them inside the
    // sides stops a wall flush with the box from counting as ground.
    return map.IsSolid((position.x + 14.0f) - 2.0f, (position.y + 14.0f) + 4.0f) ||
           map.IsSolid((position.x - 14.0f) + 2.0f, (position.y + 14.0f) + 4.0f);
}

}  // namespace ecs_internal

namespace ecs {

void MovementSystem(GameWorld& world, GameState& state, float dt) {
    OwnMovement(world, state, dt);
    // Hooks and the pull change only hooks and velocities, never who is alive
    // or captured, so one list serves the three later phases.
    ecs_internal::AlivePlayerList alive = ecs_internal::AlivePlayerEntities(world);
    UpdateHooks(world, state, dt, alive);
    PullHooks(world, dt, alive);
    ecs_internal::ApplyPlayerContacts(world, state, alive);
}

}  // namespace ecs

}  // namespace core

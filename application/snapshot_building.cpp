/*
 * Copies a match's state into the flat record that is sent to clients. BuildSnapshot fills the
 * match-wide fields, leaves players and projectiles to SerializeWorld, and then copies the
 * explosion markers. SerializeWorld checks each player's components before FillPlayer reads them,
 * and packs what it accepts at the front of fixed arrays. Whatever finds no slot is dropped
 * without an error.
 */
#include "application/snapshot_building.h"

#include <cmath>

namespace application {
namespace {

constexpr float kSnapshotStepSeconds = 0.02f;
constexpr float kMaxLifetimeTicks = 255.0f;

// Follows all six component pointers without a test, so the caller must have ruled out null.
void FillPlayer(SnapshotPlayer& p, const core::GameWorld::PlayerView& view) {
    const core::PlayerStateComponent& s = *view.state;
    const core::HookComponent& hook = *view.hook;
    const core::Health& health = *view.health;
    const core::CaptureState& capture = *view.capture;
    p.portals = s.portals;
    p.portalSerial = s.portalSerial;
    p.portalButtons = s.portalButtons;
    p.exitGuard = s.exitGuard;
    p.hookPath = hook.path;
    p.id = s.id;
    p.name = s.name;
    p.position = view.position->value;
    p.velocity = view.velocity->value;
    p.aimOffset = s.aimOffset;
    p.aimPoint = s.aimPoint;
    p.hookTip = hook.tip;
    p.hookDirection = hook.direction;
    p.hp = health.hp;
    p.maxHp = health.maxHp;
    p.fireCooldown = s.fireCooldown;
    p.ammo = static_cast<uint8_t>(s.ammo);
    p.reloadTimer = s.reloadTimer;
    p.magazineEnabled = s.magazineEnabled;
    p.shotHistory = s.shotHistory;
    p.boostRefund = s.boostRefund;
    p.respawnTimer = health.respawnTimer;
    p.jumpsLeft = s.jumpsLeft;
    p.hookState = static_cast<uint8_t>(hook.state);
    p.grounded = s.grounded;
    p.alive = health.alive;
    p.isCaptured = capture.isCaptured;
    p.score = s.score;
    p.hookedPlayer = hook.hookedPlayer;
    p.capturedBy = capture.capturedBy;
    p.capturedCount = capture.capturedCount;
    p.inputSequence = s.inputSequence;
    p.jumpFlags = s.jumpFlags;
    p.jumpHeld = s.jumpHeld;
    p.hookHeld = hook.held;
    p.hookHoldTicks = hook.holdTicks;
    p.inputStep = s.inputStep;
    p.shotSerial = s.shotSerial;
    p.spawnCount = s.spawnCount;
    p.lastInput = s.lastInput;
    p.lastInputPresent = s.lastInputPresent;
}

void SerializeWorld(const core::GameWorld& world, MsgSnapshot& snapshot) {
    snapshot.playerCount = 0;
    world.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        // Leaves only this visit; later players are still visited and dropped the same way.
        if (snapshot.playerCount >= snapshot.players.size()) return;
        // A player lacking any component is skipped before the count grows, so the used entries
        // have no gaps.
        if (!view.position || !view.velocity || !view.health || !view.state || !view.hook || !view.capture) return;
        FillPlayer(snapshot.players[snapshot.playerCount], view);
        ++snapshot.playerCount;
    });

    const auto projectiles = core::CollectProjectiles(&world);
    size_t written = 0;
    for (const core::ProjectileSnapshot& from : projectiles) {
        // The message has no projectile count: live ones are packed from slot 0 and the remaining
        // slots keep active false.
        if (!from.active || written >= snapshot.projectiles.size()) continue;
        SnapshotProjectile& to = snapshot.projectiles[written++];
        to.position = from.position;
        to.velocity = from.velocity;
        to.ownerId = from.ownerId;
        to.lifetimeTicks = LifetimeTicks(from.lifeTime);
        to.active = true;
        to.serial = from.serial;
    }
}

}  // namespace

uint8_t LifetimeTicks(float seconds) {
    // A NaN lifetime reads as spent: it has no tick count to clamp.
    if (!(seconds > 0.0f)) return 0;
    // Rounding up keeps a live projectile above 0: 0.05 s is 2.5 steps and becomes 3, while 6 s is
    // 300 steps and becomes 255. The limit is tested before the cast because converting an
    // out-of-range float is undefined.
    const float ticks = std::ceil(seconds / kSnapshotStepSeconds);
    return ticks >= kMaxLifetimeTicks ? static_cast<uint8_t>(kMaxLifetimeTicks) : static_cast<uint8_t>(ticks);
}

MsgSnapshot BuildSnapshot(const core::GameState& state, uint32_t tick) {
    // Every record starts from its defaults (ids -1, a full magazine).
    MsgSnapshot snapshot;
    snapshot.portalsEnabled = state.portalsEnabled;
    snapshot.tick = tick;
    snapshot.roundOver = state.roundOver;
    snapshot.winnerId = state.winnerId;
    snapshot.roundResetTimer = state.roundResetTimer;
    // Without a world the player count stays 0 and no projectile is active.
    if (state.world) SerializeWorld(*state.world, snapshot);
    // Markers keep their index, inactive ones included, unlike the packed projectiles.
    for (size_t i = 0; i < snapshot.explosions.size() && i < state.explosions.size(); ++i) {
        const core::ExplosionMarker& from = state.explosions[i];
        SnapshotExplosion& to = snapshot.explosions[i];
        to.position = from.position;
        to.timeLeft = from.timeLeft;
        to.active = from.active;
        // An owner of -1 masks to 255 and converts back to -1.
        to.ownerId = static_cast<int8_t>(from.ownerId & 0xFF);
    }
    return snapshot;
}

}  // namespace application

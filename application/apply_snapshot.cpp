/*
 * Overwrites a match state with one snapshot. ApplySnapshot copies the explosions and round
 * fields, removes the players the snapshot no longer lists, then has WritePlayer spawn or update
 * each listed one. Projectiles are not matched up with earlier ones but cleared and created anew.
 * Small helpers bring wire values into the form the world uses, such as 0 or 1 for inputs and
 * seconds for lifetimes.
 */
#include "application/apply_snapshot.h"

#include <algorithm>
#include <vector>

namespace application {

namespace {

// Converts the snapshot's tick counts to the seconds that LifeTime holds.
constexpr float kStepSeconds = 0.02f;
constexpr float kProjectileRadius = 5.0f;
// Highest hook state accepted from a snapshot; a larger value becomes Idle.
constexpr uint8_t kMaxHookState = 6;

// Folds any nonzero input to 1, so -3 and 1 both mean held.
signed char Held(signed char value) { return value != 0 ? 1 : 0; }

// Covers only the fields the snapshot carries and the contact flags; id and name are written by
// WritePlayer, and other fields keep their values.
void WritePlayerState(core::PlayerStateComponent& s, const SnapshotPlayer& p) {
    s.portals = p.portals;
    s.portalSerial = p.portalSerial;
    s.portalButtons = p.portalButtons;
    s.exitGuard = p.exitGuard;
    s.aimOffset = p.aimOffset;
    s.aimPoint = p.aimPoint;
    s.fireCooldown = p.fireCooldown;
    s.reloadTimer = p.reloadTimer;
    s.ammo = p.ammo;
    s.magazineEnabled = p.magazineEnabled;
    s.shotHistory = p.shotHistory;
    s.boostRefund = p.boostRefund;
    s.jumpsLeft = p.jumpsLeft;
    s.score = p.score;
    s.shotSerial = p.shotSerial;
    s.spawnCount = p.spawnCount;
    s.grounded = p.grounded;
    s.jumpHeld = p.jumpHeld;
    s.jumpFlags = p.jumpFlags;
    s.inputSequence = p.inputSequence;
    s.inputStep = p.inputStep;
    s.lastInput.left = Held(p.lastInput.left);
    s.lastInput.right = Held(p.lastInput.right);
    s.lastInput.jump = Held(p.lastInput.jump);
    s.lastInput.hook = Held(p.lastInput.hook);
    s.lastInput.fire = Held(p.lastInput.fire);
    s.lastInput.portalA = Held(p.lastInput.portalA);
    s.lastInput.portalB = p.lastInput.portalB != 0 ? 1 : 0;
    s.lastInputPresent = p.lastInputPresent;
    // Contact flags are not taken from the snapshot, so they are cleared to keep those of an
    // earlier state from surviving.
    s.touching = false;
    s.touchingLeft = false;
}

// Spawning comes first so that the lookups below can find the new player's components. Each lookup
// may return null, and that component is then skipped.
void WritePlayer(core::GameWorld& world, const SnapshotPlayer& p) {
    std::array<char, kSnapshotNameBytes> name = p.name;
    // The name is passed on as a C string, so the last byte must be a terminator; a name filling
    // the whole array loses its final byte.
    name.back() = '\0';
    if (!world.HasPlayer(p.id)) {
        world.SpawnPlayerEntity(p.id, name.data(), p.position);
    } else if (core::PlayerStateComponent* state = world.TryGetMutablePlayerState(p.id)) {
        // A player already present keeps its entity and gets only its id and name refreshed here;
        // the position a spawn would set is written below in both cases.
        state->id = p.id;
        std::copy(name.begin(), name.end(), state->name.begin());
    }

    if (core::Position* position = world.TryGetMutablePlayerPosition(p.id)) {
        position->value = p.position;
    }
    if (core::Velocity* velocity = world.TryGetMutablePlayerVelocity(p.id)) {
        velocity->value = p.velocity;
    }
    if (core::Health* health = world.TryGetMutablePlayerHealth(p.id)) {
        health->hp = p.hp;
        health->maxHp = p.maxHp;
        health->respawnTimer = p.respawnTimer;
        health->alive = p.alive;
        // The snapshot's attacker is not read here, so any earlier credit is reset to -1, no
        // player.
        health->lastAttackerId = -1;
    }
    if (core::PlayerStateComponent* state = world.TryGetMutablePlayerState(p.id)) {
        WritePlayerState(*state, p);
    }
    if (core::CaptureState* capture = world.TryGetMutablePlayerCapture(p.id)) {
        capture->isCaptured = p.isCaptured;
        capture->capturedBy = p.capturedBy;
        capture->capturedCount = p.capturedCount;
        // Only the count comes from the snapshot, so capturedCount can be above zero while this
        // list is empty.
        capture->captured.clear();
    }
    if (core::HookComponent* hook = world.TryGetMutablePlayerHook(p.id)) {
        hook->path = p.hookPath;
        hook->tip = p.hookTip;
        hook->direction = p.hookDirection;
        // Keeps an out-of-range number from being stored as a hook state: 6 is kept, 7 turns into
        // Idle.
        hook->state = p.hookState > kMaxHookState ? static_cast<int32_t>(core::HookState::Idle)
                                                  : static_cast<int32_t>(p.hookState);
        hook->hookedPlayer = p.hookedPlayer;
        hook->holdTicks = p.hookHoldTicks;
        hook->held = p.hookHeld;
    }
}

// Builds the entity from its parts; the radius is a constant here because it is not read from the
// snapshot.
void CreateProjectile(core::GameWorld& world, const SnapshotProjectile& p) {
    core::WorldRegistry& registry = world.Registry();
    const core::Entity entity = registry.Create();
    registry.Emplace<core::Position>(entity, core::Position{p.position});
    registry.Emplace<core::Velocity>(entity, core::Velocity{p.velocity});
    core::ProjectileTag tag;
    tag.ownerId = p.ownerId;
    tag.serial = p.serial;
    registry.Emplace<core::ProjectileTag>(entity, tag);
    registry.Emplace<core::CircleCollider>(entity, core::CircleCollider{kProjectileRadius});
    // A projectile with 50 ticks left gets 50 * 0.02 = 1 second.
    registry.Emplace<core::LifeTime>(entity,
                                     core::LifeTime{static_cast<float>(p.lifetimeTicks) * kStepSeconds});
}

}  // namespace

void ApplySnapshot(core::GameState& state, const MsgSnapshot& snapshot) {
    // The state's array sets the bound, so the snapshot must hold at least as many explosions.
    // Inactive ones are copied too, which switches off old markers.
    for (size_t i = 0; i < state.explosions.size(); ++i) {
        const SnapshotExplosion& from = snapshot.explosions[i];
        core::ExplosionMarker& to = state.explosions[i];
        to.position = from.position;
        to.timeLeft = from.timeLeft;
        to.active = from.active;
        to.ownerId = from.ownerId;
    }
    state.portalsEnabled = snapshot.portalsEnabled;
    state.roundOver = snapshot.roundOver;
    state.winnerId = snapshot.winnerId;
    state.roundResetTimer = snapshot.roundResetTimer;

    if (!state.world) state.world = std::make_unique<core::GameWorld>();
    core::GameWorld& world = *state.world;
    // Caps the count at the array's size, so a playerCount that is too large cannot lead past the
    // end.
    const size_t n = std::min<size_t>(snapshot.playerCount, snapshot.players.size());

    // Ids are gathered first and removed afterwards, so the world does not change while it is
    // being visited. With players 1, 2 and 3 in the world and 1 and 3 in the snapshot, only 2 is
    // removed; a count of zero removes every player with an id of 0 or more.
    std::vector<int> missing;
    world.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (view.id < 0) return;
        const bool listed = std::any_of(snapshot.players.begin(), snapshot.players.begin() + n,
                                        [&](const SnapshotPlayer& p) { return p.id == view.id; });
        if (!listed) missing.push_back(view.id);
    });
    for (int id : missing) world.RemovePlayerEntity(id);

    for (size_t i = 0; i < n; ++i) WritePlayer(world, snapshot.players[i]);

    // Entities are recreated on each call, so a projectile's entity handle must not be kept across
    // snapshots.
    world.ClearProjectiles();
    for (const SnapshotProjectile& projectile : snapshot.projectiles) {
        if (projectile.active) CreateProjectile(world, projectile);
    }
}

}  // namespace application

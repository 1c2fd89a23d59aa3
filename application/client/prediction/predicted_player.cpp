#include "application/client/prediction/predicted_player.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "application/client/session/client_session.h"
#include "core/hook.h"
#include "core/player_movement.h"
#include "core/projectiles.h"
#include "core/simulation_step.h"

namespace application::client::internal {
namespace {

// Remote players move with their inputs for this many replayed steps, then stand still:
// beyond it their guessed inputs drift further from the truth than standing does.
constexpr size_t kRemoteReplaySteps = 15;
constexpr float kNearDistanceSquared = 480.0f * 480.0f;
constexpr float kMaxDisplayPositionOffset = 48.0f;
constexpr float kMaxDisplayHookOffset = 64.0f;
constexpr float kMatchMinTimeGap = -0.03f;
// The game may launch a grenade some steps after the replay did, its input
// having waited in the server's queue: a grenade up to this much younger on
// the same flight is still the one drawn. Two grenades of one owner are at
// least the fire cooldown, 0.5 s, apart, and the one that continues a
// flight is looked for first.
constexpr float kMatchYoungerGap = -0.3f;
constexpr float kMatchMaxTimeGap = 0.3f;
constexpr float kMatchVelocityTolerance = 4096.0f;
constexpr float kMatchDistanceSquared = 64.0f * 64.0f;
constexpr float kRebaseVelocityChange = 0.01f;
// Half a unit: the grenade of a prediction lies further than this from its
// flight only when the game moved it there.
constexpr float kOffFlightSquared = 0.25f;

core::Vec2 ClampLength(core::Vec2 v, float maxLength) {
    const float length = std::sqrt(core::LengthSquared(v));
    if (!(length > maxLength)) return v;
    return v * (maxLength / length);
}

bool HookHolds(const core::HookComponent& hook, int id) {
    return hook.state == static_cast<int32_t>(core::HookState::Attached) && hook.hookedPlayer == id;
}

void ResetDisplayedHook(core::HookComponent& hook, core::Vec2 at) {
    hook.path = core::HookPortalPath{};
    hook.tip = at;
}

// The game's world still flies a grenade that `was` is a later moment of:
// same owner, and behind it on its flight by at most `lead` seconds.
bool StillInFlight(const core::GameState& authoritative, const core::ProjectileSnapshot& was, float lead) {
    const auto flying = core::CollectProjectiles(authoritative.world.get());
    return std::any_of(flying.begin(), flying.end(), [&](const core::ProjectileSnapshot& p) {
        if (!p.active || p.ownerId != was.ownerId) return false;
        const float h = was.lifeTime - p.lifeTime;
        if (!(h <= -kMatchMinTimeGap && h >= -lead)) return false;
        const core::Vec2 expected = core::GrenadePositionAtTime(p.position, p.velocity, -h);
        return core::LengthSquared(expected - was.position) <= kMatchDistanceSquared;
    });
}

}  // namespace

core::InputState CoastingInput(const core::Velocity& velocity, const core::PlayerStateComponent& state,
                               const core::HookComponent* hook) {
    core::InputState input;
    input.left = velocity.value.x < -1.0f ? 1 : 0;
    input.right = velocity.value.x > 1.0f ? 1 : 0;
    input.jump = state.jumpHeld ? 1 : 0;
    input.hook = hook != nullptr && hook->held ? 1 : 0;
    return input;
}

PredictedLocalState BuildPlayerFromWorld(const core::GameWorld& world, int playerId) {
    PredictedLocalState record;
    const core::Position* position = world.TryGetPlayerPosition(playerId);
    const core::Velocity* velocity = world.TryGetPlayerVelocity(playerId);
    const core::Health* health = world.TryGetPlayerHealth(playerId);
    const core::PlayerStateComponent* state = world.TryGetPlayerState(playerId);
    const core::HookComponent* hook = world.TryGetPlayerHook(playerId);
    const core::CaptureState* capture = world.TryGetPlayerCapture(playerId);
    if (!position || !velocity || !health || !state || !hook || !capture) return record;
    record.position = position->value;
    record.velocity = velocity->value;
    record.health = *health;
    record.state = *state;
    record.hook = *hook;
    record.capture.captured.assign(capture->captured.begin(), capture->captured.end());
    record.capture.capturedCount = capture->capturedCount;
    record.capture.capturedBy = capture->capturedBy;
    record.capture.isCaptured = capture->isCaptured;
    return record;
}

void SeedPredictionScratch(const core::GameState& source, core::GameState& scratch) {
    const core::GameMap& from = source.map;
    core::GameMap& to = scratch.map;
    const bool sameVectorMap = from.vectorMode && to.vectorMode && from.revision == to.revision &&
                               from.width == to.width && from.height == to.height &&
                               from.shapes.size() == to.shapes.size();
    if (!sameVectorMap) to = from;

    scratch.spawnCursor = source.spawnCursor;
    scratch.roundOver = source.roundOver;
    scratch.portalsEnabled = source.portalsEnabled;
    scratch.winnerId = source.winnerId;
    scratch.roundResetTimer = source.roundResetTimer;
    scratch.matchMode = source.matchMode;
    scratch.scoreLimit = source.scoreLimit;
    scratch.timeLimitMinutes = source.timeLimitMinutes;
    scratch.matchModeFixed = source.matchModeFixed;
    scratch.roundClock = source.roundClock;
    scratch.projectiles = source.projectiles;
    scratch.explosions = source.explosions;
    scratch.kills = source.kills;
    scratch.killCount = source.killCount;
    scratch.hits = source.hits;
    scratch.hitCount = source.hitCount;
    scratch.spawnPoints = source.spawnPoints;
    scratch.spawnPointsRevision = source.spawnPointsRevision;
    scratch.rngState = source.rngState;

    if (!source.world) {
        scratch.world.reset();
    } else if (scratch.world) {
        *scratch.world = *source.world;
    } else {
        scratch.world = std::make_unique<core::GameWorld>(*source.world);
    }
}

std::vector<FrozenRemotePlayer> CaptureFrozenRemotePlayers(const core::GameWorld& world, int localPlayerId) {
    std::vector<FrozenRemotePlayer> frozen;
    frozen.reserve(core::kMaxPlayers);
    world.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (view.id == localPlayerId) return;
        core::GameWorld::PlayerKinematicSnapshot snapshot = world.CapturePlayerKinematics(view.id);
        if (!snapshot.valid) return;
        snapshot.state.contactAnchored = true;
        frozen.push_back({view.id, std::move(snapshot)});
    });
    return frozen;
}

void ReplayPendingInputs(const core::GameState& authoritative, int localId, const std::deque<PredictedInput>& pending,
                         core::GameState& scratch, bool predictRemotes, bool predictHook, bool predictInteractions,
                         std::array<bool, core::kMaxPlayers>* interactions) {
    SeedPredictionScratch(authoritative, scratch);
    if (!scratch.world) return;
    core::GameWorld& world = *scratch.world;
    std::vector<FrozenRemotePlayer> frozen = CaptureFrozenRemotePlayers(world, localId);

    bool hookUsed = false;
    bool fireUsed = false;
    for (const PredictedInput& input : pending) {
        hookUsed = hookUsed || input.input.hook != 0;
        fireUsed = fireUsed || input.input.fire != 0;
    }
    bool ownProjectile = false;
    world.VisitProjectiles([&](const core::GameWorld::ProjectileView& view) {
        if (view.tag->ownerId == localId) ownProjectile = true;
    });
    const core::Position* localPosition = world.TryGetPlayerPosition(localId);
    const core::HookComponent* localHook = world.TryGetPlayerHook(localId);

    core::InputTable remote;
    if (predictRemotes || (localPosition != nullptr && (fireUsed || hookUsed || ownProjectile || predictHook))) {
        std::erase_if(frozen, [&](const FrozenRemotePlayer& player) {
            const auto& s = player.snapshot;
            if (!IsValidSlot(player.id) || !s.health.alive || s.capture.isCaptured) return false;
            const core::Vec2 gap = s.position - (localPosition ? localPosition->value : core::Vec2{});
            const bool near =
                authoritative.portalsEnabled || (localPosition != nullptr && core::LengthSquared(gap) < kNearDistanceSquared);
            const bool fresh = s.state.lastInputPresent;
            const bool interacting =
                (fresh && predictInteractions && (fireUsed || ownProjectile)) ||
                (near && fresh && predictHook &&
                 (hookUsed || HookHolds(s.hook, localId) ||
                  s.hook.state == static_cast<int32_t>(core::HookState::Flying) ||
                  (localHook != nullptr && HookHolds(*localHook, player.id))));
            const size_t slot = static_cast<size_t>(player.id);
            if (interacting) {
                remote.slots[slot] = s.state.lastInput;
                if (interactions != nullptr) (*interactions)[slot] = true;
            } else if (predictRemotes) {
                remote.slots[slot] = fresh ? s.state.lastInput
                                           : CoastingInput(core::Velocity{s.velocity}, s.state, &s.hook);
            } else {
                return false;
            }
            remote.present[slot] = 1;
            return true;
        });
    }

    size_t step = 0;
    for (const PredictedInput& input : pending) {
        if (step++ == kRemoteReplaySteps) {
            frozen = CaptureFrozenRemotePlayers(world, localId);
            remote.present = {};
        }
        core::PlayerStateComponent* state = world.TryGetMutablePlayerState(localId);
        const core::Position* position = world.TryGetPlayerPosition(localId);
        if (state == nullptr || position == nullptr) continue;
        state->aimOffset = input.aim;
        state->aimPoint = position->value + input.aim;
        state->inputSequence = static_cast<int32_t>(input.tick);

        core::InputTable table = remote;
        std::optional<core::HookComponent> savedHook;
        if (IsValidSlot(localId)) {
            core::InputState local = input.input;
            if (!predictHook) {
                if (const core::HookComponent* hook = world.TryGetPlayerHook(localId)) {
                    local.hook = hook->held ? 1 : 0;
                    savedHook = *hook;
                }
            }
            table.slots[static_cast<size_t>(localId)] = local;
            table.present[static_cast<size_t>(localId)] = 1;
        }
        core::UpdatePhysics(scratch, core::kSimulationStepSeconds, table);
        if (savedHook) {
            if (core::HookComponent* hook = world.TryGetMutablePlayerHook(localId)) *hook = *savedHook;
        }
        for (const FrozenRemotePlayer& player : frozen) world.RestorePlayerKinematics(player.id, player.snapshot);
    }
}

PredictedLocalState RebuildPredictedLocalPlayer(const core::GameState& authoritative, int localId,
                                                std::deque<PredictedInput>& pending, core::GameState& scratch,
                                                bool predictRemotes, bool predictHook, bool predictInteractions,
                                                std::array<bool, core::kMaxPlayers>* interactions) {
    if (interactions != nullptr) interactions->fill(false);
    if (!authoritative.world || !authoritative.world->HasPlayer(localId)) return {};

    PredictedLocalState player = BuildPlayerFromWorld(*authoritative.world, localId);
    const uint32_t acknowledged = static_cast<uint32_t>(player.state.inputSequence);
    while (!pending.empty() && static_cast<int32_t>(pending.front().tick - acknowledged) <= 0) pending.pop_front();

    const bool outOfPlay = player.capture.isCaptured || !player.health.alive;
    if (outOfPlay) pending.clear();
    if (outOfPlay || pending.empty()) {
        SeedPredictionScratch(authoritative, scratch);
        player.state.aimPoint = player.position + player.state.aimOffset;
        return player;
    }
    ReplayPendingInputs(authoritative, localId, pending, scratch, predictRemotes, predictHook, predictInteractions,
                        interactions);
    return scratch.world ? BuildPlayerFromWorld(*scratch.world, localId) : PredictedLocalState{};
}

PredictedLocalState AdvancePredictedLocalPlayer(core::GameState& state, int localId, const PredictedInput& input) {
    if (!state.world) return {};
    core::GameWorld& world = *state.world;
    core::PlayerStateComponent* player = world.TryGetMutablePlayerState(localId);
    const core::Position* position = world.TryGetPlayerPosition(localId);
    if (player != nullptr && position != nullptr) {
        player->aimOffset = input.aim;
        player->aimPoint = position->value + input.aim;
        player->inputSequence = static_cast<int32_t>(input.tick);
        core::InputTable table;
        if (IsValidSlot(localId)) {
            table.slots[static_cast<size_t>(localId)] = input.input;
            table.present[static_cast<size_t>(localId)] = 1;
        }
        core::UpdatePhysics(state, core::kSimulationStepSeconds, table);
    }
    return BuildPlayerFromWorld(world, localId);
}

PredictedLocalState BuildDisplayedPredictedLocalPlayer(const PredictedLocalState& previous,
                                                       const PredictedLocalState& current, core::Vec2 aimOffset,
                                                       core::Vec2 positionOffset, core::Vec2 hookOffset,
                                                       float accumulator, const core::GameMap& map) {
    PredictedLocalState shown = current;
    const bool sameSpawn = previous.state.spawnCount == current.state.spawnCount;
    positionOffset = sameSpawn ? ClampLength(positionOffset, kMaxDisplayPositionOffset) : core::Vec2{};
    if (!sameSpawn) hookOffset = {};
    shown.position =
        current.position + core::PlayerDisplacementVelocity(current.velocity) * accumulator + positionOffset;

    const bool crossings = previous.hook.path.count != 0 || current.hook.path.count != 0;
    hookOffset = crossings ? core::Vec2{} : ClampLength(hookOffset, kMaxDisplayHookOffset);

    switch (static_cast<core::HookState>(current.hook.state)) {
        case core::HookState::Attached:
            shown.hook.tip = current.hook.tip + hookOffset;
            break;
        case core::HookState::Miss1:
            if (current.hook.path.count == 0) ResetDisplayedHook(shown.hook, shown.position);
            break;
        case core::HookState::Flying: {
            core::Vec2 tip = current.hook.tip;
            if (previous.hook.state == static_cast<int32_t>(core::HookState::Flying)) {
                const core::Vec2 ahead = tip + current.hook.direction * (accumulator * core::kHookSpeed);
                core::Vec2 hit;
                if (map.IntersectLineHook(tip, ahead, &hit, nullptr) != 0) tip = hit;
            }
            shown.hook.tip = tip + hookOffset;
            break;
        }
        default:
            ResetDisplayedHook(shown.hook, shown.position);
            break;
    }
    shown.state.aimOffset = aimOffset;
    shown.state.aimPoint = shown.position + aimOffset;
    return shown;
}

void UpdatePredictedProjectilePresentation(PredictionContext& prediction, const core::GameState& authoritative) {
    const double now = prediction.frameClock;
    const auto fresh = core::CollectProjectiles(prediction.localScratch.world.get());
    WeaponPredictionState& old = prediction.weaponPrediction;
    WeaponPredictionState next;
    // The clock is what the drawing measures each flight's time with: a table
    // without it would draw every grenade at its flight's start.
    next.clock = old.clock;
    std::array<bool, kWeaponPredictionEntries> matched{};
    std::array<bool, kWeaponPredictionEntries> kept{};

    // The first new projectile, not yet matched, that continues the one of old slot k.
    const auto findMatch = [&](size_t k, float minimumGap) -> int {
        const core::ProjectileSnapshot& was = old.projectiles[k];
        for (size_t i = 0; i < fresh.size(); ++i) {
            const core::ProjectileSnapshot& now_ = fresh[i];
            // Every projectile is a grenade, so only the owner tells two apart here.
            if (matched[i] || !now_.active || now_.ownerId != was.ownerId) continue;
            const float h = was.lifeTime - now_.lifeTime;
            if (!(h >= minimumGap && h <= kMatchMaxTimeGap)) continue;
            const float dx = now_.velocity.x - was.velocity.x;
            const float dy = now_.velocity.y - was.velocity.y - core::kGrenadeGravity * h;
            if (!(dx * dx + dy * dy <= kMatchVelocityTolerance)) continue;
            const core::Vec2 expected = core::GrenadePositionAtTime(was.position, was.velocity, h);
            if (!(core::LengthSquared(expected - now_.position) <= kMatchDistanceSquared)) continue;
            return static_cast<int>(i);
        }
        return -1;
    };
    const auto keep = [&](size_t k, size_t i) {
        const core::ProjectileSnapshot& now_ = fresh[i];
        next.projectiles[k] = now_;
        PredictedProjectileFlight flight = old.flights[k];
        // The game's time from the flight's start to the grenade of this prediction.
        const float age = flight.start.lifeTime - now_.lifeTime;
        const core::Vec2 onFlight = core::GrenadePositionAtTime(flight.start.position, flight.start.velocity, age);
        const float fx = now_.velocity.x - flight.start.velocity.x;
        const float fy = now_.velocity.y - flight.start.velocity.y - core::kGrenadeGravity * age;
        if (fx * fx + fy * fy > kRebaseVelocityChange || core::LengthSquared(onFlight - now_.position) > kOffFlightSquared) {
            // Re-based on the grenade itself, not bent from where it is drawn: a
            // bent flight keeps the drawn grenade off the game's path to the end
            // and bursting where the game's does not. The step this costs is
            // what the game's launch corrects of the predicted one, a few units.
            flight.start = now_;
            flight.startClock = now - static_cast<double>(prediction.tickAccumulator);
        }
        // The frame clock counts at most the frame cap of a longer frame
        // while the game runs on in real time: a flight never falls behind
        // the time the game has flown its grenade.
        const double gameAge = static_cast<double>(flight.start.lifeTime - now_.lifeTime) + prediction.tickAccumulator;
        if (now - flight.startClock < gameAge) flight.startClock = now - gameAge;
        next.flights[k] = flight;
        matched[i] = true;
        kept[k] = true;
    };

    for (size_t k = 0; k < kWeaponPredictionEntries; ++k) {
        if (!old.projectiles[k].active) continue;
        if (const int i = findMatch(k, kMatchMinTimeGap); i >= 0) keep(k, static_cast<size_t>(i));
    }
    // A grenade the game launched later than the replay did: the flight goes
    // on ahead of it, never drawn back.
    for (size_t k = 0; k < kWeaponPredictionEntries; ++k) {
        if (!old.projectiles[k].active || kept[k]) continue;
        if (const int i = findMatch(k, kMatchYoungerGap); i >= 0) keep(k, static_cast<size_t>(i));
    }
    // The prediction runs ahead of the game, so its grenade bursts first: the
    // drawn one flies on, stopped at the terrain it meets, while the game's
    // grenade still flies, and goes with the game's blast. Only as far ahead
    // as the replay goes, a step of slack beside: a grenade the game launched
    // later still is drawn where the game flies it, not twice.
    const float lead =
        static_cast<float>(prediction.pendingInputs.size() + 2) * core::kSimulationStepSeconds;
    for (size_t k = 0; k < kWeaponPredictionEntries; ++k) {
        const core::ProjectileSnapshot& was = old.projectiles[k];
        if (!was.active || kept[k] || !old.flights[k].start.active || !StillInFlight(authoritative, was, lead)) continue;
        next.projectiles[k] = was;
        next.flights[k] = old.flights[k];
    }
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (matched[i] || !fresh[i].active) continue;
        for (size_t k = 0; k < kWeaponPredictionEntries; ++k) {
            if (next.projectiles[k].active) continue;
            next.projectiles[k] = fresh[i];
            next.flights[k].start = fresh[i];
            next.flights[k].startClock = now - static_cast<double>(prediction.tickAccumulator);
            break;
        }
    }
    old = next;
}

}  // namespace application::client::internal

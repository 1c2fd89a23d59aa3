/*
 * Builds the state the client draws out of received snapshots and local predictions.
 * PrepareInterpolation takes in a snapshot: it measures the interval since the last one, derives
 * the display delay, and files player samples into per-slot histories and grenades into flights.
 * AdvanceInterpolation then moves the render clock by elapsed time, steering it towards the newest
 * snapshot instead of jumping. UpdateRenderState copies the authoritative values, samples the
 * histories and flights at a tick, and lays the predictions over them in a fixed order, where a
 * later layer overwrites an earlier one. What must last between calls sits in InterpolationState,
 * which the drawing side only reads.
 */
#include "application/client/prediction/interpolation.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "application/client/prediction/remote_prediction.h"
#include "application/client/session/client_session.h"
#include "core/game_state.h"
#include "core/portal_clear.h"
#include "core/projectiles.h"
#include "core/simulation_step.h"

namespace application::client::internal {
namespace {

constexpr float kMinInterval = 0.01f;
// Bounds in seconds on one observed interval, so a stall or two snapshots in the same instant
// cannot pull the average far.
constexpr float kMaxInterval = 0.25f;
// A late snapshot counts as at most this many smoothed intervals.
constexpr float kLateIntervalFactor = 1.75f;
// Share of the gap to the new interval that the average takes up with each snapshot.
constexpr float kIntervalSmoothing = 0.2f;
constexpr float kMinDelay = 0.04f;
// The delay is twice the smoothed interval, so these bounds take effect for intervals under 0.02 s
// and over 0.06 s.
constexpr float kMaxDelay = 0.12f;
constexpr double kDelayedTolerance = 0.1;
// Both tolerances are in ticks: the clock runs at normal speed while its error stays within them.
constexpr double kLiveTolerance = 2.0;
// Change of clock rate per tick of error beyond the tolerance.
constexpr double kClockGain = 0.05;
constexpr double kMinClockRate = 0.9;
constexpr double kMaxClockRate = 1.1;
constexpr uint32_t kHashPrime = 16777619u;
// Squared distance: a reported grenade may lie one length unit off the computed path and still
// belong to that flight.
constexpr float kFlightToleranceSquared = 1.0f;
// Full life of a grenade, used to work back from its remaining life to the tick it was launched.
constexpr double kProjectileLifeSeconds = 2.0;
// How far past its last report a grenade is drawn when the clock is not delayed.
constexpr double kLiveExtrapolationTicks = 4.0;
constexpr int kMaxRemovalsPerPass = 16;

// The old samples stay in memory. With a count of zero TrySampleHistory reports failure, and the
// next push starts afresh at index 0.
void ClearHistory(TimedVec2History& history) {
    history.head = 0;
    history.count = 0;
}

// Counts k from the oldest sample, not from the start of the array. k must be below history.count,
// or the result is a stale entry.
const TimedVec2History::Sample& SampleAt(const TimedVec2History& history, uint64_t k) {
    return history.samples[(history.head + k) % kHistoryLength];
}

// Rounds to the nearest tick. Zero, negative and NaN times give 0, and the cap of 4.0e9 lies below
// the largest uint32_t, so the conversion stays defined.
uint32_t TicksLeft(float remaining) {
    const float ticks = std::round(remaining / core::kSimulationStepSeconds);
    return ticks > 0.0f ? static_cast<uint32_t>(std::min(ticks, 4.0e9f)) : 0u;
}

// Advances a projectile record `seconds` along its flight; false once its life is over.
bool FlyRecord(core::ProjectileSnapshot& record, core::Vec2 position, core::Vec2 velocity, float seconds) {
    // Seconds may be negative when a grenade is drawn before its first report; its remaining life
    // then grows accordingly.
    record.lifeTime -= seconds;
    // Written as a negation so that a NaN life also ends the projectile. Position and velocity are
    // left as they were in that case.
    if (!(record.lifeTime > 0.0f)) {
        record.active = false;
        return false;
    }
    // Computed from the given start rather than step by step, so no error builds up. The start is
    // passed by value, which lets a caller hand in the record's own position.
    record.position = core::GrenadePositionAtTime(position, velocity, seconds);
    record.velocity = {velocity.x, velocity.y + core::kGrenadeGravity * seconds};
    return true;
}

void StopAtTerrain(const core::GameMap& map, core::Vec2 from, core::ProjectileSnapshot& record) {
    core::Vec2 hit;
    // Only the position is pulled back to the hit; velocity, remaining life and the active flag
    // stay, so the grenade rests at the surface in this frame.
    if (map.IntersectLine(from, record.position, &hit, nullptr) != 0) record.position = hit;
}

void DrawFlights(core::GameState& rendered, const InterpolationState& interpolation) {
    // Starts from an empty table, since drawn slots follow the flights and not the order of the
    // authoritative projectiles. A grenade thus keeps its drawn slot as long as its flight is
    // matched.
    rendered.projectiles = {};
    // A delayed clock normally runs behind the reports and needs no guess beyond them; a live one
    // may run ahead by a few ticks.
    const double latestAllowance = interpolation.delayedClock ? 0.0 : kLiveExtrapolationTicks;
    for (size_t i = 0; i < interpolation.flights.size(); ++i) {
        const ProjectileFlight& flight = interpolation.flights[i];
        if (!flight.anchor.active) continue;
        // Works back to the launch: an anchor with 1.9 s of life left was launched 0.1 s before
        // anchorTick, given the 2 s life.
        const double launchTick =
            static_cast<double>(flight.anchorTick) -
            (kProjectileLifeSeconds - static_cast<double>(flight.anchor.lifeTime)) / core::kSimulationStepSeconds;
        // The lower bound keeps a grenade from being drawn before its launch, at its launch point
        // instead. The upper bound is applied last and therefore wins.
        const double t = std::min(static_cast<double>(flight.latestTick) + latestAllowance,
                                  std::max(launchTick, interpolation.renderTick));
        double s = (t - static_cast<double>(flight.anchorTick)) * core::kSimulationStepSeconds;
        // A negative s runs the path backwards from the anchor, which fills the time between
        // launch and first report. A reanchored flight is held at its anchor instead; for the
        // others -1000 is no real limit.
        s = std::max(s, flight.reanchored ? 0.0 : -1000.0);
        core::ProjectileSnapshot& record = rendered.projectiles[i];
        record = flight.anchor;
        if (!FlyRecord(record, flight.anchor.position, flight.anchor.velocity, static_cast<float>(s))) continue;
        // Up to the last report the path is backed by received positions. Beyond it the arc knows
        // nothing of terrain, so it is tested from the last reported point.
        if (t > static_cast<double>(flight.latestTick)) StopAtTerrain(rendered.map, flight.latest.position, record);
    }
}

void DrawWeaponPrediction(core::GameState& rendered, const WeaponPredictionState& weapons, float dt) {
    // Replaces the whole table, so flights drawn earlier in the frame vanish when weapons are
    // predicted.
    rendered.projectiles = weapons.projectiles;
    for (size_t k = 0; k < rendered.projectiles.size(); ++k) {
        core::ProjectileSnapshot& record = rendered.projectiles[k];
        if (!record.active) continue;
        const core::Vec2 from = record.position;
        const PredictedProjectileFlight& flight = weapons.flights[k];
        if (flight.start.active) {
            // Clamped at zero so a flight that starts later than the current clock waits at its
            // start.
            const float since = static_cast<float>(std::max(weapons.clock - flight.startClock, 0.0));
            // FlyRecord takes off the whole time since the start, so the life must be the one at
            // the start as well; the record's current life would be charged twice.
            record.lifeTime = flight.start.lifeTime;
            if (!FlyRecord(record, flight.start.position, flight.start.velocity, since)) continue;
        } else if (!FlyRecord(record, record.position, record.velocity, dt)) {
            continue;
        }
        StopAtTerrain(rendered.map, from, record);
    }
}

void ShowLocalPlayer(core::GameState& rendered, const core::GameState& authoritative, const PredictedLocalState& local,
                     int localId, const AntiPingOptions& options) {
    // The caller must have checked that rendered.world exists. Each component may still be missing
    // and is tested on its own.
    core::GameWorld& world = *rendered.world;
    core::Position* position = world.TryGetMutablePlayerPosition(localId);
    core::Velocity* velocity = world.TryGetMutablePlayerVelocity(localId);
    core::PlayerStateComponent* state = world.TryGetMutablePlayerState(localId);
    core::HookComponent* hook = world.TryGetMutablePlayerHook(localId);
    if (options.predictLocal) {
        if (position) position->value = local.position;
        if (velocity) velocity->value = local.velocity;
        if (state) *state = local.state;
    }
    // The hook is chosen apart from the body. Without hook prediction the authoritative hook
    // replaces whatever earlier steps drew, and a default hook stands in when there is none.
    if (hook) {
        if (options.predictHook) {
            *hook = local.hook;
        } else if (const core::HookComponent* truth =
                       authoritative.world ? authoritative.world->TryGetPlayerHook(localId) : nullptr) {
            *hook = *truth;
        } else {
            *hook = core::HookComponent{};
        }
    }
    // The player's own aim comes from the local state even when movement is not predicted, so it
    // does not wait for the server. The aim point is rebuilt from the drawn position to keep the
    // two consistent.
    if (state) {
        state->aimOffset = local.state.aimOffset;
        state->aimPoint = (position ? position->value : local.position) + local.state.aimOffset;
    }
}

// Keeps every drawn hook consistent with the drawn players. An attached hook
// follows the player it holds; a hook that is not out (idle, released, or
// missed with no portal passage) is drawn at its own player, whose drawn place
// comes from interpolation or prediction, so no chain is drawn from the robot
// to where the hook was last reported.
void SettleRenderedHooks(core::GameWorld& world) {
    world.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (!view.position || !view.hook) return;
        core::HookComponent& hook = *view.hook;
        switch (static_cast<core::HookState>(hook.state)) {
            case core::HookState::Attached:
                if (hook.hookedPlayer >= 0) {
                    // If the held player is not in the drawn world, the tip stays where it was.
                    if (const core::Position* held = world.TryGetPlayerPosition(hook.hookedPlayer)) hook.tip = held->value;
                }
                return;
            case core::HookState::Flying:
                return;
            case core::HookState::Miss1:
                // A missed hook that went through a portal keeps its path and tip.
                if (hook.path.count != 0) return;
                break;
            default:
                break;
        }
        // Path and tip are reset together: a path left behind would still lead the chain through
        // portals.
        hook.path = core::HookPortalPath{};
        hook.tip = view.position->value;
    });
}

// A cheap test that avoids copying the map on every full sync. Tile and shape contents are not
// compared, so an edit reaches the drawn map only through a changed revision, dimension, mode or
// element count.
bool MapsDiffer(const core::GameMap& a, const core::GameMap& b) {
    return a.revision != b.revision || a.width != b.width || a.height != b.height || a.vectorMode != b.vectorMode ||
           a.shapes.size() != b.shapes.size() || a.tiles.size() != b.tiles.size();
}

}  // namespace

float ObserveSnapshotInterpolationDelay(InterpolationState& state, float observedInterval) {
    float interval = observedInterval;
    // The negated comparison also turns a NaN interval into the minimum.
    if (!(interval >= kMinInterval)) interval = kMinInterval;
    if (interval > kMaxInterval) interval = kMaxInterval;
    if (!state.hasSmoothedInterval) {
        state.hasSmoothedInterval = true;
        state.smoothedSnapshotInterval = interval;
    } else {
        float& s = state.smoothedSnapshotInterval;
        // With an average of 0.05 s, an interval of 0.25 s counts as 0.0875 s. The average moves a
        // fifth of the way, to 0.0575 s, and the delay becomes 0.115 s.
        const float target = std::min(kLateIntervalFactor * s, interval);
        s = s + (target - s) * kIntervalSmoothing;
    }
    state.interpolationDelay = std::clamp(2.0f * state.smoothedSnapshotInterval, kMinDelay, kMaxDelay);
    return state.interpolationDelay;
}

void PrepareInterpolation(InterpolationState& state, const core::GameState& authoritative, int localPlayerId,
                          uint32_t snapshotTick, double now, bool delayMode) {
    // The first snapshot has no predecessor to measure from, so one simulation step stands in for
    // the interval.
    const float observed =
        state.hasSnapshotTime ? static_cast<float>(now - state.lastSnapshotTime) : core::kSimulationStepSeconds;
    state.lastSnapshotTime = now;
    state.hasSnapshotTime = true;
    state.lastSnapshotTick = snapshotTick;
    state.hasSnapshot = true;
    state.secondsSinceSnapshot = 0.0f;
    ObserveSnapshotInterpolationDelay(state, observed);

    // Only switching the delay on places the clock anew. After switching it off the clock catches
    // up through its rate, so drawn time does not leap.
    const bool switchedOn = delayMode && !state.delayedClock;
    state.delayedClock = delayMode;
    if (!state.renderTickValid || switchedOn) {
        state.renderTick = static_cast<double>(snapshotTick);
        // Uses the delay just computed above, so the clock starts right on the target that
        // AdvanceInterpolation will steer to.
        if (delayMode) state.renderTick -= static_cast<double>(state.interpolationDelay) / core::kSimulationStepSeconds;
        state.renderTickValid = true;
    }
    UpdatePlayerInterpolationHistories(state, authoritative, localPlayerId, snapshotTick);
    UpdateProjectileFlights(state, authoritative, snapshotTick);
}

void AdvanceInterpolation(InterpolationState& state, float dt) {
    state.secondsSinceSnapshot += dt;
    // Until the first snapshot has placed the clock there is no target to follow.
    if (!state.renderTickValid) return;
    // In double: a tick count held in a float loses its fraction after a few hours of play.
    double target = static_cast<double>(state.lastSnapshotTick) +
                    static_cast<double>(state.secondsSinceSnapshot) / core::kSimulationStepSeconds;
    double tolerance = kLiveTolerance;
    if (state.delayedClock) {
        target -= static_cast<double>(state.interpolationDelay) / core::kSimulationStepSeconds;
        tolerance = kDelayedTolerance;
    }
    const double error = target - state.renderTick;
    double rate = 1.0;
    if (std::fabs(error) > tolerance) {
        // Only the error beyond the tolerance counts, so the rate leaves 1 without a step. In
        // delayed mode an error of 1.1 ticks gives 1.05, and one of 3.1 ticks would give 1.15 but
        // is held at 1.1.
        rate = std::clamp(1.0 + kClockGain * (error - std::copysign(tolerance, error)), kMinClockRate, kMaxClockRate);
    }
    // With a rate of at least 0.9, drawn time does not run backwards for a non-negative dt.
    state.renderTick += static_cast<double>(dt) / core::kSimulationStepSeconds * rate;
}

// Ticks must come in rising order, because TrySampleHistory relies on it and nothing is sorted
// here.
void PushHistorySample(TimedVec2History& history, uint32_t tick, core::Vec2 value) {
    if (history.count > 0) {
        TimedVec2History::Sample& newest = history.samples[(history.head + history.count - 1) % kHistoryLength];
        // A second value for the newest tick replaces the first, so equal ticks do not take up two
        // places.
        if (newest.tick == tick) {
            newest.value = value;
            return;
        }
    }
    // When the ring is full this index equals head, so the oldest sample is overwritten; head must
    // then move on to the next oldest.
    history.samples[(history.head + history.count) % kHistoryLength] = {tick, value};
    if (history.count < kHistoryLength) {
        ++history.count;
    } else {
        history.head = (history.head + 1) % kHistoryLength;
    }
}

bool TrySampleHistory(const TimedVec2History& history, double tick, core::Vec2& out) {
    // On false, out is untouched and the caller keeps the value it already has.
    if (history.count == 0) return false;
    const TimedVec2History::Sample& oldest = SampleAt(history, 0);
    const TimedVec2History::Sample& newest = SampleAt(history, history.count - 1);
    // Outside the stored range the nearest end is held and nothing is extrapolated. A NaN tick
    // also ends here.
    if (!(tick > static_cast<double>(oldest.tick))) {
        out = oldest.value;
        return true;
    }
    if (tick >= static_cast<double>(newest.tick)) {
        out = newest.value;
        return true;
    }
    // Finds the first sample at or after the tick and blends with the one before it. With samples
    // at ticks 10 and 14, tick 11 gives f = 0.25, a quarter of the way.
    for (uint64_t k = 1; k < history.count; ++k) {
        const TimedVec2History::Sample& later = SampleAt(history, k);
        if (static_cast<double>(later.tick) < tick) continue;
        const TimedVec2History::Sample& earlier = SampleAt(history, k - 1);
        const double span = static_cast<double>(later.tick) - static_cast<double>(earlier.tick);
        const double f = span == 0.0 ? 1.0 : std::clamp((tick - static_cast<double>(earlier.tick)) / span, 0.0, 1.0);
        out = earlier.value + (later.value - earlier.value) * static_cast<float>(f);
        return true;
    }
    out = newest.value;
    return true;
}

uint32_t HookPathSignature(const core::HookPortalPath& path) {
    // A count larger than the array would read past the passages.
    const size_t count = std::min<size_t>(path.count, core::kMaxHookPassages);
    // Seeding with the count makes an empty path give 0. The multiplication in the loop makes the
    // order of the crossings matter.
    uint32_t h = count;
    for (size_t k = 0; k < count; ++k) {
        const core::HookPortalPassage& crossing = path.passages[k];
        const uint32_t e =
            ((static_cast<uint32_t>(crossing.owner) + 1u) * 7u + crossing.portalIndex) ^ static_cast<uint32_t>(crossing.serial);
        h = (h * kHashPrime) ^ e;
    }
    return h;
}

void UpdatePlayerInterpolationHistories(InterpolationState& state, const core::GameState& authoritative,
                                        int /*localPlayerId*/, uint32_t tick) {
    std::array<bool, core::kMaxPlayers> seen{};
    if (authoritative.world) {
        authoritative.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
            // A player skipped here is not marked as seen, so its histories are cleared below.
            if (!IsValidSlot(view.id) || !view.position || !view.hook) return;
            const size_t slot = static_cast<size_t>(view.id);
            seen[slot] = true;
            // A new spawn count means the player was placed elsewhere. Blending across that would
            // draw it sliding over the map, so all three histories start again.
            if (view.state->spawnCount != state.teleportCounters[slot]) {
                ClearHistory(state.positionHistories[slot]);
                ClearHistory(state.hookPointHistories[slot]);
                ClearHistory(state.aimHistories[slot]);
            }
            const uint32_t signature = HookPathSignature(view.hook->path);
            // When the rope's crossings change, the tip can leap from one portal to another. Only
            // the hook history is dropped; body and aim move on smoothly.
            if (signature != state.hookPathSignatures[slot]) ClearHistory(state.hookPointHistories[slot]);
            state.hookPathSignatures[slot] = signature;
            state.teleportCounters[slot] = view.state->spawnCount;
            PushHistorySample(state.positionHistories[slot], tick, view.position->value);
            PushHistorySample(state.hookPointHistories[slot], tick, view.hook->tip);
            PushHistorySample(state.aimHistories[slot], tick, view.state->aimOffset);
        });
    }
    // Emptying the slots of absent players keeps a later player in the same slot from being
    // blended with old samples.
    for (size_t slot = 0; slot < seen.size(); ++slot) {
        if (seen[slot]) continue;
        ClearHistory(state.positionHistories[slot]);
        ClearHistory(state.hookPointHistories[slot]);
        ClearHistory(state.aimHistories[slot]);
    }
}

void UpdateProjectileFlights(InterpolationState& state, const core::GameState& authoritative, uint32_t tick) {
    const auto reported = core::CollectProjectiles(authoritative.world.get());
    std::array<bool, kProjectileFlights> matched{};
    std::array<size_t, kProjectileFlights> fresh{};
    size_t freshCount = 0;
    for (size_t i = 0; i < reported.size(); ++i) {
        const core::ProjectileSnapshot& p = reported[i];
        if (!p.active) continue;
        // The tick of expiry stays nearly constant during a flight, which makes it a good key for
        // matching reports.
        const uint32_t expiry = tick + TicksLeft(p.lifeTime);
        bool found = false;
        for (size_t k = 0; k < state.flights.size() && !found; ++k) {
            ProjectileFlight& flight = state.flights[k];
            // Grenades are the only projectiles, so their ballistic test is the only one.
            if (!flight.anchor.active || matched[k] || flight.anchor.ownerId != p.ownerId) continue;
            // The difference is taken unsigned and then read as signed, so it stays small across a
            // wrap of the tick counter. One tick either way allows for rounding in TicksLeft.
            const int32_t expiryGap = static_cast<int32_t>(flight.expiryTick - expiry);
            if (expiryGap < -1 || expiryGap > 1) continue;
            const float elapsed =
                static_cast<float>(static_cast<int32_t>(tick - flight.anchorTick)) * core::kSimulationStepSeconds;
            const core::Vec2 onPath =
                core::GrenadePositionAtTime(flight.anchor.position, flight.anchor.velocity, elapsed);
            // Tells apart grenades of one owner that expire together: the report must lie on the
            // arc computed from the anchor.
            if (!(core::LengthSquared(onPath - p.position) <= kFlightToleranceSquared)) continue;
            // The anchor is left alone, so the drawn arc does not shift with each report; only the
            // latest values move on.
            flight.latest = p;
            flight.latestTick = tick;
            flight.expiryTick = expiry;
            matched[k] = true;
            found = true;
        }
        if (!found) fresh[freshCount++] = i;
    }
    for (size_t k = 0; k < state.flights.size(); ++k) {
        // Unmatched flights must be erased before new ones are placed, since this frees their
        // slots. A grenade gone from the reports stops being drawn here.
        if (!matched[k]) state.flights[k] = ProjectileFlight{};
    }
    for (size_t n = 0; n < freshCount; ++n) {
        const core::ProjectileSnapshot& p = reported[fresh[n]];
        for (ProjectileFlight& flight : state.flights) {
            // Takes the first free slot. If none is free, the grenade gets no flight from this
            // report.
            if (flight.anchor.active) continue;
            flight.anchor = p;
            flight.latest = p;
            flight.anchorTick = tick;
            flight.latestTick = tick;
            flight.expiryTick = tick + TicksLeft(p.lifeTime);
            break;
        }
    }
}

void RemoveMissingRenderPlayers(core::GameWorld& rendered, const core::GameWorld& authoritative) {
    // Ids are collected first and removed afterwards, so the world is not changed while it is
    // being visited. Players beyond the cap wait for the next full sync.
    std::array<int, kMaxRemovalsPerPass> gone{};
    int count = 0;
    rendered.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (count < kMaxRemovalsPerPass && !authoritative.HasPlayer(view.id)) gone[static_cast<size_t>(count++)] = view.id;
    });
    for (int i = 0; i < count; ++i) rendered.RemovePlayerEntity(gone[static_cast<size_t>(i)]);
}

void SyncRenderPlayers(core::GameWorld& rendered, const core::GameWorld& authoritative) {
    authoritative.VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        // A player lacking one of these parts is skipped whole, so no half-filled copy is spawned.
        if (!view.position || !view.velocity || !view.health || !view.hook || !view.capture) return;
        // A received name may fill all 16 bytes; the drawn copy always ends in its terminator.
        if (!rendered.HasPlayer(view.id)) {
            std::array<char, core::kPlayerNameSize> name = view.state->name;
            name.back() = '\0';
            rendered.SpawnPlayerEntity(view.id, name.data(), view.position->value);
        }
        if (auto* position = rendered.TryGetMutablePlayerPosition(view.id)) *position = *view.position;
        if (auto* velocity = rendered.TryGetMutablePlayerVelocity(view.id)) *velocity = *view.velocity;
        if (auto* health = rendered.TryGetMutablePlayerHealth(view.id)) *health = *view.health;
        if (auto* state = rendered.TryGetMutablePlayerState(view.id)) {
            *state = *view.state;
            // The assignment above brings back the raw name, so the terminator has to be set
            // again.
            state->name.back() = '\0';
        }
        if (auto* hook = rendered.TryGetMutablePlayerHook(view.id)) *hook = *view.hook;
        if (auto* capture = rendered.TryGetMutablePlayerCapture(view.id)) {
            capture->captured.assign(view.capture->captured.begin(), view.capture->captured.end());
            capture->capturedCount = view.capture->capturedCount;
            capture->capturedBy = view.capture->capturedBy;
            capture->isCaptured = view.capture->isCaptured;
        }
    });
}

void UpdateRemotePlayerRenderState(core::GameState& rendered, int localPlayerId, const InterpolationState& state,
                                   double renderTick, bool skipLocal) {
    if (!rendered.world) return;
    rendered.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        // A predicted local player is left out, since ShowLocalPlayer sets its place; otherwise it
        // is interpolated like the rest.
        if ((skipLocal && view.id == localPlayerId) || !IsValidSlot(view.id)) return;
        if (!view.position || !view.hook) return;
        const size_t slot = static_cast<size_t>(view.id);
        core::Vec2 sample;
        // Position goes first because the aim point below is built on the drawn position.
        if (TrySampleHistory(state.positionHistories[slot], renderTick, sample)) view.position->value = sample;
        if (TrySampleHistory(state.hookPointHistories[slot], renderTick, sample)) view.hook->tip = sample;
        if (TrySampleHistory(state.aimHistories[slot], renderTick, sample)) {
            view.state->aimOffset = sample;
            view.state->aimPoint = view.position->value + sample;
        }
    });
}

void UpdateRenderState(core::GameState& rendered, const core::GameState& authoritative,
                       const core::GameState* predicted, const PredictedLocalState* local, int localPlayerId,
                       const InterpolationState& interpolation, RenderStateSyncMode mode,
                       const AntiPingOptions& options, const WeaponPredictionState* weapons, float dt,
                       std::array<PredictionContext::RemotePresentation, core::kMaxPlayers>* presentations,
                       const std::array<bool, core::kMaxPlayers>* remoteFlags,
                       const std::array<PredictedRemoteMotion, core::kMaxPlayers>* motions) {
    // Match settings are taken over in both modes, so a changed setting does not wait for a full
    // sync.
    rendered.matchMode = authoritative.matchMode;
    rendered.scoreLimit = authoritative.scoreLimit;
    rendered.timeLimitMinutes = authoritative.timeLimitMinutes;
    rendered.matchModeFixed = authoritative.matchModeFixed;
    rendered.portalsEnabled =
        authoritative.portalsEnabled && authoritative.matchMode == static_cast<uint8_t>(core::MatchMode::Training);

    if (mode == kFullRenderSync) {
        if (MapsDiffer(rendered.map, authoritative.map)) rendered.map = authoritative.map;
        // The portal flag is not copied again here: the training-only value set above must hold in every frame.
        rendered.roundClock = authoritative.roundClock;
        rendered.roundOver = authoritative.roundOver;
        rendered.winnerId = authoritative.winnerId;
        rendered.roundResetTimer = authoritative.roundResetTimer;
        if (!authoritative.world) {
            rendered.world.reset();
        } else {
            if (!rendered.world) rendered.world = std::make_unique<core::GameWorld>();
            // Players are removed before the copy, so the drawn world ends up without those the
            // authoritative one no longer has.
            RemoveMissingRenderPlayers(*rendered.world, *authoritative.world);
            SyncRenderPlayers(*rendered.world, *authoritative.world);
        }
    } else {
        // A presentation-only frame takes the round's outcome but leaves the map, the round clock
        // and the player components as they were drawn.
        rendered.roundOver = authoritative.roundOver;
        rendered.roundResetTimer = authoritative.roundResetTimer;
        rendered.winnerId = authoritative.winnerId;
    }

    // These raw records show only until the render clock is valid; after that DrawFlights replaces
    // them.
    rendered.projectiles = core::CollectProjectiles(authoritative.world.get());
    rendered.explosions = authoritative.explosions;

    if (rendered.world && interpolation.hasSnapshot) {
        // Players are drawn behind the newest snapshot even on a live clock: with a delay of 0.1
        // s, the tick sampled lies 0.1 s before the estimated present. Only grenades then follow
        // the live renderTick.
        const double tick =
            interpolation.delayedClock
                ? interpolation.renderTick
                : static_cast<double>(interpolation.lastSnapshotTick) +
                      static_cast<double>(interpolation.secondsSinceSnapshot) / core::kSimulationStepSeconds -
                      static_cast<double>(interpolation.interpolationDelay) / core::kSimulationStepSeconds;
        UpdateRemotePlayerRenderState(rendered, localPlayerId, interpolation, tick, options.predictLocal);
    }
    if (interpolation.renderTickValid) DrawFlights(rendered, interpolation);

    // Limits extrapolation to one simulation step; a negative, infinite or NaN dt cannot throw
    // anything off its path.
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, core::kSimulationStepSeconds) : 0.0f;
    if (predicted != nullptr) {
        ApplyRemotePlayerPrediction(rendered, *predicted, localPlayerId, options.predictHook, dt,
                                    options.predictRemotes, remoteFlags, motions);
    }
    // Must come after DrawFlights, whose table it replaces.
    if (options.predictWeapons && weapons != nullptr) DrawWeaponPrediction(rendered, *weapons, dt);
    // Comes after interpolation and remote prediction, so the local player's own values have the
    // last word over them.
    if (local != nullptr && rendered.world) ShowLocalPlayer(rendered, authoritative, *local, localPlayerId, options);
    if (presentations != nullptr) {
        ApplyRemotePlayerCorrections(rendered, localPlayerId, predicted != nullptr && options.predictRemotes,
                                     predicted != nullptr ? remoteFlags : nullptr, *presentations);
    }
    // Has to follow every step that moves a player, because it fixes hook tips to the final drawn
    // positions.
    if (rendered.world) SettleRenderedHooks(*rendered.world);
    // Matches portalsEnabled above: outside Training neither the flag nor any portal remains in
    // the drawn state.
    if (authoritative.matchMode != static_cast<uint8_t>(core::MatchMode::Training)) core::ClearAllPortals(rendered);
}

}  // namespace application::client::internal

/*
 * Estimates where remote players are within the current tick and writes the result into the
 * rendered state. A copy of the replayed local world is stepped one tick ahead, and the positions
 * it reaches become end points that later sampling blends towards. Around a rebuild of the
 * prediction, positions captured before and after it are compared, and the difference is kept as a
 * per-player offset so the drawn robot does not jump. Applying the prediction overwrites the
 * rendered position, so the corrections, which move that position in place, have to run after it.
 * The stages share the prediction context, indexed by player id.
 */
#include "application/client/prediction/remote_prediction.h"

#include <algorithm>

#include "application/client/prediction/predicted_player.h"
#include "core/hook.h"
#include "core/player_movement.h"
#include "core/simulation_step.h"

namespace application::client::internal {
namespace {

// Above this many unacknowledged inputs the one-tick-ahead guess is worth less than standing still.
constexpr size_t kMaxPendingForRemoteMotion = 14;
// Squared so it compares with LengthSquared directly: an offset of 96 units or more is dropped
// instead of smoothed.
constexpr float kRemoteSnapDistanceSquared = 96.0f * 96.0f;
constexpr float kSamePointSquared = 0.0001f;
constexpr float kVisibleOffsetSquared = 1e-6f;

// Success guarantees an id usable as an array index and non-null position, velocity, health and
// capture, which callers then dereference without checks. The hook is not covered, so callers test
// it themselves.
bool Qualifies(const core::GameWorld::PlayerView& view, int localId) {
    return view.id != localId && view.id >= 0 && view.id < core::kMaxPlayers && view.position && view.velocity &&
           view.health && view.health->alive && view.capture && !view.capture->isCaptured;
}

// Two hook paths match when they run through the same portals in the same order, with entry and
// exit points within 0.01 units. The count limit keeps the loop within kMaxHookPassages.
bool SamePath(const core::HookPortalPath& a, const core::HookPortalPath& b) {
    if (a.count != b.count || a.count > core::kMaxHookPassages) return false;
    for (size_t i = 0; i < a.count; ++i) {
        const core::HookPortalPassage& p = a.passages[i];
        const core::HookPortalPassage& q = b.passages[i];
        if (p.owner != q.owner || p.portalIndex != q.portalIndex || p.serial != q.serial) return false;
        // Written as a negated comparison so that a NaN distance counts as a different path.
        if (!(core::LengthSquared(p.entry - q.entry) <= kSamePointSquared)) return false;
        if (!(core::LengthSquared(p.exit - q.exit) <= kSamePointSquared)) return false;
    }
    return true;
}

// Keeps the sampled time within one tick, so blending towards the next position never overshoots
// it.
float ClampAlpha(float seconds) { return std::clamp(seconds, 0.0f, core::kSimulationStepSeconds); }

// Only the robot's movement, aim, teleport count and portals come from the prediction. Its identity,
// score, weapon timers, input bookkeeping and the stillness the replay gives players it froze stay as
// the snapshots have them: a frozen player would otherwise be drawn anchored, and a predicted kill
// would show in the score before the server had it.
void CopyPredictedMotionState(const core::PlayerStateComponent& from, core::PlayerStateComponent& to) {
    to.grounded = from.grounded;
    to.jumpsLeft = from.jumpsLeft;
    to.jumpFlags = from.jumpFlags;
    to.aimOffset = from.aimOffset;
    // ApplyRemotePlayerCorrections compares this counter with the one stored beside the offset, so
    // it has to match the position taken from the prediction.
    to.spawnCount = from.spawnCount;
    to.magazineEnabled = from.magazineEnabled;
    to.shotHistory = from.shotHistory;
    to.boostRefund = from.boostRefund;
    to.portals = from.portals;
    to.portalSerial = from.portalSerial;
    to.portalButtons = from.portalButtons;
    to.exitGuard = from.exitGuard;
    to.portalsAllowed = from.portalsAllowed;
}

}  // namespace

// With a recorded end point the step is a share of the way there: from x = 100 to a next x of 110,
// half a tick gives a step of 5. Without one, the displacement velocity times the seconds is used.
// An anchored player, or one marked noMotion, stays at its stored position.
core::Vec2 SamplePosition(const core::GameMap& map, const core::GameWorld::PlayerView& player, float seconds,
                          const PredictedRemoteMotion* motion) {
    core::Vec2 position = player.position ? player.position->value : core::Vec2{};
    if (player.state->contactAnchored || player.position == nullptr) return position;
    core::Vec2 step;
    if (motion != nullptr && motion->noMotion) return position;
    // An end point recorded under another spawn count belongs to a different place on the map, and
    // blending towards it would slide the player across the gap.
    if (motion != nullptr && motion->hasNextPosition &&
        motion->teleportCounter == static_cast<uint32_t>(player.state->spawnCount)) {
        step = (motion->nextPosition - position) * (seconds / core::kSimulationStepSeconds);
    } else {
        const core::Vec2 velocity = player.velocity ? player.velocity->value : core::Vec2{};
        step = core::PlayerDisplacementVelocity(velocity) * seconds;
    }
    // The step goes through the map's box movement instead of being added, because a straight
    // blend between two valid positions can cut through a corner.
    map.MoveBox(&position, &step, core::kPlayerBoxSize, core::Vec2{}, nullptr);
    return position;
}

void UpdateRemotePredictionInterpolation(PredictionContext& prediction, int localId) {
    // Cleared before the early returns, so a skipped update leaves no old end points and
    // SamplePosition falls back to velocity.
    prediction.remoteMotions = {};
    const core::GameState& local = prediction.localScratch;
    if (!local.world || local.roundOver) return;
    // Exactly 14 pending inputs still predict; from 15 on, every remote player is held still.
    const bool stalled = prediction.pendingInputs.size() > kMaxPendingForRemoteMotion;
    bool anyMoves = false;
    local.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (!Qualifies(view, localId)) return;
        PredictedRemoteMotion& motion = prediction.remoteMotions[static_cast<size_t>(view.id)];
        motion.noMotion = view.state->contactAnchored || stalled;
        anyMoves = anyMoves || !motion.noMotion;
    });
    if (!anyMoves) return;

    core::GameState& ahead = prediction.remoteScratch;
    // The step runs on a reseeded copy, so localScratch stays at the tick start that the blend
    // begins from.
    SeedPredictionScratch(local, ahead);
    core::InputTable table;
    // Unlike the pass above, this one includes the local player, so the step simulates everyone
    // together and remote players can react to it.
    local.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (view.id < 0 || view.id >= core::kMaxPlayers || !view.position || !view.velocity) return;
        if (view.health == nullptr || !view.health->alive || (view.capture && view.capture->isCaptured)) return;
        const size_t slot = static_cast<size_t>(view.id);
        if (view.state->lastInputPresent) {
            table.slots[slot] = view.state->lastInput;
        } else if (view.id == localId) {
            table.slots[slot] = core::InputState{};
        } else {
            // A remote player with no known input gets one derived from its current movement and
            // hook, whereas the local player gets a neutral input.
            table.slots[slot] = CoastingInput(*view.velocity, *view.state, view.hook);
        }
        table.present[slot] = 1;
    });
    core::UpdatePhysics(ahead, core::kSimulationStepSeconds, table);
    if (!ahead.world) return;

    const core::GameWorld& next = *ahead.world;
    local.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (!Qualifies(view, localId)) return;
        PredictedRemoteMotion& motion = prediction.remoteMotions[static_cast<size_t>(view.id)];
        if (motion.noMotion) return;
        const core::Position* position = next.TryGetPlayerPosition(view.id);
        const core::PlayerStateComponent* state = next.TryGetPlayerState(view.id);
        const core::Health* health = next.TryGetPlayerHealth(view.id);
        const core::CaptureState* capture = next.TryGetPlayerCapture(view.id);
        // A player who dies or is captured during the step gets no end point and is sampled by
        // velocity.
        if (!position || !state || !health || !health->alive || !capture || capture->isCaptured) return;
        // A changed counter means the player did not travel continuously, so the two positions
        // must not be blended.
        if (state->spawnCount != view.state->spawnCount) return;
        motion.nextPosition = position->value;
        motion.teleportCounter = static_cast<uint32_t>(state->spawnCount);
        motion.hasNextPosition = true;
        const core::HookComponent* nextHook = next.TryGetPlayerHook(view.id);
        // The tip is blended when the hook is flying at the start, flying or attached at the end,
        // and on an unchanged portal path. Otherwise a straight line between the tips could cut
        // across a portal passage.
        if (view.hook && nextHook && SamePath(view.hook->path, nextHook->path) &&
            view.hook->state == static_cast<int32_t>(core::HookState::Flying) &&
            (nextHook->state == static_cast<int32_t>(core::HookState::Flying) ||
             nextHook->state == static_cast<int32_t>(core::HookState::Attached))) {
            motion.nextHookPoint = nextHook->tip;
            motion.hasNextHookPoint = true;
        }
    });
}

RemotePositionSamples CaptureRemotePredictedPositions(const PredictionContext& prediction, int localId) {
    RemotePositionSamples samples{};
    const core::GameState& local = prediction.localScratch;
    if (!prediction.predictionActive || !local.world) return samples;
    // The accumulator is read at call time, so if it changes between two captures, the ordinary
    // motion in between ends up in the offset as well.
    const float alpha = ClampAlpha(prediction.tickAccumulator);
    local.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (!Qualifies(view, localId)) return;
        const size_t slot = static_cast<size_t>(view.id);
        samples[slot] = {SamplePosition(local.map, view, alpha, &prediction.remoteMotions[slot]),
                         static_cast<uint32_t>(view.state->spawnCount), true};
    });
    return samples;
}

// Expects samples taken before the rebuild, and remoteMotions already refreshed for the new state,
// since the second capture reads them.
void ReconcileRemotePredictedPositions(PredictionContext& prediction, const RemotePositionSamples& before,
                                       int localId) {
    const RemotePositionSamples after = CaptureRemotePredictedPositions(prediction, localId);
    for (size_t slot = 0; slot < after.size(); ++slot) {
        PredictionContext::RemotePresentation& shown = prediction.remotePresentations[slot];
        if (!before[slot].valid || !after[slot].valid ||
            before[slot].teleportCounter != after[slot].teleportCounter) {
            shown = {};
            continue;
        }
        if (!shown.active || !shown.predicted) continue;
        // Keeps the drawn spot unchanged: with an offset of 2, a position of 50 before and 47
        // after, the new offset is 5, and both 50 + 2 and 47 + 5 give 52.
        shown.offset = shown.offset + before[slot].position - after[slot].position;
        // The negated test also clears an offset that has become NaN.
        if (!(core::LengthSquared(shown.offset) < kRemoteSnapDistanceSquared)) shown.offset = {};
    }
}

void ApplyRemotePlayerPrediction(core::GameState& render, const core::GameState& predicted, int localId,
                                 bool predictHook, float alpha, bool predictAll,
                                 const std::array<bool, core::kMaxPlayers>* interactions, const RemoteMotions* motions) {
    if (!render.world || !predicted.world) return;
    core::GameWorld& shown = *render.world;
    predicted.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (!Qualifies(view, localId)) return;
        const size_t slot = static_cast<size_t>(view.id);
        // Without predictAll, a player outside the interaction set keeps the position the rendered
        // state already holds.
        if (!predictAll && !(interactions != nullptr && (*interactions)[slot])) return;
        core::Position* position = shown.TryGetMutablePlayerPosition(view.id);
        core::Velocity* velocity = shown.TryGetMutablePlayerVelocity(view.id);
        core::PlayerStateComponent* state = shown.TryGetMutablePlayerState(view.id);
        if (!position || !velocity || !state) return;
        const PredictedRemoteMotion* motion = motions != nullptr ? &(*motions)[slot] : nullptr;
        position->value = SamplePosition(render.map, view, alpha, motion);
        velocity->value = view.velocity->value;
        CopyPredictedMotionState(*view.state, *state);
        // The aim point is absolute, so it is recomputed from the position just written.
        state->aimPoint = position->value + state->aimOffset;

        core::HookComponent* hook = shown.TryGetMutablePlayerHook(view.id);
        if (!predictHook || hook == nullptr || view.hook == nullptr) return;
        *hook = *view.hook;
        if (hook->state != static_cast<int32_t>(core::HookState::Flying) || view.state->contactAnchored) return;
        if (motion != nullptr && motion->noMotion) return;
        // Half a tick in, a tip with a recorded next point is drawn halfway to it; without one it
        // advances along its direction at the hook speed.
        const core::Vec2 target =
            motion != nullptr && motion->hasNextPosition && motion->hasNextHookPoint
                ? hook->tip + (motion->nextHookPoint - hook->tip) * (alpha / core::kSimulationStepSeconds)
                : hook->tip + hook->direction * (alpha * core::kHookSpeed);
        core::Vec2 hit;
        // A line that meets terrain ends at the hit point, so the tip is not drawn beyond the
        // wall.
        hook->tip = render.map.IntersectLineHook(hook->tip, target, &hit, nullptr) != 0 ? hit : target;
    });
}

void ApplyRemotePlayerCorrections(core::GameState& render, int localId, bool predictAll,
                                  const std::array<bool, core::kMaxPlayers>* interactions,
                                  RemotePresentations& presentations) {
    if (!render.world) return;
    std::array<bool, core::kMaxPlayers> seen{};
    render.world->VisitPlayers([&](const core::GameWorld::PlayerView& view) {
        if (!Qualifies(view, localId)) return;
        const size_t slot = static_cast<size_t>(view.id);
        seen[slot] = true;
        const bool predicted = predictAll || (interactions != nullptr && (*interactions)[slot]);
        PredictionContext::RemotePresentation& shown = presentations[slot];
        const uint32_t counter = static_cast<uint32_t>(view.state->spawnCount);
        // An offset measured before a teleport, or while the player was drawn from the other
        // source, does not apply to the new position.
        if (shown.teleportCounter != counter || shown.predicted != predicted) shown.offset = {};
        if (core::LengthSquared(shown.offset) > kVisibleOffsetSquared) {
            core::Vec2 move = shown.offset;
            render.map.MoveBox(&view.position->value, &move, core::kPlayerBoxSize, core::Vec2{}, nullptr);
        }
        view.state->aimPoint = view.position->value + view.state->aimOffset;
        // Reconciling accumulates an offset for slots marked active and predicted here, so a
        // player must have been drawn once before it can be corrected.
        shown.active = true;
        shown.predicted = predicted;
        shown.teleportCounter = counter;
    });
    for (size_t slot = 0; slot < seen.size(); ++slot) {
        // Resetting an unseen slot keeps a player who returns, or a new one with the same id, from
        // inheriting an old offset.
        if (!seen[slot]) presentations[slot] = {};
    }
}

}  // namespace application::client::internal

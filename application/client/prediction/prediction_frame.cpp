/*
 * Turns each frame's buttons and aim into fixed-step inputs, sends them and keeps the predicted
 * local player in line with the authoritative state. UpdateLocalPredictionFrame gathers frame time
 * in tickAccumulator; every whole step in it becomes one input, queued in pendingInputs and sent,
 * after which the queue is replayed from the authoritative state. RefreshPredictedLocalPlayer runs
 * the same replay without new inputs and turns the jump it causes into offsets that fade over
 * later frames. RefreshRenderedWorld hands the result to the render state and measures it. Drawing
 * and the camera read displayedLocal, so it has to be rebuilt whenever currentLocal changes.
 */
#include "application/client/prediction/prediction_frame.h"

#include <algorithm>
#include <cmath>

#include "application/client/online/managed_match_flow.h"
#include "application/client/prediction/explosion_feed.h"
#include "application/client/session/client_input.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/emote_wheel.h"
#include "application/tutorial/runner.h"
#include "core/game_state.h"
#include "core/simulation_step.h"

namespace application::client::internal {
namespace {

// At this batch level SendInputTicks never asks for a reliable send, though it still records the
// tick as a reliable one.
constexpr uint16_t kInputBatchLevel = 2;
// An unchanged input still travels reliably this often, in ticks.
constexpr uint32_t kReliableRepeatTicks = 5;
// Per second, in an exponential: a frame of 1/60 s keeps exp(-0.6), about 55 percent, of an
// offset.
constexpr float kCorrectionDecayRate = 36.0f;
// Per second as well: in a frame of 1/60 s the drawn aim covers 1 - exp(-2), about 86 percent, of
// its remaining way.
constexpr float kAimSmoothingRate = 120.0f;
// The square of 0.1 units; a shorter offset is set to zero, since the exponential decay alone
// would only creep towards it.
constexpr float kOffsetRestSquared = 0.01f;
// The square of 0.001: a stick deflected less than this leaves the aim alone, which also keeps a
// zero vector out of Normalize.
constexpr float kStickDeadSquared = 1e-6f;
// Corrections this large are a different place, not a drift worth hiding.
constexpr float kSnapDistanceSquared = 96.0f * 96.0f;
// The square of 2 units: a smaller jump of the hook tip is not added to the hook offset.
constexpr float kHookCorrectionSquared = 4.0f;

// The order carries meaning: buttons from kJump on are latched, the two before it are not, and
// UpdateLocalPredictionFrame fills its array in this same order.
enum Button : size_t { kLeft, kRight, kJump, kHook, kFire, kPortalA, kPortalB, kButtonCount };

// The paused screen counts as in game, so inputs keep being made and sent while it is open.
bool InGame(const ClientContext& ctx) { return ctx.screen == kInGameScreen || ctx.screen == kPausedScreen; }

// With the previous frame's buttons gone too, a button still held when control returns counts as a
// new press.
void ClearButtons(ClientSessionState& session) {
    session.latchedPresses = {};
    session.previousFrameButtons = {};
}

void DecayOffset(core::Vec2& offset, float k) {
    offset = offset * k;
    if (core::LengthSquared(offset) < kOffsetRestSquared) offset = {};
}

// A missing health or state component means no control, while a missing capture component counts
// as not captured.
bool IsControllable(const core::GameState& authoritative, int localId) {
    if (!authoritative.world || authoritative.roundOver) return false;
    const core::GameWorld& world = *authoritative.world;
    const core::Health* health = world.TryGetPlayerHealth(localId);
    const core::CaptureState* capture = world.TryGetPlayerCapture(localId);
    return health != nullptr && health->alive && world.TryGetPlayerState(localId) != nullptr &&
           (capture == nullptr || !capture->isCaptured);
}

core::InputState ToInput(const std::array<uint8_t, kButtonCount>& held) {
    core::InputState input;
    input.left = static_cast<signed char>(held[kLeft]);
    input.right = static_cast<signed char>(held[kRight]);
    input.jump = static_cast<signed char>(held[kJump]);
    input.hook = static_cast<signed char>(held[kHook]);
    input.fire = static_cast<signed char>(held[kFire]);
    input.portalA = static_cast<signed char>(held[kPortalA]);
    input.portalB = held[kPortalB];
    return input;
}

// Portal mode turns fire and hook into the two portal buttons; the buttons
// held when it changes are absorbed until released, so a toggle never fires.
void ApplyPortalMode(ClientContext& ctx, std::array<uint8_t, kButtonCount>& held, bool toggle) {
    PredictionContext& prediction = ctx.session.prediction;
    const core::GameState& authoritative = ctx.session.authoritative;
    const core::Health* health =
        authoritative.world ? authoritative.world->TryGetPlayerHealth(ctx.session.localPlayerSlot) : nullptr;
    const bool available = authoritative.portalsEnabled &&
                           authoritative.matchMode == static_cast<uint8_t>(core::MatchMode::Training) &&
                           !ctx.tutorial.active && health != nullptr;
    // Read before anything below clears `held`, because the latch must wait for the real buttons,
    // not for the absorbed ones.
    const bool rawHookOrFire = held[kHook] != 0 || held[kFire] != 0;
    // `available` includes the null check of `health`, so it has to be tested first.
    if (!available || !health->alive) {
        prediction.portalMode = false;
        ctx.hud.portalModeActive = false;
        // A toggle's latch outlives the mode: hook and fire stay absorbed here until both are up,
        // even though portal mode has already been switched off.
        if (prediction.portalModeLatch) {
            held[kHook] = held[kFire] = 0;
            if (!rawHookOrFire) prediction.portalModeLatch = false;
        }
        return;
    }
    if (toggle) {
        prediction.portalMode = !prediction.portalMode;
        prediction.portalModeLatch = true;
        // Drops every button of this frame, movement included, and the presses still waiting for a
        // tick, which were made under the other mode's meaning. With neither hook nor fire down,
        // the latch set here is released again just below, in the same call.
        held = {};
        ctx.session.latchedPresses = {};
    }
    if (prediction.portalModeLatch) {
        held[kHook] = held[kFire] = held[kPortalA] = held[kPortalB] = 0;
        if (!rawHookOrFire) prediction.portalModeLatch = false;
    } else if (prediction.portalMode) {
        // Copied before the originals are cleared: fire becomes portal A and hook becomes portal
        // B. The dedicated portal buttons are overwritten, so they do nothing while the mode is
        // on.
        held[kPortalA] = held[kFire];
        held[kPortalB] = held[kHook];
        held[kHook] = held[kFire] = 0;
    }
    ctx.hud.portalModeActive = prediction.portalMode;
}

// While the tutorial runs, the robot follows the server runner's rules in
// the authoritative world, and the prediction starts from there; outside
// play the robot rests its aim, and the stick and the mouse move nothing.
// True when the tutorial's gate applies.
bool ApplyTutorialGate(ClientContext& ctx, core::Vec2& stick, core::Vec2& mouse) {
    if (WriteTutorialOverrides(ctx) == nullptr) return false;
    if (ctx.tutorial.state.phase != tutorial::kPhasePlaying) {
        PredictionContext& prediction = ctx.session.prediction;
        stick = {};
        mouse = {};
        // Both aims are set, so the drawn one does not glide to the resting place, and marking the
        // aim initialized keeps UpdateAim from starting at the authoritative aim instead.
        prediction.aimOffset = tutorial::kRestingAim;
        prediction.smoothedAimOffset = tutorial::kRestingAim;
        prediction.aimInitialized = true;
    }
    return true;
}

void UpdateAim(ClientContext& ctx, core::Vec2 stick, core::Vec2 mouse, float frameSeconds) {
    PredictionContext& prediction = ctx.session.prediction;
    const core::GameState& authoritative = ctx.session.authoritative;
    const core::PlayerStateComponent* state =
        authoritative.world ? authoritative.world->TryGetPlayerState(ctx.session.localPlayerSlot) : nullptr;
    const float maxAim = ctx.settingsUi.maxAimDistance;
    // The condition is the whole `||` expression: the authoritative aim is taken only while no aim
    // has been set here and the player's state exists.
    core::Vec2 aim = prediction.aimInitialized || state == nullptr ? prediction.aimOffset : state->aimOffset;
    // The stick gives a direction only: any deflection past the dead zone puts the aim at full
    // distance. The mouse then moves it from there, or from the last aim when the stick rests, and
    // the clamp bounds the sum.
    if (core::LengthSquared(stick) > kStickDeadSquared) aim = core::Normalize(stick) * maxAim;
    aim = ClampAimOffset(aim + mouse * ctx.settingsUi.mouseSensitivity, maxAim);
    prediction.aimOffset = aim;
    prediction.aimInitialized = true;
    // The exponential makes the smoothing independent of frame rate: two frames of 5 ms leave the
    // same remainder as one of 10 ms. Only drawing uses the smoothed aim; the inputs sent carry
    // the exact one.
    const float follow = 1.0f - std::exp(-kAimSmoothingRate * frameSeconds);
    prediction.smoothedAimOffset = prediction.smoothedAimOffset + (aim - prediction.smoothedAimOffset) * follow;
}

void RebuildPrediction(ClientContext& ctx, bool controllable) {
    ClientSessionState& session = ctx.session;
    PredictionContext& prediction = session.prediction;
    const int localId = session.localPlayerSlot;
    // The replay comes first because it refills localScratch, from which the projectile update
    // below collects its grenades. It also drops the acknowledged inputs from pendingInputs, whose
    // remaining length limits how far ahead a burst grenade may still be drawn.
    PredictedLocalState rebuilt =
        RebuildPredictedLocalPlayer(session.authoritative, localId, prediction.pendingInputs, prediction.localScratch,
                                    true, true, true, &prediction.remoteInteraction);
    UpdateRemotePredictionInterpolation(prediction, localId);
    UpdatePredictedProjectilePresentation(prediction, session.authoritative);
    if (controllable) {
        // Keeping the old state as previousLocal lets the display notice a respawn, or a hook that
        // has only just begun to fly, between the two.
        prediction.previousLocal = std::move(prediction.currentLocal);
        prediction.currentLocal = std::move(rebuilt);
    } else {
        // Out of control both states are the same, so the display sees no change between them. The
        // copy has to precede the move, which empties `rebuilt`.
        prediction.previousLocal = rebuilt;
        prediction.currentLocal = std::move(rebuilt);
    }
    prediction.predictionActive = true;
    prediction.rebuildRequested = false;
}

// The accumulator, the part of a step not yet simulated, carries the drawn position ahead of the
// last tick, so this is needed even in frames where no tick ran.
void RefreshDisplayedLocal(ClientContext& ctx) {
    PredictionContext& prediction = ctx.session.prediction;
    prediction.displayedLocal = BuildDisplayedPredictedLocalPlayer(
        prediction.previousLocal, prediction.currentLocal, prediction.smoothedAimOffset,
        prediction.localPositionOffset, prediction.localHookOffset, prediction.tickAccumulator,
        ctx.session.authoritative.map);
}

// Sends every whole tick of the accumulator; returns how many ran.
int SendInputTicks(ClientContext& ctx, bool tutorialGate) {
    ClientSessionState& session = ctx.session;
    PredictionContext& prediction = session.prediction;
    int ticks = 0;
    // One long frame can yield several ticks: with a step of 0.02 s, an accumulator of 0.05 s runs
    // two and leaves 0.01 s for the next frame.
    while (prediction.tickAccumulator >= core::kSimulationStepSeconds) {
        const uint32_t tick = session.nextInputTick++;
        std::array<uint8_t, kButtonCount> held{};
        for (size_t i = 0; i < kButtonCount; ++i) {
            // A latched press counts even if the button is already up again, so a tap shorter than
            // a tick is not lost. Left and right follow only what is held.
            held[i] = session.previousFrameButtons[i] | (i >= kJump ? session.latchedPresses[i] : uint8_t{0});
        }
        // Cleared inside the loop, so a short tap reaches the first tick alone and is not repeated
        // by the others of this frame.
        session.latchedPresses = {};
        core::InputState input = ToInput(held);
        // A press latched before the phase changed must not reach the server's robot either.
        // The shaping only takes away here: the server walks the robot in by itself, and a
        // right the input filter let go at the entrance must stay let go, or the inputs on
        // their way when play begins there walk the robot on, as far as the way is long.
        if (tutorialGate) {
            const signed char right = input.right;
            input = tutorial::ShapeTutorialInput(ctx.tutorial.state, input);
            input.right = std::min(input.right, right);
        }

        // Queued exactly as sent, after the tutorial's shaping, so the replay simulates the same
        // input the server is given. Past the limit the oldest inputs go first and are no longer
        // replayed.
        prediction.pendingInputs.push_back({tick, input, prediction.aimOffset});
        while (prediction.pendingInputs.size() > kMaxPendingInputs) prediction.pendingInputs.pop_front();

        const bool reliable = ShouldSendReliableInput(prediction.hasSentInput, input, prediction.lastSentInput, tick,
                                                      prediction.lastReliableTick);
        MsgInput message;
        message.tick = tick;
        message.input = input;
        message.aimOffset = prediction.aimOffset;
        const uint64_t bytes =
            SendClientCommand(ctx, message, reliable && session.inputBatchLevel != kInputBatchLevel);
        if (reliable) prediction.lastReliableTick = tick;
        prediction.hasSentInput = true;
        prediction.lastSentInput = input;
        // A send that reports no bytes sent nothing and is not counted.
        CountSentPacket(ctx, bytes);
        prediction.tickAccumulator -= core::kSimulationStepSeconds;
        ++ticks;
    }
    return ticks;
}

}  // namespace

// Any difference counts, so releasing a button is a transition just as pressing it is.
bool HasReliableInputTransition(const core::InputState& a, const core::InputState& b) { return !(a == b); }

bool ShouldSendReliableInput(bool hasSentInput, const core::InputState& current, const core::InputState& lastSent,
                             uint32_t tick, uint32_t lastReliableTick) {
    // A last reliable tick of 0 stands for none so far.
    if (!hasSentInput || HasReliableInputTransition(current, lastSent) || lastReliableTick == 0) return true;
    // The unsigned difference stays right when the tick counter wraps. After a reliable send at
    // tick 100, an unchanged input is unreliable up to tick 105, where the difference is 5, and
    // reliable again at 106.
    return tick - lastReliableTick > kReliableRepeatTicks;
}

void UpdateLocalPredictionFrame(ClientContext& ctx, const GameplayInput& input, float frameSeconds) {
    ClientSessionState& session = ctx.session;
    PredictionContext& prediction = session.prediction;
    // Leaves before the clocks advance, so no time piles up while play is blocked, and dropping
    // the queue keeps old inputs from being replayed afterwards.
    if (ManagedGameplayBlocked(ctx.managedMatch)) {
        prediction.pendingInputs.clear();
        prediction.tickAccumulator = 0.0f;
        prediction.predictionActive = false;
        ClearButtons(session);
        return;
    }
    // A NaN or negative frame time would stall or rewind the tick accumulator for good.
    if (!std::isfinite(frameSeconds) || frameSeconds < 0.0f) frameSeconds = 0.0f;
    prediction.tickAccumulator += frameSeconds;
    // Advances together with the accumulator, because the start of a grenade's flight is computed
    // as this clock minus the accumulator.
    prediction.frameClock += frameSeconds;
    prediction.weaponPrediction.clock = prediction.frameClock;
    const int localId = session.localPlayerSlot;
    if (!InGame(ctx) || localId < 0) return;

    std::array<uint8_t, kButtonCount> held{
        uint8_t(input.moveLeft != 0), uint8_t(input.moveRight != 0), uint8_t(input.jump != 0),
        uint8_t(input.hook != 0),     uint8_t(input.fire != 0),      uint8_t(input.portalA != 0),
        uint8_t(input.portalB != 0)};
    core::Vec2 stick{input.aimStickX, input.aimStickY};
    core::Vec2 mouse{input.mouseDeltaX, input.mouseDeltaY};
    // Runs before the presses are latched, so what gets latched is the remapped portal button and
    // not the original fire or hook.
    ApplyPortalMode(ctx, held, input.portalModeToggle != 0);
    const bool tutorialGate = ApplyTutorialGate(ctx, stick, mouse);

    // Computed from the frame time, so an offset fades equally fast at any frame rate.
    const float k = std::exp(-kCorrectionDecayRate * frameSeconds);
    for (auto& shown : prediction.remotePresentations) shown.offset = shown.offset * k;
    DecayOffset(prediction.localPositionOffset, k);
    DecayOffset(prediction.localHookOffset, k);

    const bool controllable = IsControllable(session.authoritative, localId);
    UpdateAim(ctx, stick, mouse, frameSeconds);

    if (!controllable) {
        ClearButtons(session);
        // A requested rebuild is still served out of play, so that the drawn player follows a
        // capture or a death.
        if (prediction.rebuildRequested) {
            RebuildPrediction(ctx, false);
            RefreshDisplayedLocal(ctx);
        } else if (prediction.predictionActive) {
            RefreshDisplayedLocal(ctx);
        }
        // Nothing queued while out of play fires on the way back in.
        prediction.tickAccumulator = 0.0f;
        return;
    }

    // Only the change from up to down latches, which is why this loop must precede the copy below.
    // The latch then survives frames without a tick: a press and its release between two ticks
    // still reach the next one.
    for (size_t i = kJump; i < kButtonCount; ++i) {
        if (held[i] != 0 && session.previousFrameButtons[i] == 0) session.latchedPresses[i] = 1;
    }
    std::copy(held.begin(), held.end(), session.previousFrameButtons.begin());

    const int ticks = SendInputTicks(ctx, tutorialGate);
    if (ticks > 0) {
        if (ctx.network) ctx.network->Flush();
    } else if (!prediction.rebuildRequested) {
        if (prediction.predictionActive) RefreshDisplayedLocal(ctx);
        return;
    }
    // Starts over from the authoritative state with the whole queue, this frame's ticks included,
    // instead of stepping the old prediction further.
    RebuildPrediction(ctx, true);
    RefreshDisplayedLocal(ctx);
}

void RefreshPredictedLocalPlayer(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    PredictionContext& prediction = session.prediction;
    const int localId = session.localPlayerSlot;
    const core::GameState& authoritative = session.authoritative;

    // Taken before the replay overwrites localScratch, so the reconcile step below has the earlier
    // positions to compare with.
    const RemotePositionSamples before = CaptureRemotePredictedPositions(prediction, localId);
    PredictedLocalState rebuilt =
        RebuildPredictedLocalPlayer(authoritative, localId, prediction.pendingInputs, prediction.localScratch, true,
                                    true, true, &prediction.remoteInteraction);
    UpdateRemotePredictionInterpolation(prediction, localId);
    ReconcileRemotePredictedPositions(prediction, before, localId);
    UpdatePredictedProjectilePresentation(prediction, authoritative);

    if (prediction.predictionActive) {
        // A reference to currentLocal, so everything that compares old with new must be done
        // before currentLocal is assigned below.
        const PredictedLocalState& was = prediction.currentLocal;
        const core::Vec2 jump = was.position - rebuilt.position;
        const float distanceSquared = core::LengthSquared(jump);
        const float distance = std::sqrt(distanceSquared);
        // One NaN would spoil the recorded history, so a distance that is not finite is left out.
        if (std::isfinite(distance)) AddHistorySample(session.positionCorrections, distance);
        const core::Vec2 hookJump = was.hook.tip - rebuilt.hook.tip;
        const float hookDistance = std::sqrt(core::LengthSquared(hookJump));
        if (std::isfinite(hookDistance)) AddHistorySample(session.hookCorrections, hookDistance);

        const bool sameSpawn = was.state.spawnCount == rebuilt.state.spawnCount;
        // A respawn, a death or a change of capture is shown at once. By distance, a jump of 90
        // units is still smoothed and one of 100 is not. The display caps the offset at 48 units,
        // so of those 90 about 42 show immediately.
        if (was.health.alive && rebuilt.health.alive && sameSpawn &&
            was.capture.isCaptured == rebuilt.capture.isCaptured && distanceSquared < kSnapDistanceSquared) {
            // The offset keeps the drawn position where it was; it then fades out.
            const PredictedLocalState shownBefore = BuildDisplayedPredictedLocalPlayer(
                prediction.previousLocal, was, prediction.smoothedAimOffset, prediction.localPositionOffset, {},
                prediction.tickAccumulator, authoritative.map);
            const PredictedLocalState shownAfter =
                BuildDisplayedPredictedLocalPlayer(rebuilt, rebuilt, prediction.smoothedAimOffset, {}, {},
                                                   prediction.tickAccumulator, authoritative.map);
            // The earlier offset is part of shownBefore, so a correction that arrives while
            // another is fading continues from the drawn place instead of jumping.
            prediction.localPositionOffset = shownBefore.position - shownAfter.position;
        } else {
            prediction.localPositionOffset = {};
        }

        const int32_t hookState = rebuilt.hook.state;
        // Once a hook's path has crossings, a straight offset no longer fits its tip, and an idle
        // or released hook has no tip of its own to smooth.
        if (rebuilt.hook.path.count != 0 || was.hook.path.count != 0 ||
            hookState == static_cast<int32_t>(core::HookState::Idle) ||
            hookState == static_cast<int32_t>(core::HookState::Released)) {
            prediction.localHookOffset = {};
        } else if (core::LengthSquared(hookJump) >= kHookCorrectionSquared) {
            // Added to what is left of earlier corrections. A jump of 3 units gives 9 and is
            // added; one of 1.5 gives 2.25 and is not, while the existing offset goes on fading.
            prediction.localHookOffset = prediction.localHookOffset + hookJump;
        }
        if (!sameSpawn) prediction.localHookOffset = {};
    }

    // Both states become the rebuilt one, so the next display does not compare against a state
    // from before the correction. The copy comes first because the move empties `rebuilt`.
    prediction.currentLocal = rebuilt;
    prediction.previousLocal = std::move(rebuilt);
    prediction.displayedLocal = BuildDisplayedPredictedLocalPlayer(
        prediction.currentLocal, prediction.currentLocal, prediction.smoothedAimOffset,
        prediction.localPositionOffset, prediction.localHookOffset, prediction.tickAccumulator, authoritative.map);
    prediction.predictionActive = true;
    prediction.rebuildRequested = false;
}

IngameFrameMetrics RefreshRenderedWorld(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    PredictionContext& prediction = session.prediction;
    const core::GameState& authoritative = session.authoritative;
    const int localId = session.localPlayerSlot;
    const core::GameWorld* world = authoritative.world.get();
    IngameFrameMetrics metrics;
    if (InGame(ctx) && localId >= 0 && prediction.predictionActive && world != nullptr) {
        if (const core::Position* truth = world->TryGetPlayerPosition(localId)) {
            // Includes the lead of the inputs not yet acknowledged, so it is normally above zero
            // while the player moves, even when the prediction is right.
            metrics.predictionError = std::sqrt(core::LengthSquared(prediction.currentLocal.position - truth->value));
        }
    }

    AntiPingOptions options;
    bool off = ManagedGameplayBlocked(ctx.managedMatch);
    if (world != nullptr) {
        const core::Health* health = world->TryGetPlayerHealth(localId);
        const core::CaptureState* capture = world->TryGetPlayerCapture(localId);
        off = off || health == nullptr || !health->alive || (capture != nullptr && capture->isCaptured) ||
              authoritative.roundOver;
    }
    // Turns off all four options together when the local player is dead, captured or missing, when
    // the round is over, or when managed play is blocked.
    if (off) options = {false, false, false, false};

    // Without an active prediction the null pointers keep stale predicted states out of the
    // drawing.
    const bool predicted = prediction.predictionActive;
    UpdateRenderState(session.rendered, authoritative, predicted ? &prediction.localScratch : nullptr,
                      predicted ? &prediction.displayedLocal : nullptr, localId, session.interpolation,
                      session.renderRefresh ? kFullRenderSync : kPresentationOnly, options,
                      &prediction.weaponPrediction, prediction.tickAccumulator, &prediction.remotePresentations,
                      &prediction.remoteInteraction, &prediction.remoteMotions);
    // In place of the newest snapshot's markers alone: a blast whose marker
    // came and went between two frames is drawn too.
    PresentExplosions(session.explosionFeed, authoritative.explosions, session.rendered.explosions);
    // Cleared after use, so each request yields one full sync and the frames after it update the
    // presentation only.
    session.renderRefresh = false;

    if (localId >= 0) {
        if (session.rendered.world) {
            if (const core::Position* shown = session.rendered.world->TryGetPlayerPosition(localId)) {
                // The first position has nothing to be measured against, so a step is reported
                // from the second one on.
                if (session.lastRenderedLocalPosition) {
                    metrics.renderedStep =
                        std::sqrt(core::LengthSquared(shown->value - *session.lastRenderedLocalPosition));
                }
                session.lastRenderedLocalPosition = shown->value;
            }
        }
        if (world != nullptr) {
            if (const core::Position* truth = world->TryGetPlayerPosition(localId)) {
                if (session.lastAuthoritativeLocalPosition) {
                    // Zero in frames where the authoritative position has not changed, so unlike
                    // the rendered step it comes in bursts.
                    metrics.authoritativeStep =
                        std::sqrt(core::LengthSquared(truth->value - *session.lastAuthoritativeLocalPosition));
                }
                session.lastAuthoritativeLocalPosition = truth->value;
            }
        }
    }
    return metrics;
}

// The result points into the caller's `scratch` and is valid only as long as that is; null means
// there is no prediction to follow.
const core::Vec2* ResolveLocalCameraTargetOverride(ClientContext& ctx, core::Vec2& scratch) {
    const PredictionContext& prediction = ctx.session.prediction;
    if (!prediction.predictionActive) return nullptr;
    scratch = prediction.displayedLocal.position;
    return &scratch;
}

}  // namespace application::client::internal

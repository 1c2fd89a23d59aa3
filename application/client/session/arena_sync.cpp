#include "application/client/session/arena_sync.h"

#include <algorithm>

#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_input.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/clock_port.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

// How long a synchronisation step may take before the local-session poll gives up.
constexpr double kSynchronisationSeconds = 10.0;
constexpr int kCompleteSnapshotsNeeded = 3;
constexpr double kTickSeconds = 0.02;

double Milliseconds(double fromSeconds, double toSeconds) { return (toSeconds - fromSeconds) * 1000.0; }

void RestartSynchronisation(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    session.arenaPreparationRunning = false;
    session.primingInputSent = false;
    session.awaitingArena = true;
    session.completeSnapshots = 0;
    ctx.synchronisationDeadline = ClockNow(ctx) + kSynchronisationSeconds;
    ctx.screen = 2;
    ctx.statusMessage = i18n::Translate("Synchronisation de l’arène…");
}

// A map change rebuilds the session, keeping what describes the way into
// play and what the server negotiated with this connection.
void RebuildSessionForMapChange(ClientContext& ctx) {
    ClientSessionState& old = ctx.session;
    const bool metricsPending = old.mapLoadingPending;
    const MapLoadingMetrics metrics = old.mapLoading;
    const double connectionStart = old.connectionStart;
    const double preparationStart = old.arenaPreparationStart;
    const double readyTime = old.arenaReadyTime;
    const int slot = old.localPlayerSlot;
    const uint32_t nextInputTick = old.nextInputTick;
    const uint16_t batchLevel = old.inputBatchLevel;
    const uint16_t batchVersion = old.batchNetcodeVersion;

    ctx.session = ClientSessionState{};
    ClientSessionState& session = ctx.session;
    session.mapLoadingPending = metricsPending;
    session.mapLoading = metrics;
    session.connectionStart = connectionStart;
    session.arenaPreparationStart = preparationStart;
    session.arenaReadyTime = readyTime;
    session.localPlayerSlot = slot;
    session.nextInputTick = nextInputTick;
    session.inputBatchLevel = batchLevel;
    session.batchNetcodeVersion = batchVersion;

    session.joined = true;
    session.awaitingArena = true;
    ctx.mapChangePending = false;
    // The simulated state holds only these three of the announced rules; the
    // managed flag and the player cap stay in the context's session rules.
    core::GameState& state = session.authoritative;
    state.matchMode = ctx.sessionRules.mode;
    state.scoreLimit = ctx.sessionRules.scoreLimit;
    state.timeLimitMinutes = ctx.sessionRules.timeLimitMinutes;
    ctx.screen = 2;
    // Snapshots of the old map are older than the change and count as stale.
    session.lastAppliedSnapshotTick = ctx.sessionStartTick;
    ctx.synchronisationDeadline = ClockNow(ctx) + kSynchronisationSeconds;
    ctx.statusMessage = i18n::Translate("Chargement de la nouvelle partie...");
    ctx.setup.hostPanelOpen = false;
}

}  // namespace

bool LocalPlayerComplete(const ClientSessionState& session) {
    const int slot = session.localPlayerSlot;
    if (!IsValidSlot(slot)) return false;
    const core::GameWorld* world = session.authoritative.world.get();
    return world != nullptr && world->TryGetPlayerPosition(slot) != nullptr &&
           world->TryGetPlayerState(slot) != nullptr && world->TryGetPlayerHealth(slot) != nullptr &&
           world->TryGetPlayerHook(slot) != nullptr;
}

void HandleMapMessage(ClientContext& ctx, const MsgMapData& message) {
    const uint32_t previousRevision = ctx.session.authoritative.map.revision;
    if (ctx.mapChangePending) RebuildSessionForMapChange(ctx);
    ClientSessionState& session = ctx.session;

    if (session.joined && !(session.awaitingArena && !session.arenaPreparationRunning && !session.primingInputSent)) {
        RestartSynchronisation(ctx);
    }

    const double t0 = ClockNow(ctx);
    MapDocument document = message.document;
    // A grid too large for vector shapes keeps its tiles; the map still plays.
    (void)document.map.ConvertToVector();
    document.SyncShapeAppearances();
    core::InstallMap(session.authoritative, std::move(document.map));
    session.mapVisual = std::move(document.visual);
    session.mapEditor = std::move(document.editor);
    if (ctx.clock != nullptr) session.mapLoading.install_ms = Milliseconds(t0, ctx.clock->NowSeconds());
    // Caches keyed by the revision must rebuild even when the new map starts low.
    uint32_t& revision = session.authoritative.map.revision;
    revision = std::max(previousRevision + 1, revision);

    if (session.awaitingArena) {
        session.mapReady = true;
        if (LocalPlayerComplete(session) && session.completeSnapshots >= kCompleteSnapshotsNeeded &&
            !session.primingInputSent && !session.arenaPreparationRunning) {
            BeginInitialInputPriming(ctx);
        }
    }
    session.renderRefresh = true;
}

void BeginInitialInputPriming(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    ctx.statusMessage = i18n::Translate("Préparation de l’arène…");
    session.arenaPreparationStart = ClockNow(ctx);
    if (ctx.render != nullptr) {
        ctx.render->PrepareGame(session.authoritative, session.mapVisual, session.localPlayerSlot);
    }
    session.mapLoading.render_setup_ms = Milliseconds(session.arenaPreparationStart, ClockNow(ctx));
    session.arenaPreparationRunning = true;
    AdvanceInitialInputPriming(ctx);
}

void AdvanceInitialInputPriming(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    if (session.primingInputSent) return;
    const GamePreparation preparation =
        ctx.render != nullptr ? ctx.render->PollGamePreparation() : GamePreparation{};
    ctx.statusMessage = preparation.StatusText();
    if (!preparation.error.empty()) {
        // The menu shows why the arena could not be prepared; a local game's
        // setup page shows its own notice, not the menu's status line.
        const std::string status = ctx.statusMessage;
        if (ctx.localSessionRunning || ctx.localSessionStarting) {
            FailLocalSession(ctx, status);
            return;
        }
        ResetClientSession(ctx);
        StopLocalSession(ctx);
        ctx.screen = 0;
        ctx.statusMessage = status;
        return;
    }
    if (preparation.done != preparation.total) return;

    session.arenaReadyTime = ClockNow(ctx);
    MapLoadingMetrics& metrics = session.mapLoading;
    metrics.terrain_ms =
        std::max(Milliseconds(session.arenaPreparationStart, session.arenaReadyTime) - metrics.render_setup_ms, 0.0);
    session.arenaPreparationRunning = false;
    metrics.texture_disk_hits = preparation.textureDiskHits;
    metrics.bake_ms = preparation.bakeMs;
    metrics.upload_ms = preparation.uploadMs;
    if (ctx.synchronisationDeadline > 0.0) ctx.synchronisationDeadline = ClockNow(ctx) + kSynchronisationSeconds;

    // The priming input carries nothing but its tick and the current aim, so
    // the server's first consumed input moves nobody.
    const uint32_t tick = session.nextInputTick++;
    MsgInput input;
    input.tick = tick;
    if (IsValidSlot(session.localPlayerSlot) && session.authoritative.world) {
        if (const auto* state = session.authoritative.world->TryGetPlayerState(session.localPlayerSlot)) {
            input.aimOffset = state->aimOffset;
        }
    }
    const uint64_t bytes = SendClientCommand(ctx, input, true);
    CountSentPacket(ctx, bytes);
    if (ctx.network) ctx.network->Flush();

    session.primingInputTick = tick;
    session.prediction.lastReliableTick = tick;
    session.prediction.lastSentInput = core::InputState{};
    session.prediction.hasSentInput = true;
    session.primingInputSent = true;
    ctx.statusMessage = i18n::Translate("Synchronisation des commandes…");
}

void PrimeGameplaySession(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    PredictionContext& prediction = session.prediction;
    session.latchedPresses = {};
    // What was held before play, as when the game was paused, says nothing of
    // this frame: a button pressed on the first frame of play counts as a press.
    session.previousFrameButtons = {};
    prediction.remotePresentations = {};
    prediction.remoteMotions = {};
    // Both scratch states take the authoritative map whole at their next seed.
    prediction.localScratch.map.revision = 0;
    prediction.remoteScratch.map.revision = 0;
    prediction.weaponPrediction = WeaponPredictionState{};

    InterpolationState& interpolation = session.interpolation;
    interpolation.renderTick = static_cast<double>(session.lastAppliedSnapshotTick);
    if (interpolation.hasSmoothedInterval) interpolation.renderTick -= interpolation.interpolationDelay / kTickSeconds;
    interpolation.renderTickValid = true;
    interpolation.secondsSinceSnapshot = 0.0f;

    prediction.tickAccumulator = 0.0f;
    prediction.rebuildRequested = false;

    const int slot = session.localPlayerSlot;
    const core::GameWorld* world = session.authoritative.world.get();
    if (IsValidSlot(slot) && world != nullptr && world->TryGetPlayerPosition(slot) != nullptr) {
        const PredictedLocalState rebuilt =
            RebuildPredictedLocalPlayer(session.authoritative, slot, prediction.pendingInputs, prediction.localScratch,
                                        true, true, true, &prediction.remoteInteraction);
        UpdateRemotePredictionInterpolation(prediction, slot);
        UpdatePredictedProjectilePresentation(prediction, session.authoritative);
        prediction.currentLocal = rebuilt;
        prediction.previousLocal = rebuilt;
        prediction.displayedLocal = rebuilt;
        const auto* state = world->TryGetPlayerState(slot);
        const core::Vec2 aim = state != nullptr ? state->aimOffset : rebuilt.state.aimOffset;
        prediction.smoothedAimOffset = aim;
        prediction.aimOffset = aim;
        prediction.aimInitialized = true;
        prediction.predictionActive = true;
    } else {
        prediction.predictionActive = false;
    }
    session.renderRefresh = true;
}

}  // namespace application::client::internal

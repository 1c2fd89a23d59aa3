/*
 * Takes one server snapshot at a time into the client session. HandleSnapshotPacket drops packets
 * for another world generation or during a map change, counts the rest, and applies only those
 * whose tick is newer than the last applied one. The new state in session.authoritative then feeds
 * the explosion feed, tutorial, replay, round-trip timing and interpolation. For a joined client
 * with a valid slot it goes on to banners, prediction and arena synchronisation, which ends in
 * EnterPlay. Edge detection between snapshots relies on the previous flags and counters kept in
 * the session, so the steps must run once per applied snapshot and in this order.
 */
#include "application/client/session/client_snapshots.h"

#include <cmath>
#include <limits>

#include "application/apply_snapshot.h"
#include "application/client/prediction/explosion_feed.h"
#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/arena_sync.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/hud_updates.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr uint16_t kLegacyCompactVersion = 2;
// Weight of the old average: with 50 ms smoothed and a new interval of 60 ms, the result is 0.9 *
// 50 + 0.1 * 60 = 51 ms.
constexpr float kSmoothing = 0.9f;
constexpr float kCaptureBannerSeconds = 2.5f;
constexpr float kFreedBannerSeconds = 2.0f;
// A send time is kept for 256 ticks; older acknowledgements cannot be timed.
constexpr uint32_t kTimedInputWindow = 255;

// IdentityName returns a view into the table or the fallback, so the name is copied before either
// can change.
std::string PlayerName(const ClientContext& ctx, int slot) {
    return std::string(IdentityName(ctx.session.identities.table, slot, LookupPlayerName(ctx.session.authoritative, slot)));
}

// Times the newest input the server acknowledges for the local player, from the send time stored
// under that input's tick.
void MeasureInputRoundTrip(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    const auto* state = session.authoritative.world->TryGetPlayerState(session.localPlayerSlot);
    if (state == nullptr) return;
    const uint32_t acked = static_cast<uint32_t>(state->inputSequence);
    // The signed difference keeps the order right across wraparound: after 0xFFFFFFFF, an
    // acknowledgement of 1 is 2 ahead. Repeated or older acknowledgements stop here, so one input
    // gives at most one sample.
    if (static_cast<int32_t>(acked - session.stats.lastAckedInputTick) <= 0) return;
    // With nextInputTick at 1000, tick 745 is still timed and 744 is not. An acknowledgement ahead
    // of nextInputTick wraps to a huge unsigned value and is refused too.
    if (session.nextInputTick - acked > kTimedInputWindow) return;
    const double sentAt = session.inputSendTimes[acked % kInputSendTimes];
    // A zero entry gives no sample, but the acknowledgement is still recorded below.
    if (sentAt > 0.0) {
        const float sample = static_cast<float>((ClockNow(ctx) - sentAt) * 1000.0);
        // False for infinity and for NaN, which would otherwise spoil the history's maximum.
        if (std::fabs(sample) <= std::numeric_limits<float>::max()) AddHistorySample(session.inputRoundTrips, sample);
    }
    session.stats.lastAckedInputTick = acked;
}

// Banners appear on changes, not on states: each flag is compared with its value at the previous
// applied snapshot. The round result is handled last, so it replaces a capture banner raised by
// the same snapshot.
void RaiseBanners(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    const core::GameState& state = session.authoritative;
    if (const auto* capture = state.world->TryGetPlayerCapture(session.localPlayerSlot)) {
        const bool captured = capture->isCaptured;
        if (captured && !session.previouslyCaptured) {
            ctx.hud.bannerText = std::string(i18n::Translate("CAPTURÉ PAR ")) + PlayerName(ctx, capture->capturedBy);
            ctx.hud.bannerSeconds = kCaptureBannerSeconds;
            // A captured player's inputs no longer move it.
            session.prediction.pendingInputs.clear();
        } else if (!captured && session.previouslyCaptured) {
            ctx.hud.bannerText = i18n::Translate("LIBÉRÉ !");
            ctx.hud.bannerSeconds = kFreedBannerSeconds;
        }
        session.previouslyCaptured = captured;
    }
    if (state.roundOver && !session.previouslyRoundOver) {
        // A negative winner means a draw, and must not be used as a slot for PlayerName.
        if (state.winnerId < 0) {
            ctx.hud.bannerText = i18n::Translate("ÉGALITÉ");
        } else {
            ctx.hud.bannerText = PlayerName(ctx, state.winnerId) + i18n::Translate(" REMPORTE LA MANCHE");
        }
        ctx.hud.bannerSeconds = state.roundResetTimer;
        // Remembering the exact text lets the next round clear only this banner, and leave alone
        // another one that has replaced it since.
        session.roundBannerText = ctx.hud.bannerText;
    } else if (!state.roundOver && session.previouslyRoundOver && ctx.hud.bannerText == session.roundBannerText) {
        // The last round's result: its countdown stood still while the round
        // was over (a managed intermission does not step the world), so it
        // would run on into the new round.
        ctx.hud.bannerText.clear();
        ctx.hud.bannerSeconds = 0.0f;
    }
    session.previouslyRoundOver = state.roundOver;
}

// Closes the loading metrics and resets the synchronisation state. Clearing both primingInputSent
// and awaitingArena keeps AdvanceArenaSynchronisation from entering play again on the next
// snapshot.
void EnterPlay(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    // The pending flag is cleared at the end of this block, so one loading is reported once.
    if (session.mapLoadingPending) {
        const double now = ClockNow(ctx);
        MapLoadingMetrics& metrics = session.mapLoading;
        if (ctx.network) {
            const MapTransferProgress progress = ctx.network->LoadingProgress();
            metrics.transfer_ms = progress.transfer_ms;
            metrics.decode_ms = progress.decode_ms;
            metrics.received_bytes = progress.received_bytes;
            metrics.cached_bytes = progress.cached_bytes;
            metrics.cached_files = progress.cached_files;
            metrics.downloaded_files = progress.downloaded_files;
            metrics.ram_hit = progress.ram_hit;
        }
        metrics.total_ms = (now - session.connectionStart) * 1000.0;
        // Never negative, even if arenaReadyTime lies after now.
        metrics.sync_ms = std::max((now - session.arenaReadyTime) * 1000.0, 0.0);
        if (ctx.runtime != nullptr) ctx.runtime->ReportMapLoading(metrics);
        session.mapLoadingPending = false;
    }
    PrimeGameplaySession(ctx);
    session.awaitingArena = false;
    session.primingInputSent = false;
    session.arenaPreparationRunning = false;
    ctx.synchronisationDeadline = 0.0;
    session.primingInputTick = 0;
    ctx.screen = 4;
    ctx.playEntryPending = true;
    ctx.statusMessage.clear();
    SendClientManagedReady(ctx);
}

// Works in two phases over several snapshots: first it waits for three with a complete local
// player and for the map, then starts input priming. Once the priming input is sent, it waits for
// the server to acknowledge that tick before entering play.
void AdvanceArenaSynchronisation(ClientContext& ctx) {
    ClientSessionState& session = ctx.session;
    const auto* state = session.authoritative.world->TryGetPlayerState(session.localPlayerSlot);
    if (session.primingInputSent) {
        if (state != nullptr && static_cast<uint32_t>(state->inputSequence) >= session.primingInputTick) EnterPlay(ctx);
        return;
    }
    if (!session.awaitingArena || !LocalPlayerComplete(session)) return;
    // The count stops at 3, so if the map becomes ready only later, the next complete snapshot
    // still meets the test below.
    if (session.completeSnapshots <= 2) ++session.completeSnapshots;
    if (session.mapReady && session.completeSnapshots == 3 && !session.arenaPreparationRunning) {
        BeginInitialInputPriming(ctx);
    }
}

}  // namespace

// Writes into a ring that overwrites its oldest sample when full. The maximum covers every sample
// ever added, including overwritten ones; the first sets it whatever its sign.
void AddHistorySample(SampleHistory& history, float sample) {
    history.samples[history.next] = sample;
    history.next = (history.next + 1) % kHistorySamples;
    if (history.count < kHistorySamples) ++history.count;
    ++history.total;
    if (history.total == 1 || sample > history.maximum) history.maximum = sample;
}

// The qualified name picks the function of the outer namespace instead of this one calling itself.
void ApplySnapshot(core::GameState& state, const MsgSnapshot& snapshot) { application::ApplySnapshot(state, snapshot); }

void RecordClientSnapshot(ClientSessionState& session, uint32_t, bool stale, double now) {
    NetworkStatistics& stats = session.stats;
    if (stale) {
        ++stats.staleSnapshots;
        return;
    }
    ++stats.snapshotsReceived;
    // The first accepted snapshot has no predecessor and only sets the time.
    if (stats.hasLastSnapshotTime) {
        const float interval = static_cast<float>((now - stats.lastSnapshotTime) * 1000.0);
        stats.lastSnapshotIntervalMs = interval;
        float& smoothed = stats.smoothedSnapshotIntervalMs;
        smoothed = smoothed > 0.0f ? kSmoothing * smoothed + (1.0f - kSmoothing) * interval : interval;
        // Measured against the average just updated: an interval of 60 ms that moves it from 50 to
        // 51 deviates by 9 ms.
        const float deviation = std::fabs(interval - smoothed);
        float& jitter = stats.smoothedJitterMs;
        jitter = jitter > 0.0f ? kSmoothing * jitter + (1.0f - kSmoothing) * deviation : deviation;
    }
    stats.hasLastSnapshotTime = true;
    stats.lastSnapshotTime = now;
}

void HandleSnapshotPacket(ClientContext& ctx, const MsgSnapshot& snapshot) {
    // A compact snapshot of another world generation belongs to a world this client no longer has.
    if (snapshot.netcodeVersion == kLegacyCompactVersion && snapshot.mapGeneration != ctx.sessionGeneration) return;
    if (ctx.mapChangePending) return;
    ClientSessionState& session = ctx.session;
    // An equal tick is stale as well, so a duplicate packet is counted but never applied twice.
    const bool stale = session.lastAppliedSnapshotTick >= snapshot.tick;
    const double now = ClockNow(ctx);
    RecordClientSnapshot(session, snapshot.tick, stale, now);
    if (stale) return;
    session.lastAppliedSnapshotTick = snapshot.tick;

    // These three run while session.authoritative still holds the state before this snapshot.
    UpdatePlayerPresence(ctx, snapshot);
    PruneIdentities(session.identities, snapshot);
    PruneCombat(ctx.hud, snapshot);
    // Qualified because the MsgSnapshot argument would also bring application::ApplySnapshot into
    // the lookup.
    internal::ApplySnapshot(session.authoritative, snapshot);
    NoteReceivedExplosions(session.explosionFeed, session.authoritative.explosions);
    // Ahead of the replay's capture without changing what either sees: a
    // tutorial is never recorded, so the two never act on one snapshot.
    WriteTutorialOverrides(ctx);

    if (ctx.replay != nullptr && session.mapReady && !ctx.tutorial.active) {
        if (ctx.connectedToOwnSession && (ctx.screen == 3 || ctx.screen == 4)) {
            const auto& profile = ctx.accountState.profile;
            ctx.replay->LocalState(session.authoritative, profile ? profile->id : "local", session.localPlayerSlot,
                                   now);
        }
        ctx.replay->Capture(snapshot, session.authoritative.map, session.mapVisual, session.mapEditor, ctx.hud, now);
    }

    const bool localValid = IsValidSlot(session.localPlayerSlot);
    // Needs the inputSequence just applied, but not a joined session.
    if (localValid) MeasureInputRoundTrip(ctx);
    PrepareInterpolation(session.interpolation, session.authoritative, session.localPlayerSlot, snapshot.tick,
                         ClockNow(ctx), snapshot.netcodeVersion == kLegacyCompactVersion);
    session.prediction.rebuildRequested = true;
    session.renderRefresh = true;

    if (!session.joined || !localValid) return;
    // Comes before the prediction refresh, so a capture has already emptied pendingInputs by then.
    RaiseBanners(ctx);
    RefreshPredictedLocalPlayer(ctx);
    AdvanceArenaSynchronisation(ctx);
}

}  // namespace application::client::internal

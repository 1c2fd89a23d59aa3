/*
 * Keeps the client's HudState in step with the session. One path runs per snapshot:
 * UpdatePlayerPresence compares the incoming players with the authoritative world and hands the
 * differences to the kill feed as joined and left lines. The other runs per in-game frame:
 * UpdateHudForIngameFrame ages those lines and the banner, copies input, settings and spectator
 * state, then has two helpers fill the diagnostics figures from session statistics and server
 * telemetry. Both paths work on the ClientContext they are given and keep nothing between calls
 * outside it.
 */
#include "application/client/view/hud_updates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "application/client/online/matchmaking_flow.h"
#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "core/game_world.h"

namespace application::client::internal {
namespace {

// Seconds after the last telemetry during which the server's tick rate is still shown; an age of
// exactly 2.0 still counts as fresh.
constexpr float kTelemetryFreshSeconds = 2.0f;

// The name is a fixed array that may be filled to its last byte without a terminator, so strnlen
// bounds the length by the array size.
std::string SnapshotName(const SnapshotPlayer& player) {
    return std::string(player.name.data(), strnlen(player.name.data(), player.name.size()));
}

std::string WorldName(const core::PlayerStateComponent& state) {
    return std::string(state.name.data(), strnlen(state.name.data(), state.name.size()));
}

// An empty name is replaced by the translated placeholder before the identity lookup, which then
// receives it as the fallback. The result is stored in the line as its own string, so a left line
// keeps its name after the player's state is gone.
void AddPresence(ClientContext& ctx, int slot, HudEventKind kind, std::string name) {
    if (name.empty()) name = i18n::Translate("Joueur");
    AddPresenceEntry(ctx.hud, slot, kind, std::string(IdentityName(ctx.session.identities.table, slot, name)));
}

float Length(core::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void FillNetworkView(ClientContext& ctx) {
    const ClientSessionState& session = ctx.session;
    const NetworkStatistics& stats = session.stats;
    HudNetworkDiagnostics& view = ctx.hud.network;
    view.receivedKiBps = stats.kibReceivedPerSecond;
    view.sentKiBps = stats.kibSentPerSecond;
    view.receivedPacketsPerSecond = stats.packetsReceivedPerSecond;
    view.sentPacketsPerSecond = stats.packetsSentPerSecond;
    view.invalidPackets = stats.invalidPackets;
    view.snapshotIntervalMs = stats.smoothedSnapshotIntervalMs;
    view.snapshotJitterMs = stats.smoothedJitterMs;
    // The unsigned counter is capped before the cast, so a count above INT32_MAX shows as
    // INT32_MAX instead of turning negative.
    view.snapshotSamples = static_cast<int32_t>(std::min<uint32_t>(stats.snapshotsReceived, INT32_MAX));
    view.staleSnapshots = static_cast<int32_t>(std::min<uint32_t>(stats.staleSnapshots, INT32_MAX));

    const PredictionContext& prediction = session.prediction;
    view.correction = Length(prediction.localPositionOffset);
    view.pendingInputs = static_cast<uint32_t>(prediction.pendingInputs.size());
    // The two pending flags exclude each other: waiting for the arena shows only until the priming
    // input is sent, and from then on the wait is for its acknowledgement.
    view.worldSyncPending = session.awaitingArena && !session.primingInputSent;
    view.firstAckPending = session.primingInputSent;
    // SampleP95 leaves its output alone when there are no samples, so the figure may be an old one
    // whenever the matching Known flag is false. Readers have to check the flag first.
    view.ackP95Known = SampleP95(session.inputRoundTrips, view.ackP95Ms);
    view.correctionP95Known = SampleP95(session.positionCorrections, view.correctionP95);
    view.interpolationMs = session.interpolation.interpolationDelay * 1000.0f;
}

void FillTelemetryView(ClientContext& ctx) {
    const ServerTelemetryState& telemetry = ctx.session.telemetry;
    HudNetworkDiagnostics& view = ctx.hud.network;
    view.serverTelemetryKnown = telemetry.received;
    // The rate is cleared first so that each early return below leaves it unknown. The player
    // counts, queue depth and tick have no age limit: once telemetry has arrived, the latest
    // values stay on view even when the rate has gone stale.
    view.serverTickHz = 0.0f;
    view.serverTickHzKnown = false;
    if (!telemetry.received) {
        view.serverPlayers = view.serverAlive = view.serverQueueMax = 0;
        view.serverTick = 0;
        return;
    }
    view.serverPlayers = telemetry.latest.players;
    view.serverAlive = telemetry.latest.alivePlayers;
    view.serverQueueMax = telemetry.latest.deepestInputQueue;
    view.serverTick = telemetry.latest.serverTick;
    if (ctx.clock == nullptr) return;
    const double now = ctx.clock->NowSeconds();
    // A clock reading that is not finite or lies before the last telemetry gives no usable age, so
    // the rate stays unknown, just as it does past the freshness limit.
    if (!std::isfinite(now) || now < telemetry.lastTime || now - telemetry.lastTime > kTelemetryFreshSeconds) return;
    view.serverTickHz = telemetry.serverRate;
    view.serverTickHzKnown = telemetry.serverRateValid;
}

}  // namespace

bool SampleP95(const SampleHistory& history, float& value) {
    // The history's count may exceed its capacity, so it is capped to the number of entries that
    // really hold samples.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(history.count, kHistorySamples));
    if (count == 0) return false;
    // Sorting works on a copy because the history's own order must survive. Only the first count
    // entries are sorted; while the history is still filling, the rest are not samples and would
    // distort the result.
    std::array<float, kHistorySamples> sorted = history.samples;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count));
    // With 20 samples, 19 * 0.95 = 18.05 gives index 18, the second largest. With one sample the
    // index is 0, that sample itself.
    const auto index = static_cast<size_t>(std::floor(static_cast<float>(count - 1) * 0.95f));
    value = sorted[std::min(index, count - 1)];
    return true;
}

void UpdatePlayerPresence(ClientContext& ctx, const MsgSnapshot& snapshot) {
    ClientSessionState& session = ctx.session;
    // While the client has not joined, waits for the arena or awaits its first acknowledgement, no
    // comparison is made, so players already there are not announced as arrivals. Setting the flag
    // here lets the next snapshot that passes these tests be compared.
    if (!session.joined || !session.presencePrimed || session.awaitingArena || session.primingInputSent) {
        session.presencePrimed = true;
        return;
    }
    // Indexes the snapshot by slot, so the loop below needs one lookup per slot. Players with an
    // invalid id are left out, and the count is bounded by the array as well as by playerCount.
    // The pointers refer into the snapshot and live only for this call.
    std::array<const SnapshotPlayer*, core::kMaxPlayers> bySlot{};
    for (size_t i = 0; i < snapshot.playerCount && i < snapshot.players.size(); ++i) {
        const int32_t id = snapshot.players[i].id;
        if (IsValidSlot(id)) bySlot[static_cast<size_t>(id)] = &snapshot.players[i];
    }
    // This must still be the world from before the snapshot. Were the snapshot applied first, both
    // sides would hold the same players and no line would be added.
    const core::GameWorld* world = session.authoritative.world.get();
    for (int slot = 0; slot < core::kMaxPlayers; ++slot) {
        const SnapshotPlayer* incoming = bySlot[static_cast<size_t>(slot)];
        const core::PlayerStateComponent* known = world != nullptr ? world->TryGetPlayerState(slot) : nullptr;
        if (known == nullptr && incoming != nullptr) {
            AddPresence(ctx, slot, HudEventKind::Joined, SnapshotName(*incoming));
        } else if (world != nullptr && known != nullptr && incoming == nullptr) {
            AddPresence(ctx, slot, HudEventKind::Left, WorldName(*known));
        }
    }
}

void UpdateHudForIngameFrame(ClientContext& ctx, const GameplayInput& input, float dt) {
    ClientSessionState& session = ctx.session;
    HudState& hud = ctx.hud;
    hud.identities = session.identities.table;
    // Named only on the server matchmaking placed the player on.
    hud.matchmakingLabel = MatchmakingHudLabel(ctx.matchmakingState.view, ctx.accountState.joinServerId);
    UpdateKillfeed(hud, dt);

    const core::GameState& rendered = session.rendered;
    // The text is cleared only when the countdown reaches zero outside a finished round. During
    // one, the text stays and the line after this block replaces the countdown with the round's
    // reset timer, so the banner lasts until the reset.
    if (hud.bannerSeconds > 0.0f) {
        hud.bannerSeconds -= dt;
        if (hud.bannerSeconds <= 0.0f) {
            hud.bannerSeconds = 0.0f;
            if (!rendered.roundOver) hud.bannerText.clear();
        }
    }
    if (rendered.roundOver) hud.bannerSeconds = rendered.roundResetTimer;

    hud.scoreboardVisible = input.scoreboard != 0;
    // The step is rebuilt each frame, so a D-pad press does not carry over: down gives 1, up gives
    // -1, and any other button or no input port gives 0.
    hud.lobbyStep = 0;
    if (ctx.input != nullptr) {
        const PadButton button = ctx.input->GetGamepadFrame().pressed_button;
        hud.lobbyStep = button == PadButton::DpadDown ? 1 : button == PadButton::DpadUp ? -1 : 0;
    }
    hud.diagnosticsVisible = ctx.settingsUi.showDebugUi;
    hud.showFps = ctx.settingsUi.showFps;
    hud.roundTripMs = ctx.network ? ctx.network->RoundTripTimeMs() : std::nullopt;
    hud.spectating = ctx.spectating;
    hud.spectatedSlot = ctx.spectatedPlayer;
    // Both strings are cleared first so that nothing from an earlier frame remains once spectating
    // ends or fewer than two candidates are left.
    hud.spectatedName.clear();
    hud.spectatorHint.clear();
    if (hud.spectating) {
        const std::string simulated = LookupPlayerName(rendered, hud.spectatedSlot);
        hud.spectatedName = std::string(ResolvePlayerName(hud, hud.spectatedSlot, simulated));
        // Switching needs at least two candidates, so with one or none no hint is built.
        if (ctx.spectatorCandidates >= 2 && ctx.input != nullptr) {
            const GameplayKeyBindings bindings = ctx.input->GetGameplayKeyBindings();
            const auto describe = [&](GameplayBinding binding) {
                const int code = bindings.codes[static_cast<size_t>(binding)];
                // Code 0 yields an empty description and is not passed to the input port.
                return code == 0 ? std::string() : ctx.input->DescribeInputBinding(code);
            };
            hud.spectatorHint = DescribeSpectatorSwitch(describe(GameplayBinding::SpectatePrevious),
                                                        describe(GameplayBinding::SpectateNext),
                                                        ctx.spectatorCandidates);
        }
    }
    FillNetworkView(ctx);
    FillTelemetryView(ctx);
    ApplyClientPresentationSettings(ctx);
}

}  // namespace application::client::internal

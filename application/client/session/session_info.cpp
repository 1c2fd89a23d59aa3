#include <cstring>

#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

// The server reports the map by the resolved path the client started it
// with; the setup shows the player's own form of it when the list has one.
std::string ShownMapPath(const ClientContext& ctx, const std::string& reported) {
    if (!ctx.localSessionRunning || ctx.mapRepository == nullptr || !ctx.setup.localMaps) return reported;
    const std::filesystem::path identity = LocalMapIdentity(ctx, reported);
    for (const std::string& entry : *ctx.setup.localMaps) {
        if (LocalMapIdentity(ctx, entry) == identity) return entry;
    }
    return reported;
}

}  // namespace

void HandleSessionInfo(ClientContext& ctx, const MsgSessionInfo& info) {
    SessionSetupView& setup = ctx.setup;
    if (!info.accepted) {
        if (info.requestId == ctx.pendingCommand) {
            ctx.pendingCommand = 0;
            setup.awaitingConfirmation = false;
        }
        setup.statusText = SessionText(info.message);
        return;
    }
    setup.isHost = ctx.localSessionRunning && info.isHost;
    setup.simulationPaused = info.paused;

    LocalSessionConfig& active = ctx.activeLocalSession;
    active.serverName = SessionText(info.serverName);
    active.mapPath = ShownMapPath(ctx, SessionText(info.mapPath));
    active.maxPlayers = info.maxPlayers;
    active.mode = info.mode;
    active.scoreLimit = info.scoreLimit;
    active.timeLimitMinutes = info.timeLimitMinutes;

    // The simulated state has no managed field, as no rule of the step
    // depends on it: the flag stays with the rules the server announced.
    ctx.sessionRules.managed = info.managed ? 1 : 0;
    ctx.sessionRules.mode = info.mode;
    ctx.sessionRules.maxPlayers = info.maxPlayers;
    ctx.sessionRules.scoreLimit = info.scoreLimit;
    ctx.sessionRules.timeLimitMinutes = info.timeLimitMinutes;
    core::GameState& state = ctx.session.authoritative;
    state.matchMode = info.mode;
    state.scoreLimit = info.scoreLimit;
    state.timeLimitMinutes = info.timeLimitMinutes;

    // The first information of a connection names the world it joins; only a
    // later, different generation means that the server loaded another map.
    if (ctx.sessionGeneration != 0 && ctx.sessionGeneration != info.mapGeneration) {
        ctx.mapChangePending = true;
        ctx.sessionStartTick = info.serverTick;
        ctx.hud.bannerText.clear();
        ctx.hud.bannerSeconds = 0.0f;
        ctx.session.mapLoadingPending = true;
        ctx.session.connectionStart = ClockNow(ctx);
        ctx.session.arenaPreparationRunning = false;
        ctx.session.primingInputSent = false;
        ctx.screen = 2;
        ctx.synchronisationDeadline = ClockNow(ctx) + kConnectionSeconds;
        ctx.statusMessage = i18n::Translate("Chargement de la nouvelle map...");
    }
    ctx.sessionGeneration = info.mapGeneration;

    if (ctx.pendingCommand != 0) {
        if (info.requestId != ctx.pendingCommand) return;
        ctx.pendingCommand = 0;
        setup.awaitingConfirmation = false;
        setup.config = active;
        setup.statusText = i18n::Translate("Modification appliquee.");
        if (ctx.localSession != nullptr && !ctx.tutorial.active) ctx.localSession->SavePreset(active);
    } else if (ctx.localSessionRunning && !setup.hostPanelOpen) {
        setup.config = active;
    }
    if (setup.isHost && ctx.pendingCommand == 0) setup.awaitingConfirmation = false;
}

}  // namespace application::client::internal

#include "application/client/local_sessions.h"
#include "application/client/network_stats.h"

namespace application::client::internal {

// The values every session information carries for the connection: the
// world generation compact snapshots are checked against, and the rules of
// a newly loaded map. The local-session flow adds the host's settings.
void HandleSessionInfo(ClientContext& ctx, const MsgSessionInfo& info) {
    if (!info.accepted) return;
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
    }
    ctx.sessionGeneration = info.mapGeneration;
}

}  // namespace application::client::internal

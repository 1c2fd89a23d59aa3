/*
 * Carries the client from the menu into a server connection and back out when that fails.
 * StartClientConnection clears the session and opens the network; once connected,
 * HandleNetworkConnected announces capabilities and asks to join, by account or by nickname. The
 * denied and disconnected handlers undo this, unless a managed result has to be preserved. All of
 * them steer the interface through the context's screen and statusMessage.
 */
#include "application/client/session/client_connection.h"

#include <algorithm>
#include <cstring>

#include "application/accounts/display_name.h"
#include "application/client/session/arena_sync.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/client/view/hud_updates.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

constexpr const char* kDefaultNickname = "Player";
constexpr const char* kDefaultServerAddress = "127.0.0.1";

}  // namespace

void CopyName(std::array<char, kJoinNameBytes>& field, const std::string& name) {
    // Zero filling plus a copy of at most kJoinNameBytes - 1 bytes guarantees a terminator and
    // leaves no old characters behind a shorter name.
    field.fill('\0');
    const std::string shown = accounts::LegacyName(name.empty() ? kDefaultNickname : name, kJoinNameBytes - 1);
    std::memcpy(field.data(), shown.data(), std::min(shown.size(), kJoinNameBytes - 1));
}

const char* JoinDeniedText(JoinDeniedReason reason) {
    switch (reason) {
        case JoinDeniedReason::ServerFull:
            return "Server is full.";
        case JoinDeniedReason::AccountsRequired:
            return "Ce serveur nécessite un compte et une version récente de Zelmoran.";
        case JoinDeniedReason::Refused:
            return "Connexion refusée. Reconnecte ton compte dans Zelmoran.";
        case JoinDeniedReason::ServiceUnavailable:
            return "Le service de comptes est temporairement indisponible.";
    }
    // Reached by a reason value that matches none of the cases.
    return "Join request rejected.";
}

bool StartClientConnection(ClientContext& ctx, uint16_t port) {
    // The defaults are written into the menu fields themselves, so they remain there after the
    // attempt.
    if (ctx.menu.nickname.empty()) ctx.menu.nickname = kDefaultNickname;
    if (ctx.menu.serverAddress.empty()) ctx.menu.serverAddress = kDefaultServerAddress;
    // Comes before the timing fields are set below, so those belong to the new attempt.
    ResetClientSession(ctx);
    // A new connection has seen no world yet; a generation kept from the last
    // server would read its first session information as a map change.
    ctx.sessionGeneration = 0;
    ctx.mapChangePending = false;
    // A missing network port takes the same failure path as a failed initialisation.
    const bool started = ctx.network && ctx.network->InitClient(ctx.menu.serverAddress, port);
    if (!started) {
        ctx.statusMessage = i18n::Translate("Impossible d’initialiser la connexion réseau.");
        ctx.screen = 0;
        return false;
    }
    ctx.statusMessage = std::string(i18n::Translate("Connexion à ")) + ctx.menu.serverAddress + "…";
    ctx.session.mapLoadingPending = true;
    ctx.session.connectionStart = ClockNow(ctx);
    ctx.screen = 2;
    return true;
}

void HandleNetworkConnected(ClientContext& ctx, uint32_t peer) {
    if (!ctx.network) return;
    ctx.network->Send(peer, MsgNetworkCapabilities{kCompactSnapshotsCapability}, true);
    ctx.statusMessage = i18n::Translate("Serveur trouvé. Entrée dans l’arène…");
    uint64_t bytes = 0;
    // The account route needs both the port and a non-zero prepared join; otherwise the nickname
    // is sent in a plain join.
    if (ctx.account != nullptr && ctx.accountState.pendingJoinRequest != 0) {
        bytes = ctx.network->Send(peer, MsgAccountHello{kAccountProtocolVersion}, true);
    } else {
        MsgJoin join;
        CopyName(join.name, ctx.menu.nickname);
        bytes = ctx.network->Send(peer, join, true);
    }
    CountSentPacket(ctx, bytes);
    ctx.network->Flush();
}

void HandleJoinDeniedPacket(ClientContext& ctx, const MsgJoinDenied& denied) {
    // When this returns true, the session, screen and status message are left as they stand here.
    if (PreserveManagedResultOnDisconnect(ctx)) return;
    ResetClientSession(ctx);
    StopLocalSession(ctx);
    // Set after both teardown calls, so the reason for the refusal is the text that remains.
    ctx.statusMessage = i18n::Translate(JoinDeniedText(denied.reason));
    ctx.screen = 0;
}

void HandleNetworkDisconnected(ClientContext& ctx) {
    if (PreserveManagedResultOnDisconnect(ctx)) return;
    // Screen 2 is what StartClientConnection sets, so the loss is reported as a failure to join; 3
    // and 4 report an interrupted connection, and any other screen keeps its present message.
    if (ctx.screen == 2) {
        ctx.statusMessage = i18n::Translate("Impossible de joindre le serveur.");
    } else if (ctx.screen == 3 || ctx.screen == 4) {
        ctx.statusMessage = i18n::Translate("La connexion avec le serveur a été interrompue.");
    }
    // A local game's setup page shows its own notice, not the menu's status line.
    const bool local = ctx.localSessionRunning || ctx.localSessionStarting;
    // FailLocalSession takes over completely here, and the return skips the ordinary teardown and
    // the switch to screen 0. A local game on another screen still goes through that teardown.
    if (local && ctx.screen >= 2 && ctx.screen <= 4) {
        FailLocalSession(ctx, ctx.statusMessage);
        return;
    }
    ResetClientSession(ctx);
    StopLocalSession(ctx);
    ctx.screen = 0;
}

void HandleKillEventPacket(ClientContext& ctx, const MsgKillEvent& event) {
    // The replay recorder and the audio port are optional, while the killfeed and combat counts
    // are updated for every event.
    if (ctx.replay != nullptr) ctx.replay->Kill(event);
    AddKillfeedEntry(ctx.hud, event.killer, event.victim);
    CountCombatEvent(ctx.hud, event.killer, event.victim);
    if (ctx.audio != nullptr) ctx.audio->PlayKillSound();
}

void PollInitialGamePreparation(ClientContext& ctx) {
    // BeginInitialInputPriming raises this flag and AdvanceInitialInputPriming lowers it once done
    // equals total, so repeated polling stops by itself and the priming input is not sent twice.
    if (ctx.session.arenaPreparationRunning) AdvanceInitialInputPriming(ctx);
}

}  // namespace application::client::internal

#include "application/client/session/client_session.h"

#include "application/client/i18n/translate.h"
#include "application/client/session/client_flows.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/i18n.h"

namespace application::client::internal {

bool IsValidSlot(int slot) { return slot >= 0 && slot < core::kMaxPlayers; }

void InitializeClientContext(ClientContext& ctx) {
    ctx.menu.nickname = i18n::Translate("Player");
    ctx.setup.config.serverName = i18n::Translate("My local game");
    ctx.activeLocalSession = ctx.setup.config;
}

void FollowLanguageInDefaultRoomName(ClientContext& ctx) {
    // The name is written once, in the language of the start; a player on a
    // fresh install, who starts in English and picks another language, would
    // keep the English name. A name the player wrote is left alone: only the
    // default's words in one of the languages are replaced.
    // While the tutorial runs, the player's own setup waits aside for its
    // end: its name follows as well, or the tutorial's pause menu would leave
    // the name of the language the tutorial began in.
    std::string* names[] = {&ctx.setup.config.serverName,
                            ctx.tutorial.savedSetup ? &ctx.tutorial.savedSetup->config.serverName : nullptr};
    const std::string current(i18n::CurrentLanguage());
    bool isDefault[2] = {false, false};
    for (const std::string_view code : kClientLanguageCodes) {
        i18n::SetLanguage(code);
        for (int i = 0; i < 2; ++i) {
            isDefault[i] = isDefault[i] || (names[i] != nullptr && *names[i] == i18n::Translate("My local game"));
        }
    }
    i18n::SetLanguage(current);
    for (int i = 0; i < 2; ++i) {
        if (isDefault[i]) *names[i] = i18n::Translate("My local game");
    }
}

void ResetClientSession(ClientContext& ctx) {
    if (ctx.replay != nullptr) ctx.replay->AbandonMatch();
    if (ctx.render != nullptr) ctx.render->CancelGamePreparation();
    ClientAccountState& account = ctx.accountState;
    if (account.pendingJoinRequest != 0 && ctx.account != nullptr) ctx.account->CancelJoin(account.pendingJoinRequest);
    account.pendingJoinRequest = 0;
    account.joinServerId.clear();
    account.joinTicketId.clear();
    account.ticketReply.reset();
    account.proofReply.reset();
    account.joinFailure.reset();
    ClientSessionState& session = ctx.session;
    session.identities = IdentityState{};
    session.localAccountId.clear();
    session.pendingChat.clear();
    session.chatLimiter = ChatRateLimiter{};
    if (ctx.network) ctx.network->Shutdown();
    session = ClientSessionState{};
    ctx.hud = HudState{};
    ctx.playEntryPending = false;
    // A pause asked for on the way into play belongs to that connection: kept,
    // it would open the pause on the first frame of the next one.
    ctx.pausePending = false;
    ctx.spectating = false;
    ctx.spectatedPlayer = -1;
    ctx.spectatorCandidates = 0;
}

void HandleWelcomePacket(ClientContext& ctx, const MsgWelcome& welcome) {
    ClientSessionState& session = ctx.session;
    // The slot is kept as sent; every later lookup of an out-of-range slot finds nothing.
    const int slot = static_cast<int>(welcome.slot);
    session.localPlayerSlot = slot;
    if (IsValidSlot(slot)) ctx.hud.loadouts[static_cast<size_t>(slot)] = EffectiveClientCosmetics(ctx);
    const auto& profile = ctx.accountState.profile;
    session.localAccountId = profile ? profile->id : std::string();
    session.joined = true;
    session.presencePrimed = false;
    if (ctx.connectedToOwnSession && profile) ReceiveIdentity(session.identities, slot, *profile, 0);

    session.awaitingArena = true;
    session.primingInputSent = false;
    session.arenaPreparationRunning = false;
    session.mapReady = false;
    session.completeSnapshots = 0;
    session.primingInputTick = 0;
    ctx.statusMessage = i18n::Translate("Synchronisation de l’arène…");
    if (ctx.connectedToOwnSession) SendSessionCommand(ctx, SessionCommand::Query, false);
}

}  // namespace application::client::internal

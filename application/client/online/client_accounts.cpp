// The account in the client: the per-frame account step with the join
// replies, the menu's account intents, the local-play gate and the two
// client steps of an authenticated join.

#include <string>

#include "application/client/online/account_flow.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/session/identities.h"
#include "application/client/session/network_stats.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

// The two limits follow each other: the first runs from BeginAccountJoin until the ticket arrives,
// then the second replaces it. A ticket after 12 seconds moves the deadline from 20 to 22.
constexpr double kJoinPreparationSeconds = 20.0;
constexpr double kJoinConnectionSeconds = 10.0;
constexpr double kFreshResponseSeconds = 65.0;
constexpr const char* kAccountPagePath = "/account";
constexpr const char* kAccountChangedText = "Compte changé. Rejoins ta partie avec le compte actuel.";

// Does not call StopLocalSession; EndSession is the variant that does.
void ReturnToMenu(ClientContext& ctx) {
    ResetClientSession(ctx);
    ctx.screen = kMenuScreen;
}

// Ends the match or the local game the account no longer allows.
void EndSession(ClientContext& ctx) {
    ResetClientSession(ctx);
    StopLocalSession(ctx);
    ctx.screen = kMenuScreen;
}

// Remembers the current page so that PollClientAccounts can bring the player back to it once
// signed in.
void SendToAccountPage(ClientContext& ctx, const char* text) {
    ctx.statusMessage = i18n::Translate(text);
    ctx.menu.signInReturnPage = ctx.menu.currentPage;
    ctx.menu.currentPage = kAccountPage;
}

// Offline with a profile publishes the local id but an empty public id and no administrator right,
// as both of those need a sign-in.
void PublishAccount(const ClientAccountState& account) {
    frame_detail::Store& store = frame_detail::Data();
    store.localAccountId = CanPlayLocal(account) ? account.profile->id : std::string();
    store.publicAccountId = CanPlayPublic(account) ? store.localAccountId : std::string();
    store.administrator = !store.localAccountId.empty() && IsAdministrator(account);
}

// The account's replies to the pending authenticated join: a failure, then the
// ticket (connect), then the proof (answer the server's challenge).
void ProcessJoinReplies(ClientContext& ctx) {
    ClientAccountState& account = ctx.accountState;
    // A failure ends this step at once, so a ticket or proof that arrived with it is not acted on.
    if (account.joinFailure) {
        const std::string message = account.joinFailure->message;
        account.joinFailure.reset();
        ReturnToMenu(ctx);
        // Set after the return to the menu, from a copy, so the player still sees why the join
        // failed.
        ctx.statusMessage = message;
        return;
    }
    if (account.ticketReply) {
        JoinTicketReady ticket = std::move(*account.ticketReply);
        // Taken out before it is used, so one ticket starts one connection attempt and not one per
        // frame.
        account.ticketReply.reset();
        // HandleAccountChallenge later compares the server's own id with this one.
        account.joinServerId = std::move(ticket.serverId);
        account.joinTicketId = std::move(ticket.ticketId);
        if (!ctx.network || !ctx.network->InitClient(account.joinHost, account.joinPort)) {
            ReturnToMenu(ctx);
            ctx.statusMessage = i18n::Translate("Impossible de créer la connexion réseau.");
            return;
        }
        ctx.synchronisationDeadline = ClockNow(ctx) + kJoinConnectionSeconds;
        ctx.statusMessage = i18n::Translate("Connexion au serveur authentifié…");
    }
    if (account.proofReply) {
        JoinProofReady ready = std::move(*account.proofReply);
        account.proofReply.reset();
        if (!ctx.network) return;
        const double now = ClockNow(ctx);
        MsgAccountProof proof;
        proof.ticketId = std::move(ready.ticketId);
        proof.proof = ready.proof;
        const uint64_t bytes = ctx.network->SendToServer(proof, true);
        // The port reports 0 when nothing left; that is no packet.
        if (bytes != 0) RecordClientPacketSent(ctx.session, bytes, now);
        ctx.network->Flush();
    }
}

}  // namespace

void PollClientAccounts(ClientContext& ctx) {
    // The account step times its heartbeats and answers on the client clock; without one it cannot run.
    if (ctx.account == nullptr || ctx.clock == nullptr) return;
    ClientAccountState& account = ctx.accountState;
    // The phase and id from before the poll are what the steps below compare with, since the poll
    // may replace both.
    const AccountPhase phaseBefore = account.phase;
    const std::string idBefore = PlayerIdOf(account.profile);

    PollAccountFlow(account, *ctx.account, *ctx.clock);

    // Tied to the change of phase, so the browser opens once and not in each frame of the wait.
    // HandleAccountActions can open the link again on request.
    if (phaseBefore == AccountPhase::SigningIn && account.phase == AccountPhase::AwaitingDevice &&
        ctx.runtime != nullptr && !account.verificationLink.empty()) {
        ctx.runtime->OpenUrl(account.verificationLink);
    }
    PublishAccount(account);

    // Losing the profile counts as a change as well; going from no account to one does not.
    if (!idBefore.empty() && idBefore != PlayerIdOf(account.profile)) {
        EndSession(ctx);
        ctx.statusMessage = i18n::Translate(kAccountChangedText);
    }
    if (account.profile) {
        const accounts::Profile& profile = *account.profile;
        // A match recorded for another account is not this player's to go on with.
        if (!ctx.session.localAccountId.empty() && ctx.session.localAccountId != profile.id) EndSession(ctx);
        if (ctx.localSessionRunning && ctx.session.localPlayerSlot >= 0) {
            // Repeated every frame, so a changed profile reaches the running local game without a
            // restart.
            ReceiveIdentity(ctx.session.identities, ctx.session.localPlayerSlot, profile, 0);
        }
        // The account's display name overwrites whatever nickname the menu held.
        ctx.menu.nickname = profile.displayName;
    }

    // Read after the steps above, which may already have ended the local game.
    const bool localGame = ctx.localSessionRunning || ctx.localSessionStarting;
    // These two phases end any match or local game. Offline is absent on purpose of the rule in
    // CanPlayLocal: a local game may go on with the profile still held.
    if (account.phase == AccountPhase::SignedOut || account.phase == AccountPhase::Blocked) {
        if (ctx.session.joined || localGame) {
            EndSession(ctx);
        } else if (ctx.screen == kConnectingScreen) {
            ReturnToMenu(ctx);
            ctx.statusMessage = account.message;
            return;
        }
    } else if (ctx.screen == kConnectingScreen && !localGame && !CanPlayPublic(account)) {
        // Connecting to a server needs a full sign-in; a local game that is still connecting is
        // exempt.
        ReturnToMenu(ctx);
        ctx.statusMessage = account.message;
        return;
    }

    // Only the moment of signing in moves the page, so a signed-in player can open the account
    // page and stay there.
    if (phaseBefore != AccountPhase::SignedIn && account.phase == AccountPhase::SignedIn &&
        ctx.menu.currentPage == kAccountPage) {
        ctx.menu.currentPage = ctx.menu.signInReturnPage;
    }
    // Comes last, after the account checks, so a join they have just ended with an early return is
    // not continued with a connection.
    ProcessJoinReplies(ctx);
}

void HandleAccountActions(ClientContext& ctx, const MenuActions& actions) {
    if (ctx.account == nullptr) return;
    ClientAccountState& account = ctx.accountState;
    if (actions.signIn) {
        // When the account page is already open the earlier return page is kept; otherwise signing
        // in would lead back to the account page itself.
        if (ctx.menu.currentPage != kAccountPage) ctx.menu.signInReturnPage = ctx.menu.currentPage;
        ctx.menu.currentPage = kAccountPage;
        if (!CanPlayPublic(account) && account.phase != AccountPhase::SigningIn &&
            account.phase != AccountPhase::AwaitingDevice) {
            // Set here without waiting for the port's report, so a second press in the meantime
            // fails the check above and starts no second login.
            account.phase = AccountPhase::SigningIn;
            account.message = i18n::Translate("Préparation de la connexion…");
            if (ctx.menu.focusedTextField == kNicknameField) ctx.menu.focusedTextField = 0;
            ctx.account->BeginLogin();
        }
    }
    if (actions.signOut) {
        // The play session is closed before SignOut, while the account that opened it is still
        // signed in.
        CloseAccountSession(account, *ctx.account);
        ctx.account->SignOut();
    }
    if (actions.openAccountPage && ctx.runtime != nullptr) {
        // During a device sign-in the button leads to the verification link, otherwise to the
        // account page of the website.
        if (account.phase == AccountPhase::AwaitingDevice) {
            if (!account.verificationLink.empty()) ctx.runtime->OpenUrl(account.verificationLink);
        } else {
            // Only the adapter's configured website; no address is made up here.
            const std::string origin = ctx.account->WebsiteOrigin();
            if (!origin.empty()) ctx.runtime->OpenUrl(origin + kAccountPagePath);
        }
    }
}

bool RequireLocalAccount(ClientContext& ctx) {
    // Without an account port there is nothing to sign in to, so local play is open.
    if (ctx.account == nullptr || CanPlayLocal(ctx.accountState)) return true;
    SendToAccountPage(ctx, "Connecte ton compte avant de jouer.");
    return false;
}

// Only prepares the join: no connection is opened here. The ticket request goes to the account
// port, and ProcessJoinReplies connects to the stored host and port once the reply is in.
bool BeginAccountJoin(ClientContext& ctx, const std::string& host, uint16_t port) {
    if (ctx.account == nullptr || !CanPlayPublic(ctx.accountState)) {
        SendToAccountPage(ctx, "La connexion au compte est nécessaire pour rejoindre un serveur.");
        return false;
    }
    ResetClientSession(ctx);
    ctx.managedMatch = ClientManagedMatchState{};
    ClientAccountState& account = ctx.accountState;
    // Raised before use, so the first id is 1 and 0 stays free to mean no pending join. A new id
    // also makes replies to an earlier join fail the match in the event step.
    account.joinRequestCounter += 1;
    account.pendingJoinRequest = account.joinRequestCounter;
    account.joinHost = host;
    account.joinPort = port;
    ctx.account->PrepareJoin(host + ":" + std::to_string(port), account.pendingJoinRequest);
    const double now = ClockNow(ctx);
    ctx.session.mapLoadingPending = true;
    ctx.session.connectionStart = now;
    ctx.synchronisationDeadline = now + kJoinPreparationSeconds;
    ctx.screen = kConnectingScreen;
    ctx.statusMessage = i18n::Translate("Préparation de la connexion authentifiée…");
    return true;
}

void HandleAccountChallenge(ClientContext& ctx, const MsgAccountChallenge& challenge) {
    const ClientAccountState& account = ctx.accountState;
    // The challenge is answered only for a pending join, with the same protocol version and the
    // server id named by the ticket. The proof comes back as a later event and is sent by
    // ProcessJoinReplies; any mismatch ends the attempt.
    if (ctx.account != nullptr && account.pendingJoinRequest != 0 && challenge.version == kAccountProtocolVersion &&
        challenge.serverId == account.joinServerId) {
        ctx.account->ProveJoin(account.pendingJoinRequest, challenge.serverId, challenge.challenge);
        return;
    }
    ReturnToMenu(ctx);
    ctx.statusMessage = i18n::Translate("L’identité du serveur ne correspond pas à la connexion.");
}

void CloseAccountSession(ClientAccountState& account, AccountPort& port) {
    if (!account.playSessionId.empty()) {
        // Closing takes the next number in the heartbeat sequence: after heartbeat 5 it is sent
        // with 6.
        account.heartbeatSequence += 1;
        port.ClosePlaySession(account.heartbeatSequence);
    }
    account.playSessionId.clear();
    account.playSessionRequested = false;
    account.heartbeatSequence = 0;
    if (account.pendingJoinRequest != 0) port.CancelJoin(account.pendingJoinRequest);
    // With the id back at 0, a late ticket or proof for the cancelled join no longer matches.
    account.pendingJoinRequest = 0;
}

std::optional<uint32_t> FreshHubHttpResponseMs(const ClientAccountState& account, double nowSeconds) {
    // CanPlayPublic also proves that a profile is present, which the comparison after it
    // dereferences. The id check hides a time measured for another account.
    if (!CanPlayPublic(account) || account.lastResponsePlayerId != account.profile->id) return std::nullopt;
    // An answer at 100 is shown up to and including 165; one stamped later than now is refused
    // too. The result can still be empty inside that span if the last request failed.
    if (account.lastResponseAt > nowSeconds || nowSeconds - account.lastResponseAt > kFreshResponseSeconds) {
        return std::nullopt;
    }
    return account.lastResponseMs;
}

}  // namespace application::client::internal

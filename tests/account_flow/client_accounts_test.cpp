// The account in the client: the per-frame account step over a scripted
// account port, the menu's account intents, the local-play gate and the
// client's steps of an authenticated join.

#include <gtest/gtest.h>

#include "application/client/online/online_steps.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "application/client/tutorial/local_sessions.h"
#include "tests/account_flow/scripted_account.h"
#include "tests/account_flow/status_texts.h"
#include "tests/client/client_fakes.h"
#include "tests/client/settings_fakes.h"

namespace {

using namespace zm_account_flow_test;
using namespace application::client::internal;
using application::MsgAccountChallenge;
using application::MsgAccountProof;
using zm_client_test::WiredContext;

using zm_account_flow_test::kAccountChanged;
using zm_account_flow_test::kForeignServer;

// A wired client context with a scripted account port and a runtime that records opened links.
// Tests feed it account events and then read three places: the context for the state, `account`
// for the calls made to the port, and `network` for what was connected, sent or shut down.
struct AccountClient : WiredContext {
    ScriptedAccount account;
    zm_client_test::RecordingRuntime links;
    AccountClient() {
        ctx.account = &account;
        ctx.runtime = &links;
    }
    // Queues the event and runs one account step, so its effects are visible on return. Events
    // queued earlier with account.Queue are taken in the same step.
    void Poll(AccountEvent event) {
        account.Queue(std::move(event));
        PollClientAccounts(ctx);
    }
    void SignIn(const std::string& id = "p-1", const std::string& name = "Ann", bool admin = false) {
        Poll(Status(AccountPhase::SignedIn, id, name, admin));
    }
    // In an online match, welcomed into slot 2 under the signed-in account.
    void InMatch() {
        // Signing in comes before the welcome, so the match belongs to account p-1. Tests then
        // change the account under a running match.
        SignIn();
        ctx.screen = 4;
        HandleWelcomePacket(ctx, application::MsgWelcome{2});
    }
    int Shutdowns() const { return network->shutdowns; }
};

TEST(AccountFlowClient, TheDeviceLinkOpensOnceOnTheWayFromSigningInToAwaitingTheDevice) {
    AccountClient c;
    AccountStatus awaiting = Status(AccountPhase::AwaitingDevice, "", "");
    awaiting.verificationLink = "https://site.test/game/link?code=AB";
    awaiting.userCode = "AB";
    // The same status is delivered twice. Only the first delivery is a change of phase, so the
    // link is opened once and not in each frame spent waiting.
    c.Poll(awaiting);
    c.Poll(awaiting);
    EXPECT_EQ(c.links.opened, std::vector<std::string>{"https://site.test/game/link?code=AB"});
    EXPECT_EQ(c.ctx.accountState.userCode, "AB");
}

TEST(AccountFlowClient, TheAccountIsPublishedToTheProfileFrameStore) {
    struct Case {
        const char* name;
        AccountStatus status;
        const char* local;
        const char* online;
        bool admin;
    };
    // Offline keeps the local id but drops the online id and the administrator right, even though
    // the status carries the flag. A signed-in account without a display name publishes nothing at
    // all.
    const std::vector<Case> cases = {
        {"signed in administrator", Status(AccountPhase::SignedIn, "p-1", "Ann", true), "p-1", "p-1", true},
        {"offline administrator", Status(AccountPhase::Offline, "p-1", "Ann", true), "p-1", "", false},
        {"no display name", Status(AccountPhase::SignedIn, "p-1", "", true), "", "", false},
        {"signed out", SignedOutStatus(), "", "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AccountClient c;
        c.Poll(k.status);
        // The store is reached without going through the client, so it outlives each case's
        // client. A step that failed to overwrite it would show the ids of the case before, which
        // is why the cases with empty ids come after filled ones.
        const frame_detail::Store& store = frame_detail::Data();
        EXPECT_EQ(store.localAccountId, k.local);
        EXPECT_EQ(store.publicAccountId, k.online);
        EXPECT_EQ(store.administrator, k.admin);
    }
}

TEST(AccountFlowClient, LosingTheSignInDuringAnOnlineMatchEndsItWithTheAccountChangeText) {
    // Signing out and turning into another account (p-1 to p-2) are both a loss of the account the
    // match was joined with, and both end it with the same text and a single network shutdown.
    for (const AccountStatus& next : {SignedOutStatus(), Status(AccountPhase::SignedIn, "p-2", "Bea")}) {
        AccountClient c;
        c.InMatch();
        c.Poll(next);
        EXPECT_EQ(c.ctx.screen, 0);
        EXPECT_FALSE(c.ctx.session.joined);
        EXPECT_EQ(c.Shutdowns(), 1);
        EXPECT_EQ(c.ctx.statusMessage, kAccountChanged);
    }
}

TEST(AccountFlowClient, SignedOutOrBlockedEndsAMatchOrALocalGameWithoutAChangeOfAccount) {
    for (const bool localGame : {false, true}) {
        SCOPED_TRACE(localGame ? "local game" : "online match");
        AccountClient c;
        c.InMatch();
        // Both flags together make this a game on the client's own session; with both false the
        // same setup is an online match.
        c.ctx.localSessionRunning = localGame;
        c.ctx.connectedToOwnSession = localGame;
        // A marker text: finding it unchanged at the end shows that the match was ended without
        // writing any status.
        c.ctx.statusMessage = "before";
        c.Poll(Status(AccountPhase::Blocked));
        EXPECT_EQ(c.ctx.screen, 0);
        EXPECT_FALSE(c.ctx.localSessionRunning);
        EXPECT_FALSE(c.ctx.session.joined);
        EXPECT_EQ(c.ctx.statusMessage, "before");
    }
}

TEST(AccountFlowClient, OfflineLeavesAMatchAloneButEndsARemoteConnectionWithTheAccountsMessage) {
    // Offline forbids starting online play but does not interrupt it: a client already on screen 4
    // stays joined, while one still connecting on screen 2 is sent back to the menu.
    AccountStatus offline = Status(AccountPhase::Offline);
    offline.message = "Service injoignable.";
    AccountClient playing;
    playing.InMatch();
    playing.Poll(offline);
    EXPECT_EQ(playing.ctx.screen, 4);
    EXPECT_TRUE(playing.ctx.session.joined);

    AccountClient connecting;
    connecting.SignIn();
    connecting.ctx.screen = 2;
    connecting.ctx.accountState.pendingJoinRequest = 4;
    // This ticket matches the pending request 4 and would lead to a connection if the step got as
    // far as using it. The empty list of connects shows that the join was dropped first.
    connecting.ctx.accountState.ticketReply = JoinTicketReady{4, "s", "t"};
    connecting.Poll(offline);
    EXPECT_EQ(connecting.ctx.screen, 0);
    EXPECT_EQ(connecting.ctx.statusMessage, "Service injoignable.");
    EXPECT_TRUE(connecting.network->connects.empty());
}

TEST(AccountFlowClient, AMatchRecordedForAnotherAccountIsLeftSilently) {
    AccountClient c;
    // Starting from signed out matters: signing in is then not a change from one account to
    // another, so the match is ended only because its recorded id p-0 differs from p-1, and the
    // status text is left alone.
    c.Poll(SignedOutStatus());
    c.ctx.screen = 4;
    c.ctx.session.joined = true;
    c.ctx.session.localAccountId = "p-0";
    c.ctx.statusMessage = "before";
    c.SignIn();
    EXPECT_EQ(c.ctx.screen, 0);
    EXPECT_EQ(c.ctx.statusMessage, "before");
}

TEST(AccountFlowClient, TheProfileNamesTheLocalSlotAndThePseudonymField) {
    AccountClient c;
    c.ctx.localSessionRunning = true;
    c.ctx.connectedToOwnSession = true;
    c.ctx.session.localPlayerSlot = 3;
    // One profile name feeds two places: the nickname field of the menu and the identity table
    // entry of the local slot, here 3. The fallback "?" would show up if the table had not been
    // filled.
    c.SignIn("p-1", "Ondine");
    EXPECT_EQ(c.ctx.menu.nickname, "Ondine");
    EXPECT_EQ(IdentityName(c.ctx.session.identities.table, 3, "?"), "Ondine");
}

TEST(AccountFlowClient, SigningInFromTheAccountPageReturnsToThePageBeforeIt) {
    AccountClient c;
    c.Poll(SignedOutStatus());
    // The page to come back to. The sign-in moves the menu from 7 to 6, the account page, and
    // keeps 7 in signInReturnPage.
    c.ctx.menu.currentPage = 7;
    MenuActions actions;
    actions.signIn = true;
    c.ctx.menu.focusedTextField = 1;
    HandleAccountActions(c.ctx, actions);
    EXPECT_EQ(c.ctx.menu.currentPage, 6);
    EXPECT_EQ(c.ctx.accountState.phase, AccountPhase::SigningIn);
    EXPECT_EQ(c.ctx.menu.focusedTextField, 0);
    EXPECT_EQ(c.account.logins, 1);
    // Asked again while on the page and signing in: the page to return to stays.
    HandleAccountActions(c.ctx, actions);
    EXPECT_EQ(c.ctx.menu.signInReturnPage, 7);
    EXPECT_EQ(c.account.logins, 1);
    // Completing the sign-in uses the stored page. Had the second request above replaced 7 with
    // the current page 6, the client would remain on the account page.
    c.SignIn();
    EXPECT_EQ(c.ctx.menu.currentPage, 7);
}

TEST(AccountFlowClient, SigningOutClosesThePlaySessionWithTheNextSequenceFirst) {
    AccountClient c;
    c.SignIn();
    c.Poll(PlaySessionReady{"s-1"});
    // The last heartbeat used sequence 4, so the closing call has to carry 5. The counter then
    // goes back to 0 for the next play session.
    c.ctx.accountState.heartbeatSequence = 4;
    c.ctx.accountState.pendingJoinRequest = 9;
    MenuActions actions;
    actions.signOut = true;
    HandleAccountActions(c.ctx, actions);
    EXPECT_EQ(c.account.closes, std::vector<uint32_t>{5});
    // The pending join is cancelled along with the play session, so no ticket or proof is still
    // being prepared for an account that has left.
    EXPECT_EQ(c.account.cancels, std::vector<uint64_t>{9});
    EXPECT_EQ(c.account.signOuts, 1);
    EXPECT_EQ(c.ctx.accountState.heartbeatSequence, 0u);
}

TEST(AccountFlowClient, TheAccountPageOpensUnderTheConfiguredWebsiteOnly) {
    MenuActions actions;
    actions.openAccountPage = true;
    AccountClient c;
    c.SignIn();
    HandleAccountActions(c.ctx, actions);
    // With no website configured the same action opens nothing, so the list still holds only the
    // link from the first call.
    c.account.website.clear();
    HandleAccountActions(c.ctx, actions);
    EXPECT_EQ(c.links.opened, std::vector<std::string>{"https://site.test/account"});

    AccountClient device;
    AccountStatus awaiting = Status(AccountPhase::AwaitingDevice, "", "");
    awaiting.verificationLink = "https://site.test/game/link?code=AB";
    device.ctx.accountState = ClientAccountState{};
    // The phase is written straight into the state instead of being polled, because polling the
    // change to AwaitingDevice opens the link by itself and the list would then hold it twice.
    device.ctx.accountState.phase = AccountPhase::AwaitingDevice;
    device.ctx.accountState.verificationLink = awaiting.verificationLink;
    // While the device is awaited, the action opens the verification link again instead of the
    // account page.
    HandleAccountActions(device.ctx, actions);
    EXPECT_EQ(device.links.opened, std::vector<std::string>{awaiting.verificationLink});
}

TEST(AccountFlowClient, LocalPlayNeedsAnAccountThatMayPlayLocallyWhenThereIsAnAccountPort) {
    WiredContext portless;
    // Without an account port there is nothing to sign in to, and local play is allowed
    // unconditionally.
    EXPECT_TRUE(RequireLocalAccount(portless.ctx));

    AccountClient c;
    c.ctx.menu.currentPage = 1;
    // The refusal also leads the player to the place where it can be solved: it sets the message,
    // opens page 6 and remembers page 1 as the one to return to.
    EXPECT_FALSE(RequireLocalAccount(c.ctx));
    EXPECT_EQ(c.ctx.statusMessage, "Connecte ton compte avant de jouer.");
    EXPECT_EQ(c.ctx.menu.currentPage, 6);
    EXPECT_EQ(c.ctx.menu.signInReturnPage, 1);
    // Starting a local session is refused in the same state, so the gate does not depend on the
    // menu asking first.
    EXPECT_FALSE(StartLocalSession(c.ctx));

    // Offline is enough for local play, unlike for joining a server, which needs online play.
    c.Poll(Status(AccountPhase::Offline));
    EXPECT_TRUE(RequireLocalAccount(c.ctx));
}

TEST(AccountFlowClient, AResponseTimeIsShownWhileItIsAtMostSixtyFiveSecondsOld) {
    struct Case {
        const char* name;
        std::string player;
        bool succeeded;
        double now;
        std::optional<uint32_t> shown;
    };
    // Every observation is made at time 100, so the limit lies at 165: that is still shown and
    // 165.001 is not. A time before the observation gives a negative age and is refused too, as
    // are a failed call and one made for another player.
    const std::vector<Case> cases = {
        {"fresh", "p-1", true, 110.0, 90},
        {"exactly 65 s old", "p-1", true, 165.0, 90},
        {"older", "p-1", true, 165.001, std::nullopt},
        {"in the future", "p-1", true, 99.0, std::nullopt},
        {"another player", "p-2", true, 110.0, std::nullopt},
        {"a failed call", "p-1", false, 110.0, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AccountClient c;
        c.SignIn();
        // Set before the event arrives, since the step stamps the observation with the clock's
        // time. The time of reading is passed separately as k.now.
        c.ports.clock.now = 100.0;
        c.Poll(HubHttpObserved{k.player, 90, k.succeeded});
        EXPECT_EQ(FreshHubHttpResponseMs(c.ctx.accountState, k.now), k.shown);
    }
    AccountClient offline;
    // An offline account shows no response time, even for a successful call of the same player.
    offline.Poll(Status(AccountPhase::Offline));
    offline.Poll(HubHttpObserved{"p-1", 90, true});
    EXPECT_FALSE(FreshHubHttpResponseMs(offline.ctx.accountState, 100.0).has_value());
}

// The join entry and the server's challenge.

TEST(AuthenticatedJoin, BeginningAJoinAsksForATicketToHostColonPortUnderANewRequest) {
    AccountClient c;
    c.SignIn();
    c.ctx.managedMatch.resultSeen = true;
    c.ports.clock.now = 200.0;
    ASSERT_TRUE(BeginAccountJoin(c.ctx, "arena.test", 7));
    // A second join without waiting for the first. It gets request 2 and cancels request 1, so a
    // late answer to the first can be told apart by its number.
    ASSERT_TRUE(BeginAccountJoin(c.ctx, "arena.test", 65535));
    ASSERT_EQ(c.account.prepares.size(), 2u);
    EXPECT_EQ(c.account.prepares[0], (std::pair<std::string, uint64_t>{"arena.test:7", 1}));
    EXPECT_EQ(c.account.prepares[1], (std::pair<std::string, uint64_t>{"arena.test:65535", 2}));
    // The second join's reset abandoned the first.
    EXPECT_EQ(c.account.cancels, std::vector<uint64_t>{1});
    EXPECT_EQ(c.ctx.accountState.pendingJoinRequest, 2u);
    EXPECT_EQ(c.ctx.screen, 2);
    // The deadline is 20 seconds after the start: 200 + 20.
    EXPECT_EQ(c.ctx.synchronisationDeadline, 220.0);
    EXPECT_FALSE(c.ctx.managedMatch.resultSeen);
    EXPECT_EQ(c.ctx.statusMessage, "Préparation de la connexion authentifiée…");
}

TEST(AuthenticatedJoin, AJoinWithoutOnlinePlayIsRefusedOnTheAccountPage) {
    AccountClient c;
    // Offline allows local play but not a join. No ticket is requested, and page 7 is kept for the
    // return after signing in.
    c.Poll(Status(AccountPhase::Offline));
    c.ctx.menu.currentPage = 7;
    EXPECT_FALSE(BeginAccountJoin(c.ctx, "arena.test", 7));
    EXPECT_TRUE(c.account.prepares.empty());
    EXPECT_EQ(c.ctx.menu.currentPage, 6);
    EXPECT_EQ(c.ctx.menu.signInReturnPage, 7);
    EXPECT_EQ(c.ctx.statusMessage, "La connexion au compte est nécessaire pour rejoindre un serveur.");
}

TEST(AuthenticatedJoin, ATypedAddressIsJoinedThroughTheAccountWhenThereIsAnAccountPort) {
    AccountClient c;
    c.SignIn();
    c.ctx.menu.serverAddress = "arena.test:4000";
    EXPECT_TRUE(JoinRemoteSession(c.ctx));
    ASSERT_EQ(c.account.prepares.size(), 1u);
    EXPECT_EQ(c.account.prepares[0].first, "arena.test:4000");
    // The typed address only yields a ticket request at this point. The network connection waits
    // until the ticket has arrived.
    EXPECT_TRUE(c.network->connects.empty());
    EXPECT_EQ(c.ctx.menu.serverAddress, "arena.test:4000");
}

TEST(AuthenticatedJoin, OnlyAVersionOneChallengeNamingTheTicketsServerIsProved) {
    struct Case {
        const char* name;
        uint16_t version;
        std::string serverId;
        bool pending;
        bool proved;
    };
    const std::string id = "6f1c2a34-9b7d-4e21-8c3a-5d6e7f8091a2";
    // The ids are compared exactly, so the same id in capitals counts as another server. Each
    // refused case differs from the accepted one in a single value.
    const std::vector<Case> cases = {
        {"the ticket's server", 1, id, true, true},
        {"differs only in case", 1, "6F1C2A34-9B7D-4E21-8C3A-5D6E7F8091A2", true, false},
        {"another version", 2, id, true, false},
        {"no pending join", 1, id, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AccountClient c;
        c.SignIn();
        c.ctx.screen = 2;
        // Request number 0 stands for no pending join, which is why the numbering of joins starts
        // at 1.
        c.ctx.accountState.pendingJoinRequest = k.pending ? 3 : 0;
        c.ctx.accountState.joinServerId = id;
        MsgAccountChallenge challenge;
        challenge.version = k.version;
        challenge.serverId = k.serverId;
        // A recognisable filling, so the check below can tell that the challenge bytes are handed
        // to the port unchanged.
        challenge.challenge.fill(0x5a);
        HandleAccountChallenge(c.ctx, challenge);
        ASSERT_EQ(c.account.proves.size(), k.proved ? 1u : 0u);
        if (k.proved) {
            EXPECT_EQ(c.account.proves[0].requestId, 3u);
            EXPECT_EQ(c.account.proves[0].serverId, id);
            EXPECT_EQ(c.account.proves[0].challenge, challenge.challenge);
            // Still on the connecting screen: the proof has only been requested from the port and
            // comes back later as a JoinProofReady event.
            EXPECT_EQ(c.ctx.screen, 2);
        } else {
            EXPECT_EQ(c.ctx.screen, 0);
            EXPECT_EQ(c.ctx.statusMessage, kForeignServer);
        }
    }
    // A client without an account port cannot prove anything and ends with the same text as for a
    // foreign server.
    WiredContext portless;
    portless.ctx.screen = 2;
    HandleAccountChallenge(portless.ctx, MsgAccountChallenge{});
    EXPECT_EQ(portless.ctx.statusMessage, kForeignServer);
}

TEST(AuthenticatedJoin, ClosingWithoutAPlaySessionStillCancelsThePendingJoin) {
    ScriptedAccount port;
    ClientAccountState state;
    // No play session has been opened here, so no closing call is made despite the sequence of 3,
    // yet the counter and the pending request are reset and the request is cancelled.
    state.heartbeatSequence = 3;
    state.pendingJoinRequest = 8;
    CloseAccountSession(state, port);
    EXPECT_TRUE(port.closes.empty());
    EXPECT_EQ(port.cancels, std::vector<uint64_t>{8});
    EXPECT_EQ(state.heartbeatSequence, 0u);
    EXPECT_EQ(state.pendingJoinRequest, 0u);
}

// The join replies, taken by the account step.

struct JoinUnderWay : AccountClient {
    // Leaves the client with a join to arena.test:4100 whose ticket has been requested and not yet
    // delivered.
    JoinUnderWay() {
        SignIn();
        BeginAccountJoin(ctx, "arena.test", 4100);
    }
    // Reads the current number, which a reset of the join sets to 0. Take a copy before any step
    // that may end the join.
    uint64_t Request() const { return ctx.accountState.pendingJoinRequest; }
};

TEST(AuthenticatedJoin, ATicketConnectsToTheJoinTargetAndAProofAnswersInTheSameFrame) {
    JoinUnderWay j;
    // Later than the join's own start, so the deadline of 310 below can only come from the step
    // that takes the ticket: it grants 10 seconds from the connection on.
    j.ports.clock.now = 300.0;
    j.account.Queue(JoinTicketReady{j.Request(), "server-1", "ticket-1"});
    JoinProofReady proof{j.Request(), "ticket-1", {}};
    proof.proof.fill(7);
    // One step handles both queued replies, first connecting with the ticket and then sending the
    // proof.
    j.Poll(proof);
    ASSERT_EQ(j.network->connects.size(), 1u);
    EXPECT_EQ(j.network->connects[0], (std::pair<std::string, uint16_t>{"arena.test", 4100}));
    EXPECT_EQ(j.ctx.accountState.joinServerId, "server-1");
    EXPECT_EQ(j.ctx.synchronisationDeadline, 310.0);
    EXPECT_EQ(j.ctx.statusMessage, "Connexion au serveur authentifié…");
    // The proof leaves although the session is not joined yet. It has to, as it comes before the
    // welcome; ordinary messages are held back until then, as the test of Send shows.
    const auto proofs = j.network->SentOf<MsgAccountProof>();
    ASSERT_EQ(proofs.size(), 1u);
    EXPECT_EQ(proofs[0].ticketId, "ticket-1");
    EXPECT_EQ(proofs[0].proof, proof.proof);
    EXPECT_TRUE(j.network->sent.back().reliable);
    EXPECT_EQ(j.network->flushes, 1);
    EXPECT_EQ(j.ctx.session.stats.packetsSent, 1u);
    // Sending the proof does not finish the join, so the request stays pending.
    EXPECT_EQ(j.ctx.accountState.pendingJoinRequest, 1u);
}

TEST(AuthenticatedJoin, AProofThatLeftNothingIsConsumedAndNotCounted) {
    JoinUnderWay j;
    // The network takes the message but reports 0 bytes sent. The attempt is made once, the
    // statistics stay untouched, and the reply is cleared so that the next frame does not send it
    // again.
    j.network->sendBytes = 0;
    j.Poll(JoinProofReady{j.Request(), "ticket-1", {}});
    EXPECT_EQ(j.network->SentOf<MsgAccountProof>().size(), 1u);
    EXPECT_EQ(j.ctx.session.stats.packetsSent, 0u);
    EXPECT_FALSE(j.ctx.session.stats.windowStarted);
    EXPECT_FALSE(j.ctx.accountState.proofReply.has_value());
}

TEST(AuthenticatedJoin, ARefusedConnectionReturnsToTheMenu) {
    JoinUnderWay j;
    // The network cannot be started, so taking the ticket ends the join at once: back to the menu
    // with no request left pending.
    j.network->initResult = false;
    j.Poll(JoinTicketReady{j.Request(), "server-1", "ticket-1"});
    EXPECT_EQ(j.ctx.screen, 0);
    EXPECT_EQ(j.ctx.statusMessage, "Impossible de créer la connexion réseau.");
    EXPECT_EQ(j.ctx.accountState.pendingJoinRequest, 0u);
}

TEST(AuthenticatedJoin, AFailureIsHandledFirstAndTheResetDropsTheTicketWithIt) {
    JoinUnderWay j;
    // Copied because the failure resets the pending number.
    const uint64_t request = j.Request();
    // Queued ahead of the failure on purpose: both replies arrive in one step, and the failure
    // still wins over the ticket.
    j.account.Queue(JoinTicketReady{request, "server-1", "ticket-1"});
    j.Poll(JoinFailed{request, "Ce serveur est réservé."});
    EXPECT_EQ(j.ctx.screen, 0);
    EXPECT_EQ(j.ctx.statusMessage, "Ce serveur est réservé.");
    EXPECT_TRUE(j.network->connects.empty());
    EXPECT_FALSE(j.ctx.accountState.ticketReply.has_value());
    // One more step without new events shows that the ticket was dropped and not merely put off to
    // the next frame.
    PollClientAccounts(j.ctx);
    EXPECT_TRUE(j.network->connects.empty());
}

TEST(AuthenticatedJoin, SendGoesOutOnlyAfterTheWelcomeAndCountsWhatLeft) {
    WiredContext w;
    const application::NetworkMessage message = application::MsgCosmeticRequest{};
    // Before the welcome the message is refused without reaching the network.
    EXPECT_FALSE(Send(w.ctx, message));
    EXPECT_TRUE(w.network->sent.empty());
    w.ctx.session.joined = true;
    // Joined, but nothing leaves: the call returns false, and there is neither a count nor a
    // flush. With 12 bytes below all three turn out the other way.
    w.network->sendBytes = 0;
    EXPECT_FALSE(Send(w.ctx, message));
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 0u);
    EXPECT_EQ(w.network->flushes, 0);
    w.network->sendBytes = 12;
    EXPECT_TRUE(Send(w.ctx, message));
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 1u);
    EXPECT_EQ(w.network->flushes, 1);
    EXPECT_TRUE(w.network->sent.back().reliable);
}

}  // namespace

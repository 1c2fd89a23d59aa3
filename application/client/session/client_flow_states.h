#pragma once

// The records of the online flows kept in the client state record: sign-in,
// matchmaking, managed matches, profiles, preference sync, shop and the
// development servers. Their flows fill them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/accounts/profile.h"
#include "application/client/menus/menu_view_records.h"
#include "application/client/online/account_events.h"
#include "application/client/online/account_feature_events.h"
#include "application/client/session/session_setup.h"
#include "application/managed_match_messages.h"
#include "application/tutorial/definition.h"
#include "application/tutorial/progress.h"
#include "application/tutorial/state.h"

namespace application::client::internal {

// What the client knows of the account: the last status as it came, the play
// session with its heartbeats, the last service observation, and the replies
// to the authenticated join and the development server list until their
// steps take them.
struct ClientAccountState {
    AccountPhase phase = AccountPhase::SigningIn;
    std::optional<accounts::Profile> profile;
    std::string userCode;
    std::string verificationLink;
    std::string message;
    bool storedSignInLost = false;  // said beside every message until a sign-in succeeds

    std::string playSessionId;  // empty: no play session
    bool started = false;
    bool playSessionRequested = false;
    uint32_t heartbeatSequence = 0;  // the last heartbeat sent in this session
    double nextHeartbeatAt = 0.0;    // clock seconds

    std::optional<uint32_t> lastResponseMs;  // none: the observed call failed
    std::string lastResponsePlayerId;
    double lastResponseAt = -1000.0;  // clock seconds

    uint64_t joinRequestCounter = 0;
    uint64_t pendingJoinRequest = 0;  // 0: no authenticated join under way
    std::string joinServerId;         // what the server's challenge must name
    std::string joinTicketId;
    std::string joinHost;
    uint16_t joinPort = 0;
    std::optional<JoinTicketReady> ticketReply;
    std::optional<JoinProofReady> proofReply;
    std::optional<JoinFailed> joinFailure;

    // The development-server list request, kept at the end of the account
    // record rather than beside it: the account port's event reader matches
    // each answer to it with the join requests above, and holds only this
    // record.
    uint64_t developmentRequestCounter = 0;
    uint64_t pendingDevelopmentRequest = 0;  // 0: none outstanding
    std::optional<DevelopmentServersReady> developmentReply;
    std::optional<DevelopmentServersFailed> developmentFailure;
};

// The preference sync: the call in flight, the account it follows, the
// document waiting to be settled and the agreement this PC keeps with it;
// clock times in seconds.
struct ClientPreferencesSyncState {
    enum class Status : int32_t {
        None = 0,
        Disabled = 1,
        SignedOut = 2,
        Offline = 3,
        Syncing = 4,
        InSync = 5,
        Applied = 6,
        Waiting = 7,
        Unavailable = 8,
    };

    uint32_t pendingRequest = 0;    // 0 none, 1 a read, 2 a write
    uint64_t nextRequestId = 1;     // survives every reset, so late answers never match
    uint64_t pendingRequestId = 0;
    std::string account;            // empty: none followed
    std::string syncedAccount;      // read and settled in this run
    std::optional<AccountPreferences> remote;      // received, not settled yet
    std::optional<PreferencesSyncState> agreement;  // loaded on first use
    PreferenceMap outgoing;         // sent with the last write
    uint64_t frameChangesSeen = 0;  // the profile-frame change counter last seen
    int32_t conflicts = 0;          // write conflicts in a row
    int32_t failures = 0;           // failed calls in a row, 0 to 5
    bool unavailable = false;       // no preferences for this account, or a newer schema
    bool dirty = false;             // the settings may differ from the agreement
    bool agreementSaveWaits = false;  // the settings file failed to save: the state file waits
    double nextAttempt = 0.0;       // no call before this
    Status status = Status::None;
};

// The request to queue again once a service-run match has ended.
struct MatchmakingReplay {
    std::string queue;
    std::string allocationId;  // the match that just ended
    uint64_t requestIdAtArm = 0;
    double deadline = 0.0;  // clock seconds
};

// The matchmaking flow: at most one request in flight, its answer taken by
// request id; clock times in seconds.
struct ClientMatchmakingState {
    MatchmakingView view;
    std::string accountId;  // empty: no account, nothing is sent
    std::string joinQueue;  // the join waiting for the next dispatch
    std::string joinKey;
    std::string admittedAllocation;  // handed to the connection last
    uint64_t lastRequestId = 0;
    uint64_t pendingRequestId = 0;  // 0: none in flight
    uint32_t pendingKind = 0;       // 0 none, 1 read, 2 join, 3 leave
    double nextDispatchAt = 0.0;
    double requestSentAt = 0.0;
    double queueStartedAt = 0.0;
    bool leaveWanted = false;
    bool autoAdmit = false;    // the player queued here: an assignment is joined without a click
    bool errorSticky = false;  // the error stays until the next user action
    bool joinInFlight = false;
    bool leaveInFlight = false;
    int32_t failureStreak = 0;  // 0 to 5
    std::optional<MatchmakingReplay> replay;
    uint64_t lastSnapshotRequestId = 0;

    bool connecting = false;  // the connecting screen shows the matchmaking page
    std::string status;       // the connection status it shows
    bool admissionInProgress = false;
};

// A match the matchmaking service runs on the connected server, as last
// accepted for the account; clock times in seconds.
struct ClientManagedMatchState {
    ManagedMatchView view;  // timers 0: projected when handed out
    std::string playerId;   // the account the stored match was accepted for
    double receivedAt = 0.0;
    double nextProfileRefreshAt = 0.0;  // after a ranked result
    int profileRefreshes = 0;           // made for the current result
    bool readyRequested = false;        // the server expects the ready message
    bool readySent = false;             // handed out for the stored match
    bool resultSeen = false;            // the player left the result page
};

// The signed-in player's profile: summary, the loaded history pages and the
// one read in flight; clock times in seconds.
struct ClientPlayerProfileState {
    bool started = false;  // polled for the current account
    bool loading = false;
    bool historyLoaded = false;
    std::string error;       // translated, empty when none
    std::string nextCursor;  // empty: no further page known
    std::optional<PlayerProfileSummary> summary;
    std::vector<PlayerHistoryMatch> matches;  // at most 200, in page order
    std::string accountId;                    // empty: no public play, nothing is sent
    std::string requestCursor;                // empty for a full read
    uint64_t lastRequestId = 0;
    uint64_t pendingRequestId = 0;  // 0: none in flight
    double requestStartedAt = 0.0;
    double refreshAt = -1.0;  // negative: no deferred refresh
    double retryAt = 0.0;
    bool refreshQueued = false;
    bool historyExtended = false;  // pages beyond the first were applied
};

// The administrators' development server list as shown, and the probe of
// its servers.
struct DevelopmentServerList {
    DevelopmentServersView view;
    bool open = false;
    std::string openedFor;      // the player id the list was opened for
    double requestedAt = 0.0;   // clock seconds
    double nextRefreshAt = 0.0;  // clock seconds
    std::string selectedServerId;  // kept across refreshes
    uint64_t probeCounter = 0;
    uint64_t pendingProbe = 0;  // 0: no probe runs
    double probeStartedAt = 0.0;  // clock seconds
};

// The client's copy of the player's shop and its one request in flight.
struct ShopState {
    ShopView view;
    std::string owner;                   // the player the view belongs to; empty when nobody is signed in
    std::string pendingPurchaseOfferId;  // a purchase whose outcome is not known yet
    uint64_t requestCounter = 0;         // the last request id used
    uint64_t pendingRequestId = 0;       // 0: none in flight
    double requestSentAt = 0.0;          // clock seconds
    double nextRequestAt = 0.0;          // earliest automatic read; 0: none since the last reset
    double resultReadAt = 0.0;           // one read then whatever the page; 0: none asked
};

// Everything the client knows about the tutorial: the scenario and progress,
// the last state the server reported, the presentation's timers and the
// local game setup in force before the tutorial session.
struct TutorialClientState {
    tutorial::Definition definition;
    bool loaded = false;
    std::string mapPath;  // the loaded scenario's map
    tutorial::Progress progress;
    tutorial::State state;
    bool active = false;         // a tutorial session was begun and not yet stopped
    bool stateReceived = false;  // a state was applied in this session
    uint32_t pendingCommand = 0;     // the last command sent and not yet answered by a state
    double commandResendTime = 0.0;  // clock seconds
    std::string message;             // a French source text, translated when shown
    bool startPending = false;
    int startChapter = 0;
    float startTimer = 0.0f;   // seconds since the start was armed
    float finishTimer = 0.0f;  // seconds since the course was finished
    double finishStartTime = 0.0;
    bool finishStarted = false;
    // Jump, hook and fire were released since the last change of phase or equipment.
    bool inputReleased = false;
    bool progressDirty = false;
    float saveTimer = 0.0f;  // play seconds since the last save attempt
    double lastStateTime = 0.0;
    std::optional<SessionSetupView> savedSetup;
    // The session generation for which the map was last asked for again.
    uint32_t mapRequestedGeneration = 0;
};

}  // namespace application::client::internal

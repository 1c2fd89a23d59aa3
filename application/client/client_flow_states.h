#pragma once

// The records of the online flows kept in the client state record: sign-in,
// matchmaking, managed matches, profiles, preference sync, shop and the
// development servers. Their flows fill them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/accounts/profile.h"
#include "application/client/menu_view_records.h"
#include "application/client/session_setup.h"
#include "application/managed_match_messages.h"
#include "application/tutorial/definition.h"
#include "application/tutorial/progress.h"
#include "application/tutorial/state.h"

namespace application::client::internal {

// An authenticated join prepared with the account service.
struct PendingAccountJoin {
    uint64_t handle = 0;
    std::string host;
    std::string serverId;
    std::optional<uint16_t> port;
    std::optional<std::string> ticketId;
    std::optional<std::string> matchId;
};

struct ClientAccountState {
    std::optional<accounts::Profile> profile;  // the signed-in player
    std::optional<PendingAccountJoin> pendingJoin;
};

struct ClientPreferencesSyncState {
    int status = 0;
};

struct ClientMatchmakingState {
    std::string mode = "casual_classic";
    bool connecting = false;
    std::string status;
    bool admissionInProgress = false;
    MatchmakingView view;
};

struct ClientManagedMatchState {
    bool serverSupportsManaged = false;
    std::optional<MsgManagedMatchState> match;
    bool blocking = false;
    bool resultKept = false;
};

struct ClientPlayerProfileState {
    bool loaded = false;
    PlayerProfileView view;
};

struct DevelopmentServerRequest {
    bool pending = false;
    uint64_t requestId = 0;
};

struct DevelopmentServerList {
    std::vector<std::string> addresses;
    DevelopmentServersView view;
};

struct ShopState {
    bool loaded = false;
    std::string status;
    ShopView view;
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

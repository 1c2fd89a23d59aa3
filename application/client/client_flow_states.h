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
#include "application/managed_match_messages.h"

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

struct TutorialClientState {
    bool loaded = false;
    std::string mapPath;  // the loaded scenario's map
    bool active = false;
    bool startPending = false;
    int chapter = -1;
    bool presentationRunning = false;
    bool localPlayerOverride = false;
    std::string message;
};

}  // namespace application::client::internal

#pragma once

// What the account service client reports back to the client logic: the
// account's sign-in phase and the answers of the account port, one record per
// event, taken out once per frame through AccountPort::Poll.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/accounts/profile.h"
#include "application/client/menus/menu_view_records.h"

namespace application::client {

enum class AccountPhase : int32_t {
    SigningIn = 0,
    SignedOut = 1,
    AwaitingDevice = 2,
    SignedIn = 3,
    Offline = 4,
    Blocked = 5,
    DeviceStartFailed = 6,
};

struct AccountStatus {
    AccountPhase phase = AccountPhase::SigningIn;
    // Present whenever the worker held a sign-in at the time of the report.
    std::optional<accounts::Profile> profile;
    std::string userCode;          // device sign-in only, at most 16 bytes
    std::string verificationLink;  // device sign-in only
    std::string message;           // translated; may be empty
    // The stored sign-in is there and could not be read: the player is told
    // until a sign-in succeeds, whatever the service answers meanwhile.
    bool storedSignInLost = false;
};

struct PlaySessionReady {
    std::string sessionId;
};

// The play session could not be opened, has ended, or a session request was
// refused: the client forgets its play session.
struct PlaySessionExpired {};

struct JoinTicketReady {
    uint64_t requestId = 0;
    std::string serverId;
    std::string ticketId;
};

struct JoinProofReady {
    uint64_t requestId = 0;
    std::string ticketId;
    std::array<uint8_t, 32> proof{};
};

struct JoinFailed {
    uint64_t requestId = 0;
    std::string message;
};

// One request of the signed-in account: how long a successful one took.
struct HubHttpObserved {
    std::string playerId;
    uint32_t elapsedMs = 0;  // 0 unless succeeded
    bool succeeded = false;
};

struct DevelopmentServersReady {
    uint64_t requestId = 0;
    std::vector<DevelopmentServer> servers;
};

struct DevelopmentServersFailed {
    uint64_t requestId = 0;
    std::string message;
};

using AccountEvent = std::variant<AccountStatus, PlaySessionReady, PlaySessionExpired, JoinTicketReady, JoinProofReady,
                                  JoinFailed, HubHttpObserved, DevelopmentServersReady, DevelopmentServersFailed>;

}  // namespace application::client

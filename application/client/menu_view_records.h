/*
 * Groups what the online pages display: account rights, matchmaking, a managed match, player
 * profiles, development servers and the shop. The small records are the elements that the larger
 * views hold in vectors and optionals. Slots, indices and the response age start at -1, so an
 * unset value can be told from a real 0.
 */
#pragma once

// The views of the online features that the menu copies into its view model
// every frame and the HUD shows during a managed match. Plain values: they
// own their texts and vectors and share only what they hold by pointer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/client/profile_records.h"

namespace application {
// Declared only, because a shared_ptr member does not need the full type. Code that reads through
// the pointer must include the definition itself.
struct MsgManagedMatchState;
}

namespace application::client {

struct MatchmakingMode {
    std::string id;
    std::string name;
    bool ranked = false;
};

struct MatchmakingParticipant {
    std::string playerId;
    std::string displayName;
    int32_t slot = -1;
};

struct DevelopmentServer {
    std::string id;
    std::string name;
    std::string description;
    std::string address;
};

struct ServerAvailability {
    std::string id;
    bool reachable = false;
    // Starts at 0, which looks like an excellent ping, so read it together with reachable.
    uint32_t pingMs = 0;
};

struct AccountView {
    bool hasAccountService = false;
    bool canPlayLocal = false;
    bool canPlayPublic = false;
    bool isAdministrator = false;
    int accountState = 0;
    std::string playerId;
    std::string displayName;
    std::string verificationAddress;
    std::string accountMessage;
    // Milliseconds; a negative value cannot be a real age, whereas 0 can.
    int64_t hubResponseAgeMs = -1;
};

struct MatchmakingQueueView {
    std::string modeId;
    // This time and the next are texts, so a countdown has to parse them first.
    std::string joinedAt;
    std::string fillEndsAt;
    int position = 0;
    int queuedPlayers = 0;
};

struct MatchmakingAssignmentView {
    std::string matchId;
    std::string instanceId;
    std::string allocationId;
    std::string modeId;
    std::string state;
    std::string address;
    std::string reconnectUntil;
    int port = 0;
    std::vector<MatchmakingParticipant> participants;
};

struct MatchmakingPenaltyView {
    std::string reason;
    std::string expiresAt;
    bool permanent = false;
    bool recoveryCompleted = false;
    bool recoveryRequired = false;
};

struct MatchmakingView {
    std::vector<MatchmakingMode> modes;
    // The three optionals are independent: nothing in the type stops a queue, an assignment and a
    // penalty from being present together, and each must be tested before use.
    std::optional<MatchmakingQueueView> queue;
    std::optional<MatchmakingAssignmentView> assignment;
    std::optional<MatchmakingPenaltyView> penalty;
    std::vector<MatchmakingRating> ratings;
    std::string snapshotTime;
    // Set before any modes are loaded, so a lookup of this id in modes can find nothing.
    std::string selectedMode = "casual_classic";
    std::string flowMessage;
    std::string connectionText;
    bool searching = false;
    bool joining = false;
    bool leaving = false;
    bool loaded = false;
    bool failed = false;
    bool admitted = false;
    double snapshotReceivedAt = 0.0;
    bool connecting = false;
    bool admissionInProgress = false;
};

struct ManagedMatchView {
    // Copying the view shares the state instead of duplicating it, and the const keeps readers
    // from changing it for other holders.
    std::shared_ptr<const MsgManagedMatchState> state;  // null: no managed match
    int localEntry = -1;
    // These times are unsigned: a remainder worked out past its end, such as 500 - 600, wraps to a
    // huge value unless it is held at zero first.
    uint64_t elapsedMs = 0;
    uint64_t roundRemainingMs = 0;
    uint64_t countdownMs = 0;
    int further = 0;
    std::vector<MatchmakingParticipant> participants;
};

struct PlayerProfileView {
    bool loading = false;
    bool answered = false;
    bool failed = false;
    std::string profileMessage;
    std::string historyCursor;
    std::optional<PlayerProfileSummary> summary;
    std::vector<PlayerHistoryMatch> history;
};

struct DevelopmentServersView {
    bool state = false;
    std::string message;
    std::vector<DevelopmentServer> servers;
    // Check for -1 before indexing, since converted to an unsigned type it becomes an enormous
    // position.
    int selectedIndex = -1;
    std::vector<ServerAvailability> availability;
};

struct ShopItemView {
    std::string id;
    std::string name;
    std::string kind;
    std::string description;
};

struct ShopOfferView {
    std::string id;  // named by purchase intents
    std::string name;
    std::string description;
    int price = 0;
    bool owned = false;
    std::vector<ShopItemView> items;
};

struct ShopView {
    bool loading = false;
    bool ownedKnown = false;  // the owned items are known; no owned-item check before
    bool purchasing = false;
    std::string shopMessage;
    std::string currencyName;
    int balance = 0;
    int rewardConfirmedSeconds = 0;
    // Starts at 0, so a progress ratio needs a check before dividing by it.
    int rewardTargetSeconds = 0;
    int credits = 0;
    std::vector<ShopOfferView> offers;
    // While ownedKnown is false, an empty list does not mean that the player owns nothing.
    std::vector<std::string> ownedItemIds;
};

}  // namespace application::client

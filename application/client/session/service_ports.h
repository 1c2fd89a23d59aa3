#pragma once

// The ports of the online services, map tools and replays that the client
// state record holds; the flows that use them add their operations.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/online/account_events.h"
#include "application/client/online/account_feature_events.h"

namespace core {
struct GameState;
struct GameMap;
}  // namespace core
namespace application {
struct MapAsset;
struct MapVisual;
struct MapEditorData;
struct MsgSnapshot;
struct MsgKillEvent;
struct MsgManagedMatchState;
}  // namespace application

namespace application::client {

struct HudState;
class ClientInputPort;

// The account service: sign-in, play session, authenticated joins and the
// development servers. No operation waits or fails at once: every outcome,
// a refusal included, comes back later as an event of Poll.
class AccountPort {
public:
    virtual ~AccountPort() = default;
    // Restores the stored sign-in and reports the phase.
    virtual void Start() = 0;
    // Starts a device sign-in on the website.
    virtual void BeginLogin() = 0;
    virtual void BeginPasswordLogin(const std::string& userName, const std::string& password) = 0;
    virtual void SignOut() = 0;
    virtual void StartPlaySession() = 0;
    virtual void Heartbeat(uint32_t sequence) = 0;
    virtual void ClosePlaySession(uint32_t sequence) = 0;
    // Resolves "host:port" and obtains a join ticket for that server.
    virtual void PrepareJoin(const std::string& address, uint64_t requestId) = 0;
    // Answers the server's challenge with the proof of the request's ticket.
    virtual void ProveJoin(uint64_t requestId, const std::string& serverId, const std::array<uint8_t, 32>& challenge) = 0;
    // Abandons the join ticket of that request.
    virtual void CancelJoin(uint64_t requestId) = 0;
    virtual void ReadDevelopmentServers(uint64_t requestId) = 0;
    // The oldest undelivered event, or nothing.
    virtual std::optional<AccountEvent> Poll() = 0;
    // The account website's origin the adapter was configured with; empty: none.
    virtual std::string WebsiteOrigin() const { return {}; }
};

class MatchmakingPort {
public:
    virtual ~MatchmakingPort() = default;
    // The queues on offer and the player's matchmaking situation.
    virtual void ReadMatchmaking(uint64_t requestId) = 0;
    // `key` makes a repeated join harmless; empty lets the service client choose one.
    virtual void JoinMatchmaking(const std::string& mode, const std::string& key, uint64_t requestId) = 0;
    virtual void LeaveMatchmaking(uint64_t requestId) = 0;
    virtual std::optional<MatchmakingEvent> PollMatchmaking() = 0;
};

// The player's profile: with an empty cursor the summary, ratings,
// statistics and first history page; with a cursor that history page only.
// Every request is answered by exactly one event carrying its serial.
class PlayerProfilePort {
public:
    virtual ~PlayerProfilePort() = default;
    virtual void ReadPlayerProfile(uint64_t serial, const std::string& playerId, const std::string& cursor) = 0;
    virtual std::optional<PlayerProfileEvent> PollPlayerProfile() = 0;
};

// The account's preference document on the account service. Every request
// is answered by exactly one event carrying its request id and account.
class AccountPreferencesPort {
public:
    virtual ~AccountPreferencesPort() = default;
    virtual void ReadAccountPreferences(uint64_t requestId, const std::string& account) = 0;
    // Replaces the account's settings, based on the document of `baseRevision`.
    virtual void WriteAccountPreferences(uint64_t requestId, const std::string& account, uint32_t baseRevision,
                                         const PreferenceMap& settings) = 0;
    virtual std::optional<AccountPreferencesEvent> PollAccountPreferences() = 0;
};

// Per account, what this PC last agreed on with the account service, and a
// one-time backup of the PC's own settings. Failures are only answered.
class PreferencesStatePort {
public:
    virtual ~PreferencesStatePort() = default;
    virtual std::optional<PreferencesSyncState> Load(const std::string& account) const = 0;
    virtual bool Save(const std::string& account, const PreferencesSyncState& state) const = 0;
    // True when a backup exists afterwards; the first one is never replaced.
    virtual bool KeepBackup(const std::string& account, const PreferenceMap& settings) const = 0;
};

// The player's shop at the account service. Each request is answered by
// exactly one event carrying its request id and player id.
class ShopPort {
public:
    virtual ~ShopPort() = default;
    virtual void ReadShop(uint64_t requestId, const std::string& playerId) = 0;
    // Buys the offer at the price the player saw and confirmed.
    virtual void PurchaseShopOffer(uint64_t requestId, const std::string& playerId, const std::string& offerId,
                                   int price) = 0;
    virtual std::optional<ShopEvent> PollShop() = 0;
};

// The map tools' file pickers, the import of an outside map's collision
// layer and of one image, and the images that ship with the client.
class ClientMapImportPort {
public:
    virtual ~ClientMapImportPort() = default;
    virtual bool PickDdnetMapFile(std::filesystem::path& path) = 0;
    virtual bool ImportDdnetMap(const std::filesystem::path& path, core::GameMap& map, std::string& error) = 0;
    virtual bool PickImageFile(std::filesystem::path& path) = 0;
    virtual bool PickMapFile(std::filesystem::path& path) = 0;
    // Reads `path` first as the name proposed to the player.
    virtual bool PickMapSaveFile(std::filesystem::path& path) = 0;
    virtual bool ImportImage(const std::filesystem::path& path, MapAsset& asset, std::string& error) = 0;
    virtual std::vector<MapAsset> BuiltinImages() = 0;
};

// One saved map's publication: a French status text, and whether at least
// one server took the map and none failed.
struct MapPublicationResult {
    std::filesystem::path path;
    std::string message;
    bool published = false;
};

// Publishes saved maps in the background; results are collected by polling.
class MapPublicationPort {
public:
    virtual ~MapPublicationPort() = default;
    // False when there is no server to publish to.
    virtual bool Saved(const std::filesystem::path& path) = 0;
    virtual std::optional<MapPublicationResult> Poll() = 0;
};

// What the update port reports: state 0 idle, 1 checking, 2 no newer
// version, 3 an update is available, 4 downloading, 5 downloaded and ready to
// apply, 6 the last check or download failed.
struct UpdateStatus {
    int state = 0;
    std::string version;
    std::string message;  // already translated
    int percent = 0;
};

class UpdatePort {
public:
    virtual ~UpdatePort() = default;
    // Starts a check when none runs and no update is ready.
    virtual void Check() {}
    // Starts downloading the update the last check found; for a ready update
    // only reports the ready status again.
    virtual void Download() {}
    // The status, once after each change.
    virtual std::optional<UpdateStatus> Poll() { return std::nullopt; }
    // Hands a ready update to the update runtime, which applies it after the
    // client exits; otherwise fills `message` with the reason.
    virtual bool PrepareRestart(std::string& /*message*/) { return false; }
};

// The replay recorder and player.
class ReplayPort {
public:
    virtual ~ReplayPort() = default;
    // A managed-match state arrived for the signed-in player.
    virtual void MatchState(const MsgManagedMatchState&, std::string_view /*owner*/, int /*localSlot*/, double /*now*/) {}
    // The count is limited to 1..50; a non-empty owner prunes that owner's replays.
    virtual void SetRetention(unsigned count, std::string_view owner) = 0;
    virtual void Poll(double now) = 0;
    // True while a replay plays in the menu; the frame then belongs to it.
    virtual bool PlayFrame(std::string_view owner, ClientInputPort& input, float dt) = 0;
    virtual void StopPlayback() = 0;
    virtual void AbandonMatch() = 0;
    virtual void LocalState(const core::GameState& state, std::string_view owner, int localSlot, double now) = 0;
    virtual void Capture(const MsgSnapshot& snapshot, const core::GameMap& map, const MapVisual& visual,
                         const MapEditorData& editor, const HudState& hud, double now) = 0;
    virtual void Kill(const MsgKillEvent& event) = 0;
};

}  // namespace application::client

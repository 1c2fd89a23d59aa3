#pragma once

// The settings and online flows the shell calls: settings application, the
// per-frame polls, quit, and the handlers of their server messages.

#include <cstdint>
#include <optional>
#include <string>

#include "application/account_messages.h"
#include "application/client/session/client_context.h"
#include "application/cosmetic_messages.h"
#include "application/managed_match_messages.h"

namespace application::client::internal {

void ApplyLoadedSettings(ClientContext& ctx, const ClientSettings& settings);
ClientSettings ExtractSettings(const ClientContext& ctx);
void ApplyClientPresentationSettings(ClientContext& ctx);
void ApplyAudioSettings(ClientContext& ctx);
void PollWindowResolutionPreview(ClientContext& ctx);
void RevertWindowResolutionPreview(ClientContext& ctx);
// Tells the preference sync that the settings file was written.
void NotePreferencesSaved(ClientContext& ctx);
void SetPreferencesSyncEnabled(ClientContext& ctx, bool enabled);

void PollClientAccounts(ClientContext& ctx);
void PollClientShop(ClientContext& ctx);
void PollClientDevelopmentServers(ClientContext& ctx);
void PollPreferencesSync(ClientContext& ctx);
void PollClientProfile(ClientContext& ctx);
void PollClientMatchmaking(ClientContext& ctx);
void PollClientManagedMatch(ClientContext& ctx);
void PollClientUpdates(ClientContext& ctx, double& updateCheckTimer);

void CloseClientDevelopmentServers(ClientContext& ctx);
void CloseClientMatchmaking(ClientContext& ctx);
// Closes the play session with the next sequence number and cancels a pending join.
void CloseAccountSession(ClientAccountState& account, AccountPort& port);
// True when a local game may start; otherwise sends the player to sign in.
bool RequireLocalAccount(ClientContext& ctx);
// Starts an authenticated join to host:port; false without public play.
bool BeginAccountJoin(ClientContext& ctx, const std::string& host, uint16_t port);

void HandleAccountChallenge(ClientContext& ctx, const MsgAccountChallenge& challenge);
void ReceiveClientManagedMatch(ClientContext& ctx, const MsgManagedMatchState& state);
// The matchmaking service no longer assigns the player to that allocation:
// a match left early has ended without its result reaching this client, and
// its credits and history are read as for a match played to its end.
void EndLeftManagedMatch(ClientContext& ctx, const std::string& allocationId);
void SendClientManagedReady(ClientContext& ctx);
void ReceiveCosmeticCapabilities(ClientContext& ctx, const MsgCosmeticCapabilities& message);
void ReceivePlayerCosmetics(ClientContext& ctx, const MsgPlayerCosmetics& message);
CosmeticLoadout EffectiveClientCosmetics(const ClientContext& ctx);
// True when a finished managed match result is kept on screen; it then has
// reset the session and returned to the menu itself.
bool PreserveManagedResultOnDisconnect(ClientContext& ctx);

bool CanPlayLocal(const ClientAccountState& account);
bool CanPlayPublic(const ClientAccountState& account);
bool IsAdministrator(const ClientAccountState& account);
// How long the signed-in account's last service call took, while that
// observation is at most 65 s old; none when it failed or is stale.
std::optional<uint32_t> FreshHubHttpResponseMs(const ClientAccountState& account, double nowSeconds);
const char* PreferencesSyncStatusText(ClientPreferencesSyncState::Status status);
bool ClientRobotColorAvailable(const ClientContext& ctx, int colour);
void SendClientCosmetics(ClientContext& ctx);

void HandleManagedResultNavigation(ClientContext& ctx, const MenuActions& actions);
void HandleMatchmakingActions(ClientContext& ctx, const MenuActions& actions);
void HandleAccountActions(ClientContext& ctx, const MenuActions& actions);
void HandleProfileActions(ClientContext& ctx, const MenuActions& actions);
void HandleShopActions(ClientContext& ctx, const MenuActions& actions);
void HandleDevelopmentServerActions(ClientContext& ctx, const MenuActions& actions);


}  // namespace application::client::internal

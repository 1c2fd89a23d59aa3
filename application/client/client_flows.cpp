// Placeholders until the online flows are built: no service is asked, and
// server messages of those flows are dropped.

#include "application/client/client_flows.h"

namespace application::client::internal {

void NotePreferencesSaved(ClientContext&) {}
// Without the preference sync there is nothing to start or stop.
void SetPreferencesSyncEnabled(ClientContext& ctx, bool enabled) { ctx.accountSync = enabled; }

void PollClientShop(ClientContext&) {}
void PollPreferencesSync(ClientContext&) {}
void PollClientProfile(ClientContext&) {}
void PollClientManagedMatch(ClientContext&) {}


void ReceiveClientManagedMatch(ClientContext&, const MsgManagedMatchState&) {}
void SendClientManagedReady(ClientContext&) {}
void ReceiveCosmeticCapabilities(ClientContext&, const MsgCosmeticCapabilities&) {}
void ReceivePlayerCosmetics(ClientContext&, const MsgPlayerCosmetics&) {}
CosmeticLoadout EffectiveClientCosmetics(const ClientContext& ctx) { return ctx.menu.cosmetics; }
bool PreserveManagedResultOnDisconnect(ClientContext&) { return false; }

const char* PreferencesSyncStatusText(int) { return ""; }
ManagedMatchView ProjectManagedMatch(const ClientManagedMatchState&, double) { return {}; }
bool ClientRobotColorAvailable(const ClientContext&, int) { return true; }
void SendClientCosmetics(ClientContext&) {}

void HandleManagedResultNavigation(ClientContext&, const MenuActions&) {}
void HandleProfileActions(ClientContext&, const MenuActions&) {}
void HandleShopActions(ClientContext&, const MenuActions&) {}

}  // namespace application::client::internal

// Placeholders until the online flows are built: no service is asked, and
// server messages of those flows are dropped.

#include "application/client/client_flows.h"

namespace application::client::internal {

void NotePreferencesSaved(ClientContext&) {}
// Without the preference sync there is nothing to start or stop.
void SetPreferencesSyncEnabled(ClientContext& ctx, bool enabled) { ctx.accountSync = enabled; }

void PollClientShop(ClientContext&) {}
void PollPreferencesSync(ClientContext&) {}
void ReceiveCosmeticCapabilities(ClientContext&, const MsgCosmeticCapabilities&) {}
void ReceivePlayerCosmetics(ClientContext&, const MsgPlayerCosmetics&) {}
CosmeticLoadout EffectiveClientCosmetics(const ClientContext& ctx) { return ctx.menu.cosmetics; }

const char* PreferencesSyncStatusText(int) { return ""; }
bool ClientRobotColorAvailable(const ClientContext&, int) { return true; }
void SendClientCosmetics(ClientContext&) {}

void HandleShopActions(ClientContext&, const MenuActions&) {}

}  // namespace application::client::internal

// Placeholders until the online flows are built: no service is asked, and
// server messages of those flows are dropped.

#include "application/client/client_flows.h"

namespace application::client::internal {

void PollClientShop(ClientContext&) {}
void ReceiveCosmeticCapabilities(ClientContext&, const MsgCosmeticCapabilities&) {}
void ReceivePlayerCosmetics(ClientContext&, const MsgPlayerCosmetics&) {}
CosmeticLoadout EffectiveClientCosmetics(const ClientContext& ctx) { return ctx.menu.cosmetics; }

bool ClientRobotColorAvailable(const ClientContext&, int) { return true; }
void SendClientCosmetics(ClientContext&) {}

void HandleShopActions(ClientContext&, const MenuActions&) {}

}  // namespace application::client::internal

#pragma once

// Joining a server and coming back to the menu: the connection attempt, the
// join request, denials, losses and kill events.

#include <string>

#include "application/client/session/client_context.h"
#include "application/game_messages.h"

namespace application::client::internal {

inline constexpr uint16_t kCompactSnapshotsCapability = 3;

// Connects to the menu's server address; false leaves the client on the menu.
bool StartClientConnection(ClientContext& ctx, uint16_t port);
void HandleNetworkConnected(ClientContext& ctx, uint32_t peer);
void HandleNetworkDisconnected(ClientContext& ctx);
void HandleJoinDeniedPacket(ClientContext& ctx, const MsgJoinDenied& denied);
void HandleKillEventPacket(ClientContext& ctx, const MsgKillEvent& event);
// Once per frame on the connecting screen: finishes the arena preparation.
void PollInitialGamePreparation(ClientContext& ctx);

// Fills the join name: "Player" for an empty name, at most 15 bytes cut at a
// character boundary, always terminated.
void CopyName(std::array<char, kJoinNameBytes>& field, const std::string& name);
// The untranslated text shown for a denial.
const char* JoinDeniedText(JoinDeniedReason reason);

}  // namespace application::client::internal

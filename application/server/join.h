#pragma once

// Turning a connected peer into a player, and the small senders that the
// other handlers share.

#include <cstdint>

#include "application/accounts/profile.h"
#include "application/map_document.h"
#include "application/network_message.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr int kPlainSlotLimit = 8;  // more slots need the compact netcode
inline constexpr const char* kDefaultJoinName = "Player";
// The name the server signs its own chat lines with; no player may take it.
inline constexpr const char* kServerSpeakerName = "Serveur";

void HandleJoinMessage(ServerRuntimeState& state, uint32_t peer, const MsgJoin& message);
// An account the service accepted joins under its display name.
void AdmitAccountPlayer(ServerRuntimeState& state, uint32_t peer, const accounts::Profile& profile);
// Refuses the peer with the reason and drops it.
void RejectJoin(ServerRuntimeState& state, uint32_t peer, JoinDeniedReason reason, const char* text);
void SendSessionInfo(ServerRuntimeState& state, uint32_t peer, uint32_t requestId, const char* text);
// The session host's map upload.
void HandleMapMessage(ServerRuntimeState& state, uint32_t peer, const MsgMapData& message);

// The name a player is shown under: the join's name cut to 15 bytes on a
// character boundary, or the default name when that is empty, breaks the
// display-name rules or is the server's own name.
std::string PlayerNameFromJoin(const MsgJoin& message);
// The running map as one document.
MapDocument RunningMapDocument(const ServerRuntimeState& state);

}  // namespace application::server::internal

#pragma once

// Chat between the players: rate, history, and the enabled chat commands.

#include <cstdint>
#include <string_view>

#include "application/chat_messages.h"

namespace application::server::internal {

struct ServerRuntimeState;

inline constexpr size_t kChatHistoryLines = 32;

// Relays one line to every player, or runs it as a command; a sender past the
// rate limit is dropped.
void HandleChatSend(ServerRuntimeState& state, uint32_t peer, const MsgChatSend& message);
// True when the line was taken as a command (and answered).
bool HandleChatCommand(ServerRuntimeState& state, uint32_t peer, int32_t slot, std::string_view text);
// The kept lines, oldest first, to a newcomer; no flush.
void SendChatHistory(ServerRuntimeState& state, uint32_t peer);

}  // namespace application::server::internal

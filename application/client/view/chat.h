#pragma once

// The in-game chat: the input line, the received lines, the server's notices
// and the typing indicator announced through the expression protocol.

#include "application/chat_messages.h"
#include "application/client/session/client_context.h"

namespace application::client::internal {

inline constexpr size_t kChatHistoryLines = 32;

// Sends one message to the server reliably and flushes it; true when it was
// encoded (nothing is sent outside a joined session).
bool SendReliably(ClientContext& ctx, const NetworkMessage& message);
// One frame of chat input; true when the chat owns the keyboard this frame.
bool UpdateChat(ClientContext& ctx);
void ReceiveChat(ClientContext& ctx, const MsgChatMessage& message);
void ReceiveChatNotice(ClientContext& ctx, const MsgChatNotice& notice);
// Shows the local typing indicator at once and tells the server when the
// state changed, repeated at most once a second while typing goes on.
void UpdateTyping(ClientContext& ctx, bool typing);

}  // namespace application::client::internal

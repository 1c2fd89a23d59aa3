#pragma once

// Player expressions: the level agreed with the server, the 16 players'
// emotes and typing indicators, and the emote wheel turned from the wheel
// button, the mouse and the pad's aim stick into a chosen emote.

#include "application/client/session/client_context.h"
#include "application/client/view/ui_input.h"
#include "application/expression_messages.h"

namespace application::client::internal {

// The server's expression level; it only rises, and is echoed back.
void ReceiveExpressionCapabilities(ClientContext& ctx, const MsgExpressionCapabilities& message);
// One player's emote, typing state or clear; out-of-range messages are ignored.
void ReceivePlayerExpression(ClientContext& ctx, const MsgPlayerExpression& message);
// Ends expired expressions, and closes the wheel outside focused play.
void RefreshClientExpressions(ClientContext& ctx);
// Once per frame of play, after the chat and before the input is used: while
// the wheel is open the robot neither turns nor fires.
void UpdateExpressionInput(ClientContext& ctx, GameplayInput& input, bool chatActive);
// Closes the wheel at once; it stays closed until its button is released.
void CancelClientExpressions(ClientContext& ctx);

}  // namespace application::client::internal

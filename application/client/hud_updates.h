#pragma once

// The HUD model's updates: presence, kill feed, chat, expressions and the
// per-frame refresh.

#include <string>

#include "application/chat_messages.h"
#include "application/client/client_context.h"
#include "application/expression_messages.h"
#include "application/snapshot_messages.h"

namespace application::client {

void AddKillfeedEntry(HudState& hud, int killer, int victim);
void CountCombatEvent(HudState& hud, int killer, int victim);
void PruneCombat(HudState& hud);
// The published name of the slot, else the fallback.
std::string ResolvePlayerName(const IdentityState& identities, int slot, const std::string& fallback);

}  // namespace application::client

namespace application::client::internal {

// The name the world gives the slot's player, empty when there is none.
std::string LookupPlayerName(const core::GameState& state, int slot);
void UpdatePlayerPresence(ClientContext& ctx, const MsgSnapshot& snapshot);
void UpdateHudForIngameFrame(ClientContext& ctx, const GameplayInput& input, float dt,
                             const IngameFrameMetrics& metrics);
// True when the chat owns the keyboard this frame.
bool UpdateChat(ClientContext& ctx);
void ReceiveChat(ClientContext& ctx, const MsgChatMessage& message);
void ReceiveChatNotice(ClientContext& ctx, const MsgChatNotice& notice);

void ReceiveExpressionCapabilities(ClientContext& ctx, const MsgExpressionCapabilities& message);
void ReceivePlayerExpression(ClientContext& ctx, const MsgPlayerExpression& message);
void UpdateExpressionInput(ClientContext& ctx, const GameplayInput& input, bool chatOwnsKeyboard);
void RefreshClientExpressions(ClientContext& ctx);
void CancelClientExpressions(ClientContext& ctx);

}  // namespace application::client::internal

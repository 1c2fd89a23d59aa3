// Placeholders until the HUD model, chat and expressions are built: nothing
// of them is shown or sent.

#include "application/client/hud_updates.h"

namespace application::client {

void AddKillfeedEntry(HudState&, int, int) {}
void CountCombatEvent(HudState&, int, int) {}
void PruneCombat(HudState&) {}
// Returns the fallback for every slot, whatever ReceiveIdentity was given, since that function
// stores nothing.
std::string ResolvePlayerName(const IdentityState&, int, const std::string& fallback) { return fallback; }
void ReceiveIdentity(IdentityState&, int, const accounts::Profile&, uint32_t) {}
void PruneIdentities(IdentityState&) {}

}  // namespace application::client

namespace application::client::internal {

// Empty is the declared answer for a slot without a player, so callers get that answer even for a
// slot that is taken.
std::string LookupPlayerName(const core::GameState&, int) { return {}; }
void UpdatePlayerPresence(ClientContext&, const MsgSnapshot&) {}
void UpdateHudForIngameFrame(ClientContext&, const GameplayInput&, float, const IngameFrameMetrics&) {}
// False tells the caller that chat does not own the keyboard, so gameplay input is not held back
// on its account.
bool UpdateChat(ClientContext&) { return false; }
void ReceiveChat(ClientContext&, const MsgChatMessage&) {}
void ReceiveChatNotice(ClientContext&, const MsgChatNotice&) {}
// Leaves HudState::capability as it was; the message does not raise the expression level.
void ReceiveExpressionCapabilities(ClientContext&, const MsgExpressionCapabilities&) {}
void ReceivePlayerExpression(ClientContext&, const MsgPlayerExpression&) {}
void UpdateExpressionInput(ClientContext&, const GameplayInput&, bool) {}
void RefreshClientExpressions(ClientContext&) {}
void CancelClientExpressions(ClientContext&) {}

}  // namespace application::client::internal

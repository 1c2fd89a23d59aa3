#pragma once

// The HUD model's updates: presence, kill feed, chat, expressions and the
// per-frame refresh.

#include <string>

#include "application/chat_messages.h"
#include "application/client/session/client_context.h"
#include "application/client/view/chat.h"
#include "application/client/view/emote_wheel.h"
#include "application/client/view/hud_names.h"
#include "application/client/view/killfeed.h"
#include "application/expression_messages.h"
#include "application/snapshot_messages.h"

namespace application::client::internal {

// Adds the joined and left lines by comparing the snapshot with the world
// before it; the first snapshot after a welcome only sets the baseline.
void UpdatePlayerPresence(ClientContext& ctx, const MsgSnapshot& snapshot);
// Takes none of the frame's own metrics: the diagnostics overlay shows the
// session's statistics, its correction rings and the server's telemetry.
void UpdateHudForIngameFrame(ClientContext& ctx, const GameplayInput& input, float dt);
// The value at floor((count - 1) * 0.95) of the newest samples sorted; false
// without samples.
bool SampleP95(const SampleHistory& history, float& value);


}  // namespace application::client::internal

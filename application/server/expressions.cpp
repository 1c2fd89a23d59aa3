/*
 * Tracks one emote and one typing indicator per slot and tells the negotiated players when they
 * change. Requests set an end time on the server clock; RefreshPlayerExpressions later compares it
 * with the current time and must be called regularly for indicators to expire. A typing_end of
 * exactly 0 means the indicator is off. A slot whose player is dead, captured or absent from the
 * world can show nothing, and what it was showing is cleared for everyone with a single message.
 */
#include "application/server/expressions.h"

#include "application/server/expression_rules.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"

namespace application::server::internal {
namespace {

constexpr uint8_t kEmoteKind = static_cast<uint8_t>(ExpressionKind::Emote);
constexpr uint8_t kTypingKind = static_cast<uint8_t>(ExpressionKind::Typing);
constexpr uint8_t kClearKind = static_cast<uint8_t>(ExpressionKind::Clear);

// Alive, not captured, and with the components that say so.
bool CanShowExpressions(const ServerRuntimeState& state, int slot) {
    if (state.game.world == nullptr) return false;
    const core::Health* health = state.game.world->TryGetPlayerHealth(slot);
    const core::CaptureState* capture = state.game.world->TryGetPlayerCapture(slot);
    return health != nullptr && capture != nullptr && health->alive && !capture->isCaptured;
}

// One message serves all recipients, the sender included. Only emotes are filtered by version:
// emote 7 reaches version 2 players and skips version 1, while typing and clear go to both.
void Broadcast(ServerRuntimeState& state, const MsgPlayerExpression& message) {
    const NetworkMessage outgoing(message);
    for (const auto& [recipient, slot] : state.players_by_peer) {
        if (slot < 0 || slot >= kSlots) continue;
        const ExpressionRecord& record = state.expression_records[static_cast<size_t>(slot)];
        if (!record.negotiated) continue;
        if (message.kind == kEmoteKind && !EmoteAllowed(message.value, record.version)) continue;
        SendReliable(state, recipient, outgoing);
    }
    state.network->Flush();
}

MsgPlayerExpression Expression(int slot, uint8_t kind, uint8_t value, uint16_t durationMs) {
    MsgPlayerExpression message;
    message.slot = slot;
    message.kind = kind;
    message.value = value;
    message.durationMs = durationMs;
    return message;
}

// The negotiated version, last_emote and the limiter are left alone, so clearing a slot does not
// lift the wait between emotes. Typing may restart at once.
void EndEverything(ExpressionRecord& record) {
    record.emote = 0;
    record.emote_end = 0.0;
    record.typing_end = 0.0;
    record.last_typing_start = kNoExpressionTime;
}

}  // namespace

void HandleExpressionCapabilities(ServerRuntimeState& state, uint32_t peer, const MsgExpressionCapabilities& message) {
    const auto seat = state.players_by_peer.find(peer);
    if (seat == state.players_by_peer.end() || seat->second < 0 || seat->second >= kSlots) return;
    if (message.version != 1 && message.version != 2) return;
    ExpressionRecord& own = state.expression_records[static_cast<size_t>(seat->second)];
    // Moving from version 1 to 2 is accepted and replays the current expressions, now with the
    // emotes that version 1 could not show. A repeated or lower version is ignored.
    if (own.negotiated && own.version >= message.version) return;
    own.negotiated = true;
    own.version = message.version;

    const double now = state.clock.NowSeconds();
    for (const auto& [slot, slotPeer] : state.peers_by_slot) {
        if (state.game.world == nullptr) break;
        if (slot < 0 || slot >= kSlots || !CanShowExpressions(state, slot)) continue;
        const ExpressionRecord& record = state.expression_records[static_cast<size_t>(slot)];
        // The end time is checked here because an expired emote stays in the record until the next
        // refresh. The newcomer is sent only the time left: an emote ending at 22.4 and replayed
        // at 21.0 has about 1400 ms to go, subject to the cap.
        if (record.emote_end > now && EmoteAllowed(record.emote, message.version)) {
            const uint16_t left = RemainingMilliseconds(record.emote_end, now, kMaxEmoteDurationMs);
            SendReliable(state, peer, NetworkMessage(Expression(slot, kEmoteKind, record.emote, left)));
        }
        if (record.typing_end > now) {
            const uint16_t left = RemainingMilliseconds(record.typing_end, now, kMaxTypingDurationMs);
            SendReliable(state, peer, NetworkMessage(Expression(slot, kTypingKind, 1, left)));
        }
    }
    state.network->Flush();
}

void HandleExpressionRequest(ServerRuntimeState& state, uint32_t peer, const MsgExpressionRequest& message) {
    const auto seat = state.players_by_peer.find(peer);
    if (seat == state.players_by_peer.end() || seat->second < 0 || seat->second >= kSlots) return;
    if (!IsValidExpressionRequest(message)) return;
    const int slot = seat->second;
    const double now = state.clock.NowSeconds();
    ExpressionRecord& record = state.expression_records[static_cast<size_t>(slot)];
    // Checked before the limiter, so a request from a dead or captured player does not count
    // towards the rate.
    if (!record.negotiated || !CanShowExpressions(state, slot)) return;
    // An accepted request keeps its place in the limiter even when it is dropped below.
    if (!record.limiter.TryRecord(now)) return;

    if (message.kind == kTypingKind && message.value == 1) {
        // A repeat that comes too soon does not extend the indicator. After a start at 10.0 it
        // ends at 13.0; a start at 10.3 is dropped, and one at 10.6 moves the end to 13.6.
        if (now - record.last_typing_start < kExpressionRepeatSeconds) return;
        record.last_typing_start = now;
        record.typing_end = now + kTypingSeconds;
        Broadcast(state, Expression(slot, kTypingKind, 1, kMaxTypingDurationMs));
        return;
    }
    if (message.kind == kTypingKind) {
        // Stopping an indicator that is already off sends nothing. The exact comparison works
        // because off is stored as the literal 0.0.
        if (record.typing_end == 0.0) return;
        record.typing_end = 0.0;
        // Forgetting the last start lets the player begin typing again immediately after a stop.
        record.last_typing_start = kNoExpressionTime;
        Broadcast(state, Expression(slot, kTypingKind, 0, 0));
        return;
    }
    // This uses the sender's own version; Broadcast then checks each recipient's. A version 1
    // player asking for emote 7 is dropped here.
    if (!EmoteAllowed(message.value, record.version)) return;
    if (now - record.last_emote < kExpressionRepeatSeconds) return;
    record.last_emote = now;
    record.emote = message.value;
    // The display time is longer than the repeat wait, so a new emote may replace one still
    // showing: one sent at 20.0 runs to 22.4, yet another is accepted from 20.5.
    record.emote_end = now + kEmoteSeconds;
    Broadcast(state, Expression(slot, kEmoteKind, message.value, kMaxEmoteDurationMs));
}

void RefreshPlayerExpressions(ServerRuntimeState& state) {
    const double now = state.clock.NowSeconds();
    for (const auto& [slot, peer] : state.peers_by_slot) {
        if (slot < 0 || slot >= kSlots) continue;
        ExpressionRecord& record = state.expression_records[static_cast<size_t>(slot)];
        if (CanShowExpressions(state, slot)) {
            // Clients end an emote by themselves once its time is up.
            if (now >= record.emote_end) {
                record.emote = 0;
                record.emote_end = 0.0;
            }
            // The first test keeps an indicator that is already off from being announced again on
            // every refresh. Unlike an emote's end, the end of typing is sent to the clients.
            if (record.typing_end > 0.0 && now >= record.typing_end) {
                record.typing_end = 0.0;
                record.last_typing_start = kNoExpressionTime;
                Broadcast(state, Expression(slot, kTypingKind, 0, 0));
            }
        } else if (record.emote != 0 || record.typing_end != 0.0) {
            // The record is emptied along with the send, so the next refresh finds nothing to
            // clear and the message goes out once.
            EndEverything(record);
            Broadcast(state, Expression(slot, kClearKind, 0, 0));
        }
    }
}

void ClearPlayerExpressions(ServerRuntimeState& state, int slot) {
    if (slot < 0 || slot >= kSlots) return;
    ExpressionRecord& record = state.expression_records[static_cast<size_t>(slot)];
    // A slot that shows nothing is left as it is, and no message is sent.
    if (record.emote == 0 && record.typing_end == 0.0) return;
    EndEverything(record);
    Broadcast(state, Expression(slot, kClearKind, 0, 0));
}

}  // namespace application::server::internal

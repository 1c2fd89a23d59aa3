/*
 * Runs the chat line on the player's side and keeps its state in the shared client context.
 * UpdateChat is the per-frame entry: it opens the line, edits and scrolls, and passes the text to
 * SubmitChat on Enter. A sent text waits in session.pendingChat until ReceiveChat sees it come
 * back from the server, or ReceiveChatNotice returns it to the input line. UpdateTyping is
 * separate: it drives the typing indicator and announces it through SendReliably, whose result
 * decides whether the announcement counts as made.
 */
#include "application/client/view/chat.h"

#include <algorithm>

#include "application/chat_text.h"
#include "application/client/session/client_connection.h"
#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/expression_messages.h"
#include "application/i18n.h"

namespace application::client::internal {
namespace {

using i18n::Translate;

constexpr double kTypingShownSeconds = 3.0;
constexpr double kTypingRepeatSeconds = 1.0;
constexpr uint64_t kPageScrollLines = 3;
constexpr const char* kTooFastNotice = "Tu envoies trop vite. Patiente un instant.";

bool Pressed(const ClientContext& ctx, UiKey key) { return ctx.input->IsKeyPressed(key); }

// An addition is taken whole or refused whole, so a paste that is too long leaves the line as it
// was instead of being cut. An empty addition does not fit either, which keeps a notice on screen
// during frames without typing.
bool Fits(const std::string& line, const std::string& addition) {
    return !addition.empty() && IsValidChatText(addition) && line.size() + addition.size() <= kMaxChatTextBytes;
}

// The scroll value counts lines back from the newest, 0 being the newest. It stops at the oldest
// entry: with 10 entries and scroll 8, PageUp gives min(8 + 3, 9) = 9. On the way down the step is
// compared first because the unsigned value would wrap below 0.
void ScrollChat(ClientContext& ctx) {
    ChatViewState& chat = ctx.hud.chat;
    const uint64_t last = chat.entries.empty() ? 0 : chat.entries.size() - 1;
    const float wheel = ctx.input->GetMouseWheelMove();
    const bool pageUp = Pressed(ctx, UiKey::PageUp);
    if (wheel > 0.0f || pageUp || Pressed(ctx, UiKey::Up)) {
        chat.scroll = std::min<uint64_t>(chat.scroll + (pageUp ? kPageScrollLines : 1), last);
    }
    const bool pageDown = Pressed(ctx, UiKey::PageDown);
    if (wheel < 0.0f || pageDown || Pressed(ctx, UiKey::Down)) {
        const uint64_t step = pageDown ? kPageScrollLines : 1;
        chat.scroll = chat.scroll > step ? chat.scroll - step : 0;
    }
}

// Returns true even when it closes the line, so the Enter press that sent the text does not reach
// the game in the same frame. It uses ctx.network unchecked and relies on UpdateChat having tested
// chat.available.
bool SubmitChat(ClientContext& ctx) {
    ChatViewState& chat = ctx.hud.chat;
    const std::string text = NormalizeChatText(chat.inputText);
    if (text.empty()) {
        chat.open = false;
        chat.inputText.clear();
        return true;
    }
    const double now = ClockNow(ctx);
    if (!ctx.session.chatLimiter.Allows(now)) {
        // The server would drop the message anyway; keeping the player
        // connected with the text still in the line loses nothing.
        chat.notice = Translate(kTooFastNotice);
        return true;
    }
    const uint64_t bytes = ctx.network->SendToServer(MsgChatSend{text}, true);
    // Zero bytes means nothing was sent: the line stays open with its text, and Enter can try
    // again.
    if (bytes == 0) {
        chat.notice = Translate("Message non envoye. Reessaie.");
        return true;
    }
    // Recorded only after a successful send, so a failed attempt does not use up the player's
    // allowance.
    ctx.session.chatLimiter.TryRecord(now);
    RecordClientPacketSent(ctx.session, bytes, ClockNow(ctx));
    ctx.network->Flush();
    // Kept until the server answers, because the input line is emptied before it is known whether
    // the message was accepted.
    ctx.session.pendingChat = text;
    chat.inputText.clear();
    chat.open = false;
    return true;
}

}  // namespace

bool SendReliably(ClientContext& ctx, const NetworkMessage& message) {
    // Callers read false as "not announced" and leave their own state unchanged, so they can try
    // again later.
    if (!ctx.session.joined || !ctx.network) return false;
    const uint64_t bytes = ctx.network->SendToServer(message, true);
    CountSentPacket(ctx, bytes);
    if (bytes != 0) ctx.network->Flush();
    return bytes != 0;
}

bool UpdateChat(ClientContext& ctx) {
    ChatViewState& chat = ctx.hud.chat;
    chat.available = ctx.session.joined && ctx.network != nullptr;
    // Without an input port no key could open, edit or close the line, so
    // it stays shut and the game keeps the keyboard.
    if (ctx.input == nullptr) {
        chat.open = false;
        return false;
    }
    // Taken before the early returns, on closed frames too. Text that arrives with the opening
    // Enter is therefore not put into the line.
    const std::string typed = ctx.input->TakeTextInput();
    const bool wasOpen = chat.open;
    if (!chat.available || (ctx.runtime != nullptr && !ctx.runtime->IsWindowFocused())) {
        // Losing focus or the session closes the line but keeps the draft, unlike Escape, which
        // clears it. Returning wasOpen leaves the closing frame to the chat.
        chat.open = false;
        return wasOpen;
    }
    if (!chat.open) {
        if (!Pressed(ctx, UiKey::Enter)) return false;
        chat.open = true;
        chat.scroll = 0;
        chat.notice.clear();
        return true;
    }
    if (Pressed(ctx, UiKey::Escape)) {
        chat.open = false;
        chat.inputText.clear();
        chat.notice.clear();
        return true;
    }
    const bool control = ctx.input->IsKeyDown(UiKey::LeftControl) || ctx.input->IsKeyDown(UiKey::RightControl);
    if (!control) {
        if (Fits(chat.inputText, typed)) {
            chat.inputText += typed;
            chat.notice.clear();
        }
    } else if (Pressed(ctx, UiKey::V)) {
        const std::string pasted = ctx.input->ReadClipboardText();
        if (Fits(chat.inputText, pasted)) {
            chat.inputText += pasted;
            chat.notice.clear();
        }
    }
    if (Pressed(ctx, UiKey::Backspace) && !chat.inputText.empty()) {
        if (control) {
            chat.inputText.clear();
        } else {
            // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) so that a whole code
            // point goes. For "é", bytes C3 A9, n starts at 1, A9 is a continuation, n becomes 0
            // and both bytes are removed.
            size_t n = chat.inputText.size() - 1;
            while (n > 0 && (static_cast<unsigned char>(chat.inputText[n]) & 0xC0) == 0x80) --n;
            chat.inputText.resize(n);
        }
    }
    ScrollChat(ctx);
    if (Pressed(ctx, UiKey::Enter)) return SubmitChat(ctx);
    return true;
}

void ReceiveChat(ClientContext& ctx, const MsgChatMessage& message) {
    if (!ctx.session.joined || !IsValidSlot(message.slot) || message.name.size() > kMaxChatNameBytes) return;
    if (!IsValidChatText(message.name) || !IsValidChatText(message.text)) return;
    ChatViewState& chat = ctx.hud.chat;
    // A reader who has scrolled back keeps the same lines in view while new ones are appended; at
    // 0 the view follows the newest.
    if (chat.scroll != 0) ++chat.scroll;
    const std::string name(IdentityName(ctx.session.identities.table, message.slot, message.name));
    chat.entries.push_back(ChatEntry{message.slot, name, message.text});
    if (chat.entries.size() > kChatHistoryLines) chat.entries.pop_front();
    // Dropping the oldest line can leave the scroll one too far: with 32 lines and scroll 31, the
    // increment gives 32 and this brings it back to 31. The list is not empty here, so the
    // subtraction cannot wrap.
    chat.scroll = std::min<uint64_t>(chat.scroll, chat.entries.size() - 1);
    if (message.slot == ctx.session.localPlayerSlot && message.text == ctx.session.pendingChat) {
        ctx.session.pendingChat.clear();
    }
}

void ReceiveChatNotice(ClientContext& ctx, const MsgChatNotice& notice) {
    if (!ctx.session.joined) return;
    if (notice.kind == ChatNoticeKind::Disconnected) {
        HandleNetworkDisconnected(ctx);
        // Set after the disconnect handling, so this reason is the last status written here.
        ctx.statusMessage = Translate("Déconnecté : limite de 8 messages par seconde dépassée (anti-spam).");
        return;
    }
    ChatViewState& chat = ctx.hud.chat;
    // The refused text comes back only into an empty line; a newer draft is not overwritten.
    if (chat.inputText.empty()) chat.inputText = ctx.session.pendingChat;
    ctx.session.pendingChat.clear();
    chat.open = ctx.screen == kInGameScreen;
    chat.notice = notice.kind == ChatNoticeKind::TooFast ? Translate(kTooFastNotice) : Translate("Message invalide.");
}

// The local indicator is renewed on each call, while the server hears of changes and of a repeat
// after one second. Typing announced at 10.0 is held back at 10.5 and sent again at 11.0. Both
// branches apply the same sending rule; without a valid slot there is just no local indicator to
// set.
void UpdateTyping(ClientContext& ctx, bool typing) {
    ClientSessionState& session = ctx.session;
    const double now = ClockNow(ctx);
    const int slot = session.localPlayerSlot;
    if (IsValidSlot(slot)) {
        ctx.hud.expressions.slots[static_cast<size_t>(slot)].typingUntil = typing ? now + kTypingShownSeconds : 0.0;
        if (!session.expressionsEnabled) return;
        if (typing && session.typingSent && now - session.lastTypingSendTime < kTypingRepeatSeconds) return;
        if (!typing && !session.typingSent) return;
    } else {
        if (!session.expressionsEnabled) return;
        if (typing == session.typingSent &&
            (!typing || now - session.lastTypingSendTime < kTypingRepeatSeconds)) {
            return;
        }
    }
    MsgExpressionRequest request;
    request.kind = static_cast<uint8_t>(ExpressionKind::Typing);
    request.value = typing ? 1 : 0;
    // A failed send leaves typingSent and the time alone, so the next call tries again.
    if (SendReliably(ctx, request)) {
        session.typingSent = typing;
        session.lastTypingSendTime = now;
    }
}

}  // namespace application::client::internal

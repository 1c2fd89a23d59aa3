/*
 * Handles emotes and typing indicators in both directions: messages from the server fill the
 * per-slot state, and the emote wheel turns held input into a request. Nothing is accepted or sent
 * as an emote until ReceiveExpressionCapabilities has agreed a level. UpdateExpressionInput runs
 * the wheel each frame: it refreshes expired state, checks whether the wheel may be used, then
 * steers it while the button is held or sends the selection on release. wheelBlocked, shared with
 * CancelClientExpressions, stops a button still held after a cancel from reopening the wheel.
 */
#include "application/client/view/expressions.h"

#include <algorithm>
#include <cmath>

#include "application/client/session/client_session.h"
#include "application/client/session/network_stats.h"
#include "application/client/view/chat.h"
#include "application/client/view/emote_wheel.h"
#include "core/game_world.h"

namespace application::client::internal {
namespace {

constexpr double kEmoteSeconds = 2.4;
constexpr double kEmoteCooldownSeconds = 0.5;
constexpr float kWheelRadius = 92.0f;
constexpr float kMouseStepLimit = 4096.0f;
constexpr Emote kFirstAnimatedEmote = 9;

bool IsAnimated(Emote emote) { return emote >= kFirstAnimatedEmote && emote <= kMaxEmote; }

bool IsFocused(const ClientContext& ctx) { return ctx.runtime != nullptr && ctx.runtime->IsWindowFocused(); }

// The wheel pointer accumulates these steps, so one NaN would stay in it; a non-finite step counts
// as no movement.
float MouseStep(float value) { return std::isfinite(value) ? std::clamp(value, -kMouseStepLimit, kMouseStepLimit) : 0.0f; }

void CloseWheel(ExpressionsView& view) {
    view.wheelOpen = false;
    view.wheelSelection = 0;
    view.wheelPointer = {};
}

// The robot neither turns nor fires on the frame the wheel had.
void TakeAimAndFire(GameplayInput& input) {
    input.fire = 0;
    input.aimStickX = 0.0f;
    input.aimStickY = 0.0f;
    input.mouseDeltaX = 0.0f;
    input.mouseDeltaY = 0.0f;
}

// An emote from 9 up also starts a pulse that lasts kEmoteSeconds from animationStart, whatever
// the expiry is. Emotes below 9 leave a pulse already running untouched.
void ShowEmote(ExpressionSlot& slot, Emote emote, double start, double until, double animationStart) {
    slot.emote = emote;
    slot.shownAt = start;
    slot.expiresAt = until;
    if (IsAnimated(emote)) {
        slot.wheelEmote = emote;
        slot.pulseStart = animationStart;
        slot.pulseEnd = animationStart + kEmoteSeconds;
    }
}

// Living, uncaptured and in the world: only then can the wheel be used.
bool CanUseWheel(const ClientContext& ctx, bool focused) {
    const ClientSessionState& session = ctx.session;
    if (!session.joined || !IsValidSlot(session.localPlayerSlot) || !session.authoritative.world || !focused) {
        return false;
    }
    const core::GameWorld& world = *session.authoritative.world;
    const core::Health* health = world.TryGetPlayerHealth(session.localPlayerSlot);
    const core::CaptureState* capture = world.TryGetPlayerCapture(session.localPlayerSlot);
    return health != nullptr && capture != nullptr && health->alive && !capture->isCaptured;
}

// Reads ctx.input without a check, so it must come after the null test in UpdateExpressionInput.
bool WheelCancelled(const ClientContext& ctx, const GameplayInput& input, bool chatActive) {
    if (!ctx.session.expressionsEnabled || chatActive || input.scoreboard != 0) return true;
    return ctx.input->IsKeyPressed(UiKey::Escape) || ctx.input->GetGamepadFrame().back ||
           ctx.input->IsGameplayBindingPressed(GameplayBinding::Pause);
}

// Shows the emote locally at once instead of waiting for the server. Released at 10.0, it is shown
// until 12.4, and another can be sent from 10.5. A selection of 0, from the dead zone, sends
// nothing, and a failed send starts no cooldown. The slot index relies on CanUseWheel having
// passed earlier in the frame.
void SendSelection(ClientContext& ctx, Emote selection, double now) {
    ClientSessionState& session = ctx.session;
    if (selection == 0 || now < session.emoteCooldownEnd) return;
    MsgExpressionRequest request;
    request.kind = static_cast<uint8_t>(ExpressionKind::Emote);
    request.value = selection;
    if (!SendReliably(ctx, request)) return;
    // Lets ReceivePlayerExpression recognise the server's copy and not restart the emote.
    session.pendingOwnEmote = selection;
    ctx.settingsUi.lastEmote = selection;
    session.emoteCooldownEnd = now + kEmoteCooldownSeconds;
    ExpressionSlot& slot = ctx.hud.expressions.slots[static_cast<size_t>(session.localPlayerSlot)];
    ShowEmote(slot, selection, now, now + kEmoteSeconds, now);
}

void SteerWheel(ClientContext& ctx, GameplayInput& input) {
    ExpressionsView& view = ctx.hud.expressions;
    const uint16_t level = ctx.session.expressionCapability;
    if (!view.wheelOpen) {
        // The wheel opens on the last emote sent, so pressing and releasing the button without
        // aiming repeats it. If that emote is 0 or does not exist at this level, the pointer
        // starts at the centre and selects nothing.
        const Emote last = static_cast<Emote>(std::clamp(ctx.settingsUi.lastEmote, 0, static_cast<int>(kMaxEmote)));
        view.activeWheel = level == 2 && IsAnimated(last) ? 1 : 0;
        view.wheelPointer = EmoteWheelPointer(last, level);
    }
    view.wheelOpen = true;
    if (level == 2 && (ctx.input->GetMouseWheelMove() != 0.0f || input.gamepadPageSwitch != 0)) {
        view.activeWheel = 1 - view.activeWheel;
        // Recentred so that a direction aimed on one wheel does not pick an emote on the other.
        view.wheelPointer = {};
    }
    // The stick gives a direction only, and the pointer goes straight to the rim. Once the stick
    // is back at rest the mouse branch runs, so without mouse movement the pointer stays where it
    // was.
    const float stickSquared = input.aimStickX * input.aimStickX + input.aimStickY * input.aimStickY;
    if (stickSquared > 1e-6f) {
        const float length = std::sqrt(stickSquared);
        view.wheelPointer = {input.aimStickX / length * kWheelRadius, input.aimStickY / length * kWheelRadius};
    } else {
        view.wheelPointer.x += MouseStep(input.mouseDeltaX);
        view.wheelPointer.y += MouseStep(input.mouseDeltaY);
    }
    // Holds mouse movement to the rim, so that moving back takes effect at once: (120, 160) has
    // length 200 and becomes (55.2, 73.6).
    const float length = std::sqrt(view.wheelPointer.x * view.wheelPointer.x + view.wheelPointer.y * view.wheelPointer.y);
    if (length > kWheelRadius) {
        view.wheelPointer.x *= kWheelRadius / length;
        view.wheelPointer.y *= kWheelRadius / length;
    }
    view.wheelSelection = SelectWheelEmote(view.wheelPointer, view.activeWheel, level);
    // Must come after the steering above, which reads the same aim and mouse values that this
    // clears.
    TakeAimAndFire(input);
}

}  // namespace

void ReceiveExpressionCapabilities(ClientContext& ctx, const MsgExpressionCapabilities& message) {
    ClientSessionState& session = ctx.session;
    const uint16_t level = message.version;
    if (!session.joined || (level != 1 && level != 2) || level <= session.expressionCapability) return;
    // The level is stored only once the echo has been sent. After a failed send the old level
    // stands, so the same message can still be accepted if it arrives again.
    if (!SendReliably(ctx, MsgExpressionCapabilities{level})) return;
    session.expressionsEnabled = true;
    session.expressionCapability = level;
    ctx.hud.expressions.capability = level;
}

void ReceivePlayerExpression(ClientContext& ctx, const MsgPlayerExpression& message) {
    ClientSessionState& session = ctx.session;
    if (!session.joined || !session.expressionsEnabled || !IsValidSlot(message.slot)) return;
    const double now = ClockNow(ctx);
    ExpressionSlot& slot = ctx.hud.expressions.slots[static_cast<size_t>(message.slot)];
    const double until = now + message.durationMs / 1000.0;
    switch (static_cast<ExpressionKind>(message.kind)) {
    case ExpressionKind::Clear:
        // Resets the whole slot, typing indicator and pulse included.
        if (message.value == 0 && message.durationMs == 0) slot = ExpressionSlot{};
        return;
    case ExpressionKind::Typing:
        if (message.value > 1 || message.durationMs > kMaxTypingDurationMs) return;
        slot.typingUntil = message.value == 1 ? until : 0.0;
        return;
    case ExpressionKind::Emote: {
        const uint16_t level = session.expressionCapability;
        const Emote emote = message.value;
        const Emote highest = level == 1 ? 6 : kMaxEmote;
        if ((level != 1 && level != 2) || emote < 1 || emote > highest) return;
        if (message.durationMs < 1 || message.durationMs > kMaxEmoteDurationMs) return;
        if (message.slot == session.localPlayerSlot && emote == session.pendingOwnEmote) {
            // Our own emote coming back: it keeps the start it was shown at.
            session.pendingOwnEmote = 0;
            ShowEmote(slot, emote, slot.shownAt, until, slot.shownAt);
        } else {
            // A late joiner sees an animation already under way at its point.
            const double animationStart = now - (kMaxEmoteDurationMs - message.durationMs) / 1000.0;
            ShowEmote(slot, emote, now, until, animationStart);
        }
        return;
    }
    }
}

void RefreshClientExpressions(ClientContext& ctx) {
    ExpressionsView& view = ctx.hud.expressions;
    const double now = ClockNow(ctx);
    view.now = now;
    view.cooldownSeconds = static_cast<float>(std::max(0.0, ctx.session.emoteCooldownEnd - now));
    for (ExpressionSlot& slot : view.slots) {
        if (now >= slot.expiresAt) {
            slot.emote = 0;
            slot.expiresAt = 0.0;
        }
        if (now >= slot.typingUntil) slot.typingUntil = 0.0;
        // The pulse has its own end, so it can stop before or after the emote that started it.
        if (now >= slot.pulseEnd) {
            slot.wheelEmote = 0;
            slot.pulseEnd = 0.0;
        }
    }
    if (ctx.screen == kInGameScreen && IsFocused(ctx)) return;
    CancelClientExpressions(ctx);
}

void CancelClientExpressions(ClientContext& ctx) {
    ExpressionsView& view = ctx.hud.expressions;
    if (view.wheelOpen) view.wheelBlocked = true;
    CloseWheel(view);
    // May run on each unfocused frame: once the stop has been sent, UpdateTyping has nothing more
    // to announce.
    UpdateTyping(ctx, false);
}

void UpdateExpressionInput(ClientContext& ctx, GameplayInput& input, bool chatActive) {
    RefreshClientExpressions(ctx);
    ExpressionsView& view = ctx.hud.expressions;
    const bool focused = IsFocused(ctx);
    const bool held = input.emoteWheel != 0;
    const bool wasOpen = view.wheelOpen;
    if (ctx.input == nullptr || !CanUseWheel(ctx, focused)) {
        UpdateTyping(ctx, false);
        // A release lifts the block only while the window has focus. A button held while the wheel
        // is unavailable sets it, so a captured player who is freed must release and press again.
        if (!held && focused) {
            view.wheelBlocked = false;
        } else if (held) {
            view.wheelBlocked = true;
        }
        if (wasOpen) TakeAimAndFire(input);
        CloseWheel(view);
        return;
    }
    UpdateTyping(ctx, ctx.hud.chat.open);
    if (!held) view.wheelBlocked = false;
    // Tested before the release below, so a cancel drops the selection even on the frame the
    // button is let go.
    if (WheelCancelled(ctx, input, chatActive)) {
        if (wasOpen) TakeAimAndFire(input);
        if (held) view.wheelBlocked = true;
        CloseWheel(view);
        return;
    }
    if (!held || view.wheelBlocked) {
        if (!wasOpen) return;
        // Copied first, because CloseWheel resets the selection to 0.
        const Emote selection = view.wheelSelection;
        CloseWheel(view);
        SendSelection(ctx, selection, ClockNow(ctx));
        TakeAimAndFire(input);
        return;
    }
    SteerWheel(ctx, input);
}

}  // namespace application::client::internal

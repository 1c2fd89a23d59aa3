/*
 * Drives the emote and typing display from both sides: messages from the server and the player's
 * own wheel input. A shared context puts player 0 in play with the clock at 100.0 and an agreed
 * level, on which later messages and the wheel's pages depend. Received expressions fill one slot
 * per player and end when the clock passes their time. Wheel input runs one frame at a time:
 * holding the button opens the wheel and moves a pointer, and letting go sends the pointed emote.
 * Results are read from the HUD state and the recorded messages.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "application/client/view/emote_wheel.h"
#include "application/client/view/expressions.h"
#include "core/game_world.h"
#include "core/player_presence.h"
#include "tests/client/client_fakes.h"
#include "tests/client/screen_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;
using application::MsgExpressionCapabilities;
using application::MsgExpressionRequest;
using application::MsgPlayerExpression;
using application::client::GameplayInput;
using application::client::UiKey;

// A joined player 0, alive in the world, with an agreed expression level.
struct ExpressionContext : WiredContext {
    ScreenInput input;

    // Level 0 agrees nothing, which leaves the context as it is before the server's offer. At any
    // other level the constructor has already caused one echo, so a test that counts echoes must
    // include it.
    explicit ExpressionContext(uint16_t level = 2) {
        ctx.input = &input;
        ctx.session.joined = true;
        ctx.session.localPlayerSlot = 0;
        ctx.screen = 4;
        core::SpawnPlayer(ctx.session.authoritative, 0);
        // Expected times in the tests are offsets from this value: 1000 ms received now ends at
        // 101.0.
        ports.clock.now = 100.0;
        ReceiveExpressionCapabilities(ctx, MsgExpressionCapabilities{level});
    }

    // One frame of play with the wheel button held or not and a mouse step.
    GameplayInput Frame(bool held, float dx = 0.0f, float dy = 0.0f) {
        GameplayInput frame;
        frame.emoteWheel = held ? 1 : 0;
        // Fire is held in every frame so that a test can see whether the wheel suppressed it in
        // the returned input.
        frame.fire = 1;
        frame.mouseDeltaX = dx;
        frame.mouseDeltaY = dy;
        UpdateExpressionInput(ctx, frame, false);
        // The input advances only after the update, so a key or wheel step set before Frame is
        // still there when the update reads it.
        input.NextFrame();
        return frame;
    }

    std::vector<MsgExpressionRequest> Emotes() const {
        std::vector<MsgExpressionRequest> emotes;
        for (const auto& r : network->SentOf<MsgExpressionRequest>()) {
            // Kind 1 is an emote; other kinds of request are left out so the tests can count
            // emotes alone.
            if (r.kind == 1) emotes.push_back(r);
        }
        return emotes;
    }

    const ExpressionSlot& Slot(int i) const { return ctx.hud.expressions.slots[static_cast<size_t>(i)]; }
};

MsgPlayerExpression Emote(int slot, uint8_t emote, uint16_t ms) { return {slot, 1, emote, ms}; }

TEST(ClientExpressions, TheLevelOnlyRisesAndIsEchoedOnlyWhenItDoes) {
    ExpressionContext w(1);
    EXPECT_TRUE(w.ctx.session.expressionsEnabled);
    ReceiveExpressionCapabilities(w.ctx, MsgExpressionCapabilities{1});
    ReceiveExpressionCapabilities(w.ctx, MsgExpressionCapabilities{3});
    ReceiveExpressionCapabilities(w.ctx, MsgExpressionCapabilities{2});
    ReceiveExpressionCapabilities(w.ctx, MsgExpressionCapabilities{1});
    const auto echoes = w.network->SentOf<MsgExpressionCapabilities>();
    // The two echoes are the constructor's level 1 and the answer to offer 3, which is lowered to
    // 2, the highest level taken here. The repeated 1 and the later 2 and 1 raise nothing and get
    // no answer.
    ASSERT_EQ(echoes.size(), 2u);
    EXPECT_EQ(echoes[0].version, 1);
    EXPECT_EQ(echoes[1].version, 2);
    EXPECT_EQ(w.ctx.session.expressionCapability, 2);
    EXPECT_EQ(w.ctx.hud.expressions.capability, 2);

    // A failed echo enables nothing.
    ExpressionContext silent(0);
    // A send that reports 0 bytes counts as failed. The level must then stay 0, or the client
    // would use expressions the server never heard it accept.
    silent.network->sendBytes = 0;
    ReceiveExpressionCapabilities(silent.ctx, MsgExpressionCapabilities{2});
    EXPECT_FALSE(silent.ctx.session.expressionsEnabled);
    EXPECT_EQ(silent.ctx.session.expressionCapability, 0);
}

TEST(ClientExpressions, ReceivedEmotesFollowTheLevelAndTheirLimits) {
    ExpressionContext basic(1);
    // Level 1 takes emotes up to 6 and drops 7, which level 2 accepts below.
    ReceivePlayerExpression(basic.ctx, Emote(3, 7, 1000));
    EXPECT_EQ(basic.Slot(3).emote, 0);
    ReceivePlayerExpression(basic.ctx, Emote(3, 6, 1000));
    EXPECT_EQ(basic.Slot(3).emote, 6);
    EXPECT_DOUBLE_EQ(basic.Slot(3).expiresAt, 101.0);

    ExpressionContext w(2);
    ReceivePlayerExpression(w.ctx, Emote(3, 7, 1000));
    EXPECT_EQ(w.Slot(3).emote, 7);
    // Each entry breaks one limit: slots run from 0 to 15, emotes stop at 12, and an emote lasts 1
    // to 2400 ms. Typing, kind 2, here needs value 1 and at most 3000 ms, and kind 9 is unknown.
    // Slot 4 staying empty shows that none of them was stored.
    for (const MsgPlayerExpression& ignored :
         {Emote(16, 1, 1000), Emote(-1, 1, 1000), Emote(4, 13, 1000), Emote(4, 1, 0), Emote(4, 1, 2401),
          MsgPlayerExpression{4, 2, 2, 100}, MsgPlayerExpression{4, 2, 1, 3001}, MsgPlayerExpression{4, 9, 1, 100}}) {
        ReceivePlayerExpression(w.ctx, ignored);
    }
    EXPECT_EQ(w.Slot(4).emote, 0);
    EXPECT_EQ(w.Slot(4).typingUntil, 0.0);

    ReceivePlayerExpression(w.ctx, MsgPlayerExpression{4, 2, 1, 3000});
    EXPECT_DOUBLE_EQ(w.Slot(4).typingUntil, 103.0);
    // A late joiner sees the animation 1.2 s in.
    ReceivePlayerExpression(w.ctx, Emote(4, 10, 1200));
    EXPECT_EQ(w.Slot(4).wheelEmote, 10);
    // The full animation lasts 2.4 s and 1.2 s remain, so it began at 100.0 - 1.2 = 98.8 and ends
    // at 101.2.
    EXPECT_NEAR(w.Slot(4).pulseStart, 98.8, 1e-9);
    EXPECT_NEAR(w.Slot(4).pulseEnd, 101.2, 1e-9);
    // Clear only with value and duration 0.
    ReceivePlayerExpression(w.ctx, MsgPlayerExpression{4, 3, 1, 0});
    EXPECT_EQ(w.Slot(4).emote, 10);
    ReceivePlayerExpression(w.ctx, MsgPlayerExpression{4, 3, 0, 0});
    EXPECT_EQ(w.Slot(4).emote, 0);
    EXPECT_EQ(w.Slot(4).typingUntil, 0.0);
    EXPECT_EQ(w.Slot(4).wheelEmote, 0);

    // Nothing is taken before the level was agreed.
    ExpressionContext none(0);
    ReceivePlayerExpression(none.ctx, Emote(3, 1, 1000));
    EXPECT_EQ(none.Slot(3).emote, 0);
}

TEST(ClientExpressions, SlotsEndAtTheirTimes) {
    ExpressionContext w;
    ReceivePlayerExpression(w.ctx, Emote(2, 9, 2400));
    ReceivePlayerExpression(w.ctx, MsgPlayerExpression{2, 2, 1, 500});
    // The clock stands exactly on the typing end, 100.0 + 0.5. A slot must already be cleared at
    // its end time, and the emote beside it, due at 102.4, must not go with it.
    w.ports.clock.now = 100.5;
    RefreshClientExpressions(w.ctx);
    EXPECT_EQ(w.Slot(2).typingUntil, 0.0);
    EXPECT_EQ(w.Slot(2).emote, 9);
    w.ports.clock.now = 102.4;
    RefreshClientExpressions(w.ctx);
    EXPECT_EQ(w.Slot(2).emote, 0);
    EXPECT_EQ(w.Slot(2).wheelEmote, 0);
    EXPECT_DOUBLE_EQ(w.ctx.hud.expressions.now, 102.4);
}

TEST(ClientExpressions, ReleasingTheWheelSendsThePointedEmoteOnceACooldown) {
    ExpressionContext w;
    // The pointer starts at the centre, so the position of emote 3 serves directly as the mouse
    // step.
    const core::Vec2 toThree = application::client::EmoteWheelPointer(3, 2);
    GameplayInput frame = w.Frame(true, toThree.x, toThree.y);
    EXPECT_TRUE(w.ctx.hud.expressions.wheelOpen);
    EXPECT_EQ(w.ctx.hud.expressions.wheelSelection, 3);
    EXPECT_EQ(frame.fire, 0);  // the robot does not fire while choosing
    EXPECT_EQ(frame.mouseDeltaX, 0.0f);
    frame = w.Frame(false);
    // The releasing frame still belongs to the wheel; without this the robot would fire a shot on
    // letting go.
    EXPECT_EQ(frame.fire, 0);
    EXPECT_FALSE(w.ctx.hud.expressions.wheelOpen);
    ASSERT_EQ(w.Emotes().size(), 1u);
    EXPECT_EQ(w.Emotes()[0].value, 3);
    EXPECT_EQ(w.ctx.settingsUi.lastEmote, 3);
    // The emote is shown locally at once, for 2.4 s, without waiting for the server.
    EXPECT_EQ(w.Slot(0).emote, 3);
    EXPECT_DOUBLE_EQ(w.Slot(0).expiresAt, 102.4);
    // A frame without the wheel leaves the input alone.
    EXPECT_EQ(w.Frame(false).fire, 1);

    // Within the cooldown the choice is dropped.
    w.ports.clock.now = 100.3;
    // The wheel reopens on emote 3, so letting go without moving the mouse would send it again.
    // The send at 100.0 blocks until 100.5, which leaves 0.2 s at 100.3.
    w.Frame(true);
    w.Frame(false);
    EXPECT_EQ(w.Emotes().size(), 1u);
    EXPECT_DOUBLE_EQ(w.ctx.hud.expressions.cooldownSeconds, 0.2f);

    // The server's echo keeps the start shown locally; another emote restarts.
    w.ports.clock.now = 101.0;
    // The first echo matches the pending own emote, so it clears that mark and keeps the start at
    // 100.0. The second, though the same emote, finds nothing pending and counts as new, starting
    // at 101.0.
    ReceivePlayerExpression(w.ctx, Emote(0, 3, 2400));
    EXPECT_DOUBLE_EQ(w.Slot(0).shownAt, 100.0);
    EXPECT_EQ(w.ctx.session.pendingOwnEmote, 0);
    ReceivePlayerExpression(w.ctx, Emote(0, 3, 2400));
    EXPECT_DOUBLE_EQ(w.Slot(0).shownAt, 101.0);
}

TEST(ClientExpressions, ReleasingInsideTheDeadZoneSendsNothing) {
    ExpressionContext w;
    w.Frame(true, 10.0f, 10.0f);  // length 14 from the centre, under 24
    EXPECT_EQ(w.ctx.hud.expressions.wheelSelection, 0);
    w.Frame(false);
    EXPECT_TRUE(w.Emotes().empty());
}

TEST(ClientExpressions, TheWheelOpensOnTheLastEmoteAndItsPage) {
    ExpressionContext w;
    w.ctx.settingsUi.lastEmote = 10;
    w.Frame(true);
    // Emote 10 lies on the second page, index 1, so the page follows from the last emote.
    EXPECT_EQ(w.ctx.hud.expressions.activeWheel, 1);
    EXPECT_EQ(w.ctx.hud.expressions.wheelSelection, 10);
    // The mouse wheel turns the page and centres the pointer.
    w.input.wheel = 1.0f;
    w.Frame(true);
    EXPECT_EQ(w.ctx.hud.expressions.activeWheel, 0);
    EXPECT_EQ(w.ctx.hud.expressions.wheelSelection, 0);
    // The pointer never leaves the rim, even from a huge mouse step.
    w.Frame(true, 1e9f, 0.0f);
    const core::Vec2 p = w.ctx.hud.expressions.wheelPointer;
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 92.0f, 1e-3f);

    // Level 1 has no second page: neither a remembered emote 10 nor a turn of the mouse wheel may
    // leave page 0.
    ExpressionContext basic(1);
    basic.ctx.settingsUi.lastEmote = 10;
    basic.input.wheel = 1.0f;
    basic.Frame(true);
    EXPECT_EQ(basic.ctx.hud.expressions.activeWheel, 0);
}

TEST(ClientExpressions, EscapeClosesTheWheelUntilItsButtonIsPressedAgain) {
    ExpressionContext w;
    // A step of 60 is well outside the dead zone of 24, so an emote is pointed at. That nothing is
    // sent later is then due to Escape and not to an empty choice.
    w.Frame(true, 0.0f, -60.0f);
    ASSERT_TRUE(w.ctx.hud.expressions.wheelOpen);
    w.input.Press(UiKey::Escape);
    GameplayInput frame = w.Frame(true);
    EXPECT_FALSE(w.ctx.hud.expressions.wheelOpen);
    EXPECT_EQ(frame.fire, 0);
    // The button is still held without a new Escape. The wheel must stay shut until a frame with
    // the button up, or it would reopen at once.
    w.Frame(true);
    EXPECT_FALSE(w.ctx.hud.expressions.wheelOpen);
    w.Frame(false);
    EXPECT_TRUE(w.Emotes().empty());
    w.Frame(true);
    EXPECT_TRUE(w.ctx.hud.expressions.wheelOpen);
}

TEST(ClientExpressions, LosingFocusOrLeavingPlayClosesTheWheel) {
    ExpressionContext w;
    w.Frame(true, 0.0f, -60.0f);
    w.ports.runtime.focused = false;
    w.Frame(true);
    EXPECT_FALSE(w.ctx.hud.expressions.wheelOpen);
    EXPECT_TRUE(w.ctx.hud.expressions.wheelBlocked);
    w.ports.runtime.focused = true;
    // Letting go after the focus returns must not send the choice made before it was lost.
    w.Frame(false);
    EXPECT_TRUE(w.Emotes().empty());

    // A captured player cannot choose either.
    w.ctx.session.authoritative.world->TryGetMutablePlayerCapture(0)->isCaptured = true;
    w.Frame(true);
    EXPECT_FALSE(w.ctx.hud.expressions.wheelOpen);

    ExpressionContext menu;
    menu.Frame(true, 0.0f, -60.0f);
    menu.ctx.screen = 0;
    // Leaving play closes the wheel through the refresh alone, with no input frame needed.
    RefreshClientExpressions(menu.ctx);
    EXPECT_FALSE(menu.ctx.hud.expressions.wheelOpen);
    EXPECT_TRUE(menu.ctx.hud.expressions.wheelBlocked);
}

}  // namespace

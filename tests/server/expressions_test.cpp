/*
 * Checks how emotes and typing indicators are accepted, sent out, timed and cleared. Each test
 * seats peers in slots, announces versions, then sends requests and reads back what the peers were
 * sent. Time is moved by hand through `server.clock`, and RefreshPlayerExpressions drops what has
 * run out, so tests advance the clock first and refresh second. Peers count from 1 and slots from
 * 0: peer 1 sits in slot 0.
 */
#include "application/server/expressions.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/server/seated_server.h"

namespace {

using application::MsgExpressionCapabilities;
using application::MsgExpressionRequest;
using application::MsgPlayerExpression;
using application::server::internal::ClearPlayerExpressions;
using application::server::internal::HandleExpressionCapabilities;
using application::server::internal::HandleExpressionRequest;
using application::server::internal::RefreshPlayerExpressions;
using zm_test::SeatedServer;

constexpr uint8_t kEmote = 1;
constexpr uint8_t kTyping = 2;
constexpr uint8_t kClear = 3;

class ExpressionsTest : public ::testing::Test {
protected:
    void Negotiate(uint32_t peer, uint16_t version) {
        HandleExpressionCapabilities(*server.state, peer, MsgExpressionCapabilities{version});
    }
    void Request(uint32_t peer, uint8_t kind, uint8_t value) {
        HandleExpressionRequest(*server.state, peer, MsgExpressionRequest{kind, value});
    }
    std::vector<MsgPlayerExpression> To(uint32_t peer) const { return server.To<MsgPlayerExpression>(peer); }

    SeatedServer server;
};

TEST_F(ExpressionsTest, AnEmoteReachesOnlyPlayersWhoseVersionShowsIt) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    server.Seat(3, 2);
    Negotiate(1, 2);
    Negotiate(2, 1);
    Request(1, kEmote, 9);
    // 0.6 s is past the half-second gap between emotes, so the second request is not dropped as a
    // repeat.
    server.clock.now += 0.6;
    Request(1, kEmote, 4);
    const MsgPlayerExpression nine{0, kEmote, 9, 2400};
    const MsgPlayerExpression four{0, kEmote, 4, 2400};
    EXPECT_EQ(To(1), (std::vector<MsgPlayerExpression>{nine, four})) << "the sender hears itself";
    EXPECT_EQ(To(2), std::vector<MsgPlayerExpression>{four}) << "version 1 has emotes 1 to 6 only";
    EXPECT_TRUE(To(3).empty()) << "not negotiated";

    Request(2, kEmote, 7);  // a version 1 sender cannot use a version 2 emote
    // Index 1 is the slot of peer 2; 0 means that no emote was recorded.
    EXPECT_EQ(server.state->expression_records[1].emote, 0);
}

TEST_F(ExpressionsTest, RepeatsWithinHalfASecondAndTheNinthRequestInASecondAreIgnored) {
    server.Seat(1, 0);
    Negotiate(1, 2);
    Request(1, kEmote, 1);
    server.clock.now += 0.3;
    Request(1, kEmote, 2);
    EXPECT_EQ(To(1).size(), 1u);
    EXPECT_EQ(server.state->expression_records[0].emote, 1);

    // Dropped requests still take places in the limiter: eight in this second already.
    for (int i = 0; i < 6; ++i) Request(1, kEmote, 3);
    // At 0.3 + 0.25 = 0.55 s after the accepted emote the half-second gap is over, so the limiter
    // alone refuses this one: 2 + 6 = 8 requests came before it.
    server.clock.now += 0.25;
    Request(1, kEmote, 3);
    EXPECT_EQ(To(1).size(), 1u) << "the ninth request within one second";
    // Now 1.05 s after the first request, which no longer counts towards the limit.
    server.clock.now += 0.5;
    Request(1, kEmote, 3);
    EXPECT_EQ(To(1).size(), 2u);
}

TEST_F(ExpressionsTest, NobodyUnableToShowAnExpressionMayStartOne) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    server.Seat(3, 2);
    Request(3, kEmote, 1);  // version not yet known
    Negotiate(1, 2);
    Negotiate(2, 2);
    // Peer 3 could show emotes from here on, so its empty list also proves that the early request
    // was not kept for later.
    Negotiate(3, 2);
    // Slot 0 is dead and slot 1 captured; peer 99 below has no seat.
    server.state->game.world->TryGetMutablePlayerHealth(0)->alive = false;
    server.state->game.world->TryGetMutablePlayerCapture(1)->isCaptured = true;
    Request(1, kEmote, 1);
    Request(2, kTyping, 1);
    Request(99, kEmote, 1);
    for (uint32_t peer : {1u, 2u, 3u}) EXPECT_TRUE(To(peer).empty()) << peer;
}

TEST_F(ExpressionsTest, TypingStartsStopsAndRunsOut) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    Negotiate(1, 1);
    Negotiate(2, 1);
    Request(1, kTyping, 0);
    EXPECT_TRUE(To(2).empty()) << "a stop without an indicator sends nothing";

    Request(1, kTyping, 1);
    Request(1, kTyping, 0);
    server.clock.now += 0.5;
    Request(1, kTyping, 1);
    // The second start came at 0.5 s, so 2.5 s more leaves half a second of its 3000 ms. Had the
    // first start's end still counted, the indicator would stop here, at 3.0 s.
    server.clock.now += 2.5;
    RefreshPlayerExpressions(*server.state);
    EXPECT_EQ(To(2).size(), 3u) << "still running at 2.5 s";
    server.clock.now += 0.5;
    RefreshPlayerExpressions(*server.state);
    // A second refresh must not send the stop again.
    RefreshPlayerExpressions(*server.state);
    EXPECT_EQ(To(2), (std::vector<MsgPlayerExpression>{{0, kTyping, 1, 3000},
                                                       {0, kTyping, 0, 0},
                                                       {0, kTyping, 1, 3000},
                                                       {0, kTyping, 0, 0}}));
}

TEST_F(ExpressionsTest, AnEmoteEndsSilentlyAndADeathClearsOnce) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    Negotiate(1, 2);
    Negotiate(2, 2);
    Request(1, kEmote, 5);
    // Exactly the 2400 ms an emote lasts: the end time itself counts as over.
    server.clock.now += 2.4;
    RefreshPlayerExpressions(*server.state);
    EXPECT_EQ(server.state->expression_records[0].emote, 0);
    EXPECT_EQ(To(2).size(), 1u) << "no message when an emote runs out";

    server.clock.now += 1.0;
    Request(1, kEmote, 6);
    server.state->game.world->TryGetMutablePlayerHealth(0)->alive = false;
    RefreshPlayerExpressions(*server.state);
    RefreshPlayerExpressions(*server.state);
    const auto heard = To(2);
    // Emote 5, emote 6 and one clear; the second refresh adds nothing.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.back(), (MsgPlayerExpression{0, kClear, 0, 0}));
}

TEST_F(ExpressionsTest, ALateVersionCatchesUpWithTheTimeLeft) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    server.Seat(3, 2);
    Negotiate(1, 2);
    Negotiate(2, 2);
    Request(1, kEmote, 8);
    Request(2, kEmote, 2);
    Request(2, kTyping, 1);
    // Half a millisecond past 1 s shows the rounding: 2400 - 1000.5 = 1399.5 becomes 1400, and
    // 3000 - 1000.5 = 1999.5 becomes 2000.
    server.clock.now += 1.0005;

    Negotiate(3, 1);
    EXPECT_EQ(To(3), (std::vector<MsgPlayerExpression>{{1, kEmote, 2, 1400}, {1, kTyping, 1, 2000}}))
        << "emote 8 is not shown to version 1; times rounded up";
    // Raising the version brings three more messages, as many as there are expressions running,
    // with slot 0's emote 8 first.
    Negotiate(3, 2);
    const auto after = To(3);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[2], (MsgPlayerExpression{0, kEmote, 8, 1400}));
    Negotiate(3, 1);
    EXPECT_EQ(To(3).size(), 5u) << "a lower version changes nothing";
}

TEST_F(ExpressionsTest, ClearingASlotTellsThePlayersAndKeepsItsNegotiation) {
    server.Seat(1, 0);
    server.Seat(2, 1);
    Negotiate(1, 2);
    Negotiate(2, 2);
    ClearPlayerExpressions(*server.state, 0);
    EXPECT_TRUE(To(2).empty()) << "nothing shown, nothing to clear";
    Request(1, kTyping, 1);
    ClearPlayerExpressions(*server.state, 0);
    // A slot of -1 is accepted and changes nothing.
    ClearPlayerExpressions(*server.state, -1);
    EXPECT_EQ(To(2).back(), (MsgPlayerExpression{0, kClear, 0, 0}));
    EXPECT_EQ(To(2).size(), 2u);
    EXPECT_TRUE(server.state->expression_records[0].negotiated);
    EXPECT_EQ(server.state->expression_records[0].typing_end, 0.0);
}

}  // namespace

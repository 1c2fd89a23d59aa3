/*
 * Checks how the client reacts to single network messages, which the tests hand to the dispatcher
 * with a byte size and no real connection. A fresh context tied to a recording network shows the
 * effect in the session's fields and statistics, and the replies in the list of sent messages.
 * Order matters for capability offers: level 2 is taken only after a welcome, and a later offer
 * can raise what an earlier one set.
 */
#include <gtest/gtest.h>

#include "application/client/session/client_dispatch.h"
#include "application/client/session/client_session.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;
using application::MsgNetworkCapabilities;

TEST(ClientDispatch, InputBatchesAreTakenOnlyAfterTheWelcomeAndTheReplyIsCounted) {
    WiredContext w;
    HandleNetworkMessage(w.ctx, MsgNetworkCapabilities{2}, 4);
    EXPECT_EQ(w.ctx.session.inputBatchLevel, 0);
    EXPECT_TRUE(w.network->sent.empty());
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 0u);

    // The same offer is refused above and taken here; the welcome in between is the only
    // difference.
    HandleWelcomePacket(w.ctx, application::MsgWelcome{2});
    HandleNetworkMessage(w.ctx, MsgNetworkCapabilities{2}, 4);
    EXPECT_EQ(w.ctx.session.inputBatchLevel, 2);
    const auto replies = w.network->SentOf<MsgNetworkCapabilities>();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].version, 2);
    EXPECT_TRUE(w.network->sent[0].reliable);
    EXPECT_EQ(w.ctx.session.stats.packetsSent, 1u);
    // The fake reports sendBytes for a send, so one counted reply must add just that amount.
    EXPECT_EQ(w.ctx.session.stats.bytesSent, w.network->sendBytes);

    // Once at level 2 a repeated offer changes nothing.
    HandleNetworkMessage(w.ctx, MsgNetworkCapabilities{2}, 4);
    EXPECT_EQ(w.network->SentOf<MsgNetworkCapabilities>().size(), 1u);
}

TEST(ClientDispatch, CapabilityOffersAreEchoedStoredOrIgnoredByValue) {
    struct Case {
        std::vector<uint16_t> offers;
        std::vector<uint16_t> echoed;
        uint16_t batchVersion;
        bool managed;
    };
    // Offers 7 and 8 are both echoed, but the stored version never falls: 8 then 7 keeps 8, and 7
    // then 8 rises to 8. Offer 4 only asks for managed readiness; 3, 5 and 6 are echoed and leave
    // both checked fields alone.
    const std::vector<Case> cases = {
        {{8, 7}, {8, 7}, 8, false},
        {{7, 8}, {7, 8}, 8, false},
        {{4}, {4}, 0, true},
        {{3, 5, 6}, {3, 5, 6}, 0, false},
        {{1, 9, 0, 400}, {}, 0, false},
    };
    for (const Case& c : cases) {
        WiredContext w;
        for (uint16_t offer : c.offers) HandleNetworkMessage(w.ctx, MsgNetworkCapabilities{offer}, 4);
        std::vector<uint16_t> echoed;
        for (const auto& m : w.network->SentOf<MsgNetworkCapabilities>()) echoed.push_back(m.version);
        EXPECT_EQ(echoed, c.echoed) << "first offer " << c.offers.front();
        EXPECT_EQ(w.ctx.session.batchNetcodeVersion, c.batchVersion);
        EXPECT_EQ(w.ctx.managedMatch.readyRequested, c.managed);
        // Echoes are not counted as sent packets; every offer counts as received.
        EXPECT_EQ(w.ctx.session.stats.packetsSent, 0u);
        EXPECT_EQ(w.ctx.session.stats.packetsReceived, c.offers.size());
        // Each echo is flushed on its own, so two echoed offers mean two flushes.
        EXPECT_EQ(w.network->flushes, static_cast<int>(c.echoed.size()));
    }
}

TEST(ClientDispatch, MessagesOnlyAClientSendsAreCountedReceivedAndInvalidAndChangeNothingElse) {
    WiredContext w;
    const std::vector<application::NetworkMessage> clientOnly = {
        application::MsgJoin{},          application::MsgInput{},          application::MsgSessionCommand{},
        application::MsgTutorialCommand{}, application::MsgChatSend{},     application::MsgAccountHello{},
        application::MsgAccountProof{},  application::MsgInputBatch{},     application::MsgExpressionRequest{},
        application::MsgManagedClientReady{}, application::MsgCosmeticRequest{},
    };
    for (const auto& message : clientOnly) HandleNetworkMessage(w.ctx, message, 30);
    const auto& stats = w.ctx.session.stats;
    EXPECT_EQ(stats.packetsReceived, clientOnly.size());
    EXPECT_EQ(stats.bytesReceived, 30u * clientOnly.size());
    EXPECT_EQ(stats.invalidPackets, clientOnly.size());
    EXPECT_TRUE(w.network->sent.empty());
    // Screen 0 and slot -1 are the values of a context that never got a welcome.
    EXPECT_EQ(w.ctx.screen, 0);
    EXPECT_EQ(w.ctx.session.localPlayerSlot, -1);
}

TEST(ClientDispatch, InstalledCallbacksCountAnUndecodablePacketAsReceivedAndInvalid) {
    WiredContext w;
    application::NetworkCallbacks callbacks;
    SetupCallbacks(w.ctx, callbacks);
    // The second argument is the size: 123 reaches the byte count and 7 does not.
    callbacks.invalidPacket(7, 123);
    EXPECT_EQ(w.ctx.session.stats.packetsReceived, 1u);
    EXPECT_EQ(w.ctx.session.stats.bytesReceived, 123u);
    EXPECT_EQ(w.ctx.session.stats.invalidPackets, 1u);

    // A decoded message through the installed callback takes the full path: it is counted as
    // received and then handled, here setting the slot.
    callbacks.message(7, application::MsgWelcome{5}, 8);
    EXPECT_EQ(w.ctx.session.localPlayerSlot, 5);
    EXPECT_EQ(w.ctx.session.stats.packetsReceived, 2u);
}

}  // namespace

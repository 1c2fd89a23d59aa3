/*
 * Runs a ServerNetworkAdapter against ENet clients over loopback, both ends in one process and one
 * thread. Nothing moves unless a test pumps it: a step polls the server, flushes what it queued
 * and then services the client, and PumpUntil repeats that step until a condition holds. The
 * fixture tests share one server, client and Recorder, and peer ids count from 0, so the first
 * client is peer 0. Later tests build their own set to check the message layer, which encodes,
 * decodes and fragments on top of the raw packets.
 */
#include "infra/adapters/server_network_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "infra/adapters/game_codec.h"
#include "infra/adapters/snapshot_fragments.h"

#include "tests/netcode/snapshot_fixture.h"
#include "tests/server/enet_ready.h"
#include "tests/server/enet_test_client.h"

namespace {

using infra::adapters::ServerNetworkAdapter;
using infra::NetCallbacks;
using zm_test::EnetTestClient;
using zm_test::PumpUntil;

using zm_test::kEnetReady;

// Keeps what the adapter reports so that a test can look at it after pumping. The lists only grow,
// so conditions on their size hold from one step to the next.
struct Recorder {
    std::vector<uint32_t> connected;
    std::vector<uint32_t> disconnected;
    std::vector<std::vector<uint8_t>> packets;

    // The closures hold `this`, so the recorder must stay where it is for as long as a returned
    // set is in use. Step() asks for a new set at each poll, and they all write to the same lists.
    NetCallbacks Callbacks() {
        NetCallbacks callbacks;
        callbacks.connected = [this](uint32_t peer) { connected.push_back(peer); };
        callbacks.disconnected = [this](uint32_t peer) { disconnected.push_back(peer); };
        // Copies the bytes, since the callback is given just a pointer and a length. The peer id
        // is dropped: tests that read `packets` have a single sender.
        callbacks.received = [this](uint32_t, const uint8_t* data, uint64_t size) {
            packets.emplace_back(data, data + size);
        };
        return callbacks;
    }
};

class ServerNetworkAdapterTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so tests do not collide with other programs. The
    // choice is read back through BoundPort(), which would be 0 without a bound host. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(kEnetReady, 0);
        ASSERT_TRUE(server.InitLocalServer(0, 16));
        ASSERT_NE(server.BoundPort(), 0);
    }

    // The order lets one step carry an answer across: the poll takes in what the client sent, the
    // flush puts queued packets on the wire, and the client then reads them.
    void Step() {
        server.PollPackets(0, recorder.Callbacks());
        server.Flush();
        client.Service();
    }

    void ConnectClient() {
        ASSERT_TRUE(client.Connect(server.BoundPort()));
        // Waits for both ends, as the two learn of the connection at different steps. A test that
        // went on when the client alone was connected could send to a peer 0 the server has not
        // reported yet.
        ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return client.connected && !recorder.connected.empty(); }));
    }

    ServerNetworkAdapter server;
    EnetTestClient client;
    Recorder recorder;
};

TEST_F(ServerNetworkAdapterTest, LocalServerReportsTheChosenPortAndAcceptsALoopbackClient) {
    ConnectClient();
    EXPECT_EQ(recorder.connected, std::vector<uint32_t>{0});
    EXPECT_EQ(server.ConnectedPeers().count(0), 1u);

    client.Send({3, 1, 2, 3}, 1, false);
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return !recorder.packets.empty(); }));
    EXPECT_EQ(recorder.packets[0], (std::vector<uint8_t>{3, 1, 2, 3}));
}

TEST_F(ServerNetworkAdapterTest, SendsOnTheChannelTheMessageKindCallsFor) {
    ConnectClient();
    struct Case {
        uint8_t wireId;
        bool reliable;
        uint8_t channel;
    };
    // SendPacket takes no channel, so the adapter has to choose it from the packet. Reliable ids
    // 9, 12 and 21 are expected on channel 2, reliable id 2 on channel 0, and the unreliable 4 and
    // 30 on channel 1.
    const Case cases[] = {
        {9, true, 2}, {12, true, 2}, {21, true, 2}, {2, true, 0}, {4, false, 1}, {30, false, 1},
    };
    for (const Case& c : cases) {
        // Emptied before each case so that received[0] below is this case's packet and not one
        // left from the case before.
        client.received.clear();
        EXPECT_EQ(server.SendPacket(0, {c.wireId, 7, 7}, c.reliable), 3u);
        ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return !client.received.empty(); })) << int(c.wireId);
        EXPECT_EQ(client.received[0].channel, c.channel) << int(c.wireId);
        EXPECT_EQ(client.received[0].reliable, c.reliable) << int(c.wireId);
        EXPECT_EQ(client.received[0].bytes[0], c.wireId);
    }
    EXPECT_EQ(server.SendPacket(5, {2, 0}, true), 2u) << "an unknown peer drops the packet, the size is still reported";
    EXPECT_EQ(server.SendPacket(0, {}, true), 0u);
}

TEST_F(ServerNetworkAdapterTest, RestrictedBroadcastReachesOnlyAdmittedPeers) {
    ConnectClient();
    server.RestrictBroadcastToAdmitted(true);
    // The result is the packet's size, 2, even though peer 0 is not admitted and receives nothing.
    // It does not tell whether anyone was reached.
    EXPECT_EQ(server.BroadcastPacket({8, 1}, true), 2u);
    server.SetPeerAdmitted(0, true);
    EXPECT_EQ(server.BroadcastPacket({8, 2}, true), 2u);
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return !client.received.empty(); }));
    // The condition is never true, so this simply pumps for 100 ms and its result is ignored. It
    // gives a wrongly sent {8, 1} time to arrive before the count is taken.
    PumpUntil([&] { Step(); }, [] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(client.received.size(), 1u);
    EXPECT_EQ(client.received[0].bytes, (std::vector<uint8_t>{8, 2}));

    // With the restriction lifted, admission no longer matters: peer 0 loses it and still gets {8,
    // 3}. That packet is unreliable, hence channel 1.
    server.RestrictBroadcastToAdmitted(false);
    server.SetPeerAdmitted(0, false);
    server.BroadcastPacket({8, 3}, false);
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return client.received.size() == 2; }));
    EXPECT_EQ(client.received[1].channel, 1);
}

TEST_F(ServerNetworkAdapterTest, MapDataIsTakenOnlyFromTheSessionHost) {
    ConnectClient();
    client.Send({6, 0, 0, 0, 1, 0, 0, 0, 9}, 0, true);
    // The proof rests on both packets being reliable on channel 0, where ENet delivers in the
    // order sent. On another channel the 13 could overtake the 6.
    client.Send({13, 1}, 0, true);  // a later packet proves the first was handled
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return !recorder.packets.empty(); }));
    ASSERT_EQ(recorder.packets.size(), 1u);
    EXPECT_EQ(recorder.packets[0][0], 13);

    // Naming peer 0 as the sender is the single difference: the same nine bytes that were dropped
    // above now reach the callback.
    server.SetMapDataSender(0);
    client.Send({6, 0, 0, 0, 1, 0, 0, 0, 9}, 0, true);
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return recorder.packets.size() == 2; }));
    EXPECT_EQ(recorder.packets[1][0], 6);
}

TEST_F(ServerNetworkAdapterTest, OversizedPacketsAreRefusedWhenCapped) {
    server.LimitIncomingPacketSize(application::kLargestClientPacketBytes);
    ConnectClient();
    // Exactly the cap, which is still accepted: the limit is inclusive.
    client.Send(std::vector<uint8_t>(application::kLargestClientPacketBytes, 9), 0, true);
    client.Send(std::vector<uint8_t>(4000, 9), 2, true);  // fragmented by ENet, over the cap
    // Small and sent last, on a channel of its own, so its arrival shows that the connection
    // outlived the refused packet.
    client.Send({13, 2}, 1, false);
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return recorder.packets.size() >= 2; }));
    // The two expected packets are in, so a further 200 ms leaves room for the 4000 bytes to turn
    // up if they were let through.
    PumpUntil([&] { Step(); }, [] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(recorder.packets.size(), 2u);
    EXPECT_EQ(recorder.packets[0].size(), application::kLargestClientPacketBytes);
    EXPECT_EQ(recorder.packets[1], (std::vector<uint8_t>{13, 2}));
}

TEST_F(ServerNetworkAdapterTest, DisconnectIsReportedByALaterPoll) {
    ConnectClient();
    server.SetPeerAdmitted(0, true);
    server.DisconnectPeer(0);
    // The peer leaves the connected set within the call, but the callback has to wait for a poll.
    // Code that reacts to `disconnected` therefore runs after the peer is already gone from
    // ConnectedPeers().
    EXPECT_TRUE(server.ConnectedPeers().empty());
    EXPECT_TRUE(recorder.disconnected.empty());
    ASSERT_TRUE(PumpUntil([&] { Step(); }, [&] { return !recorder.disconnected.empty(); }));
    EXPECT_EQ(recorder.disconnected, std::vector<uint32_t>{0});
    EXPECT_TRUE(client.disconnected);
}

// A client that vanishes without a word (its host gone, as when its machine
// loses the network) is still dropped: the server's patience with a lossy
// link has ENet's 30 s maximum as its end.
TEST_F(ServerNetworkAdapterTest, AClientThatVanishedIsDroppedInTheEnd) {
    // Held by pointer so that its host can be destroyed in the middle of the test while the server
    // lives on.
    auto vanishing = std::make_unique<EnetTestClient>();
    ASSERT_TRUE(vanishing->Connect(server.BoundPort()));
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Step() services the fixture's own client, which never connects here, so the extra
            // client needs its own call.
            Step();
            vanishing->Service();
        },
        [&] { return vanishing->connected && !recorder.connected.empty(); }));
    vanishing.reset();
    // This runs in real time, so the limit is four times the 30 s after which ENet gives up. A
    // normal run ends as soon as the drop is reported.
    EXPECT_TRUE(PumpUntil([&] { Step(); }, [&] { return !recorder.disconnected.empty(); },
                          std::chrono::milliseconds(120000)));
    EXPECT_TRUE(server.ConnectedPeers().empty());
}

// WaitForActivity returns true when it did wait on the socket and false when it did not: for a
// wait of 0, or once a peer is connected. A caller can thus tell whether the time was spent.
TEST_F(ServerNetworkAdapterTest, WaitsOnTheSocketOnlyWhileIdle) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    EXPECT_TRUE(server.WaitForActivity(15));
    // Asks for 15 ms but accepts 10, so a coarse timer that wakes slightly early does not fail the
    // test.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(10));

    // One wait lasts at most 20 ms, not the minute asked: the bounds leave a
    // loaded machine orders of magnitude.
    start = Clock::now();
    EXPECT_TRUE(server.WaitForActivity(60000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(server.WaitForActivity(0));

    ConnectClient();
    start = Clock::now();
    EXPECT_FALSE(server.WaitForActivity(60000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

// Calls the adapter before any Init. The results stay in range: port 0, no wait, and a broadcast
// of one byte that still reports 1 as its size.
TEST(ServerNetworkAdapter, WithoutAHostEverythingIsHarmless) {
    ServerNetworkAdapter server;
    EXPECT_EQ(server.BoundPort(), 0);
    EXPECT_FALSE(server.WaitForActivity(10));
    server.PollPackets(0, {});
    EXPECT_EQ(server.BroadcastPacket({8}, true), 1u);
    server.Flush();
    server.Shutdown();
}

TEST(ServerNetworkAdapter, APortInUseFailsToBind) {
    ServerNetworkAdapter first;
    ASSERT_TRUE(first.InitLocalServer(0, 16));
    ServerNetworkAdapter second;
    // Asks for the port that `first` holds and keeps holding until the test ends. After the
    // failure BoundPort() must be 0, not the port that was asked for.
    EXPECT_FALSE(second.InitLocalServer(first.BoundPort(), 16));
    EXPECT_EQ(second.BoundPort(), 0);
}

}  // namespace

namespace {

// The counterpart of Recorder for Poll(), which hands over decoded messages. A packet that does
// not decode goes to `invalid` as its size in bytes.
struct MessageRecorder {
    std::vector<application::NetworkMessage> messages;
    std::vector<uint64_t> invalid;
    std::vector<uint32_t> connected;

    application::NetworkCallbacks Callbacks() {
        application::NetworkCallbacks callbacks;
        callbacks.connected = [this](uint32_t peer) { connected.push_back(peer); };
        callbacks.message = [this](uint32_t, const application::NetworkMessage& m, uint64_t) { messages.push_back(m); };
        callbacks.invalidPacket = [this](uint32_t, uint64_t bytes) { invalid.push_back(bytes); };
        return callbacks;
    }
};

TEST(ServerNetworkAdapterMessages, DecodesWhatArrivesAndEncodesWhatLeaves) {
    ServerNetworkAdapter server;
    ASSERT_TRUE(server.InitLocalServer(0, 16));
    EnetTestClient client;
    MessageRecorder recorder;
    auto step = [&] {
        server.Poll(0, recorder.Callbacks());
        server.Flush();
        client.Service();
    };
    ASSERT_TRUE(client.Connect(server.BoundPort()));
    ASSERT_TRUE(PumpUntil(step, [&] { return client.connected && !recorder.connected.empty(); }));

    application::MsgJoin join;
    // Copies the four letters without a terminating zero. The comparison below covers the whole
    // message, so the rest of the name has to survive the round trip too.
    std::memcpy(join.name.data(), "Robo", 4);
    client.Send(infra::adapters::EncodeNetworkMessage(join), 0, true);
    // Three bytes that decode to no message, so `invalid` must hold exactly one entry, 3. The
    // connection stays up, as the sends below need it.
    client.Send({0xFF, 1, 2}, 0, true);
    ASSERT_TRUE(PumpUntil(step, [&] { return !recorder.messages.empty() && !recorder.invalid.empty(); }));
    ASSERT_TRUE(std::holds_alternative<application::MsgJoin>(recorder.messages[0]));
    EXPECT_EQ(std::get<application::MsgJoin>(recorder.messages[0]), join);
    EXPECT_EQ(recorder.invalid, std::vector<uint64_t>{3});

    application::MsgWelcome welcome;
    welcome.slot = 5;
    const std::vector<uint8_t> encoded = infra::adapters::EncodeNetworkMessage(welcome);
    EXPECT_EQ(server.Send(0, welcome, true), encoded.size());
    EXPECT_EQ(server.Broadcast(welcome, true), encoded.size());
    EXPECT_EQ(server.SendMany({}, welcome, true), 0u);
    // Duplicate ids are not merged: peer 0 named twice gets two packets and counts twice. With one
    // from Send, one from Broadcast and none from the empty list, the client waits for 1 + 1 + 0 +
    // 2 = 4.
    EXPECT_EQ(server.SendMany({0, 0}, welcome, true), 2 * encoded.size());
    ASSERT_TRUE(PumpUntil(step, [&] { return client.received.size() == 4; }));
    for (const auto& packet : client.received) EXPECT_EQ(packet.bytes, encoded);
}

}  // namespace

namespace {

TEST(ServerNetworkAdapterMessages, CompactSnapshotsTravelAsUnreliableFragments) {
    ServerNetworkAdapter server;
    ASSERT_TRUE(server.InitLocalServer(0, 16));
    EnetTestClient client;
    auto step = [&] {
        server.PollPackets(0, {});
        server.Flush();
        client.Service();
    };
    ASSERT_TRUE(client.Connect(server.BoundPort()));
    ASSERT_TRUE(PumpUntil(step, [&] { return client.connected && !server.ConnectedPeers().empty(); }));

    application::MsgSnapshot snapshot;
    snapshot.tick = 9;
    snapshot.netcodeVersion = 3;
    snapshot.mapGeneration = 1;
    // Encodes the same snapshot separately to learn how many fragments and bytes the adapter
    // should produce, so the test does not depend on a fixed count.
    const auto fragments = infra::adapters::EncodeSnapshotFragments(snapshot);
    ASSERT_FALSE(fragments.empty());
    uint64_t total = 0;
    for (const auto& f : fragments) total += f.size();
    EXPECT_EQ(server.Send(0, snapshot, false), total);
    EXPECT_EQ(server.Broadcast(snapshot, false), total) << "bytes per recipient";
    server.RestrictBroadcastToAdmitted(true);
    // Unlike BroadcastPacket, which gives the packet's size even when nobody is admitted, a
    // snapshot broadcast without recipients gives 0.
    EXPECT_EQ(server.Broadcast(snapshot, false), 0u) << "nobody admitted";
    // Twice the fragments: one set from Send and one from the first Broadcast. The restricted one
    // adds none.
    ASSERT_TRUE(PumpUntil(step, [&] { return client.received.size() == 2 * fragments.size(); }));
    for (const auto& packet : client.received) {
        EXPECT_EQ(packet.bytes[0], 30);
        EXPECT_EQ(packet.channel, 1);
        EXPECT_FALSE(packet.reliable);
    }
}

}  // namespace

namespace {

// One packet per fragment serves every recipient: each gets the very bytes
// a snapshot of its own would have been cut into, a smaller snapshot after a
// larger one included, and an id in the list that is no connected peer
// changes nothing for the others.
TEST(ServerNetworkAdapterMessages, SharedFragmentsReachEveryRecipientAsCut) {
    ServerNetworkAdapter server;
    ASSERT_TRUE(server.InitLocalServer(0, 16));
    EnetTestClient first;
    EnetTestClient second;
    auto step = [&] {
        server.PollPackets(0, {});
        server.Flush();
        first.Service();
        second.Service();
    };
    ASSERT_TRUE(first.Connect(server.BoundPort()));
    ASSERT_TRUE(second.Connect(server.BoundPort()));
    ASSERT_TRUE(PumpUntil(step, [&] { return first.connected && second.connected && server.ConnectedPeers().size() == 2; }));
    std::vector<uint32_t> peers(server.ConnectedPeers().begin(), server.ConnectedPeers().end());
    // Id 9 belongs to no connected peer, so the list holds three ids for two clients.
    peers.push_back(9);

    std::vector<std::vector<uint8_t>> expected;
    for (const application::MsgSnapshot& snapshot : {netcode_test::MakeSnapshot(8, 16, 64, 64),
                                                     netcode_test::MakeSnapshot(6, 1, 0, 0)}) {
        const auto fragments = infra::adapters::EncodeSnapshotFragments(snapshot);
        ASSERT_GT(fragments.size(), 0u);
        uint64_t bytes = 0;
        for (const auto& fragment : fragments) bytes += fragment.size();
        // The size counts every id in the list, the unknown one too: if the fragments come to 1000
        // bytes, the result is 3000 although two clients receive them.
        EXPECT_EQ(server.SendMany(peers, snapshot, false), bytes * peers.size());
        expected.insert(expected.end(), fragments.begin(), fragments.end());
    }
    ASSERT_GT(expected.size(), 2u) << "the first snapshot takes several fragments";
    ASSERT_TRUE(PumpUntil(step, [&] {
        return first.received.size() == expected.size() && second.received.size() == expected.size();
    }));
    for (const EnetTestClient* client : {&first, &second}) {
        std::vector<std::vector<uint8_t>> got;
        for (const auto& packet : client->received) got.push_back(packet.bytes);
        // Unsequenced: the order on arrival may differ from the order sent.
        std::sort(got.begin(), got.end());
        // Sorting both sides compares the contents without the order. A lost, repeated or altered
        // fragment still makes the lists differ.
        std::vector<std::vector<uint8_t>> want = expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// A client that stops answering (a stopped process, whose every thread is
// still) is dropped once the link's 30 s pass without an acknowledgement,
// not at some later resend: ENet's clock is moved on here in quarter
// seconds while the server alone is serviced.
TEST_F(ServerNetworkAdapterTest, AClientSilentPastTheLinksTimeOutIsDropped) {
    // ENet's clock is one for the whole process, so moving it on ages the server and the client
    // together. That lets minutes of link time pass in a short run.
    ConnectClient();
    // The server keeps sending, as a match does.
    const std::vector<uint8_t> snapshot{3, 9, 9, 9};
    constexpr enet_uint32 kStepMs = 250;
    constexpr enet_uint32 kLinkTimeOutMs = 30000;
    // A client that answers stays, however long: here it only acknowledges.
    for (enet_uint32 kept = 0; kept < 2 * kLinkTimeOutMs; kept += kStepMs) {
        server.BroadcastPacket(snapshot, false);
        Step();
        enet_time_set(enet_time_get() + kStepMs);
    }
    ASSERT_TRUE(recorder.disconnected.empty()) << "a client that answers was dropped";
    // Read from ENet's clock, not the system's, since that is the clock being moved and the one
    // the time-out is measured by.
    const enet_uint32 silentFrom = enet_time_get();
    // A bound of its own for the test: a drop later than this is the fault.
    constexpr enet_uint32 kWithinMs = kLinkTimeOutMs + 3000;
    enet_uint32 silentFor = 0;
    while (recorder.disconnected.empty() && silentFor <= 2 * kLinkTimeOutMs) {
        server.BroadcastPacket(snapshot, false);
        // Takes Step() apart to leave out client.Service(): the client's host still exists, but
        // nothing reads its socket or answers.
        server.PollPackets(0, recorder.Callbacks());
        server.Flush();
        enet_time_set(enet_time_get() + kStepMs);
        silentFor = enet_time_get() - silentFrom;
    }
    ASSERT_EQ(recorder.disconnected, std::vector<uint32_t>{0}) << "kept after " << silentFor << " ms of silence";
    // The client's last acknowledgement may have come in the last step it
    // answered, a step before the silence is counted from.
    EXPECT_GE(silentFor + kStepMs, kLinkTimeOutMs) << "dropped before the link's time-out";
    // With steps of 250 ms, a drop may be seen from 29750 up to 33000 ms of counted silence.
    EXPECT_LE(silentFor, kWithinMs) << "dropped long after the link's time-out";
}

}  // namespace

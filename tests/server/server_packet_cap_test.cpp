/*
 * Checks that the limit on incoming packets works in one direction only. One server and one client
 * are pumped in turn on a single thread; the server first sends packets of 1376 and 40000 bytes,
 * which must arrive whole, and then the client sends one packet just over the cap and one small
 * one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "application/server_network_port.h"
#include "infra/adapters/server_network_adapter.h"
#include "tests/server/enet_test_client.h"

namespace {

using zm_test::EnetTestClient;
using zm_test::PumpUntil;

// Initialised before main runs, so ENet is ready when the test starts; the result is asserted
// there, since a failure cannot be reported here.
const int kEnetStarted = enet_initialize();

// The cap on client packets must not cap what the server sends: snapshots,
// session information and maps are all larger than any client packet.
TEST(ServerPacketCap, CapsWhatClientsSendButNotWhatTheServerSends) {
    ASSERT_EQ(kEnetStarted, 0);
    infra::adapters::ServerNetworkAdapter server;
    ASSERT_TRUE(server.InitLocalServer(0, 4));
    server.LimitIncomingPacketSize(application::kLargestClientPacketBytes);
    std::vector<std::vector<uint8_t>> received;
    infra::NetCallbacks callbacks;
    callbacks.received = [&](uint32_t, const uint8_t* data, uint64_t size) { received.emplace_back(data, data + size); };
    EnetTestClient client;
    const auto step = [&] {
        server.PollPackets(0, callbacks);
        server.Flush();
        client.Service();
    };
    ASSERT_TRUE(client.Connect(server.BoundPort()));
    ASSERT_TRUE(PumpUntil(step, [&] { return client.connected && server.ConnectedPeers().count(0) == 1; }));

    const std::vector<uint8_t> legacySnapshot(1376, 4);
    const std::vector<uint8_t> mapData(40000, 6);  // fragmented by ENet
    EXPECT_EQ(server.SendPacket(0, legacySnapshot, false), legacySnapshot.size());
    EXPECT_EQ(server.SendPacket(0, mapData, true), mapData.size());
    ASSERT_TRUE(PumpUntil(step, [&] { return client.received.size() >= 2; }));
    EXPECT_EQ(client.received[0].bytes, legacySnapshot);
    EXPECT_EQ(client.received[1].bytes, mapData);

    // One byte over the cap, the smallest size that must be refused. The small packet after it
    // uses another channel and shows that the connection still works.
    client.Send(std::vector<uint8_t>(application::kLargestClientPacketBytes + 1, 13), 0, true);
    client.Send({13, 1}, 1, false);
    ASSERT_TRUE(PumpUntil(step, [&] { return !received.empty(); }));
    PumpUntil(step, [] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(received.size(), 1u) << "the packet over the cap is still refused";
    EXPECT_EQ(received[0], (std::vector<uint8_t>{13, 1}));
}

}  // namespace

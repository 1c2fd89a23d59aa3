#include <gtest/gtest.h>

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/snapshot_fragments.h"
#include "tests/netcode/snapshot_fixture.h"

namespace {

using infra::adapters::ClientNetworkAdapter;
using Bytes = std::vector<uint8_t>;

const int kNetReady = infra::NetInit();

struct Packet {
    uint32_t peer = 0;
    uint8_t channel = 0;
    uint32_t flags = 0;
    Bytes bytes;
};

// A game server stand-in on 127.0.0.1 with a port the system chose: it sends
// through infra::NetHost and sets up each link, as the real server's
// transport does, and records what it receives with ENet's channel and flags.
class TestServer {
public:
    explicit TestServer(size_t channels = 3) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        ENetHost* host = enet_host_create(&address, 4, channels, 0, 0);
        if (host == nullptr) return;
        enet_host_compress_with_range_coder(host);
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        port = bound.port;
        host_.Reset(host);
    }

    void Service() {
        ENetEvent event{};
        while (host_ && enet_host_service(host_.Get(), &event, 0) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    infra::ConfigureGameLink(event.peer);
                    connected.push_back(event.peer->incomingPeerID);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT: disconnected.push_back(event.peer->incomingPeerID); break;
                case ENET_EVENT_TYPE_RECEIVE:
                    received.push_back({event.peer->incomingPeerID, event.channelID, event.packet->flags,
                                        Bytes(event.packet->data, event.packet->data + event.packet->dataLength)});
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_NONE: break;
            }
        }
    }

    bool Send(const Bytes& bytes, bool reliable) {
        const bool sent = host_.Send(connected.at(0), bytes.data(), bytes.size(), reliable);
        enet_host_flush(host_.Get());
        return sent;
    }

    // Queues without sending; Flush sends what was queued, packed together.
    void Queue(const Bytes& bytes, bool reliable) { host_.Send(connected.at(0), bytes.data(), bytes.size(), reliable); }
    void Flush() { enet_host_flush(host_.Get()); }

    // Every reliable command sent to the first client has been acknowledged.
    bool Acknowledged() const {
        const ENetPeer& peer = host_.Get()->peers[connected.at(0)];
        return enet_list_empty(&peer.sentReliableCommands) && enet_list_empty(&peer.outgoingCommands);
    }

    // The bytes of reliable messages to the first client not acknowledged yet.
    size_t UnacknowledgedBytes() const {
        ENetPeer& peer = host_.Get()->peers[connected.at(0)];
        size_t bytes = 0;
        for (ENetList* list : {&peer.sentReliableCommands, &peer.outgoingCommands}) {
            for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
                bytes += reinterpret_cast<const ENetOutgoingCommand*>(it)->fragmentLength;
            }
        }
        return bytes;
    }

    // The first client is given up after `ms` without an acknowledgement.
    void TimeOutAfter(enet_uint32 ms) { enet_peer_timeout(&host_.Get()->peers[connected.at(0)], 1, ms, ms); }

    uint16_t port = 0;
    std::vector<uint32_t> connected;
    std::vector<uint32_t> disconnected;
    std::vector<Packet> received;

private:
    infra::NetHost host_;
};

// What the adapter reported through its callbacks.
struct Reports {
    std::vector<uint32_t> connected;
    std::vector<uint32_t> disconnected;
    std::vector<application::NetworkMessage> messages;
    std::vector<uint64_t> messageSizes;
    std::vector<uint64_t> invalid;
    std::function<void()> onConnected;
    std::function<void()> onMessage;

    application::NetworkCallbacks Callbacks() {
        application::NetworkCallbacks callbacks;
        callbacks.connected = [this](uint32_t peer) {
            connected.push_back(peer);
            if (onConnected) onConnected();
        };
        callbacks.disconnected = [this](uint32_t peer) { disconnected.push_back(peer); };
        callbacks.message = [this](uint32_t, const application::NetworkMessage& message, uint64_t size) {
            messages.push_back(message);
            messageSizes.push_back(size);
            if (onMessage) onMessage();
        };
        callbacks.invalidPacket = [this](uint32_t, uint64_t size) { invalid.push_back(size); };
        return callbacks;
    }
};

// Services both ends until `done` holds, or for a bound that only stops a
// broken test from hanging.
bool Pump(ClientNetworkAdapter& client, TestServer& server, Reports& reports,
          const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const application::NetworkCallbacks callbacks = reports.Callbacks();
    while (std::chrono::steady_clock::now() < deadline) {
        client.Poll(1, callbacks);
        server.Service();
        if (done()) return true;
    }
    return done();
}

infra::content::ClientOptions WithStore(bool store) {
    infra::content::ClientOptions options;
    if (store) options.directory = std::filesystem::path(testing::TempDir()) / "netcode-content-store";
    return options;
}

class ClientTransport : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kNetReady, 0);
        ASSERT_NE(server.port, 0);
    }

    void Connect(ClientNetworkAdapter& client) {
        ASSERT_TRUE(client.InitClient("127.0.0.1", server.port));
        ASSERT_TRUE(Pump(client, server, reports, [&] {
            return !reports.connected.empty() && !server.connected.empty();
        }));
    }

    TestServer server;
    Reports reports;
};

TEST_F(ClientTransport, ContentCapabilitiesGoOutBeforeConnectedIsReported) {
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store);
        TestServer fresh;
        Reports seen;
        ClientNetworkAdapter client(WithStore(store));
        EXPECT_EQ(client.HasContentTransfer(), store);
        // Whatever the application sends once it hears of the connection
        // arrives after the capabilities, on the same ordered channel.
        seen.onConnected = [&] {
            EXPECT_EQ(client.SendToServer(application::MsgNetworkCapabilities{3}, true), 2u);
        };
        ASSERT_TRUE(client.InitClient("127.0.0.1", fresh.port));
        ASSERT_TRUE(Pump(client, fresh, seen, [&] {
            return !fresh.received.empty() && fresh.received.back().bytes == Bytes{20, 3};
        }));
        std::vector<Bytes> expected;
        if (store) expected = {Bytes{23, 1}, Bytes{23, 2}};
        expected.push_back(Bytes{20, 3});
        ASSERT_EQ(fresh.received.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(fresh.received[i].bytes, expected[i]);
            EXPECT_EQ(fresh.received[i].channel, 0);
            EXPECT_NE(fresh.received[i].flags & ENET_PACKET_FLAG_RELIABLE, 0u);
        }
    }
}

TEST_F(ClientTransport, EachKindOfMessageTakesItsChannel) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);

    application::MsgInputBatch batch;
    batch.version = 7;
    batch.count = 1;
    application::MsgChatSend chat;
    chat.text = "salut";
    application::MsgInput input;
    input.tick = 5;
    EXPECT_GT(client.SendToServer(batch, true), 0u);
    EXPECT_GT(client.SendToServer(chat, true), 0u);
    EXPECT_GT(client.SendToServer(input, false), 0u);
    client.Flush();
    ASSERT_TRUE(Pump(client, server, reports, [&] { return server.received.size() == 3; }));
    EXPECT_EQ(server.received[0].bytes[0], 21);
    EXPECT_EQ(server.received[0].channel, 2);
    EXPECT_EQ(server.received[1].channel, 0);
    EXPECT_EQ(server.received[2].channel, 1);
    EXPECT_EQ(server.received[2].flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED), 0u);
}

TEST_F(ClientTransport, CommandsShareChannelZeroWithATwoChannelServer) {
    TestServer narrow(2);
    ClientNetworkAdapter client(WithStore(false));
    ASSERT_TRUE(client.InitClient("127.0.0.1", narrow.port));
    ASSERT_TRUE(Pump(client, narrow, reports, [&] { return !reports.connected.empty(); }));
    application::MsgInputBatch batch;
    batch.count = 1;
    EXPECT_GT(client.SendToServer(batch, true), 0u);
    client.Flush();
    ASSERT_TRUE(Pump(client, narrow, reports, [&] { return !narrow.received.empty(); }));
    EXPECT_EQ(narrow.received[0].bytes[0], 21);
    EXPECT_EQ(narrow.received[0].channel, 0);
}

TEST_F(ClientTransport, ASendThatDoesNotLeaveIsNeverReportedAsSent) {
    ClientNetworkAdapter client(WithStore(false));
    const application::MsgNetworkCapabilities capabilities{3};
    EXPECT_EQ(client.SendToServer(capabilities, true), 0u) << "no host yet";
    ASSERT_TRUE(client.InitClient("127.0.0.1", server.port));
    EXPECT_EQ(client.SendToServer(capabilities, true), 0u) << "still connecting";
    EXPECT_FALSE(client.RoundTripTimeMs().has_value());
    ASSERT_TRUE(Pump(client, server, reports, [&] { return !reports.connected.empty(); }));

    EXPECT_EQ(client.SendToServer(capabilities, true), 2u);
    EXPECT_EQ(client.Send(reports.connected[0], capabilities, true), 2u);
    EXPECT_EQ(client.Send(reports.connected[0] + 1, capabilities, true), 0u) << "no such peer";
    application::MsgInputBatch empty;  // a batch of no inputs has no encoding
    EXPECT_EQ(client.SendToServer(empty, true), 0u);
    // The round-trip time is known once the server has been heard from.
    ASSERT_TRUE(server.Send(Bytes{20, 5}, true));
    EXPECT_TRUE(Pump(client, server, reports, [&] { return client.RoundTripTimeMs().has_value(); }));

    client.Shutdown();
    EXPECT_EQ(client.SendToServer(capabilities, true), 0u);
    EXPECT_FALSE(client.RoundTripTimeMs().has_value());
}

TEST_F(ClientTransport, FragmentsAreReassembledIntoOneMessage) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);
    application::MsgSnapshot snapshot = netcode_test::MakeSnapshot(8, 16, 64, 64);
    const std::vector<Bytes> fragments = infra::adapters::EncodeSnapshotFragments(snapshot);
    ASSERT_GT(fragments.size(), 2u);
    for (auto it = fragments.rbegin(); it != fragments.rend(); ++it) ASSERT_TRUE(server.Send(*it, false));
    // A broken fragment is reported, not delivered.
    Bytes broken = fragments[0];
    broken[1] = 2;
    ASSERT_TRUE(server.Send(broken, false));

    ASSERT_TRUE(Pump(client, server, reports, [&] { return !reports.invalid.empty() && !reports.messages.empty(); }));
    ASSERT_EQ(reports.messages.size(), 1u);
    const auto* delivered = std::get_if<application::MsgSnapshot>(&reports.messages[0]);
    ASSERT_NE(delivered, nullptr);
    EXPECT_EQ(delivered->tick, snapshot.tick);
    EXPECT_EQ(delivered->playerCount, 16);
    EXPECT_EQ(reports.messageSizes[0], fragments[0].size());
    EXPECT_EQ(reports.invalid, std::vector<uint64_t>{broken.size()});
}

TEST_F(ClientTransport, ContentPacketsGoToTheTransferOnlyWhenOneRuns) {
    const Bytes offer = {24, 1, 2, 3};
    for (const bool store : {true, false}) {
        SCOPED_TRACE(store);
        TestServer fresh;
        Reports seen;
        ClientNetworkAdapter client(WithStore(store));
        ASSERT_TRUE(client.InitClient("127.0.0.1", fresh.port));
        ASSERT_TRUE(Pump(client, fresh, seen, [&] { return !fresh.connected.empty() && !seen.connected.empty(); }));
        ASSERT_TRUE(fresh.Send(offer, true));
        ASSERT_TRUE(fresh.Send(Bytes{20, 5}, true));  // a marker that always decodes
        ASSERT_TRUE(Pump(client, fresh, seen, [&] { return !seen.messages.empty(); }));
        EXPECT_EQ(seen.invalid.size(), store ? 0u : 1u);
        ASSERT_EQ(seen.messages.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<application::MsgNetworkCapabilities>(seen.messages[0]));
        EXPECT_EQ(client.LoadingProgress().received_bytes, 0u);
    }
}

TEST_F(ClientTransport, ShutdownFromACallbackEndsThePoll) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);
    ASSERT_TRUE(server.Send(Bytes{20, 5}, true));
    ASSERT_TRUE(server.Send(Bytes{20, 6}, true));
    // Let both packets reach the client's socket before it polls them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reports.onMessage = [&] { client.Shutdown(); };
    const application::NetworkCallbacks callbacks = reports.Callbacks();
    // The first service call waits for the first packet, however late it is.
    client.Poll(30000, callbacks);
    client.Poll(0, callbacks);
    EXPECT_EQ(reports.messages.size(), 1u);
}

// A caller busy inside a callback for longer than a link may stay silent (an
// arena's first scene on a slow machine) still acknowledges what the server
// sends meanwhile, so the server keeps it; what arrived is delivered in order
// by the next Poll, on the caller's thread.
TEST_F(ClientTransport, TheLinkIsKeptWhileTheCallerIsBusyInACallback) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> callbackThreads;
    bool acknowledged = false;
    size_t deliveredWhileBusy = 0;
    reports.onMessage = [&] {
        callbackThreads.push_back(std::this_thread::get_id());
        if (reports.messages.size() != 1) return;
        ASSERT_TRUE(server.Send(Bytes{20, 6}, true));
        ASSERT_TRUE(server.Send(Bytes{20, 7}, true));
        // Busy until the server hears back, or drops the silent client after
        // its own time-out; the limit only bounds a broken run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!acknowledged && server.disconnected.empty() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            server.Service();
            acknowledged = server.disconnected.empty() && server.Acknowledged();
        }
        deliveredWhileBusy = reports.messages.size();
    };
    ASSERT_TRUE(server.Send(Bytes{20, 5}, true));
    ASSERT_TRUE(Pump(client, server, reports, [&] { return reports.messages.size() == 3; }));
    EXPECT_TRUE(acknowledged) << "the server heard nothing from the busy client";
    EXPECT_EQ(deliveredWhileBusy, 1u) << "a callback ran while the caller was busy";
    EXPECT_TRUE(server.disconnected.empty());
    EXPECT_TRUE(reports.disconnected.empty());
    std::vector<int> order;
    for (const application::NetworkMessage& message : reports.messages) {
        const auto* capabilities = std::get_if<application::MsgNetworkCapabilities>(&message);
        order.push_back(capabilities != nullptr ? static_cast<int>(capabilities->version) : -1);
    }
    EXPECT_EQ(order, (std::vector<int>{5, 6, 7}));
    for (const std::thread::id id : callbackThreads) EXPECT_EQ(id, caller);
}

// What a busy caller's keeper holds is bounded: past its limit the packets
// that came unreliably are dropped, as a lossy network may drop them, and the
// reliable ones are still delivered.
TEST_F(ClientTransport, AKeeperHoldsBoundedUnreliableTrafficAndEveryReliableMessage) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);
    const size_t unreliable = ClientNetworkAdapter::kMaxHeldEvents + 500;
    bool acknowledged = false;
    reports.onMessage = [&] {
        if (reports.messages.size() != 1) return;
        for (size_t i = 0; i < unreliable; ++i) server.Queue(Bytes{20, 6}, false);
        server.Queue(Bytes{20, 7}, true);
        server.Flush();
        // Busy until the reliable one behind them all has been taken.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!acknowledged && server.disconnected.empty() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            server.Service();
            acknowledged = server.disconnected.empty() && server.Acknowledged();
        }
    };
    ASSERT_TRUE(server.Send(Bytes{20, 5}, true));
    // The Poll that ran the busy callback goes on with what the keeper held
    // meanwhile, so the Pump that sees the acknowledgement has delivered it all.
    ASSERT_TRUE(Pump(client, server, reports, [&] { return acknowledged; }));
    ASSERT_FALSE(reports.messages.empty());
    const auto* last = std::get_if<application::MsgNetworkCapabilities>(&reports.messages.back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->version, 7) << "the reliable message is delivered after the held ones";
    // The link's throttle never drops what the server sends and loopback loses
    // nothing, so exactly the limit's worth of unreliable ones was held,
    // between the first message and the reliable one.
    EXPECT_EQ(reports.messages.size(), ClientNetworkAdapter::kMaxHeldEvents + 2);
}

// A clock the test moves on: the steady clock plus a shift.
struct ShiftedClock {
    std::atomic<int64_t> shiftMs{0};
    ClientNetworkAdapter::ClockFunction Function() {
        return [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(shiftMs.load()); };
    }
};

// The keeper stands in for a long frame, not for a client that stopped: a
// caller away for 15 s keeps its link, one away past the bound is left to the
// server's time-out. The keeper's clock is moved on, so no test waits those
// seconds; the server gives a silent client 1 s instead of the game's 30 s
// where it should drop it, and 5 s where it should not.
TEST_F(ClientTransport, TheKeeperKeepsTheLinkOnlyUpToItsBound) {
    struct Case {
        const char* name;
        int64_t awayMs;
        bool dropped;
    };
    const Case cases[] = {
        {"15 s", 15000, false},
        {"just short of the bound", ClientNetworkAdapter::kKeeperBoundMs - 1000, false},
        {"at the bound", ClientNetworkAdapter::kKeeperBoundMs, true},
        {"far past the bound", 10 * ClientNetworkAdapter::kKeeperBoundMs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer fresh;
        Reports seen;
        ShiftedClock clock;
        ClientNetworkAdapter client(WithStore(false), clock.Function());
        ASSERT_TRUE(client.InitClient("127.0.0.1", fresh.port));
        ASSERT_TRUE(Pump(client, fresh, seen, [&] { return !seen.connected.empty() && !fresh.connected.empty(); }));
        fresh.TimeOutAfter(c.dropped ? 1000 : 5000);
        bool acknowledged = false;
        seen.onMessage = [&] {
            if (seen.messages.size() != 1) return;
            clock.shiftMs = c.awayMs;
            ASSERT_TRUE(fresh.Send(Bytes{20, 6}, true));
            // Away until the server hears back or gives the client up; the
            // limit only bounds a broken run.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!acknowledged && fresh.disconnected.empty() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                fresh.Service();
                acknowledged = fresh.disconnected.empty() && fresh.Acknowledged();
            }
        };
        ASSERT_TRUE(fresh.Send(Bytes{20, 5}, true));
        ASSERT_TRUE(Pump(client, fresh, seen, [&] { return acknowledged || !fresh.disconnected.empty(); }));
        EXPECT_EQ(fresh.disconnected.size(), c.dropped ? 1u : 0u);
        EXPECT_EQ(acknowledged, !c.dropped);
    }
}

// A flood of reliable data while the caller is busy: the keeper takes it only
// up to the link's cap on waiting data, counting what it holds, and ENet
// leaves the rest unacknowledged for the server to send again; once the caller
// is back everything arrives, in order. The cap is lowered to 1 MiB here so
// that the flood crosses it in a second: the keeper acknowledges a window of
// data a beat, which would take half a minute for the link's 32 MiB.
TEST_F(ClientTransport, AFloodDuringALongFrameStaysWithinTheWaitingDataCap) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);
    size_t cap = 0;
    client.TuneServerPeer([&](ENetPeer* peer) {
        cap = peer->host->maximumWaitingData;
        peer->host->maximumWaitingData = 1 << 20;
    });
    EXPECT_EQ(cap, ClientNetworkAdapter::kMaxWaitingDataBytes) << "the link's own cap";
    cap = 1 << 20;
    constexpr size_t kMessage = 64 * 1024;
    constexpr int kMessages = 48;  // three times the cap
    size_t mostTaken = 0;
    reports.onMessage = [&] {
        if (reports.messages.size() != 1) return;
        for (int i = 0; i < kMessages; ++i) {
            // Sizes that tell the messages apart; the first byte names no message.
            Bytes bytes(kMessage + static_cast<size_t>(i), 0);
            bytes[0] = 0xEE;
            server.Queue(bytes, true);
        }
        server.Flush();
        const size_t flood = static_cast<size_t>(kMessages) * kMessage + kMessages * (kMessages - 1) / 2;
        // Busy until the taken data has reached the cap and then stayed for a
        // second, or has gone past it by more than one message; the limit
        // only bounds a broken run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::optional<std::chrono::steady_clock::time_point> reached;
        while (server.disconnected.empty() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            server.Service();
            const size_t taken = flood - server.UnacknowledgedBytes();
            mostTaken = std::max(mostTaken, taken);
            if (taken > cap + kMessage + kMessages) break;
            if (!reached && taken + kMessage >= cap) reached = std::chrono::steady_clock::now();
            if (reached && std::chrono::steady_clock::now() - *reached > std::chrono::seconds(1)) break;
        }
    };
    ASSERT_TRUE(server.Send(Bytes{20, 5}, true));
    ASSERT_TRUE(Pump(client, server, reports,
                     [&] { return reports.invalid.size() == static_cast<size_t>(kMessages); }));
    EXPECT_TRUE(server.disconnected.empty());
    EXPECT_GE(mostTaken + kMessage, cap) << "the keeper took no part of the flood";
    EXPECT_LE(mostTaken, cap + kMessage + kMessages) << "the keeper held more than the cap allows";
    std::vector<uint64_t> sizes;
    for (int i = 0; i < kMessages; ++i) sizes.push_back(kMessage + static_cast<uint64_t>(i));
    EXPECT_EQ(reports.invalid, sizes);
    // Delivered, the held data no longer counts against the cap.
    size_t waiting = 1;
    client.TuneServerPeer([&](ENetPeer* peer) { waiting = peer->totalWaitingData; });
    EXPECT_EQ(waiting, 0u);
}

TEST_F(ClientTransport, ASecondInitClientLeavesTheFirstServer) {
    ClientNetworkAdapter client(WithStore(false));
    Connect(client);
    TestServer second;
    ASSERT_TRUE(client.InitClient("127.0.0.1", second.port));
    ASSERT_TRUE(Pump(client, second, reports, [&] { return reports.connected.size() == 2; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.disconnected.empty() && std::chrono::steady_clock::now() < deadline) {
        server.Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(second.connected.size(), 1u);
}

TEST_F(ClientTransport, UnresolvableNameLeavesNoHost) {
    ClientNetworkAdapter client(WithStore(true));
    EXPECT_FALSE(client.InitClient("no-such-host.invalid", server.port));
    client.Poll(0, reports.Callbacks());
    EXPECT_EQ(client.SendToServer(application::MsgNetworkCapabilities{3}, true), 0u);
    EXPECT_FALSE(client.RoundTripTimeMs().has_value());
}

TEST(NetHost, FragmentsGoUnsequencedAndUnknownPeersTakeNothing) {
    ASSERT_EQ(kNetReady, 0);
    TestServer server;
    // A raw client, to see ENet's flags and channels on arrival.
    ENetHost* raw = enet_host_create(nullptr, 1, 3, 0, 0);
    ASSERT_NE(raw, nullptr);
    enet_host_compress_with_range_coder(raw);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = server.port;
    ENetPeer* peer = enet_host_connect(raw, &address, 3, 0);
    ASSERT_NE(peer, nullptr);
    std::vector<Packet> got;
    auto pump = [&](size_t want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
            server.Service();
            ENetEvent event{};
            while (enet_host_service(raw, &event, 1) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    got.push_back({0, event.channelID, event.packet->flags,
                                   Bytes(event.packet->data, event.packet->data + event.packet->dataLength)});
                    enet_packet_destroy(event.packet);
                }
            }
        }
    };
    pump(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.connected.empty() && std::chrono::steady_clock::now() < deadline) {
        server.Service();
        ENetEvent event{};
        enet_host_service(raw, &event, 1);
    }
    ASSERT_EQ(server.connected.size(), 1u);

    const Bytes fragment = infra::adapters::EncodeSnapshotFragments(netcode_test::MakeSnapshot(5, 1, 0, 0))[0];
    ASSERT_TRUE(server.Send(fragment, false));
    ASSERT_TRUE(server.Send(Bytes{9, 0, 0}, true));
    pump(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].channel, 1);
    EXPECT_NE(got[0].flags & ENET_PACKET_FLAG_UNSEQUENCED, 0u);
    EXPECT_EQ(got[1].channel, 2);

    infra::NetHost none;
    EXPECT_FALSE(none.Send(0, fragment.data(), fragment.size(), false));
    enet_peer_reset(peer);
    enet_host_destroy(raw);
}

}  // namespace

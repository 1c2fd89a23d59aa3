/*
 * Checks the bot tooling in parts and then as a whole: the input pattern and its batches, the
 * malformed samples, the hostile clients, a lossy datagram relay over loopback sockets, the
 * parsing of the server's timing line, and last two bots playing on a real server process. The
 * relay test runs an echo thread beside the test thread, and the two share only atomics and the
 * echo socket. The server tests keep one order: start the server, connect, wait for the joins,
 * open the measuring window, run, leave, stop the server, and only then read its output.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <thread>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bots/bot_input.h"
#include "bench/bots/lossy_relay.h"
#include "bench/bots/malformed_packets.h"
#include "bench/bots/server_runner.h"
#include "bench/bots/swarm.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/net_host.h"
#include "tests/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Counts a press only when the button goes from zero to nonzero, so holding it over several steps
// is one press: 0, 1, 1, 0, 1 gives 2.
uint32_t Rises(signed char before, signed char now) { return before == 0 && now != 0 ? 1 : 0; }

// Recounts the presses from the button states and compares them with the counters each input
// carries.
TEST(BotInput, PlaysEveryMoveAndCountsEachPress) {
    bots::BotInputPattern pattern;
    pattern.seed = 3;
    // Stands for the input before step 1, so the first step is compared like the later ones.
    application::MsgInput previous;
    uint32_t fires = 0;
    uint32_t hooks = 0;
    uint32_t jumps = 0;
    bool left = false;
    bool right = false;
    for (uint32_t step = 1; step <= 600; ++step) {
        const application::MsgInput input = bots::NextBotInput(pattern);
        // Ticks start at 1 and have no gap.
        ASSERT_EQ(input.tick, step);
        fires += Rises(previous.input.fire, input.input.fire);
        hooks += Rises(previous.input.hook, input.input.hook);
        jumps += Rises(previous.input.jump, input.input.jump);
        // The counters run from the start of the pattern and are not per step, so they are
        // compared with the running totals.
        EXPECT_EQ(input.firePresses, fires);
        EXPECT_EQ(input.hookPresses, hooks);
        EXPECT_EQ(input.jumpPresses, jumps);
        // Opposite directions never come in the same input, though each must turn up at some step,
        // as checked after the loop.
        EXPECT_FALSE(input.input.left && input.input.right);
        left = left || input.input.left;
        right = right || input.input.right;
        previous = input;
    }
    EXPECT_TRUE(left && right);
    // A pattern that never pressed anything would pass the comparisons above as 0 == 0; these
    // minimums rule that out.
    EXPECT_GT(fires, 5u);
    EXPECT_GT(hooks, 5u);
    EXPECT_GT(jumps, 5u);
}

// Nine inputs are made in all, in two portions, to try a batch both under and over its limit of
// six.
TEST(BotInput, BatchCarriesTheNewestSixOldestFirst) {
    bots::BotInputPattern pattern;
    std::deque<application::MsgInput> recent;
    for (int i = 0; i < 2; ++i) recent.push_back(bots::NextBotInput(pattern));
    // With fewer than six inputs waiting, the batch holds just those there are.
    EXPECT_EQ(bots::BuildInputBatch(recent, 8, 4, 90).count, 2);
    for (int i = 0; i < 7; ++i) recent.push_back(bots::NextBotInput(pattern));
    // The queue now holds ticks 1 to 9, so the newest six are 4 to 9.
    const application::MsgInputBatch batch = bots::BuildInputBatch(recent, 8, 4, 90);
    ASSERT_EQ(batch.count, 6);
    EXPECT_EQ(batch.version, 8);
    EXPECT_EQ(batch.mapGeneration, 4u);
    EXPECT_EQ(batch.lastSnapshotTick, 90u);
    // Index 0 holds tick 4 and index 5 holds tick 9.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(batch.inputs[i].tick, 4u + static_cast<uint32_t>(i));
    EXPECT_FALSE(infra::adapters::EncodeNetworkMessage(batch).empty());
}

// A truncated packet must really be broken: a prefix that still decoded
// would test nothing. Cosmetic requests and player cosmetics are left out:
// their length tells their layout version, so some prefixes are older
// layouts, on purpose.
TEST(MalformedPackets, SamplesCoverEveryClientReachableIdAndNoPrefixDecodes) {
    const std::vector<bots::Packet> samples = bots::SamplePackets();
    // Indexed by the first byte of a packet, its wire id, so 256 flags cover every value.
    std::vector<bool> ids(256, false);
    for (const bots::Packet& sample : samples) {
        ASSERT_FALSE(sample.empty());
        // Marked before decoding, so a sample that does not decode still counts as covering its
        // id.
        ids[sample[0]] = true;
        application::NetworkMessage message;
        // A sample that is already broken at full length has no prefixes worth checking.
        if (!infra::adapters::DecodeNetworkMessage(sample.data(), sample.size(), message)) continue;
        // These two ids are already marked as covered; only the prefix loop is skipped for them.
        if (sample[0] == 37 || sample[0] == 38) continue;
        // Tries each shorter length but zero: a sample of 5 bytes is cut to 1, 2, 3 and 4.
        for (size_t length = 1; length < sample.size(); ++length) {
            EXPECT_FALSE(infra::adapters::DecodeNetworkMessage(sample.data(), length, message))
                << "id " << int(sample[0]) << " cut to " << length << " of " << sample.size();
        }
    }
    for (int id = 1; id <= 38; ++id) {
        if (id == 31) continue;  // never used
        EXPECT_TRUE(ids[id]) << "no sample of wire id " << id;
    }
}

// A client whose connection never opens sends nothing, and its counts say so.
TEST(HostileClient, CountsOnlyWhatItSent) {
    // Bound but never read: the kernel takes datagrams for this port, yet nobody answers, so no
    // connection can be completed.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, which lets the kernel pick a free one; getsockname then tells
    // which.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const std::vector<bots::Packet> samples = bots::SamplePackets();
    for (const bots::HostileRole role :
         {bots::HostileRole::Garbage, bots::HostileRole::InputFlood, bots::HostileRole::ChatFlood}) {
        bots::HostileClient client(role, 7, samples);
        ASSERT_TRUE(client.Start(ntohs(address.sin_port)));
        // Five rounds at times 0 to 0.08, each polling the connection before acting on it.
        for (int step = 0; step < 5; ++step) {
            client.Poll(0.02 * step);
            client.Step(0.02 * step);
        }
        // A role that raised a counter before checking for an open connection would show up in one
        // of these.
        const bots::HostileCounts& counts = client.Counts();
        const char* name = bots::HostileRoleName(role);
        EXPECT_EQ(counts.connections, 0u) << name;
        EXPECT_EQ(counts.packets, 0u) << name;
        EXPECT_EQ(counts.inputs, 0u) << name;
        EXPECT_EQ(counts.batches, 0u) << name;
        EXPECT_EQ(counts.chats, 0u) << name;
        EXPECT_EQ(counts.other_messages, 0u) << name;
        for (const uint64_t malformed : counts.malformed) EXPECT_EQ(malformed, 0u) << name;
    }
    close(silent);
}

// A datagram socket on a free port of 127.0.0.1, waiting at most 20 ms per receive.
int LoopbackSocket(uint16_t& port) {
    // Close-on-exec keeps the socket out of any program this process starts, such as the server of
    // later tests.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // The time limit lets a thread blocked in a receive come back regularly and look at its stop
    // flag.
    timeval wait{0, 20000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The caller owns the descriptor and has to close it.
    return fd;
}

// Takes the port in host order, as LoopbackSocket gives it. The datagram leaves from the port fd
// is bound to, which is where the answer comes back.
void SendTo(int fd, uint16_t port, const std::string& text) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Two clients behind the relay, an echo server before it: each client gets
// back only its own datagrams, unchanged, and the relay drops about the share
// it was told to, either way.
TEST(LossyRelay, EachClientGetsItsOwnDatagramsBackLessTheLoss) {
    uint16_t serverPort = 0;
    // The echo server comes first, because the relay needs its port to start.
    const int echo = LoopbackSocket(serverPort);
    bots::LossyRelay relay;
    std::string error;
    ASSERT_TRUE(relay.Start(serverPort, {1.0, 1.0, 0.3, 7}, error)) << error;

    constexpr int kEach = 500;
    uint16_t ports[2] = {};
    const int clients[2] = {LoopbackSocket(ports[0]), LoopbackSocket(ports[1])};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> echoed{0};
    // Answers go to the address each datagram came from, which is the relay and not the client, so
    // every echo passes the relay a second time.
    std::thread echoing([&] {
        char buffer[64];
        while (!stop) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t size =
                ::recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // A timed-out receive returns -1 and leads back to the check of the stop flag.
            if (size <= 0) continue;
            ::sendto(echo, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), length);
            // Counted after the send, so for a moment the relay may have handled an echo that is
            // not counted yet.
            ++echoed;
        }
    });
    // What comes back is read while sending too: left unread until the end,
    // the echoes can overflow the clients' socket buffers on a loaded machine,
    // and a datagram the kernel drops there keeps the counts short forever.
    std::vector<std::string> back[2];
    // MSG_DONTWAIT overrides the 20 ms limit, so this empties both sockets and returns at once.
    auto drain = [&] {
        char buffer[64];
        for (int c = 0; c < 2; ++c) {
            ssize_t size = 0;
            while ((size = ::recv(clients[c], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
                back[c].emplace_back(buffer, static_cast<size_t>(size));
            }
        }
    };
    for (int i = 0; i < kEach; ++i) {
        // The text names its sender, as in "client1-42", so a datagram handed to the wrong client
        // can be recognised.
        for (int c = 0; c < 2; ++c) SendTo(clients[c], relay.Port(), "client" + std::to_string(c) + "-" + std::to_string(i));
        // No burst beyond what the relay's socket holds: every 50 pairs wait
        // until the relay has taken them (what it handled, less the echoes).
        if (i % 50 == 49) {
            // Both clients together: after i = 49 it is 100.
            const uint64_t sent = 2 * static_cast<uint64_t>(i + 1);
            // At most 30000 waits of 2 ms, about a minute. Running out is no failure here; the
            // deadline further down decides.
            for (int wait = 0; wait < 30000; ++wait) {
                const bots::RelayCounts counts = relay.Counts();
                if (counts.forwarded + counts.dropped >= sent + echoed.load()) break;
                drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            drain();
        }
    }
    // Done once every datagram sent and every echo was passed or dropped, and
    // what was passed back has arrived.
    drain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
        const bots::RelayCounts counts = relay.Counts();
        const uint64_t answers = echoed.load();
        // The relay handles the 1000 datagrams sent plus every echo, and of those it forwarded, as
        // many as were echoed went to the server. With 700 echoed and 490 returned, it forwarded
        // 1190 and dropped 510, 1700 in all, and 1190 - 700 = 490 are back. The second condition
        // is needed too: before the echo thread has answered anything, 1000 handled and 0 echoed
        // already meet the first.
        if (counts.forwarded + counts.dropped == 2 * kEach + answers &&
            back[0].size() + back[1].size() == counts.forwarded - answers) {
            break;
        }
        for (int c = 0; c < 2; ++c) {
            // This receive may block for up to 20 ms, which also keeps the loop from spinning.
            const ssize_t size = ::recv(clients[c], buffer, sizeof buffer, 0);
            if (size > 0) back[c].emplace_back(buffer, static_cast<size_t>(size));
        }
    }
    // The echo thread sees the flag within one receive timeout. It must be joined before the
    // sockets are closed, since it still uses one of them.
    stop = true;
    echoing.join();
    relay.Stop();
    for (int fd : {echo, clients[0], clients[1]}) ::close(fd);

    const bots::RelayCounts settled = relay.Counts();
    // Fails when the loop above ran out of time instead of settling, and prints the counts that
    // did not add up.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "passed " << settled.forwarded << ", dropped " << settled.dropped << ", echoed " << echoed.load()
        << ", back " << back[0].size() + back[1].size();
    for (int c = 0; c < 2; ++c) {
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix.
        for (const std::string& text : back[c]) EXPECT_EQ(text.rfind("client" + std::to_string(c) + "-", 0), 0u) << text;
        // 70 % each way: 245 of 500 expected, some 11 either side at one deviation.
        EXPECT_GT(back[c].size(), 180u);
        // The bounds lie 65 either side of 245, almost six deviations, so ordinary variation in
        // the losses stays inside.
        EXPECT_LT(back[c].size(), 310u);
    }
    EXPECT_GT(settled.dropped, 0u);
}

// The three counts in the sample differ (90, 91, 92), so fields read in the wrong order would be
// noticed.
TEST(ServerRunner, ReadsTheTickTimingLine) {
    const auto report = bots::ParseTickReport(
        "[Server] Shutdown requested.\n[Server] Tick timing: 90 turns, 91 steps of 92 due in 1.781 s; tick cost "
        "median 0.415 ms, p99 0.612 ms, max 0.613 ms.\n");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->turns, 90u);
    EXPECT_EQ(report->steps, 91u);
    EXPECT_EQ(report->steps_due, 92u);
    EXPECT_DOUBLE_EQ(report->p99_ms, 0.612);
    // The right beginning without the figures gives no report at all, not one filled with zeros.
    EXPECT_FALSE(bots::ParseTickReport("[Server] Tick timing: broken"));
}

// Two bots on the real server: both are seated, stream their inputs (the
// snapshots show their robots consuming them) and read a snapshot per tick.
TEST(BotClient, JoinsTheRealServerAndPlays) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array, and it holds
    // the real path afterwards.
    char folder[] = "/tmp/zm-bots-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    bots::ServerRunner server;
    bots::ServerLaunch launch;
    launch.program = fs::path(ZM_BINARY_DIR) / "server" / "zelmoran_server";
    launch.folder = folder;
    std::string error;
    ASSERT_TRUE(server.Start(launch, error)) << error;

    bots::Swarm swarm;
    for (uint32_t i = 0; i < 2; ++i) ASSERT_TRUE(swarm.AddBot("bot", i, bots::BotThrottle::Off).Connect(server.Port()));
    ASSERT_TRUE(bots::WaitForJoins(swarm, 15.0));
    // Opened only after both bots have joined, so the window's counts leave out the joining.
    for (auto& bot : swarm.bots) bot->BeginWindow(swarm.Now());
    swarm.Run(1.5);

    for (const auto& bot : swarm.bots) {
        const bots::BotState& state = bot->State();
        EXPECT_NE(state.slot, -1);
        EXPECT_EQ(state.snapshot_version, 8);
        EXPECT_GT(state.own_input_sequence, 0);
        // More than 40 in 1.5 s asks for a rate of about 27 per second or better.
        EXPECT_GT(state.window.snapshots, 40u);
        EXPECT_GT(state.window.batches_sent, 40u);
        // Traffic totals include the joining, so they are compared with the totals noted when the
        // window opened.
        const infra::WireTraffic traffic = bot->Traffic();
        EXPECT_GT(traffic.received_bytes, state.window.traffic_at_start.received_bytes);
        EXPECT_GT(traffic.sent_bytes, state.window.traffic_at_start.sent_bytes);
    }
    EXPECT_NE(swarm.bots[0]->State().slot, swarm.bots[1]->State().slot);
    // The bots leave while the server still runs; the server must then stop within the limit and
    // return 0.
    swarm.Leave();
    EXPECT_EQ(server.Stop(20.0), 0) << server.Errors();
    // The timing line is part of the shutdown output, so it can be parsed only after Stop.
    const auto report = bots::ParseTickReport(server.Output());
    ASSERT_TRUE(report) << server.Output();
    EXPECT_GT(report->steps, 50u);
    EXPECT_GT(server.CpuSeconds(), 0.0);
    // With an error code, a failed cleanup neither throws nor fails the test.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// A duel on the shipped crossing, dressed as it ships: the real server loads
// it and two players join, play and get their snapshots.
TEST(BotClient, ADuelIsPlayedOnTheDressedCrossing) {
    char folder[] = "/tmp/zm-bots-duel-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    fs::create_directories(fs::path(folder) / "maps");
    // The map is named by a relative path, so it is copied to that same path under the launch
    // folder.
    fs::copy_file(fs::path(ZM_BUILD_DATA_DIR) / "maps" / "la-traverse.zmmap", fs::path(folder) / "maps" / "la-traverse.zmmap");
    bots::ServerRunner server;
    bots::ServerLaunch launch;
    launch.program = fs::path(ZM_BINARY_DIR) / "server" / "zelmoran_server";
    launch.folder = folder;
    launch.max_players = 2;
    launch.map = "maps/la-traverse.zmmap";
    std::string error;
    ASSERT_TRUE(server.Start(launch, error)) << error;

    bots::Swarm swarm;
    for (uint32_t i = 0; i < 2; ++i) ASSERT_TRUE(swarm.AddBot("duellist", i, bots::BotThrottle::Off).Connect(server.Port()));
    ASSERT_TRUE(bots::WaitForJoins(swarm, 15.0));
    for (auto& bot : swarm.bots) bot->BeginWindow(swarm.Now());
    swarm.Run(2.0);
    for (const auto& bot : swarm.bots) {
        EXPECT_NE(bot->State().slot, -1);
        EXPECT_GT(bot->State().window.snapshots, 40u);
    }
    swarm.Leave();
    EXPECT_EQ(server.Stop(20.0), 0) << server.Errors();
    // Joins and snapshots alone would not show which map was played; this line of the output does.
    EXPECT_NE(server.Output().find("Loaded map: maps/la-traverse.zmmap"), std::string::npos) << server.Output();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

/*
 * Drives the server probe adapter through Begin, Poll and Cancel on the test thread while a probe
 * callable reports from another thread. Begin takes a request id and address texts, answers the
 * malformed ones itself and hands the others to the callable, whose reports come out of Poll as
 * results. Most tests plug in a scripted callable to force one situation: too many targets, a
 * replaced or cancelled round, an exception, a name lookup that hangs. The last test uses the real
 * ENet probe against two loopback sockets.
 */
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "infra/adapters/server_probe_adapter.h"

namespace {

using application::client::ServerProbeResult;
using infra::adapters::ParseProbeTarget;
using infra::adapters::ProbeReport;
using infra::adapters::ServerProbeAdapter;
using infra::adapters::ServerProbeTarget;
using Clock = std::chrono::steady_clock;

// Runs while the program starts, before the tests. The ENet test asserts that the value is 0,
// ENet's sign of success.
const int kEnetReady = enet_initialize();

// Waits far longer than any loaded machine needs for `want` results.
std::vector<ServerProbeResult> DrainFor(ServerProbeAdapter& probe, size_t want,
                                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // Returns what has arrived when the limit runs out, possibly fewer than `want`, so callers
    // assert the size before indexing. It also stops at `want`, which is why tests poll once more
    // to show that no extra result follows.
    std::vector<ServerProbeResult> results;
    const auto deadline = Clock::now() + limit;
    while (results.size() < want && Clock::now() < deadline) {
        if (auto result = probe.Poll()) {
            results.push_back(*result);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return results;
}

TEST(ServerProbeTarget, TextsSplitAtTheLastColon) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
    };
    // The port is decimal and must lie in 1 to 65535. Leading zeros are accepted in "00080", which
    // gives 80, while 65536 is one too many. In "a:b:8303" the earlier colon stays in the host.
    const Case cases[] = {
        {"example.org:1", true, "example.org", 1},
        {"10.0.0.1:80", true, "10.0.0.1", 80},
        {"h:65535", true, "h", 65535},
        {"a:b:8303", true, "a:b", 8303},
        {"h:00080", true, "h", 80},
        {"h:0", false, "", 0},
        {"h:65536", false, "", 0},
        {"h:123456", false, "", 0},
        {"h:", false, "", 0},
        {":8303", false, "", 0},
        {"h", false, "", 0},
        {"h:8a03", false, "", 0},
        {"h:-1", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ServerProbeTarget> target = ParseProbeTarget(4, c.text);
        ASSERT_EQ(target.has_value(), c.valid);
        // Refused texts have no target to look into; their host and port columns are placeholders.
        if (!target) continue;
        EXPECT_EQ(target->index, 4u);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
    }
}

TEST(ServerProbeAdapter, BadTextsAreAnsweredInsideBeginAndOnly32AreProbed) {
    // Both counters are atomic because the callable writes them on the worker thread while the
    // test thread reads them.
    std::atomic<size_t> probed{0};
    std::atomic<int> calls{0};
    ServerProbeAdapter probe([&](const std::vector<ServerProbeTarget>& targets, const std::atomic<bool>&,
                                 const ProbeReport& report) {
        ++calls;
        probed = targets.size();
        for (const ServerProbeTarget& t : targets) report(t.index, true, 12);
    });
    // Every text invalid: answered at once, the worker never starts.
    probe.Begin(1, {"nope", "h:0", ":1"});
    // This loop does not wait, so it finds three results only if they were queued before Begin
    // returned.
    std::vector<ServerProbeResult> immediate;
    while (auto r = probe.Poll()) immediate.push_back(*r);
    ASSERT_EQ(immediate.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(immediate[i].requestId, 1u);
        EXPECT_EQ(immediate[i].index, i);
        EXPECT_FALSE(immediate[i].reachable);
        EXPECT_FALSE(immediate[i].roundTripMs.has_value());
    }
    EXPECT_EQ(calls, 0);

    std::vector<std::string> forty;
    // All 40 texts are valid. Targets 0 to 31 reach the callable and are reported with 12 ms; 32
    // to 39 still get a result each, unreachable and without a round trip.
    for (int i = 0; i < 40; ++i) forty.push_back("host" + std::to_string(i) + ":8303");
    probe.Begin(2, forty);
    const std::vector<ServerProbeResult> results = DrainFor(probe, 40);
    ASSERT_EQ(results.size(), 40u);
    EXPECT_EQ(probed, 32u);
    std::map<uint64_t, ServerProbeResult> byIndex;
    for (const ServerProbeResult& r : results) {
        EXPECT_EQ(r.requestId, 2u);
        // emplace refuses a key that is already there, so a second result for an index fails here
        // instead of overwriting the first.
        EXPECT_TRUE(byIndex.emplace(r.index, r).second) << "one result per index";
    }
    for (uint64_t i = 0; i < 40; ++i) {
        EXPECT_EQ(byIndex.at(i).reachable, i < 32) << i;
        EXPECT_EQ(byIndex.at(i).roundTripMs.has_value(), i < 32) << i;
    }
    // Nothing more comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(probe.Poll().has_value());
}

// A probe that holds a round for host "a" until it is cancelled, then still
// tries to report; other rounds answer at once. The flags tell the test when
// the held round began and when its late reports are done.
struct StubbornProbe {
    void operator()(const std::vector<ServerProbeTarget>& targets, const std::atomic<bool>& cancelled,
                    const ProbeReport& report) {
        // The first target decides for the whole round, so the target list must not be empty.
        const bool held = targets[0].host == "a";
        if (held) {
            heldStarted = true;
            while (!cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Reports are made even after cancellation, on purpose: the adapter has to discard them,
        // not the callable.
        for (const ServerProbeTarget& t : targets) report(t.index, true, std::nullopt);
        // Set after the last report, so a test that sees the flag knows that no further report of
        // the held round is to come.
        if (held) heldReported = true;
    }
    std::atomic<bool> heldStarted{false};
    std::atomic<bool> heldReported{false};
};

// Gives up after 60 s and returns false, so a flag that is never set fails the test instead of
// hanging it.
bool AwaitFlag(const std::atomic<bool>& flag) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!flag.load()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ServerProbeAdapter, ANewRoundSilencesTheOldOne) {
    // The atomics make StubbornProbe impossible to copy, so the callable shares it by pointer. The
    // test keeps its own pointer to read the flags.
    auto stubborn = std::make_shared<StubbornProbe>();
    ServerProbeAdapter probe([stubborn](const auto& targets, const auto& cancelled, const auto& report) {
        (*stubborn)(targets, cancelled, report);
    });
    // "bad" is answered inside Begin and left unpolled, so round 1 has a waiting result as well as
    // a running probe when round 2 begins. Neither may show up later.
    probe.Begin(1, {"a:1", "bad"});
    ASSERT_TRUE(AwaitFlag(stubborn->heldStarted));
    probe.Begin(2, {"b:2"});
    const std::vector<ServerProbeResult> results = DrainFor(probe, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].requestId, 2u);
    EXPECT_TRUE(results[0].reachable);
    // Round 1 has made its late reports by now; none of them came through.
    ASSERT_TRUE(AwaitFlag(stubborn->heldReported));
    EXPECT_FALSE(probe.Poll().has_value());
}

TEST(ServerProbeAdapter, CancelDropsEverything) {
    auto stubborn = std::make_shared<StubbornProbe>();
    ServerProbeAdapter probe([stubborn](const auto& targets, const auto& cancelled, const auto& report) {
        (*stubborn)(targets, cancelled, report);
    });
    probe.Begin(1, {"a:1", "bad"});
    ASSERT_TRUE(AwaitFlag(stubborn->heldStarted));
    // The held probe loops until its cancelled flag is set, so the wait on the next line also
    // proves that Cancel passes the signal on.
    probe.Cancel();
    ASSERT_TRUE(AwaitFlag(stubborn->heldReported));
    EXPECT_FALSE(probe.Poll().has_value());
}

TEST(ServerProbeAdapter, AFailingProbeLeavesItsTargetsUnreachable) {
    // The first target has its answer before the exception. The second never gets a report, so its
    // unreachable result has to come from the adapter's handling of the throw.
    ServerProbeAdapter probe([](const auto& targets, const auto&, const ProbeReport& report) {
        report(targets[0].index, true, 3);
        report(targets[0].index, false, std::nullopt);  // a second answer is ignored
        throw std::runtime_error("socket trouble");
    });
    probe.Begin(9, {"a:1", "b:2"});
    const std::vector<ServerProbeResult> results = DrainFor(probe, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].reachable);
    EXPECT_EQ(results[0].roundTripMs, 3u);
    EXPECT_FALSE(results[1].reachable);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(probe.Poll().has_value());
}

TEST(ServerProbeAdapter, PendingNameLookupsDoNotHoldUpDestruction) {
    // A lookup that never ends on its own: a destructor that waited for it
    // would hang here.
    struct Lookups {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool released = false;
    };
    // Shared ownership keeps the mutex and the condition variable alive for a lookup thread that
    // may still be running when the test ends.
    auto lookups = std::make_shared<Lookups>();
    const auto stuckResolver = [lookups](const std::string&, uint32_t&) {
        std::unique_lock lock(lookups->mutex);
        ++lookups->started;
        lookups->changed.notify_all();
        lookups->changed.wait(lock, [&] { return lookups->released; });
        return false;
    };
    auto probe = std::make_unique<ServerProbeAdapter>(
        [stuckResolver](const auto& targets, const auto& cancelled, const auto& report) {
            infra::adapters::ProbeServersWithResolver(targets, cancelled, report, stuckResolver);
        });
    probe->Begin(1, {"slow.example:8303", "slower.example:8303"});
    {
        std::unique_lock lock(lookups->mutex);
        // Destruction has to begin in the middle of the first lookup; without this wait it could
        // come before any lookup had started.
        ASSERT_TRUE(lookups->changed.wait_for(lock, std::chrono::seconds(10), [&] { return lookups->started == 1; }));
    }
    std::promise<void> destroyed;
    std::future<void> returned = destroyed.get_future();
    // Destroying the adapter on its own thread turns a blocked destructor into a timeout that can
    // be reported.
    std::thread destroyer([&] {
        probe.reset();
        destroyed.set_value();
    });
    const bool prompt = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::lock_guard lock(lookups->mutex);
        EXPECT_EQ(lookups->started, 1) << "the second name is not looked up once the round is cancelled";
        // Releasing the lookup comes after `prompt` is measured and before the join. Earlier it
        // would hide a waiting destructor; later the join could block forever.
        lookups->released = true;
        lookups->changed.notify_all();
    }
    destroyer.join();
    EXPECT_TRUE(prompt) << "destruction waited for a pending name lookup";
}

// A silent UDP socket that never answers and a real ENet host that accepts.
TEST(ServerProbeWithEnet, ListeningServerIsReachableAndSilentOneTimesOut) {
    ASSERT_EQ(kEnetReady, 0);
    ENetAddress loopback{};
    enet_address_set_host_ip(&loopback, "127.0.0.1");
    // Port 0 lets the system pick a free port, which is read back below. The silent socket is
    // bound with the same address and gets a port of its own.
    loopback.port = 0;
    ENetHost* server = enet_host_create(&loopback, 4, 3, 0, 0);
    ASSERT_NE(server, nullptr);
    // An ENet host without a compressor drops compressed datagrams, so the probing side needs a
    // matching one for the handshake to succeed.
    enet_host_compress_with_range_coder(server);
    ENetAddress serverAddress{};
    enet_socket_get_address(server->socket, &serverAddress);

    // Binding keeps the port taken, so nothing else can answer on it; datagrams sent there are
    // simply never read.
    ENetSocket silent = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(silent, ENET_SOCKET_NULL);
    ASSERT_EQ(enet_socket_bind(silent, &loopback), 0);
    ENetAddress silentAddress{};
    enet_socket_get_address(silent, &silentAddress);

    std::atomic<bool> serving{true};
    std::thread serverThread([&] {
        while (serving) {
            ENetEvent event{};
            // ENet completes handshakes only while the host is serviced. The 5 ms limit lets the
            // thread notice soon that `serving` has been cleared.
            if (enet_host_service(server, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(event.packet);
            }
        }
    });

    ServerProbeAdapter probe(infra::adapters::ProbeServersWithEnet);
    const auto start = Clock::now();
    probe.Begin(5, {"127.0.0.1:" + std::to_string(serverAddress.port),
                    "localhost:" + std::to_string(silentAddress.port), "127.0.0.1:0"});
    const std::vector<ServerProbeResult> results = DrainFor(probe, 3);
    const auto elapsed = Clock::now() - start;
    serving = false;
    // The thread must be finished before the host is destroyed, since it uses the host until its
    // loop ends.
    serverThread.join();
    enet_host_destroy(server);
    enet_socket_destroy(silent);

    ASSERT_EQ(results.size(), 3u);
    std::map<uint64_t, ServerProbeResult> byIndex;
    for (const ServerProbeResult& r : results) byIndex[r.index] = r;
    EXPECT_EQ(results[0].index, 2u) << "the bad text is answered first, inside Begin";
    EXPECT_TRUE(byIndex.at(0).reachable);
    EXPECT_TRUE(byIndex.at(0).roundTripMs.has_value()) << "the handshake's round trip";
    EXPECT_FALSE(byIndex.at(1).reachable);
    EXPECT_FALSE(byIndex.at(1).roundTripMs.has_value());
    // The silent server is given up at the 2 s deadline, not before.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
}

}  // namespace

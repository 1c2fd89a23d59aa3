/*
 * Runs the server application from start to stop against a recording port, a fake clock and a
 * recording logger, and checks how options turn into limits, bind calls, log lines and exit codes.
 * A harness builds the application and keeps a raw pointer to the port it hands over; a test
 * adjusts that port if needed, calls Run and then reads what was recorded. Run comes to an end
 * because the default stop predicate counts how often it is asked, which fixes the number of turns
 * in advance.
 */
#include "application/server/server_application.h"

#include <gtest/gtest.h>

#include "application/server/account_admission_port.h"
#include "application/server/server_runtime_state.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"

namespace {

using application::server::ServerApplication;
using application::server::ServerOptions;
using zm_test::RecordingNetworkPort;

// An admission port that is present and never answers.
class NoAdmission : public application::server::AccountAdmissionPort {
public:
    std::optional<application::server::AdmissionChallenge> NewChallenge() override { return std::nullopt; }
    void Redeem(uint64_t, const application::MsgAccountProof&, const application::server::AdmissionChallenge&) override {}
    void CheckPlayers(uint64_t, const std::vector<application::server::PlayerCheckRequest>&) override {}
    std::optional<application::server::AdmissionResult> Poll() override { return std::nullopt; }
};

// The application is declared last and therefore destroyed first, while the repository, clock and
// logger it was built with still exist. The stop predicate captures this, so a harness must stay
// where it was constructed.
struct Harness {
    explicit Harness(ServerOptions options, int turns = 0) {
        if (!options.stop_requested) {
            // Allows two questions a turn. With turns = 3, asks 1 to 6 answer false and the
            // seventh answers true, which gives three polls; with turns = 0 the very first ask
            // stops the run. A loop that asked more or less often per turn would shift the poll
            // counts expected below.
            options.stop_requested = [this, turns]() { return ++asked > 2 * turns; };
        }
        auto owned = std::make_unique<RecordingNetworkPort>();
        // Must be taken before the move, which leaves the local pointer null.
        port = owned.get();
        app = std::make_unique<ServerApplication>(std::move(owned), repository, clock, logger, std::move(options),
                                                  std::filesystem::path());
    }
    bool Logged(const std::string& line) const {
        return std::find(logger.info.begin(), logger.info.end(), line) != logger.info.end();
    }

    int asked = 0;
    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    RecordingNetworkPort* port = nullptr;
    std::unique_ptr<ServerApplication> app;
};

TEST(ServerApplication, ClampsPlayersAndSizesTheReplayBuffer) {
    struct Case {
        int players;
        int replaySeconds;
        float telemetry;
        const char* clampLine;  // null: none
        uint32_t replayCapacity;
        const char* bufferLine;
    };
    // Capacity is the seconds, clamped to 1..300, times 50 frames: 20 gives 1000, 0 becomes 1 and
    // gives 50, 100000 becomes 300 and gives 15000. A telemetry interval of 0.01 is raised to
    // 0.05. Sixteen players sit exactly on the limit and produce no clamp line, while 17 does.
    const Case cases[] = {
        {0, 20, 0.25f, "[Server] Clamped max players to 1 (protocol limit: 16).", 1000,
         "[Server] Replay buffer: 20s (1000 frames), telemetry every 0.250000s."},
        {-3, 0, 0.01f, "[Server] Clamped max players to 1 (protocol limit: 16).", 50,
         "[Server] Replay buffer: 1s (50 frames), telemetry every 0.050000s."},
        {17, 300, 1.0f, "[Server] Clamped max players to 16 (protocol limit: 16).", 15000,
         "[Server] Replay buffer: 300s (15000 frames), telemetry every 1.000000s."},
        {16, 100000, 0.25f, nullptr, 15000, "[Server] Replay buffer: 300s (15000 frames), telemetry every 0.250000s."},
    };
    for (const Case& c : cases) {
        ServerOptions options;
        options.max_players = c.players;
        options.replay_buffer_seconds = c.replaySeconds;
        options.telemetry_broadcast_interval = c.telemetry;
        Harness h(options);
        EXPECT_EQ(h.app->Run(), 0);
        // Searches for a fragment rather than a full line, so the row with a null line proves that
        // no clamp message was logged with any number in it.
        const bool clamped = std::any_of(h.logger.info.begin(), h.logger.info.end(),
                                         [](const std::string& l) { return l.find("Clamped max players") != std::string::npos; });
        EXPECT_EQ(clamped, c.clampLine != nullptr) << c.players;
        if (c.clampLine) {
            EXPECT_TRUE(h.Logged(c.clampLine)) << c.players;
        }
        EXPECT_EQ(h.app->State().replay_capacity, c.replayCapacity) << c.replaySeconds;
        // Sixteen history entries per replay frame, even where the player count was clamped to 1:
        // 1000 frames give 16000.
        EXPECT_EQ(h.app->State().explosion_history_capacity, c.replayCapacity * 16) << c.replaySeconds;
        EXPECT_TRUE(h.Logged(c.bufferLine)) << c.replaySeconds;
        EXPECT_TRUE(h.Logged("[Server] Running at 50 Hz with max " +
                             std::to_string(h.app->State().options.max_players) + " players."));
    }
}

TEST(ServerApplication, BindsAsTheOptionsAsk) {
    struct Case {
        bool loopback;
        bool admission;
        bool local;
        int peerLimit;
    };
    // Admission raises the peer limit from 16 to 20 on an open bind. On loopback the limit stays
    // 16 even with admission, and the bind goes through InitLocalServer.
    const Case cases[] = {{false, false, false, 16}, {false, true, false, 20}, {true, true, true, 16}};
    for (const Case& c : cases) {
        NoAdmission admission;
        ServerOptions options;
        options.port = 5000;
        options.loopback_only = c.loopback;
        options.admission = c.admission ? &admission : nullptr;
        Harness h(options);
        EXPECT_EQ(h.app->Run(), 0);
        ASSERT_EQ(h.port->init_calls.size(), 1u);
        EXPECT_EQ(h.port->init_calls[0].local, c.local);
        EXPECT_EQ(h.port->init_calls[0].peer_limit, c.peerLimit);
        EXPECT_EQ(h.port->init_calls[0].port, 5000);
    }
}

TEST(ServerApplication, OnlyALocalSessionAcceptsLargePackets) {
    Harness configured(ServerOptions{});
    configured.app->Run();
    EXPECT_EQ(configured.port->packet_limit, application::kLargestClientPacketBytes);

    // The host token and loopback are set together here; the recorded limit then still reads 0,
    // its starting value, where the plain options above yield the client packet limit.
    ServerOptions session;
    session.host_token = std::string(32, 'a');
    session.loopback_only = true;
    Harness local(session);
    local.app->Run();
    EXPECT_EQ(local.port->packet_limit, 0u) << "the session host may upload a whole map";
}

TEST(ServerApplication, AStopAtTheFirstTurnRunsNoTickAndShutsDown) {
    ServerOptions options;
    uint16_t readyPort = 0;
    options.on_ready = [&](uint16_t port) { readyPort = port; };
    Harness h(options, 0);
    EXPECT_EQ(h.app->Run(), 0);
    // 4242 is what the recording port reports from BoundPort, so the callback is given the bound
    // port rather than the requested one.
    EXPECT_EQ(readyPort, 4242);
    EXPECT_TRUE(h.port->polls.empty());
    EXPECT_EQ(h.port->shutdowns, 1);
    EXPECT_EQ(h.logger.info.back(), "[Server] Shutdown requested.");
}

TEST(ServerApplication, RunsTicksUntilTheStopPredicateAnswers) {
    Harness h(ServerOptions{}, 3);
    EXPECT_EQ(h.app->Run(), 0);
    EXPECT_EQ(h.port->polls.size(), 3u);
    EXPECT_EQ(h.clock.sleeps, std::vector<double>(3, 0.001)) << "a port that never waits: one 1 ms sleep a turn";
}

// The first two blocks fail at different stages: missing admission ends the run before a bind is
// tried, and a failed bind ends it without a Shutdown call. The third supplies the admission port
// that the first lacked, so the same requirement now lets the server start.
TEST(ServerApplication, StartUpFailuresEndWithCodeOne) {
    {
        ServerOptions options;
        options.require_accounts = true;
        Harness h(options);
        EXPECT_EQ(h.app->Run(), 1);
        EXPECT_EQ(h.logger.errors, std::vector<std::string>{"[Server] Account admission is required but unavailable."});
        EXPECT_TRUE(h.port->init_calls.empty());
    }
    {
        Harness h(ServerOptions{});
        // Setting this after construction still works because the bind happens inside Run.
        h.port->bind_succeeds = false;
        EXPECT_EQ(h.app->Run(), 1);
        EXPECT_EQ(h.logger.errors, std::vector<std::string>{"[Server] Failed to create ENet host."});
        EXPECT_EQ(h.port->shutdowns, 0);
    }
    {
        NoAdmission admission;
        ServerOptions options;
        options.require_accounts = true;
        options.admission = &admission;
        Harness h(options);
        EXPECT_EQ(h.app->Run(), 0);
        EXPECT_TRUE(h.port->restricted) << "broadcasts reach admitted players only";
    }
}

}  // namespace

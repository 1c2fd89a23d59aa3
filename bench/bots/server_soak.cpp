// The dedicated server under hostile input: the real zelmoran_server on
// 127.0.0.1 with 16 slots, well-behaved bots that join and play, and for a
// bounded time hostile clients that send malformed packets of every wire id,
// floods of inputs and chat, and connect and disconnect in a hurry. Fails
// when the server ends, when it does not stop cleanly (so a sanitizer
// report fails it too), or when a well-behaved bot is dropped or stops
// receiving a snapshot every tick. Prints the counts. With a delay, a jitter
// or a loss the well-behaved bots reach the server through a seeded relay
// that holds or drops their datagrams either way; the snapshots they must
// see shrink by what the loss explains.
//
//   server_soak [--seconds S] [--good N] [--hostile N] [--delay MS] [--jitter MS] [--loss PERCENT]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bots/lossy_relay.h"
#include "bench/bots/server_runner.h"
#include "bench/bots/swarm.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 16;
constexpr double kJoinSeconds = 15.0;
constexpr double kWarmupSeconds = 1.0;
constexpr double kStepsPerSecond = 50.0;
// What a well-behaved bot must see on a loaded machine (two cores,
// sanitizers, the server and every client competing), where datagrams are
// late or lost now and then: a snapshot for 90 % of the ticks and never half
// a second without one. The bots switch ENet's packet throttle off, so that
// what they miss is what the server did not send, not ENet's congestion
// rule. The server itself must run 90 % of the steps due.
constexpr double kLeastSnapshotShare = 0.90;
constexpr uint32_t kLongestSnapshotGapTicks = 25;
constexpr double kLeastStepShare = 0.90;

struct SoakSettings {
    double seconds = 30.0;
    int good = 8;
    int hostile = 8;
    bots::RelaySettings relay;
    bool relayed = false;
};

bool ParseArguments(int argc, char** argv, SoakSettings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--seconds" && value >= 2) {
            settings.seconds = value;
        } else if (name == "--good" && value >= 1 && value <= kSlots) {
            settings.good = static_cast<int>(value);
        } else if (name == "--hostile" && value >= 0 && value <= 64) {
            settings.hostile = static_cast<int>(value);
        } else if (name == "--delay" && value >= 0 && value <= 10000) {
            settings.relay.delay_ms = value;
            settings.relayed = true;
        } else if (name == "--jitter" && value >= 0 && value <= 10000) {
            settings.relay.jitter_ms = value;
            settings.relayed = true;
        } else if (name == "--loss" && value >= 0 && value <= 100) {
            settings.relay.loss = value / 100.0;
            settings.relayed = true;
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

// The server tick as the well-behaved bots last saw it.
const char* const kMalformationNames[] = {"random", "truncated", "overlong", "corrupted", "bare id"};

}  // namespace

int main(int argc, char** argv) {
    SoakSettings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--good 1..16] [--hostile 0..64] [--delay MS] [--jitter MS] "
                     "[--loss PERCENT]\n",
                     argv[0]);
        return 2;
    }
    bots::ServerRunner server;
    fs::path folder;
    if (!bots::StartInTemporaryFolder(server, ZM_SERVER_PROGRAM, "server_soak", kSlots, folder)) return 1;

    bots::LossyRelay relay;
    uint16_t goodPort = server.Port();
    if (settings.relayed) {
        std::string error;
        if (!relay.Start(server.Port(), settings.relay, error)) {
            std::fprintf(stderr, "server_soak: %s\n", error.c_str());
            return 1;
        }
        goodPort = relay.Port();
    }
    // A snapshot of up to two fragments is lost when either is.
    const double leastSnapshotShare = kLeastSnapshotShare * (1.0 - settings.relay.loss) * (1.0 - settings.relay.loss);

    std::vector<std::string> failures;
    bots::Swarm swarm;
    for (int i = 0; i < settings.good; ++i) {
        swarm.AddBot("good" + std::to_string(i), static_cast<uint32_t>(i), bots::BotThrottle::Off).Connect(goodPort);
    }
    if (!bots::WaitForJoins(swarm, kJoinSeconds)) failures.push_back("not every well-behaved bot was welcomed");
    swarm.Run(kWarmupSeconds);

    for (auto& bot : swarm.bots) bot->BeginWindow(swarm.Now());
    std::vector<int32_t> sequencesBefore;
    for (const auto& bot : swarm.bots) sequencesBefore.push_back(bot->State().own_input_sequence);
    const uint32_t tickBefore = swarm.NewestSnapshotTick();
    const double start = swarm.Now();
    // The churning clients come a second later: their abrupt drops hold
    // server peers until ENet times them out, and the others should get in first.
    for (bool churn : {false, true}) {
        for (int i = 0; i < settings.hostile; ++i) {
            const auto role = static_cast<bots::HostileRole>(i % bots::kHostileRoles);
            if ((role == bots::HostileRole::Churn) != churn) continue;
            // Seeds such that the garbage senders alternate between compressed and plain hosts.
            const auto seed = static_cast<uint32_t>(1000 + i + i / bots::kHostileRoles);
            swarm.AddHostile(role, seed).Start(server.Port());
        }
        swarm.Run(churn ? settings.seconds - 1.0 : 1.0, [&server] { return server.Running(); });
    }
    const double window = swarm.Now() - start;
    const uint32_t tickAfter = swarm.NewestSnapshotTick();

    const bool endedEarly = !server.Running();
    if (endedEarly) {
        failures.push_back("the server ended during the soak (exit " + std::to_string(server.ExitCode().value_or(-1)) +
                           ")");
    }

    std::printf("server soak: %d well-behaved bots and %d hostile clients for %.1f s, 16 slots\n", settings.good,
                settings.hostile, window);
    for (size_t i = 0; i < swarm.bots.size(); ++i) {
        const bots::BotState& state = swarm.bots[i]->State();
        const bots::BotWindow& w = state.window;
        const uint64_t ticks = w.snapshots == 0 ? 0 : uint64_t{w.last_tick - w.first_tick} + 1;
        const double share = ticks == 0 ? 0.0 : static_cast<double>(w.snapshots) / static_cast<double>(ticks);
        std::printf("  good %-2zu slot %-2d snapshots %llu of %llu ticks (%.1f %%), longest gap %u, stale %llu, "
                    "batches %llu, input sequence %d -> %d, snapshot version %u%s\n",
                    i, state.slot, static_cast<unsigned long long>(w.snapshots), static_cast<unsigned long long>(ticks),
                    100.0 * share, w.longest_gap_ticks, static_cast<unsigned long long>(w.stale_snapshots),
                    static_cast<unsigned long long>(w.batches_sent), sequencesBefore[i], state.own_input_sequence,
                    unsigned{state.snapshot_version}, state.lost ? ", CONNECTION LOST" : "");
        const std::string who = "well-behaved bot " + std::to_string(i);
        if (state.lost || !state.connected) failures.push_back(who + " lost its connection");
        // The whole window should have been covered, not only a stretch of it.
        if (share < leastSnapshotShare || static_cast<double>(ticks) < 0.8 * window * kStepsPerSecond) {
            failures.push_back(who + " missed too many snapshots");
        }
        if (w.longest_gap_ticks > kLongestSnapshotGapTicks) failures.push_back(who + " went too long without a snapshot");
        if (state.welcomed && state.own_input_sequence <= sequencesBefore[i]) {
            failures.push_back(who + "'s inputs stopped reaching its robot");
        }
    }

    bots::HostileCounts total;
    for (const auto& client : swarm.hostile) {
        const bots::HostileCounts& c = client->Counts();
        std::printf("  hostile %-11s packets %llu (malformed %llu, inputs %llu, batches %llu, chats %llu, other %llu), "
                    "connections %llu of %llu attempts, joins %llu, leaves %llu, abrupt drops %llu, dropped by server %llu\n",
                    bots::HostileRoleName(client->Role()), static_cast<unsigned long long>(c.packets),
                    static_cast<unsigned long long>(c.malformed[0] + c.malformed[1] + c.malformed[2] + c.malformed[3] +
                                                    c.malformed[4]),
                    static_cast<unsigned long long>(c.inputs), static_cast<unsigned long long>(c.batches),
                    static_cast<unsigned long long>(c.chats), static_cast<unsigned long long>(c.other_messages),
                    static_cast<unsigned long long>(c.connections), static_cast<unsigned long long>(c.connection_attempts),
                    static_cast<unsigned long long>(c.joins), static_cast<unsigned long long>(c.graceful_leaves),
                    static_cast<unsigned long long>(c.abrupt_drops), static_cast<unsigned long long>(c.dropped_by_server));
        for (int k = 0; k < bots::kMalformations; ++k) total.malformed[k] += c.malformed[k];
    }
    std::printf("  malformed by kind    ");
    for (int k = 0; k < bots::kMalformations; ++k) {
        std::printf(" %s %llu", kMalformationNames[k], static_cast<unsigned long long>(total.malformed[k]));
    }
    std::printf("\n");

    const double due = window * kStepsPerSecond;
    std::printf("  server ticks         %u run of %.0f due in the window\n", tickAfter - tickBefore, due);
    if (static_cast<double>(tickAfter - tickBefore) < kLeastStepShare * due) failures.push_back("the server lost its rhythm");

    if (settings.relayed) {
        const bots::RelayCounts relayed = relay.Counts();
        std::printf("  relay                delay %.0f ms, jitter %.0f ms, loss %.0f %% each way: %llu datagrams passed, "
                    "%llu dropped\n",
                    settings.relay.delay_ms, settings.relay.jitter_ms, 100.0 * settings.relay.loss,
                    static_cast<unsigned long long>(relayed.forwarded), static_cast<unsigned long long>(relayed.dropped));
    }
    swarm.Leave();
    relay.Stop();
    const int code = server.Stop(20.0);
    if (const auto report = bots::ParseTickReport(server.Output())) {
        std::printf("  server tick cost     median %.3f ms, p99 %.3f ms, max %.3f ms over %llu ticks\n", report->median_ms,
                    report->p99_ms, report->max_ms, static_cast<unsigned long long>(report->turns));
    }
    std::printf("  server CPU time      %.2f s\n", server.CpuSeconds());
    std::printf("  server exit          %d\n", code);
    if (!endedEarly && code != 0) failures.push_back("the server did not stop cleanly (exit " + std::to_string(code) + ")");

    if (failures.empty()) {
        std::printf("server soak: passed\n");
        std::error_code ec;
        fs::remove_all(folder, ec);
        return 0;
    }
    for (const std::string& failure : failures) std::printf("server soak: FAILED: %s\n", failure.c_str());
    const std::string errors = server.Errors();
    std::printf("server soak: the server's files are kept in %s; its error output ends with:\n%s\n", folder.c_str(),
                errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0).c_str());
    return 1;
}

// The dedicated server under a full house: the real zelmoran_server on
// 127.0.0.1 with 16 slots and 16 bots that join and stream inputs every
// 0.02 s for a fixed time. Prints the server's tick cost, its CPU time, the
// ticks it ran against the ticks due and what each client received and sent
// on the wire (range coder on). With a delay, a jitter or a loss the bots
// reach the server through a seeded relay on 127.0.0.1 that holds each
// datagram, either way, for the delay plus or minus up to the jitter, or
// drops it with the loss percentage.
//
//   bench_server_load [--bots N] [--seconds S] [--warmup S]
//                     [--delay MS] [--jitter MS] [--loss PERCENT] [--seed N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bots/lossy_relay.h"
#include "bench/bots/server_runner.h"
#include "bench/bots/swarm.h"
#include "infra/adapters/net_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 16;
constexpr double kJoinSeconds = 10.0;
// Through a lossy relay the handshake and the join may each need several tries.
constexpr double kRelayedJoinSeconds = 30.0;
constexpr double kStepsPerSecond = 50.0;

struct LoadSettings {
    int bots = kSlots;
    double seconds = 20.0;
    double warmup = 2.0;
    bots::RelaySettings relay;
    bool relayed = false;
};

bool ParseArguments(int argc, char** argv, LoadSettings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--bots" && value >= 1 && value <= kSlots) {
            settings.bots = static_cast<int>(value);
        } else if (name == "--seconds" && value > 0) {
            settings.seconds = value;
        } else if (name == "--warmup" && value >= 0) {
            settings.warmup = value;
        } else if (name == "--delay" && value >= 0 && value <= 10000) {
            settings.relay.delay_ms = value;
            settings.relayed = true;
        } else if (name == "--jitter" && value >= 0 && value <= 10000) {
            settings.relay.jitter_ms = value;
            settings.relayed = true;
        } else if (name == "--loss" && value >= 0 && value <= 100) {
            settings.relay.loss = value / 100.0;
            settings.relayed = true;
        } else if (name == "--seed" && value >= 0 && value <= 4294967295.0) {
            settings.relay.seed = static_cast<uint32_t>(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

struct Spread {
    double min = 0.0;
    double median = 0.0;
    double max = 0.0;
};

Spread SpreadOf(std::vector<double> values) {
    Spread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.min = values.front();
    spread.median = values[(values.size() - 1) / 2];
    spread.max = values.back();
    return spread;
}

}  // namespace

int main(int argc, char** argv) {
    LoadSettings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: %s [--bots 1..16] [--seconds S] [--warmup S] [--delay MS] [--jitter MS] "
                     "[--loss PERCENT] [--seed N]\n",
                     argv[0]);
        return 2;
    }
    bots::ServerRunner server;
    fs::path folder;
    if (!bots::StartInTemporaryFolder(server, ZM_SERVER_PROGRAM, "server_load", kSlots, folder)) return 1;

    bots::LossyRelay relay;
    uint16_t port = server.Port();
    if (settings.relayed) {
        std::string error;
        if (!relay.Start(server.Port(), settings.relay, error)) {
            std::fprintf(stderr, "server_load: %s\n", error.c_str());
            return 1;
        }
        port = relay.Port();
    }
    bots::Swarm swarm;
    for (int i = 0; i < settings.bots; ++i) {
        bots::BotClient& bot = swarm.AddBot("bot" + std::to_string(i), static_cast<uint32_t>(i));
        bot.Connect(port);
    }
    const bool allJoined = bots::WaitForJoins(swarm, settings.relayed ? kRelayedJoinSeconds : kJoinSeconds);
    int joined = 0;
    for (const auto& bot : swarm.bots) joined += bot->State().welcomed ? 1 : 0;
    swarm.Run(settings.warmup);

    for (auto& bot : swarm.bots) bot->BeginWindow(swarm.Now());
    const double cpuBefore = server.CpuSeconds();
    const uint32_t tickBefore = swarm.NewestSnapshotTick();
    const double start = swarm.Now();
    swarm.Run(settings.seconds, [&server] { return server.Running(); });
    const double window = swarm.Now() - start;
    const uint32_t tickAfter = swarm.NewestSnapshotTick();
    const double cpu = server.CpuSeconds() - cpuBefore;

    std::vector<double> received;
    std::vector<double> sent;
    std::vector<double> snapshots;
    uint64_t missed = 0;
    uint32_t longestGap = 0;
    int stayed = 0;
    for (const auto& bot : swarm.bots) {
        const bots::BotState& state = bot->State();
        stayed += state.welcomed && state.connected && !state.lost ? 1 : 0;
        const bots::BotWindow& w = bot->State().window;
        const infra::WireTraffic now = bot->Traffic();
        received.push_back(static_cast<double>(now.received_bytes - w.traffic_at_start.received_bytes) / window);
        sent.push_back(static_cast<double>(now.sent_bytes - w.traffic_at_start.sent_bytes) / window);
        snapshots.push_back(static_cast<double>(w.snapshots) / window);
        missed += w.missed_ticks;
        longestGap = std::max(longestGap, w.longest_gap_ticks);
    }
    swarm.Leave();
    const bots::RelayCounts relayed = relay.Counts();
    relay.Stop();
    const bool crashed = !server.Running();
    const int code = server.Stop(10.0);
    const std::optional<bots::ServerTickReport> report = bots::ParseTickReport(server.Output());

    std::printf("server load: %d bots for %.1f s after %.1f s of warm-up, 16 slots, range coder on\n", settings.bots,
                window, settings.warmup);
    if (settings.relayed) {
        std::printf("  relay                 delay %.0f ms, jitter %.0f ms, loss %.0f %% each way, seed %u: "
                    "%llu datagrams passed, %llu dropped\n",
                    settings.relay.delay_ms, settings.relay.jitter_ms, 100.0 * settings.relay.loss, settings.relay.seed,
                    static_cast<unsigned long long>(relayed.forwarded), static_cast<unsigned long long>(relayed.dropped));
    }
    std::printf("  bots joined           %d of %d%s\n", joined, settings.bots,
                allJoined ? "" : " (the others were not welcomed; their figures count snapshots only)");
    std::printf("  bots still joined     %d of %d at the end\n", stayed, settings.bots);
    if (report) {
        std::printf("  tick cost             median %.3f ms, p99 %.3f ms, max %.3f ms (server's own timing, %llu ticks)\n",
                    report->median_ms, report->p99_ms, report->max_ms, static_cast<unsigned long long>(report->turns));
        std::printf("  steps, whole run      %llu run of %llu due in %.1f s\n",
                    static_cast<unsigned long long>(report->steps), static_cast<unsigned long long>(report->steps_due),
                    report->seconds);
    } else {
        std::printf("  tick cost             not reported by the server\n");
    }
    std::printf("  server CPU time       %.2f s in %.1f s (%.1f %% of one core)\n", cpu, window, 100.0 * cpu / window);
    std::printf("  ticks in the window   %u run of %.0f due\n", tickAfter - tickBefore, window * kStepsPerSecond);
    const Spread in = SpreadOf(received);
    const Spread out = SpreadOf(sent);
    const Spread shots = SpreadOf(snapshots);
    std::printf("  received per client   median %.0f B/s (min %.0f, max %.0f)\n", in.median, in.min, in.max);
    std::printf("  sent per client       median %.0f B/s (min %.0f, max %.0f)\n", out.median, out.min, out.max);
    std::printf("  snapshots per client  median %.1f /s (min %.1f, max %.1f), %llu ticks missed in all, longest gap %u ticks\n",
                shots.median, shots.min, shots.max, static_cast<unsigned long long>(missed), longestGap);
    std::printf("  server exit           %d%s\n", code, crashed ? " (it ended during the run)" : "");

    if (code == 0 && !crashed) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    } else {
        std::fprintf(stderr, "server_load: the server's files are kept in %s\n", folder.c_str());
    }
    return code == 0 && !crashed ? 0 : 1;
}

/*
 * Takes a server from its options to a clean exit code. Run checks the option combinations, clamps
 * the numbers, binds the network, installs a map, applies the session rules and an optional
 * tutorial, and then hands control to the main loop through a set of hooks. What these steps
 * produce lives in the one ServerRuntimeState the application owns, which the callbacks, the tick
 * and the health samples share. The order matters: messages are handled only once the map and
 * rules are in place, and the last health record is written while the network is still up.
 */
#include "application/server/server_application.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>

#include "application/experiments.h"
#include "application/server/legacy_health_reporter.h"
#include "application/server/main_loop.h"
#include "application/server/message_dispatch.h"
#include "application/server/managed_worker.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "application/server/server_tick.h"
#include "application/tutorial/checks.h"
#include "application/tutorial/runner.h"
#include "application/server/tick_timing.h"

namespace application::server {
namespace {

using internal::ServerRuntimeState;

constexpr int kProtocolPlayerLimit = 16;
constexpr int kTickRate = 50;
constexpr int kPublicPeerLimit = 16;
// Room for peers that are still being admitted by the account service.
constexpr int kAdmissionPeerLimit = 20;
// The config file's bound: more seconds would let one setting exhaust memory.
constexpr int kMaxReplayBufferSeconds = 300;

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

internal::HealthSample SampleHealth(const ServerRuntimeState& state) {
    internal::HealthSample sample;
    sample.bound_port = state.network->BoundPort();
    sample.configured_port = state.options.port;
    sample.configured_map_path = state.command_line_map_path.empty()
                                     ? std::filesystem::path(state.options.map)
                                     : state.command_line_map_path;
    sample.current_map_path = state.current_map_path;
    sample.published_revision = state.published_revision;
    sample.server_tick = state.server_tick;
    sample.player_count = static_cast<uint32_t>(state.players_by_peer.size());
    sample.now = state.clock.NowSeconds();
    return sample;
}

bool LoadExactMap(ServerRuntimeState& state) {
    const std::filesystem::path path(state.options.map);
    const std::optional<std::string> before = state.map_repository.FileRevision(path);
    MapDocument document;
    if (!state.map_repository.Load(document, path)) return false;
    // The map is installed after this second look, so a file that changed during the read leaves
    // the running state as it was. Without a first revision there is nothing to compare and the
    // load is accepted.
    if (before && state.map_repository.FileRevision(path) != before) return false;
    internal::InstallMapDocument(state, std::move(document));
    state.current_map_path = path;
    state.loaded_file_revision = before;
    state.published_revision = before;
    return true;
}

// Has to run before anything reads the player limit or the replay capacity. A max_players of 0
// becomes 1, and 40 becomes 16.
void NormalizeOptions(ServerRuntimeState& state) {
    ServerOptions& options = state.options;
    if (options.max_players < 1 || options.max_players > kProtocolPlayerLimit) {
        options.max_players = options.max_players < 1 ? 1 : kProtocolPlayerLimit;
        state.logger.Info("[Server] Clamped max players to " + std::to_string(options.max_players) +
                          " (protocol limit: " + std::to_string(kProtocolPlayerLimit) + ").");
    }
    if (options.replay_buffer_seconds < 1) options.replay_buffer_seconds = 1;
    if (options.replay_buffer_seconds > kMaxReplayBufferSeconds) {
        options.replay_buffer_seconds = kMaxReplayBufferSeconds;
        state.logger.Info("[Server] Clamped replay buffer to " + std::to_string(kMaxReplayBufferSeconds) + "s.");
    }
    // A NaN interval is raised too: telemetry would otherwise never fall due.
    if (!(options.telemetry_broadcast_interval >= 0.05f)) options.telemetry_broadcast_interval = 0.05f;
    // At 50 ticks a second the default 20 s give 1000 frames and room for 16000 explosions; the
    // upper bound of 300 s gives 15000 frames.
    const float frames = static_cast<float>(options.replay_buffer_seconds) * static_cast<float>(kTickRate);
    state.replay_capacity = std::max<uint32_t>(1, static_cast<uint32_t>(frames));
    state.explosion_history_capacity = state.replay_capacity * 16;
}

}  // namespace

ServerApplication::ServerApplication(std::unique_ptr<ServerNetworkPort> network, MapRepositoryPort& repository,
                                     ClockPort& clock, LoggerPort& logger, ServerOptions options,
                                     std::filesystem::path commandLineMap)
    : state_(std::make_unique<ServerRuntimeState>(std::move(network), repository, clock, logger, std::move(options),
                                                  std::move(commandLineMap))) {}

// Defined here, where ServerRuntimeState is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
ServerApplication::~ServerApplication() = default;

int ServerApplication::Run() {
    ServerRuntimeState& state = *state_;
    ServerOptions& options = state.options;

    const std::string healthDirectory = EnvOrEmpty("ZELMORAN_LEGACY_HEALTH_DIRECTORY");
    // A managed worker gives the reporter an empty directory even when the variable is set.
    internal::LegacyHealthReporter health(options.managed != nullptr ? std::string() : healthDirectory,
                                          options.server_id, EnvOrEmpty("ZELMORAN_LEGACY_BOOT_ID"), &state.logger);
    // Samples the state at the moment of the call, so writes from the loop show the current tick
    // and map, not those of the start-up.
    const auto writeHealth = [&](bool running) { health.Write(SampleHealth(state), running); };

    // The option checks come before the port is bound, so their failures return without a
    // Shutdown.
    if (options.require_accounts && state.admission == nullptr) {
        state.logger.Error("[Server] Account admission is required but unavailable.");
        return 1;
    }
    if (options.managed != nullptr && (!options.require_accounts || options.server_id.empty())) {
        state.logger.Error("[Managed] Dedicated authenticated admission required.");
        return 1;
    }
    if (options.require_accounts) {
        // Set before binding, so the restriction already holds when the first peer can connect.
        state.network->RestrictBroadcastToAdmitted(true);
    }

    NormalizeOptions(state);

    // A loopback session gets 16 peers even with an admission port; the 20 apply to the public
    // bind alone.
    const bool bound = options.loopback_only
                           ? state.network->InitLocalServer(options.port, kPublicPeerLimit)
                           : state.network->InitServer(options.port, state.admission != nullptr ? kAdmissionPeerLimit
                                                                                                : kPublicPeerLimit);
    if (!bound) {
        state.logger.Error("[Server] Failed to create ENet host.");
        return 1;
    }
    // Only a local session has a host who may upload a whole map; everyone
    // else sends small messages, and nobody unadmitted gets to make the
    // server reassemble megabytes.
    if (options.host_token.empty()) {
        state.network->LimitIncomingPacketSize(kLargestClientPacketBytes);
    }

    if (!options.host_token.empty() || options.managed != nullptr || !healthDirectory.empty()) {
        // A local session, a managed worker and a supervised server run
        // exactly the map they were given, or not at all.
        if (!LoadExactMap(state)) {
            // The network is up by now, so a start-up failure from here on has to shut it down
            // before returning.
            state.logger.Error("[Server] Selected map cannot be loaded.");
            state.network->Shutdown();
            return 1;
        }
    } else {
        internal::LoadInitialMap(state);
    }

    state.game.matchMode = options.session_rules.mode;
    state.game.scoreLimit = options.session_rules.score_limit;
    state.game.timeLimitMinutes = options.session_rules.time_limit_minutes;
    // Portals need the experiment switch and mode 1, and stay off in tutorial and managed sessions
    // whatever the switch says.
    state.game.portalsEnabled = ExperimentalPortalsEnabled() && options.session_rules.mode == 1 &&
                                !options.tutorial && options.managed == nullptr;

    if (options.tutorial) {
        // The course is made for one player on a private server in training.
        const bool fit = options.loopback_only && !options.host_token.empty() && options.max_players == 1 &&
                         options.session_rules.mode == 1 && options.tutorial_chapter < tutorial::kChapterCount;
        std::string error;
        // ValidateMap runs only for a session that fits, so a misfit logs the bare message while a
        // rejected map adds the validator's text.
        if (!fit || !tutorial::ValidateMap(*options.tutorial, state.game.map, error)) {
            state.logger.Error("[Server] Invalid tutorial session: " + (fit ? error : std::string()));
            state.network->Shutdown();
            return 1;
        }
        state.tutorial_runner = std::make_unique<tutorial::Runner>(*options.tutorial, options.tutorial_chapter,
                                                                   options.tutorial_progress);
    }

    // Installed once the map, the rules and the tutorial runner are in place, since a message may
    // be handled against any of them.
    internal::SetupCallbacks(state);
    internal::ManagedReady(state);

    if (options.on_ready) {
        // The port really bound is passed on, because options.port may be 0 and leave the choice
        // to the system.
        options.on_ready(state.network->BoundPort());
    }
    writeHealth(true);
    state.logger.Info("[Server] Running at " + std::to_string(kTickRate) + " Hz with max " +
                      std::to_string(options.max_players) + " players.");
    char interval[64];
    std::snprintf(interval, sizeof interval, "%f", static_cast<double>(options.telemetry_broadcast_interval));
    state.logger.Info("[Server] Replay buffer: " + std::to_string(options.replay_buffer_seconds) + "s (" +
                      std::to_string(state.replay_capacity) + " frames), telemetry every " + interval + "s.");

    internal::MainLoopHooks hooks;
    if (options.stop_requested) hooks.stop_requested = options.stop_requested;
    internal::TickTimings timings;
    hooks.tick = [&](float elapsed) {
        if (!options.report_tick_timing) {
            internal::Tick(state, elapsed);
            return;
        }
        // The growth of server_tick over the call is recorded as its step count. The unsigned
        // subtraction survives a wrap: from 4294967295 to 1 gives 2.
        const uint32_t before = state.server_tick;
        const double start = state.clock.NowSeconds();
        internal::Tick(state, elapsed);
        internal::RecordTickTiming(timings, start, state.clock.NowSeconds(), state.server_tick - before);
    };
    hooks.write_health = writeHealth;
    hooks.step_accumulator = [&] { return state.step_accumulator; };
    if (!options.stepped_clock) {
        // Left unset under a stepped clock: that clock moves only while the loop sleeps on it, so
        // waiting on the network instead would leave time standing still.
        hooks.wait_for_activity = [&](int ms) { return state.network->WaitForActivity(ms); };
    }
    internal::RunMainLoop(state.clock, hooks);

    state.logger.Info("[Server] Shutdown requested.");
    if (options.report_tick_timing) {
        state.logger.Info(internal::FormatTickTimingSummary(internal::SummarizeTickTimings(timings)));
    }
    // Written before Shutdown, because the sample still asks the network for its bound port.
    writeHealth(false);
    state.network->Shutdown();
    return 0;
}

}  // namespace application::server

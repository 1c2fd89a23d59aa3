// The dedicated server program: a map check, a local session started by the
// game client, or a server configured by "server_config.json".

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "application/server/chat_commands.h"
#include "application/server/server_application.h"
#include "infra/adapters/console_logger.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/local_session_files.h"
#include "infra/adapters/managed/managed_server_adapter.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/server_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/test_clock.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "infra/content/server_transfer.h"
#include "infra/files/data_folders.h"
#include "server/configure_accounts.h"
#include "server/configure_managed.h"
#include "server/portable_map_check.h"
#include "server/server_config.h"
#include "server/start_mode.h"

namespace {

namespace fs = std::filesystem;
using application::server::ServerApplication;
using application::server::ServerOptions;

// Written only by the signal handler.
volatile std::sig_atomic_t g_stop_requested = 0;

extern "C" void HandleServerStopSignal(int) { g_stop_requested = 1; }

void InstallServerStopHandlers() {
    std::signal(SIGINT, HandleServerStopSignal);
    std::signal(SIGTERM, HandleServerStopSignal);
}

bool IsServerStopRequested() { return g_stop_requested != 0; }

bool EnvFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The map content settings, checked before anything starts: a bad content
// address would otherwise only show up once maps are offered. Loopback origins
// are for servers that only listen on the loopback address.
bool LoadContentOptions(bool loopbackOnly, infra::content::ServerOptions& contentOptions) {
    try {
        contentOptions = infra::content::DefaultServerOptions();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[Server] %s\n", error.what());
        return false;
    }
    std::string error;
    if (!infra::content::ValidServerOptions(contentOptions, loopbackOnly, error)) {
        std::fprintf(stderr, "[Server] %s\n", error.c_str());
        return false;
    }
    return true;
}

// `clock` null: the steady clock.
int RunApplication(ServerOptions options, const fs::path& commandLineMap, application::ClockPort* clock = nullptr) {
    infra::content::ServerOptions contentOptions;
    if (!LoadContentOptions(options.loopback_only, contentOptions)) {
        return 1;
    }
    infra::NetInit();
    infra::adapters::FilesystemMapRepository repository{fs::path()};
    infra::adapters::SteadyClockAdapter steadyClock;
    infra::adapters::ConsoleLogger logger;
    int code = 1;
    {
        ServerApplication application(
            std::make_unique<infra::adapters::ServerNetworkAdapter>(std::move(contentOptions)), repository,
            clock != nullptr ? *clock : steadyClock, logger, std::move(options), commandLineMap);
        code = application.Run();
        infra::NetDeinit();
    }
    return code;
}

// Relative to the working folder, like every asset of the programs.
const fs::path kTutorialScenarioPath = fs::path("assets") / "tutorial" / "basics.zmtutorial";

int RunLocalSession(const std::vector<std::string>& args) {
    const std::optional<std::string> sessionId = infra::adapters::SessionIdFromEnvironment();
    app::server_internal::LocalSessionArguments session;
    if (!app::server_internal::ParseLocalSessionArguments(args, sessionId ? &*sessionId : nullptr, session)) {
        return 1;
    }
    ServerOptions options;
    options.map = session.map;
    options.server_name = session.server_name;
    options.max_players = session.max_players;
    options.session_rules.mode = static_cast<uint8_t>(session.mode);
    options.session_rules.score_limit = static_cast<uint16_t>(session.score_limit);
    options.session_rules.time_limit_minutes = static_cast<uint16_t>(session.time_limit_minutes);
    options.host_token = session.session_id;
    if (session.tutorial) {
        options.tutorial_chapter = static_cast<uint8_t>(session.tutorial_chapter);
        options.tutorial_progress.completed = static_cast<uint16_t>(session.first_mask);
        options.tutorial_progress.skipped = static_cast<uint16_t>(session.second_mask);
        options.tutorial_progress.chapter = options.tutorial_chapter;
        const infra::adapters::TutorialStoreAdapter store(kTutorialScenarioPath, fs::path());
        application::tutorial::Definition definition;
        std::string error;
        if (!store.LoadDefinition(definition, error)) {
            std::fprintf(stderr, "Tutorial: %s\n", error.c_str());
            return 1;
        }
        std::error_code sameError;
        const bool sameMap = fs::equivalent(fs::path(definition.mapPath), fs::path(session.map), sameError);
        if (sameError || !sameMap || session.max_players != 1 || session.mode != 1) {
            std::fputs("Tutorial: Invalid map or session settings.\n", stderr);
            return 1;
        }
        options.tutorial = std::move(definition);
    }
    options.loopback_only = true;
    options.port = 0;
    options.auto_bootstrap_default_map = false;

    auto stopPipe = std::make_shared<infra::adapters::LocalSessionStopPipe>();
    if (!stopPipe->Open(session.stop_event)) {
        return 1;
    }
    options.stop_requested = [stopPipe] { return IsServerStopRequested() || stopPipe->IsSignalled(); };
    options.on_ready = [readyPath = session.ready_path, id = session.session_id](uint16_t port) {
        infra::adapters::WriteLocalSessionReadyFile(readyPath, id, port);
    };
    InstallServerStopHandlers();
    // Under the test clock the game moves only by the steps the client's
    // frames allow through the stop pipe.
    if (infra::adapters::TestClockOn()) {
        infra::adapters::AllowanceClock clock(*stopPipe);
        options.stepped_clock = true;
        // The client keeps within a few steps of the ones told here. A
        // client gone leaves the pipe without a reader: its writes fail
        // rather than end the server, which its stop pipe ends.
        infra::adapters::LocalSessionStepReport steps;
        const char* stepsPipe = std::getenv(infra::adapters::kTestClockStepsVariable);
        if (stepsPipe != nullptr && steps.Open(stepsPipe)) {
            std::signal(SIGPIPE, SIG_IGN);
            options.on_step = [&steps] { steps.StepRun(); };
        }
        return RunApplication(std::move(options), fs::path(), &clock);
    }
    return RunApplication(std::move(options), fs::path());
}

int RunConfiguredServer(const std::vector<std::string>& args) {
    app::server_internal::ServerConfig config;
    ServerOptions options;
    const infra::adapters::FilesystemMapRepository repository{fs::path()};
    const app::server_internal::ConfiguredPaths paths = app::server_internal::ResolveConfiguredPaths(args, repository);

    std::error_code ec;
    const bool configExists = fs::exists(paths.config, ec);
    if (!configExists && !ec) {
        std::string error;
        if (app::server_internal::SaveServerConfig(paths.config, config, &error)) {
            std::printf("[Server] Created default config: %s\n", paths.config.string().c_str());
        } else {
            // The server still runs on the defaults; the operator learns why no file appeared.
            std::fprintf(stderr, "[Server] Cannot write default config %s: %s\n", paths.config.string().c_str(),
                         error.c_str());
        }
    } else {
        // A path whose state cannot be read is loaded all the same, so that its error is reported.
        std::string error;
        if (!app::server_internal::LoadServerConfig(paths.config, config, error)) {
            std::printf("[Server] Failed to load config '%s': %s\n", paths.config.string().c_str(), error.c_str());
            return 1;
        }
    }
    if (!paths.map.empty()) {
        config.map = paths.map.generic_string();
    }
    options.server_name = config.server_name;
    options.map = config.map;
    options.port = config.port;
    options.max_players = config.max_players;
    options.auto_bootstrap_default_map = config.auto_bootstrap_default_map;
    options.replay_buffer_seconds = config.replay_buffer_seconds;
    options.telemetry_broadcast_interval = config.telemetry_broadcast_interval;
    options.stop_requested = IsServerStopRequested;
    options.watch_map = EnvFlag("ZELMORAN_WATCH_MAP");
    options.report_tick_timing = EnvFlag("ZELMORAN_TICK_TIMING");

    if (const char* commands = std::getenv("ZELMORAN_CHAT_COMMANDS")) {
        std::optional<std::vector<std::string>> enabled = application::server::ChatCommandsFromSetting(commands);
        if (!enabled) {
            std::fputs("[Server] ZELMORAN_CHAT_COMMANDS names a chat command this server does not know.\n", stderr);
            return 1;
        }
        for (const std::string& name : *enabled) std::printf("[Server] Chat command accepted: /%s\n", name.c_str());
        std::fflush(stdout);
        options.chat_commands = std::move(*enabled);
    }

    const bool diagnosticLoopback = EnvFlag("ZELMORAN_DIAGNOSTIC_LOOPBACK");
    if (diagnosticLoopback) {
        options.loopback_only = true;
        const char* stopFile = std::getenv("ZELMORAN_DIAGNOSTIC_STOP_FILE");
        if (stopFile != nullptr && stopFile[0] != '\0') {
            options.stop_requested = [path = fs::path(stopFile)] {
                std::error_code existsError;
                return IsServerStopRequested() || fs::exists(fs::symlink_status(path, existsError));
            };
        }
    }

    std::unique_ptr<application::server::AccountAdmissionPort> admission;
    try {
        admission = app::server_internal::ConfigureAccounts(options, diagnosticLoopback);
    } catch (const std::exception&) {
        std::fputs("[Server] Account configuration invalid.\n", stderr);
        return 1;
    }
    options.admission = admission.get();

    // Declared after the admission adapter so that it goes first, after the
    // application that uses both.
    std::unique_ptr<application::server::ManagedServerPort> managed;
    if (EnvFlag("ZELMORAN_MANAGED")) {
        try {
            managed = app::server_internal::ConfigureManaged(options, admission != nullptr, diagnosticLoopback);
        } catch (const infra::adapters::ManagedStateFolderError& error) {
            // Names the folder that cannot be made, so the operator knows what to fix.
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        } catch (const std::exception&) {
            std::fputs("[Managed] Worker configuration invalid.\n", stderr);
            return 1;
        }
        options.managed = managed.get();
        // The service's instance listens where it was registered, not where the config file says.
        if (options.port != config.port) {
            std::printf("[Managed] Game port %u from ZELMORAN_GAME_PORT.\n", unsigned{options.port});
        }
    }
    // Once the port is known: a managed instance's is not the config file's.
    std::printf("[Server] Starting '%s' on port %u...\n", config.server_name.c_str(), unsigned{options.port});
    std::fflush(stdout);

    InstallServerStopHandlers();
    return RunApplication(std::move(options), paths.map);
}

}  // namespace

int main(int argc, char** argv) {
    infra::UseProgramDataFolders();
    // Line-buffered so that a supervisor reading a pipe sees each line as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> args(argv, argv + argc);
    switch (app::server_internal::ChooseStartMode(args)) {
        case app::server_internal::StartMode::CheckMap:
            return app::server_internal::CheckPortableMap(fs::path(args[2]), false);
        case app::server_internal::StartMode::CheckMapIdentity:
            return app::server_internal::CheckPortableMap(fs::path(args[2]), true);
        case app::server_internal::StartMode::LocalSession:
            return RunLocalSession(args);
        case app::server_internal::StartMode::Configured:
            return RunConfiguredServer(args);
    }
    return 1;
}

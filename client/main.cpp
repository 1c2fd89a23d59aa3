// The game client program: the one-shot console commands, and the ordinary
// start that builds every adapter of the client ports.

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "application/client/i18n/translate.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/map_document.h"
#include "application/tutorial/checks.h"
#include "application/tutorial/definition.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/account_check.h"
#include "infra/adapters/accounts/client/account_origins.h"
#include "infra/adapters/accounts/client/device_label.h"
#include "infra/adapters/client_files/local_session_adapter.h"
#include "infra/adapters/client_files/personal_maps_folder.h"
#include "infra/adapters/client_files/preferences_state_files.h"
#include "infra/adapters/client_files/profile_frame_files.h"
#include "infra/adapters/client_files/settings_file.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/map_tools/map_import_adapter.h"
#include "infra/adapters/map_tools/map_publication_adapter.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/server_probe_adapter.h"
#include "infra/adapters/service_origins.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/test_clock.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "infra/adapters/updates/release_notes.h"
#include "infra/adapters/updates/update_adapter.h"
#include "infra/audio/sound/gameplay_audio.h"
#include "infra/audio/sound/sound_packs.h"
#include "infra/client_platform/client_runtime_adapter.h"
#include "infra/client_platform/native_file_dialog.h"
#include "infra/client_platform/raylib_audio_adapter.h"
#include "infra/client_platform/raylib_display_adapter.h"
#include "infra/client_platform/raylib_file_picker_adapter.h"
#include "infra/client_platform/raylib_input_adapter.h"
#include "infra/client_platform/raylib_render_adapter.h"
#include "infra/content/client_transfer.h"
#include "infra/files/client_config_directory.h"
#include "infra/files/data_folders.h"
#include "infra/files/unreadable_file.h"
#include "infra/frame/renderer.h"
#include "infra/frame/renderer.h"
#include "infra/input/gameplay_bindings.h"
#include "infra/input/window_control.h"
#include "infra/ui/replay/playback_screen.h"
#include "infra/replay/native_replay.h"
#include "infra/rhi/graphics_log.h"
#include "infra/rhi/graphics_startup.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/relaunch.h"
#include "raylib_core/raylib.h"

namespace {

constexpr char kClientVersion[] = ZM_CLIENT_VERSION;
constexpr char kTutorialScenario[] = "assets/tutorial/basics.zmtutorial";
constexpr char kChangelog[] = "assets/changelog.json";
// Printed as it stands by the tutorial check, not counted from the loaded definition.
constexpr int kTutorialChapters = 5;
// The website's map service, an "https://" origin that saved maps are also
// published to; a deployment setting, empty while the website takes no maps.
constexpr char kMapPublicationWebsite[] = "";

// An installed copy keeps the player's own maps in the per-user folder; its
// marker lies beside the program, whatever folder it was started from.
std::filesystem::path PersonalMapsFolder() { return infra::adapters::PersonalMapsFolder(infra::ProgramFolder()); }

// Runs three steps in order: the definition, the map it names, and the validation of one against
// the other. The first failure skips the rest, so the printed text belongs to that step. Returns
// the program's exit code.
int CheckTutorial(const application::tutorial::StorePort& store, const application::MapRepositoryPort& maps) {
    application::tutorial::Definition definition;
    application::MapDocument map;
    std::string error;
    bool ok = store.LoadDefinition(definition, error);
    if (ok && !maps.Load(map, std::filesystem::path(definition.mapPath))) {
        // The check runs before any language is chosen: the text stands as the store's own do.
        error = "Map du tutoriel absente ou invalide.";
        ok = false;
    }
    if (ok) ok = application::tutorial::ValidateMap(definition, map.map, error);
    if (!ok) {
        std::fprintf(stderr, "Tutorial startup: %s\n", error.c_str());
        return 1;
    }
    std::printf("Tutorial startup: production ports, %d chapters and playable map OK.\n", kTutorialChapters);
    return 0;
}

// Loads the release notes as the ordinary start does, with the same version and path, and turns a
// load error into exit code 1.
int CheckChangelog() {
    const application::client::ReleaseInfo info = infra::adapters::LoadReleaseInfo(kClientVersion, kChangelog);
    if (!info.error.empty()) {
        std::fprintf(stderr, "%s\n", info.error.c_str());
        return 1;
    }
    std::printf("Menu version: %s; %zu changelog entries.\n", info.currentVersion.c_str(), info.releases.size());
    return 0;
}

infra::adapters::UpdateAdapterOptions UpdateOptions(const infra::adapters::ServiceOrigins& origins) {
    infra::adapters::UpdateAdapterOptions options;
    options.origin = origins.update;
    // Loopback transfers are allowed just when the configured origin is itself a loopback one, so
    // an ordinary origin does not open that door.
    options.transfer.allowLoopback = infra::adapters::IsLoopbackOrigin(origins.update);
    return options;
}

// "--check-updates" stops at the first answer; "--apply-update-check" also
// downloads a release it finds and hands it to the update runtime.
int CheckUpdates(bool apply) {
    // Exit codes: 0 when there is no update, when one is reported, or when it has been prepared; 1
    // for a failure with a message; 2 when the deadline passes first.
    infra::adapters::UpdateAdapter updates(false, UpdateOptions(infra::adapters::ReadServiceOrigins()));
    updates.Check();
    // Applying gets 300 seconds because it includes the download; a plain check gets 20.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(apply ? 300 : 20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Poll hands out at most one status per call. After a status the loop polls again at once,
        // and it sleeps 50 ms just when there was none, so waiting statuses are drained without
        // delay.
        if (const std::optional<application::client::UpdateStatus> status = updates.Poll()) {
            if (status->state == 6) {
                std::fprintf(stderr, "%s\n", status->message.c_str());
                return 1;
            }
            if (status->state == 2) {
                std::printf("No update available.\n");
                return 0;
            }
            if (status->state == 3) {
                std::printf("Available: %s\n", status->version.c_str());
                // Flushed now because a long download may follow, and output to a pipe would
                // otherwise stay in the buffer until the end.
                std::fflush(stdout);
                if (!apply) return 0;
                // Starts the download and goes on polling; its outcome arrives as a later status,
                // 5 to prepare the restart or 6 for failure.
                updates.Download();
            }
            if (status->state == 5) {
                std::string error;
                if (!updates.PrepareRestart(error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
                std::printf("Signed update prepared; no graphical restart requested.\n");
                return 0;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "Update check timeout (use a packaged installation).\n");
    return 2;
}


using application::client::GraphicsApi;

// Labels of the "Graphics: " messages.
const char* ApiLabel(GraphicsApi api) {
    if (api == GraphicsApi::Direct3D11) return "Direct3D 11";
    if (api == GraphicsApi::Vulkan) return "Vulkan";
    return "OpenGL";
}

// True for each API but OpenGL, which is the one the client falls back to and which therefore gets
// no pending mark and no exit hook.
bool IsNative(GraphicsApi api) { return api != GraphicsApi::OpenGL; }

// What a native start needs to fall back on OpenGL, also from the at-exit
// hook when the driver ends the process while the window opens.
struct NativeStartFallback {
    // Borrowed from main. The hook uses it only while armed is set, that is, while the window is
    // opening. If the driver calls exit then, main's locals are not unwound and the adapter still
    // exists.
    application::client::SettingsPort* settingsAdapter = nullptr;
    application::client::ClientSettings settings;
    bool settingsLoaded = false;
    GraphicsApi api = GraphicsApi::OpenGL;
    // Set just before the renderer starts and cleared once it succeeds or a fallback begins, so an
    // ordinary exit does not trigger a relaunch.
    bool armed = false;
};

// Initialised before main registers the exit hook. Exit handlers and static destructors run in
// reverse order, so the hook still finds this object intact.
NativeStartFallback nativeStart;

// Returns only when the OpenGL relaunch failed: a started one replaces this process.
bool FallBackToOpenGl() {
    // Disarmed first: if the relaunch fails and main returns, the exit hook would otherwise try
    // the same fallback a second time.
    nativeStart.armed = false;
    // Settles the mark of this start before the relaunch, so that the new process does not count
    // it as one that never showed a frame.
    infra::ConfirmGraphicsStart();
    // The saved choice changes only when it is the API that failed. If Vulkan came from the
    // command line while the settings name Direct3D 11, the file keeps Direct3D 11.
    if (nativeStart.settingsLoaded && nativeStart.settings.graphics_backend == nativeStart.api &&
        nativeStart.settingsAdapter != nullptr) {
        nativeStart.settings.graphics_backend = GraphicsApi::OpenGL;
        nativeStart.settingsAdapter->Save(nativeStart.settings);
    }
    const GraphicsApi openGl = GraphicsApi::OpenGL;
    std::string error;
    if (!infra::RelaunchClient(&openGl, error)) {
        std::fprintf(stderr, "Graphics: restart with OpenGL failed (%s).\n", error.c_str());
        return false;
    }
    return true;
}

void FallBackOnExit() {
    // The hook stays registered for the life of the process and also runs on a normal exit, where
    // this test ends it.
    if (!nativeStart.armed) return;
    std::fprintf(stderr, "Graphics: %s ended the game while starting; restarting with OpenGL.\n",
                 ApiLabel(nativeStart.api));
    FallBackToOpenGl();
}

// A graphics API chosen in the settings during the run takes effect in a new
// run started from the saved settings once this one has shut everything down:
// the guard is the last thing main destroys.
struct GraphicsRestartOnExit {
    GraphicsRestartOnExit() = default;
    // A copy would run the relaunch step again in its own destructor, so copying is ruled out.
    GraphicsRestartOnExit(const GraphicsRestartOnExit&) = delete;
    GraphicsRestartOnExit& operator=(const GraphicsRestartOnExit&) = delete;
    ~GraphicsRestartOnExit() {
        GraphicsApi api = GraphicsApi::OpenGL;
        // False when no restart was asked for, the usual case. The API it fills in is used for the
        // failure message alone.
        if (!infra::TakeGraphicsRestart(api)) return;
        std::string error;
        if (!infra::RelaunchClient(nullptr, error)) {
            std::fprintf(stderr, "Graphics: restart with %s failed (%s).\n", ApiLabel(api), error.c_str());
        }
    }
};

// The window's size and mode from the saved settings.
struct WindowStart {
    // These defaults hold when no settings could be loaded, or for the size when the saved one is
    // too small.
    int width = 1280;
    int height = 720;
    application::client::WindowMode mode = application::client::WindowMode::Borderless;
};

WindowStart StartWindow(const application::client::ClientSettings& settings, bool loaded) {
    WindowStart start;
    if (!loaded) return start;
    start.mode = settings.window_mode;
    // Both sides must reach 640 x 360, or both fall back: a saved 1920 x 300 opens at 1280 x 720
    // in the saved mode. Large sizes are cut side by side, so 5000 x 1000 becomes 3840 x 1000.
    if (settings.window_width > 639 && settings.window_height > 359) {
        start.width = std::min<int>(settings.window_width, 3840);
        start.height = std::min<int>(settings.window_height, 2160);
    }
    return start;
}

// Opens the window on the chosen API. Empty when the renderer started, else
// the program's exit code, with the network library shut down.
std::optional<int> StartGraphics(application::client::SettingsPort& settingsAdapter, const std::string& option) {
    application::client::ClientSettings settings;
    // A damaged file gives what it can over the game's own bindings, which a
    // save from here then keeps.
    settings.key_bindings = infra::DefaultGameplayKeyBindings();
    // The result is kept because a failed load may still have filled in some fields. Later steps
    // take the language, API, size and mode from the settings only if it is true.
    const bool loaded = settingsAdapter.Load(settings);
    application::client::i18n::SetLanguage(loaded ? settings.language : std::string("en"));

    infra::GraphicsApiSource source = infra::GraphicsApiSource::Default;
    // Receives both the command line value and the saved choice; 0 stands in for the latter when
    // no settings were loaded.
    GraphicsApi api = infra::RequestedGraphicsApi(option, loaded ? static_cast<int>(settings.graphics_backend) : 0,
                                                  source);
    GraphicsApi recorded = GraphicsApi::OpenGL;
    bool probe = true;
    // An earlier unfinished start matters only if it used the API wanted now. After a failed
    // Vulkan start, a player who has since picked Direct3D 11 gets it tried as usual.
    if (infra::TakeUnconfirmedGraphicsStart(infra::GraphicsStartPendingPath(), recorded) && recorded == api) {
        if (IsNative(api)) {
            std::fprintf(stderr, "Graphics: the last start with %s did not show its first frame; OpenGL instead.\n",
                         ApiLabel(api));
            // As in the fallback, the file is corrected only if it names the failed API, so one
            // asked for on the command line does not alter the saved choice.
            if (loaded && settings.graphics_backend == api) {
                settings.graphics_backend = GraphicsApi::OpenGL;
                settingsAdapter.Save(settings);
            }
        }
        api = GraphicsApi::OpenGL;
        probe = false;
    }
    std::string reason;
    // Asks whether the API can be used at all before a window is opened on it. This refusal lasts
    // for this run and leaves the settings alone, so the choice returns once the API is available.
    if (probe && IsNative(api) && !infra::GraphicsApiAvailable(api, &reason)) {
        std::fprintf(stderr, "Graphics: %s unavailable (%s); OpenGL instead.\n", ApiLabel(api), reason.c_str());
        api = GraphicsApi::OpenGL;
    }
    // The choice must be made before InitClientRenderer opens the window on it.
    infra::SelectGraphicsApi(api);
    if (IsNative(api)) {
        // Written before the window opens. A crash runs no exit handlers, so this mark is what
        // lets the next start notice the failure and use OpenGL.
        infra::MarkGraphicsStartPending(infra::GraphicsStartPendingPath(), api);
        nativeStart.settingsAdapter = &settingsAdapter;
        nativeStart.settings = settings;
        nativeStart.settingsLoaded = loaded;
        nativeStart.api = api;
        // Set last, once the fields the hook reads are filled in.
        nativeStart.armed = true;
        // Each atexit call adds another handler, so the flag keeps the hook to a single
        // registration even if this function runs again.
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(FallBackOnExit);
        }
    }

    const WindowStart window = StartWindow(settings, loaded);
    if (infra::InitClientRenderer(window.width, window.height, "Zelmoran", window.mode,
                                  settings.reduce_menu_motion)) {
        // Past this point the window exists and an exit is an ordinary one. The pending mark is
        // separate and is not settled here.
        nativeStart.armed = false;
        return std::nullopt;
    }
    // The caller returns at once with the code given here, and a relaunch may replace the process,
    // so the network library is shut down first.
    infra::NetDeinit();
    // Only a native API gets a second try. A failure on OpenGL ends the program with 1, so starts
    // cannot relaunch each other in a loop.
    if (IsNative(api)) {
        std::fprintf(stderr, "Graphics: %s could not start (%s); restarting with OpenGL.\n", ApiLabel(api),
                     infra::rhi::NativeGraphicsFailure().c_str());
        return FallBackToOpenGl() ? 0 : 1;
    }
    std::fprintf(stderr, "Graphics: OpenGL could not create the window.\n");
    return 1;
}

// The terminal shows warnings and errors; the rest of the client's log goes
// to "graphics.log" in the per-user folder, and to the terminal as well from
// the level ZELMORAN_LOG_LEVEL names ("trace", "debug", "info", "warning" or
// "error").
int terminalLogLevel = LOG_WARNING;

// Matches without regard to ASCII case: "Info" gives LOG_INFO. A missing variable or another word,
// such as "warn", gives the fallback.
int LogLevelNamed(const char* name, int fallback) {
    if (name == nullptr) return fallback;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "trace") return LOG_TRACE;
    if (lower == "debug") return LOG_DEBUG;
    if (lower == "info") return LOG_INFO;
    if (lower == "warning") return LOG_WARNING;
    if (lower == "error") return LOG_ERROR;
    return fallback;
}

// Called by raylib for each line that passes its own level filter. Prefix and message share one
// buffer, and a message too long for it is cut, still with a terminating null.
void RouteLogLine(int level, const char* text, va_list args) {
    char line[1024];
    const int prefix = std::snprintf(line, sizeof line, "%s", ZelmoranLogLevelPrefix(level));
    // Writes right behind the prefix with the space that is left: six characters of prefix leave
    // 1018 bytes, the null included. The prefix has to be shorter than the buffer for this
    // subtraction to hold.
    std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), text, args);
    if (level >= terminalLogLevel) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
    // Lines from warning upwards are not passed on here; the unreadable file sink set in main
    // writes its own note to that log for this reason.
    if (level < LOG_WARNING) infra::TraceInGraphicsLog(line);
}

void RouteLogLines() {
    terminalLogLevel = LogLevelNamed(std::getenv("ZELMORAN_LOG_LEVEL"), LOG_WARNING);
    // raylib drops lines below this level before the callback sees them, so it must be the lower
    // of the two destinations' needs. With the terminal at warning it stays at info for the log
    // file; with "debug" it drops to debug.
    SetTraceLogLevel(std::min(terminalLogLevel, static_cast<int>(LOG_INFO)));
    SetTraceLogCallback(RouteLogLine);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because the asset paths above are relative, and the commands below already read
    // through them.
    infra::UseProgramDataFolders();
    // Saves the command line while it is still whole; the next step removes the graphics option
    // from argv and lowers argc.
    infra::SaveProcessArguments(argc, argv);
    infra::adapters::InitializeUpdateRuntime();
    std::string graphicsApiOption;
    // A missing value is reported but does not stop the program. Since the option is gone
    // afterwards, "--graphics-api vulkan --version" counts as one argument and still prints the
    // version.
    if (!infra::TakeGraphicsApiOption(argc, argv, graphicsApiOption)) {
        std::fprintf(stderr, "Graphics: %s needs opengl, direct3d11 or vulkan.\n", "--graphics-api");
    }
    bool tutorialCheck = false;
    if (argc == 2 || argc == 3) {
        // Holds what follows the command: nothing when argc is 2, one string when it is 3.
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        // An empty result means the argument is not one of these commands, and the checks below
        // get their turn.
        if (const std::optional<int> code = infra::adapters::RunMapPublicationCommand(
                argv[1], arguments, kMapPublicationWebsite, stdin, stdout, stderr)) {
            return *code;
        }
    }
    if (argc == 2) {
        const std::string_view command(argv[1]);
        if (command == "--check-audio") return infra::CheckGameplayAudio();
        if (command == "--check-account") {
            // This command returns before the ordinary start, so it opens and closes the network
            // library itself.
            if (infra::NetInit() != 0) {
                std::fprintf(stderr, "zelmoran: the network library did not start.\n");
                return 1;
            }
            application::client::i18n::InstallCatalog();
            const int code =
                infra::adapters::CheckAccountDiagnostic(infra::adapters::CheckAccountOptions(kClientVersion), stdout);
            infra::NetDeinit();
            return code;
        }
        if (command == "--version") {
            std::printf("%s\n", kClientVersion);
            return 0;
        }
        if (command == "--check-changelog" || command == "--check-updates" || command == "--apply-update-check") {
            // Installed before the checks run, so that messages they look up find their texts.
            application::client::i18n::InstallCatalog();
            if (command == "--check-changelog") return CheckChangelog();
            return CheckUpdates(command == "--apply-update-check");
        }
        // This one does not return here. It goes on through the ordinary start so that the check
        // uses the real adapters, but skips the window and ends once they are built.
        tutorialCheck = command == "--check-tutorial";
        if (command == "--safe-menu") infra::UseStaticMenuBackground();
    }

    // Set up before the network, settings and graphics start, so their log lines already take the
    // chosen route.
    RouteLogLines();
    // Before the audio starts: the terminal's Ctrl-C and a kill end the
    // client through its own quit path.
    infra::InstallStopSignalHandlers();
    if (infra::NetInit() != 0) {
        std::fprintf(stderr, "zelmoran: the network library did not start.\n");
        return 1;
    }
    // From here on a damaged per-user file is named in the client's log, and
    // in the per-user folder's log for a player without a console.
    infra::SetUnreadableFileSink([](const char* line) {
        TraceLog(LOG_WARNING, "%s", line);
        infra::NoteInGraphicsLog(line);
    });
    infra::adapters::JsonSettingsAdapter settingsAdapter;
    // Declared outside the block below, so the adapters in it are destroyed before this destructor
    // starts a new process.
    const GraphicsRestartOnExit graphicsRestart;
    application::client::i18n::InstallCatalog();
    if (!tutorialCheck) {
        // A value means the start is over: the network library is already shut down, and main
        // passes the code on.
        if (const std::optional<int> code = StartGraphics(settingsAdapter, graphicsApiOption)) return *code;
    }

    int code = 0;
    {
        // Read once and shared by the link rule, the updater and the account adapter, so that all
        // three work with the same origins.
        const infra::adapters::ServiceOrigins origins = infra::adapters::ReadServiceOrigins();
        infra::adapters::ClientUrlRule openedUrls;
        openedUrls.websiteOrigin = origins.website;
        openedUrls.playerWebsiteOrigin = origins.playerWebsite;
        infra::adapters::ClientRuntimeAdapter runtime(openedUrls);
        infra::adapters::SteadyClockAdapter steadyClock;
        infra::adapters::TestClockAdapter testClock;
        // The cast gives both branches the common port type, since the two clocks are unrelated
        // classes to the conditional operator. Both exist for the whole block, so the reference
        // stays valid either way.
        application::ClockPort& clock =
            infra::adapters::TestClockOn() ? static_cast<application::ClockPort&>(testClock) : steadyClock;
        infra::adapters::RaylibInputAdapter input;
        infra::adapters::RaylibAudioAdapter audio;
        infra::adapters::RaylibDisplayAdapter display;
        infra::adapters::RaylibRenderAdapter render;
        infra::adapters::FilesystemMapRepository mapRepository(PersonalMapsFolder(), true);
        // Holds the address of the input adapter, and the map import holds the address of this
        // one. Declared in this order, they are destroyed in reverse, and neither outlives what it
        // points to.
        infra::adapters::RaylibFilePickerAdapter filePicker(&input, infra::adapters::OpenNativeFileDialog);
        infra::adapters::DdnetMapImportAdapter mapImport(&filePicker);
        infra::adapters::LocalSessionAdapter localSession({});
        infra::adapters::TutorialStoreAdapter tutorialStore(kTutorialScenario, {});
        infra::adapters::MapPublicationAdapter mapPublication(kMapPublicationWebsite);
        infra::adapters::UpdateAdapter update(true, UpdateOptions(origins));
        // Shared ownership of a constant object: the ports get their own reference to it, unlike
        // the raw pointers they hold for the adapters.
        const auto releaseInfo = std::make_shared<const application::client::ReleaseInfo>(
            infra::adapters::LoadReleaseInfo(kClientVersion, kChangelog));

        // A table of borrowed pointers. The adapters must outlive the application that uses them,
        // which is why it is created last, in an inner block.
        application::client::ClientPorts ports;
        ports.runtime = &runtime;
        ports.input = &input;
        ports.audio = &audio;
        ports.display = &display;
        ports.render = &render;
        ports.settings = &settingsAdapter;
        ports.clock = &clock;
        ports.mapRepository = &mapRepository;
        ports.mapImport = &mapImport;
        ports.localSession = &localSession;
        ports.tutorialStore = &tutorialStore;
        ports.mapPublication = &mapPublication;
        ports.update = &update;
        ports.releaseInfo = releaseInfo;

        // The tutorial check leaves here, before the account, the per-user folders and the replays
        // are set up, and closes the network library that main opened.
        if (tutorialCheck) {
            code = CheckTutorial(tutorialStore, mapRepository);
            infra::NetDeinit();
            return code;
        }

        // The root of the per-user data used below; accounts, synchronised preferences, profile
        // frames and replays each get a subfolder of their own.
        const std::filesystem::path userFolder = infra::adapters::ClientConfigDirectory();
        infra::adapters::AccountAdapterOptions accountOptions;
        infra::adapters::ApplyServiceOrigins(origins, accountOptions);
        accountOptions.vaultDirectory = (userFolder / "accounts").string();
        accountOptions.clientVersion = releaseInfo->currentVersion;
        // The sign-in card asks the player to check this name on the website.
        accountOptions.clientLabel = infra::adapters::ThisComputersLabel();
        infra::adapters::AccountAdapter account(accountOptions);
        // One account object stands behind four ports, so they share whatever it holds. It must be
        // declared before the profile port below, which is built on top of it.
        ports.account = &account;
        ports.matchmaking = &account;
        ports.accountPreferences = &account;
        ports.shop = &account;
        application::client::ProfileFrameHistoryPort playerProfile(account);
        ports.playerProfile = &playerProfile;
        infra::adapters::JsonPreferencesStateAdapter preferencesState(userFolder / "preferences-sync");
        ports.preferencesState = &preferencesState;
        infra::adapters::InitializeProfileFrames(userFolder / "profile-frames");
        infra::adapters::ServerProbeAdapter serverProbe(infra::adapters::ProbeServersWithEnet);
        ports.serverProbe = &serverProbe;

        infra::replay::NativeReplay& replays = infra::replay::Replays();
        // The replay store is reached through a function and outlives this block, so it gets its
        // folder here and a screen that has to be detached again.
        replays.Configure(userFolder / "replays");
        // Playback draws through the same renderer and sounds as a match.
        infra::replay::RaylibPlaybackScreen playbackScreen(render, &audio);
        replays.AttachScreen(&playbackScreen);
        application::client::internal::ClientController controller(&replays, infra::PlayMatchFoundFeedback);
        // Ownership moves into the application below; this pointer is empty afterwards.
        auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::DefaultClientOptions());
        {
            application::client::ClientApplication application(ports, controller, std::move(network));
            code = application.Run();
            // The screen is a local of this block while the replay object is not, so the pointer
            // is cleared before the screen goes away.
            replays.AttachScreen(nullptr);
            // Only a run that ended with code 0 settles the pending mark from here; another code
            // leaves the mark as it is for the next start to judge.
            if (code == 0) infra::ConfirmGraphicsStart();
            infra::NetDeinit();
            infra::ShutdownRenderer();
        }
    }
    // The adapters are gone by now. Returning destroys graphicsRestart, which starts the new run
    // if the player chose another graphics API.
    return code;
}

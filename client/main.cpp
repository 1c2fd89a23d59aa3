// The game client program: the one-shot console commands, and the ordinary
// start that builds every adapter of the client ports.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "application/client/i18n/translate.h"
#include "application/map_document.h"
#include "application/tutorial/checks.h"
#include "application/tutorial/definition.h"
#include "infra/adapters/accounts/client/account_check.h"
#include "infra/adapters/client_config_directory.h"
#include "infra/adapters/client_files/local_session_adapter.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/map_tools/map_publication_adapter.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/platform/client_runtime_adapter.h"
#include "infra/adapters/platform/native_file_dialog.h"
#include "infra/adapters/platform/raylib_audio_adapter.h"
#include "infra/adapters/platform/raylib_file_picker_adapter.h"
#include "infra/adapters/platform/raylib_input_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "infra/adapters/updates/release_notes.h"
#include "infra/adapters/updates/update_adapter.h"
#include "infra/rhi/graphics_startup.h"

namespace {

constexpr char kClientVersion[] = "0.4.302";
constexpr char kTutorialScenario[] = "assets/tutorial/basics.zmtutorial";
constexpr char kChangelog[] = "assets/changelog.json";
constexpr int kTutorialChapters = 5;
// The website's map service, an "https://" origin that saved maps are also
// published to; a deployment setting, empty while the website takes no maps.
constexpr char kMapPublicationWebsite[] = "";

// An installed copy keeps the player's own maps in the per-user folder.
std::filesystem::path PersonalMapsFolder() {
    std::error_code error;
    if (std::filesystem::exists("sq.version", error)) return infra::adapters::ClientConfigDirectory() / "maps";
    return {};
}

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

int CheckChangelog() {
    const application::client::ReleaseInfo info = infra::adapters::LoadReleaseInfo(kClientVersion, kChangelog);
    if (!info.error.empty()) {
        std::fprintf(stderr, "%s\n", info.error.c_str());
        return 1;
    }
    std::printf("Menu version: %s; %zu changelog entries.\n", info.currentVersion.c_str(), info.releases.size());
    return 0;
}

// "--check-updates" stops at the first answer; "--apply-update-check" also
// downloads a release it finds and hands it to the update runtime.
int CheckUpdates(bool apply) {
    infra::adapters::UpdateAdapter updates(false);
    updates.Check();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(apply ? 300 : 20);
    while (std::chrono::steady_clock::now() < deadline) {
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
                std::fflush(stdout);
                if (!apply) return 0;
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

}  // namespace

int main(int argc, char** argv) {
    infra::adapters::InitializeUpdateRuntime();
    std::string graphicsApiOption;
    if (!infra::TakeGraphicsApiOption(argc, argv, graphicsApiOption)) {
        std::fprintf(stderr, "Graphics: %s needs opengl, direct3d11 or vulkan.\n", "--graphics-api");
    }
    bool tutorialCheck = false;
    bool accountCheck = false;
    if (argc == 2 || argc == 3) {
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        if (const std::optional<int> code = infra::adapters::RunMapPublicationCommand(
                argv[1], arguments, kMapPublicationWebsite, stdin, stdout, stderr)) {
            return *code;
        }
    }
    if (argc == 2) {
        const std::string_view command(argv[1]);
        if (command == "--version") {
            std::printf("%s\n", kClientVersion);
            return 0;
        }
        tutorialCheck = command == "--check-tutorial";
        if (command == "--check-changelog" || command == "--check-updates" || command == "--apply-update-check") {
            application::client::i18n::InstallCatalog();
            if (command == "--check-changelog") return CheckChangelog();
            return CheckUpdates(command == "--apply-update-check");
        }
        accountCheck = command == "--check-account";
    }

    if (infra::NetInit() != 0) {
        std::fprintf(stderr, "zelmoran: the network library did not start.\n");
        return 1;
    }
    application::client::i18n::InstallCatalog();
    if (accountCheck) {
        const int code = infra::adapters::CheckAccountDiagnostic(infra::adapters::CheckAccountOptions(kClientVersion), stdout);
        infra::NetDeinit();
        return code;
    }
    if (!tutorialCheck) {
        // The window, the drawing of every screen and the sound come with the renderer.
        std::fprintf(stderr, "zelmoran: the renderer is not built yet, so the game cannot open its window.\n");
        infra::NetDeinit();
        return 1;
    }

    int code = 0;
    {
        infra::adapters::ClientRuntimeAdapter runtime;
        infra::adapters::SteadyClockAdapter clock;
        infra::adapters::RaylibInputAdapter input;
        infra::adapters::RaylibAudioAdapter audio;
        infra::adapters::FilesystemMapRepository mapRepository(PersonalMapsFolder());
        infra::adapters::RaylibFilePickerAdapter filePicker(&input, infra::adapters::OpenNativeFileDialog);
        infra::adapters::TutorialStoreAdapter tutorialStore(kTutorialScenario, {});
        infra::adapters::LocalSessionAdapter localSession({});
        code = CheckTutorial(tutorialStore, mapRepository);
    }
    infra::NetDeinit();
    return code;
}

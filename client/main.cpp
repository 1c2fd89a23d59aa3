// The game client program: the one-shot console commands, and the ordinary
// start that builds every adapter of the client ports.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "application/client/i18n/translate.h"
#include "application/map_document.h"
#include "application/tutorial/checks.h"
#include "application/tutorial/definition.h"
#include "infra/adapters/client_config_directory.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/adapters/net_host.h"
#include "infra/adapters/platform/client_runtime_adapter.h"
#include "infra/adapters/platform/native_file_dialog.h"
#include "infra/adapters/platform/raylib_audio_adapter.h"
#include "infra/adapters/platform/raylib_file_picker_adapter.h"
#include "infra/adapters/platform/raylib_input_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "infra/rhi/graphics_startup.h"

namespace {

constexpr char kClientVersion[] = "0.4.302";
constexpr char kTutorialScenario[] = "assets/tutorial/basics.zmtutorial";
constexpr int kTutorialChapters = 5;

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

}  // namespace

int main(int argc, char** argv) {
    std::string graphicsApiOption;
    if (!infra::TakeGraphicsApiOption(argc, argv, graphicsApiOption)) {
        std::fprintf(stderr, "Graphics: %s needs opengl, direct3d11 or vulkan.\n", "--graphics-api");
    }
    bool tutorialCheck = false;
    if (argc == 2) {
        const std::string_view command(argv[1]);
        if (command == "--version") {
            std::printf("%s\n", kClientVersion);
            return 0;
        }
        tutorialCheck = command == "--check-tutorial";
    }

    if (infra::NetInit() != 0) {
        std::fprintf(stderr, "zelmoran: the network library did not start.\n");
        return 1;
    }
    application::client::i18n::InstallCatalog();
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
        code = CheckTutorial(tutorialStore, mapRepository);
    }
    infra::NetDeinit();
    return code;
}

#pragma once

// The local game being set up, the configuration a local server runs with,
// and the catalog of local maps the setup pages list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {
struct GameMap;
}

namespace application::client {

struct LocalSessionConfig {
    // Empty in a bare record, which stays free of the translation hook: the
    // client context gives it the translated default name once
    // (InitializeClientContext) and follows the language after.
    std::string serverName;
    std::string mapPath = "maps/ziv5.zmmap";
    int maxPlayers = 1;  // training's own capacity, as the mode choice gives it
    int mode = 1;        // 1 training, 2 duel, 3 zCatch
    int scoreLimit = 0;
    int timeLimitMinutes = 0;
    // No managed flag: only a server reports one, and it is kept with the
    // rules the server announces (SessionRules), never in what is sent out.
    int tutorialChapter = -1;
    uint32_t ruleMask = 0;
    uint32_t featureMask = 0;
};

struct MapCatalogEntry {
    std::string name;  // the file's stem; the shipped "la-traverse" is "Varuzod"
    std::string path;  // as listed, UTF-8
    bool shipped = true;
    // Set only when loading the preview failed, so a preview released to
    // save memory is loaded again when shown.
    bool previewFailed = false;
    std::shared_ptr<const core::GameMap> preview;
};

using MapCatalog = std::vector<MapCatalogEntry>;

// Views share the map list, the selected map and the catalog; copying a view
// never copies them.
struct SessionSetupView {
    LocalSessionConfig config;
    std::shared_ptr<const std::vector<std::string>> localMaps;
    std::shared_ptr<const core::GameMap> selectedMap;
    std::shared_ptr<const MapCatalog> catalog;
    int selectedMapIndex = -1;
    bool isHost = false;
    bool awaitingConfirmation = false;  // a host command waits for the server's answer
    bool hostPanelOpen = false;
    bool nameFieldEditing = false;
    bool simulationPaused = false;  // the server has paused the session
    bool sessionPresent = false;    // a local session runs
    bool sessionStarting = false;   // its server was asked to start and is not joined yet
    std::string statusText;
    float setupScroll = 0.0f;
};

}  // namespace application::client

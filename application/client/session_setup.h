#pragma once

// The local game being set up and the configuration a local server runs with.

#include <cstdint>
#include <string>
#include <vector>

namespace application::client {

struct LocalSessionConfig {
    std::string serverName;
    std::string mapPath = "maps/ziv5.zmmap";
    int maxPlayers = 8;
    int mode = 1;  // 1 training, 2 duel, 3 zCatch
    int scoreLimit = 0;
    int timeLimitMinutes = 0;
    int tutorialChapter = -1;
    uint32_t ruleMask = 0;
    uint32_t featureMask = 0;
};

struct SessionSetupView {
    LocalSessionConfig config;
    std::vector<std::string> localMapPaths;
    std::string selectedMap;
    std::vector<std::string> catalog;
    int selectedMapIndex = -1;
    bool host = false;
    bool changePending = false;
    bool sessionPanelOpen = false;
    bool paused = false;
    uint16_t localPort = 0;
    std::string status;
    float scroll = 0.0f;
};

}  // namespace application::client

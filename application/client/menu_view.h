#pragma once

// The menu's view model and the intents the render port fills for the menu,
// settings and pause screens.

#include <cstdint>
#include <string>

namespace application::client {

// Pages 0 to 15; a larger value is no page and shows the home page.
using MenuPage = uint8_t;

struct MenuViewState {
    MenuPage page = 0;
    std::string statusMessage;
    std::string nickname;
    int focusedField = 0;
    float pageScroll = 0.0f;
    MenuPage returnPage = 0;
    bool returnPageKnown = false;
};

struct MenuActions {
    bool quit = false;
};

// What the settings form asked for this frame; -1, 0 and empty mean none.
struct SettingsActions {
    std::string language;
    int tab = -1;
    int confirmedSectionReset = -1;
    int requestedWindowWidth = 0;
    int requestedWindowHeight = 0;
    int sectionResetRequest = -1;  // asks for a confirmation first
    int previewAnswer = 0;         // 1 keep the previewed size, 2 go back
    int windowModeRequest = -1;
    int graphicsApiChoice = -1;  // for the next start
    bool restartRequest = false;
    bool toggleShowFps = false;
    bool toggleDebugUi = false;
    bool toggleReduceMenuMotion = false;
    bool toggleParticles = false;
    bool toggleBloom = false;
    bool toggleCrt = false;
    int shadowQuality = -1;
    int renderScale = -1;  // percent
    bool presentationChanged = false;
    bool adaptiveSyncToggle = false;
    bool volumesChanged = false;
    bool cameraShakeToggle = false;
    bool preferenceSyncToggle = false;
    int captureBinding = -1;
    bool resetBindings = false;
    bool requestReturn = false;  // the player leaves the settings
};

struct PauseOverlayActions {
    bool resume = false;
    bool leave = false;
};

}  // namespace application::client

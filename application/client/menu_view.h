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

struct SettingsActions {
    bool requestReturn = false;
};

struct PauseOverlayActions {
    bool resume = false;
    bool leave = false;
};

}  // namespace application::client

#pragma once

#include <string>

namespace application::client {

// What the tutorial shows over the game and the menu.
struct TutorialView {
    bool active = false;  // the tutorial presentation runs
    int chapter = -1;
    std::string message;
};

}  // namespace application::client

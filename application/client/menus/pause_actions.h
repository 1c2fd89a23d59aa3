#pragma once

// What the self-contained pause screen reports: the overlay's main-page
// intents condensed into three flags.

namespace application::client {

struct PauseActions {
    bool resume = false;
    bool openSettings = false;
    bool leave = false;  // the first press only asks for confirmation
};

}  // namespace application::client

#pragma once

#include <cstdint>
#include <string>

namespace application::client {

// How far the renderer has come preparing the arena behind the loading screen.
struct GamePreparation {
    uint32_t done = 0;
    uint32_t total = 0;
    std::string error;  // empty while nothing failed
    uint32_t textureDiskHits = 0;
    double bakeMs = 0.0;
    double uploadMs = 0.0;

    // The loading screen's line for this progress, or for its error.
    std::string StatusText() const;
};

}  // namespace application::client

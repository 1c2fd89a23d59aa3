#pragma once

// Remote-player and projectile interpolation and its render clock.

#include <cstdint>

namespace application::client::internal {

struct InterpolationState {
    double interval = 0.02;  // seconds between snapshots
    double delay = 0.04;     // how far behind the newest snapshot remote players are shown
    bool delayMeasured = false;
    double clock = 0.0;  // in ticks
    bool clockValid = false;
    double sinceSnapshot = 0.0;
};

}  // namespace application::client::internal

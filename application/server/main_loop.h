#pragma once

#include <functional>

#include "application/clock_port.h"

namespace application::server::internal {

// What one turn of the server loop calls; stop_requested may be empty.
struct MainLoopHooks {
    std::function<bool()> stop_requested;
    std::function<void(float elapsed)> tick;
    std::function<void(bool running)> write_health;
    // The step accumulator as the tick left it: time already owed to the next step.
    std::function<float()> step_accumulator;
    // True when the port blocked on the network for (at most) the time-out.
    std::function<bool(int timeoutMs)> wait_for_activity;
};

// Turns the loop until the stop predicate answers true: tick with the time
// since the previous turn, write the health file, then wait on the network for
// what is left of the 0.02 s step (at most 20 ms), else sleep 1 ms.
void RunMainLoop(application::ClockPort& clock, const MainLoopHooks& hooks);

}  // namespace application::server::internal

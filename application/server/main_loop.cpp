/*
 * Drives the server turn by turn: each turn asks whether to stop, runs the tick with the measured
 * time, writes the health file and then waits out the rest of the step. Time and work come in
 * through the clock and the hooks, so the loop holds no game state itself. Every hook may be
 * empty.
 */
#include "application/server/main_loop.h"

#include "application/server/server_tick.h"

namespace application::server::internal {
namespace {

// The step length as the simulation uses it, a float widened to double.
constexpr double kLoopStepSeconds = static_cast<double>(kStepSeconds);
constexpr double kLongestWaitSeconds = 0.02;
constexpr int kLongestWaitMs = 20;

bool StopRequested(const MainLoopHooks& hooks) { return hooks.stop_requested && hooks.stop_requested(); }

}  // namespace

void RunMainLoop(application::ClockPort& clock, const MainLoopHooks& hooks) {
    double last = clock.NowSeconds();
    while (true) {
        if (StopRequested(hooks)) {
            return;
        }
        const double now = clock.NowSeconds();
        const double elapsed = now - last > 0.0 ? now - last : 0.0;
        if (hooks.tick) hooks.tick(static_cast<float>(elapsed));
        if (hooks.write_health) hooks.write_health(true);
        if (StopRequested(hooks)) {
            return;
        }
        double work = clock.NowSeconds() - now;
        if (!(work > 0.0)) work = 0.0;
        const double owed = hooks.step_accumulator ? static_cast<double>(hooks.step_accumulator()) : 0.0;
        // With 0.005 s owed and 0.0005 s of work, about 0.0145 s is left, cut to a wait of 14 ms.
        const double remaining = kLoopStepSeconds - owed - work;
        bool waited = false;
        if (remaining > 0.0) {
            const int wait = remaining > kLongestWaitSeconds ? kLongestWaitMs : static_cast<int>(remaining * 1000.0);
            waited = wait >= 1 && hooks.wait_for_activity && hooks.wait_for_activity(wait);
        }
        // Without this sleep the loop would spin whenever no wait took place.
        if (!waited) {
            clock.SleepFor(0.001);
        }
        last = now;
    }
}

}  // namespace application::server::internal

// The client's stop handler: which signals only ask for the quit under way and
// which one ends the process at once. Each sequence runs in a child of its
// own, on a clock the test sets, so "50 ms apart" takes no time.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "infra/input/window_control.h"

namespace {

std::atomic<long long> nowMs{0};
long long TestNow() { return nowMs.load(); }

struct Arrival {
    int signal;
    long long atMs;
};

// Installs the handler, delivers the signals at their moments and leaves with
// code 0 when it is still alive and the quit was asked for from the first
// signal on, 3 when a signal came and left no quit asked for.
[[noreturn]] void Deliver(const std::vector<Arrival>& arrivals) {
    infra::SetStopSignalClockForTesting(TestNow);
    ::signal(SIGHUP, SIG_DFL);
    infra::InstallStopSignalHandlers();
    for (const Arrival& a : arrivals) {
        nowMs = a.atMs;
        ::raise(a.signal);
        if (!infra::StopSignalled()) std::_Exit(3);
    }
    std::_Exit(0);
}

TEST(StopSignalHandler, OnlyACtrlCPressedAgainEndsTheProcessAtOnce) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        bool endsAtOnce;
    };
    const Case cases[] = {
        {"a closed terminal's two hang-ups 50 ms apart", {{SIGHUP, 0}, {SIGHUP, 50}}, false},
        {"two hang-ups seen seconds apart, as under a tracer", {{SIGHUP, 0}, {SIGHUP, 5000}}, false},
        {"a hang-up then a termination", {{SIGHUP, 0}, {SIGTERM, 10}}, false},
        {"two terminations", {{SIGTERM, 0}, {SIGTERM, 2000}}, false},
        {"one Ctrl-C passed on twice", {{SIGINT, 0}, {SIGINT, 0}}, false},
        {"one Ctrl-C passed on again shortly after", {{SIGINT, 0}, {SIGINT, 249}}, false},
        {"a first Ctrl-C after a hang-up", {{SIGHUP, 0}, {SIGINT, 1000}}, false},
        {"hang-up and termination after a Ctrl-C", {{SIGINT, 0}, {SIGHUP, 500}, {SIGTERM, 600}}, false},
        {"Ctrl-C pressed again", {{SIGINT, 0}, {SIGINT, 250}}, true},
        {"Ctrl-C pressed again after a hang-up", {{SIGHUP, 0}, {SIGINT, 100}, {SIGINT, 1000}}, true},
        {"a press counted from the first Ctrl-C", {{SIGINT, 0}, {SIGINT, 200}, {SIGINT, 400}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.endsAtOnce) {
            EXPECT_EXIT(Deliver(c.arrivals), ::testing::KilledBySignal(SIGINT), "");
        } else {
            EXPECT_EXIT(Deliver(c.arrivals), ::testing::ExitedWithCode(0), "");
        }
    }
}

}  // namespace

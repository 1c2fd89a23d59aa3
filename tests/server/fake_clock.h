#pragma once

#include <vector>

#include "application/clock_port.h"

namespace zm_test {

// A clock that moves only when told to, and records the sleeps asked of it.
class FakeClock : public application::ClockPort {
public:
    double NowSeconds() const override { return now; }
    void SleepFor(double seconds) override {
        sleeps.push_back(seconds);
        now += seconds;
    }
    double now = 100.0;
    std::vector<double> sleeps;
};

}  // namespace zm_test

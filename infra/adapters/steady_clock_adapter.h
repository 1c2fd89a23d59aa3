#pragma once

#include "application/clock_port.h"

namespace infra::adapters {

// The clock port over the standard steady clock.
class SteadyClockAdapter final : public application::ClockPort {
public:
    ~SteadyClockAdapter() override {}
    double NowSeconds() const override;
    // Sleeps the whole span even when signals interrupt it; non-positive and NaN return at once.
    void SleepFor(double seconds) override;
};

}  // namespace infra::adapters

#pragma once

namespace application {

// Monotonic time for the application layers; every duration is measured with it.
class ClockPort {
public:
    virtual ~ClockPort() = default;
    virtual double NowSeconds() const = 0;
    virtual void SleepFor(double seconds) = 0;
};

}  // namespace application

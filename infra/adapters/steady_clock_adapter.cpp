/*
 * Gives the steady clock's time in seconds and sleeps with nanosleep, resuming with the time left
 * after a signal.
 */
#include "infra/adapters/steady_clock_adapter.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

namespace infra::adapters {

double SteadyClockAdapter::NowSeconds() const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ns.count()) / 1e9;
}

void SteadyClockAdapter::SleepFor(double seconds) {
    // Written as a negation because comparisons with NaN are false, so NaN returns here too.
    if (!(seconds > 0.0)) {
        return;
    }
    // time_t cannot hold every double; a day-long cap keeps the conversion defined.
    constexpr double kLongestSleep = 86400.0;
    if (seconds > kLongestSleep) {
        seconds = kLongestSleep;
    }
    const double whole = std::trunc(seconds);
    timespec request{};
    request.tv_sec = static_cast<time_t>(whole);
    // 1.25 becomes 1 s and 250,000,000 ns; the fraction stays below one second, as nanosleep
    // requires.
    request.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0) {
        if (errno != EINTR) {
            return;
        }
        request = remaining;
    }
}

}  // namespace infra::adapters

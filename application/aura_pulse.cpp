/*
 * Adds two sine waves of different speed around 0.81, each shifted by player number so that auras
 * do not pulse together.
 */
#include "application/aura_pulse.h"

#include <cmath>

namespace application {

float AuraPulse(double time, int player) {
    const double slot = 1.618 * static_cast<double>(player);
    return static_cast<float>(0.81 + 0.13 * std::sin(2.8 * time + slot) + 0.06 * std::sin(7.1 * time + 2.0 * slot));
}

}  // namespace application

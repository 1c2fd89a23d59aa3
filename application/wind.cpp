#include "application/wind.h"

#include <cmath>

namespace application {

float WindAt(const WindSettings& wind, core::Vec2 point, float timeSeconds) {
    if (!wind.enabled || !(wind.strength > 0.0f)) return 0.0f;
    // The sines run in double so that every caller, on any thread, gets the same single-precision value.
    const double c = static_cast<double>(wind.speed) * static_cast<double>(timeSeconds);
    const float slowWavelength = wind.wavelengthWorld * 3.0f;
    const double d = static_cast<double>(wind.seed % 65521u) * 0.003 +
                     static_cast<double>(point.x) / static_cast<double>(wind.wavelengthWorld) -
                     static_cast<double>(point.y) / static_cast<double>(slowWavelength);
    const double e = std::sin(0.73 * c - d);
    const double f = std::sin(1.37 * c - 1.6 * d);
    const double g = std::sin(2.19 * c + 0.7 * d);
    const float h = static_cast<float>((0.58 * e + 0.28 * f) + 0.14 * g);
    return (h * wind.gust + 0.42f) * (wind.strength * wind.direction);
}

}  // namespace application

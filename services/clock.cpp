/*
 * Reads the system clock, shifts it by an optional offset file, and renders millisecond counts as
 * UTC text.
 */
#include "services/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace services {

std::int64_t Clock::NowMs() const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  if (!offsetFile_.empty()) {
    std::ifstream file(offsetFile_);
    long long seconds = 0;
    // A file that is missing, empty or does not start with a number fails the extraction and
    // leaves the time unshifted; one holding 90 adds 90000 ms.
    if (file >> seconds) ms += seconds * 1000;
  }
  return ms;
}

std::string IsoTime(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

}  // namespace services

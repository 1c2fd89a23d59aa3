#pragma once

#include <cstdint>
#include <string>

namespace services {

// Wall-clock milliseconds since 1970, the time base of every expiry the
// service stores. Tests move it forward with an offset file (whole seconds,
// read at every call) instead of sleeping.
class Clock {
 public:
  Clock() = default;
  explicit Clock(std::string offsetFile) : offsetFile_(std::move(offsetFile)) {}
  std::int64_t NowMs() const;

 private:
  std::string offsetFile_;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ", the time form of the service's answers.
std::string IsoTime(std::int64_t ms);

}  // namespace services

#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// How long the poll thread asks the backend to hold each assignment request:
// the wait grows while long polls succeed, drops after a failure, and long
// polling is given up for a while when it keeps failing.
namespace infra::adapters::managed {

using SteadyTime = std::chrono::steady_clock::time_point;

struct LongPollState {
  int longPollSeconds = 25;  // W
  int retrySeconds = 60;     // R
  int jitterSeconds = 0;     // fixed per instance, 0 to R / 2
  int floor = 5;
  int current = 5;  // the wait the next long poll asks for
  int ceiling = 25;
  SteadyTime ceilingUntil{};
  int backendCap = 25;
  SteadyTime fallbackUntil{};
  bool trusted = true;
  int failures = 0;  // failed long polls in a row while trusted
  bool plainNext = false;
};

LongPollState MakeLongPollState(uint32_t longPollSeconds, int32_t retrySeconds, const std::string& instanceId);

// The wait of the next request in seconds; 0 is a plain poll.
int ChooseAssignmentWait(LongPollState& state, SteadyTime now);

// Takes the outcome of a request made with `waitSeconds` at `now`: its status
// (0 for a failed request) and the backend's hold (-1 for none).
void ApplyAssignmentOutcome(LongPollState& state, SteadyTime now, int waitSeconds, int status, int hold);

}  // namespace infra::adapters::managed

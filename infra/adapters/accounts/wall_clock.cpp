/*
 * Reads the system clock, so the value can jump, even backwards, when the time is set.
 */
#include "infra/adapters/accounts/wall_clock.h"

#include <chrono>

namespace infra::adapters::accounts {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace infra::adapters::accounts

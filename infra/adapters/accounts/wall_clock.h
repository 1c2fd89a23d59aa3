#pragma once

#include <cstdint>

namespace infra::adapters::accounts {

// Milliseconds since 1970-01-01 00:00 UTC on the wall clock, truncated: the
// time base of sign-in expiries, which must outlive the program.
std::int64_t NowMs();

}  // namespace infra::adapters::accounts

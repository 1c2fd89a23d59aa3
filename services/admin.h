#pragma once

#include <cstdio>

#include "services/options.h"
#include "services/store.h"

namespace services {

// Runs the administration verb of `options` against the store; returns the
// program's exit code. Answers go to `out`, refusals to `err`.
int RunAdminVerb(const Options& options, Store& store, std::FILE* out, std::FILE* err);

}  // namespace services

#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "application/client/online/account_events.h"
#include "infra/adapters/accounts/client/account_adapter_options.h"

namespace infra::adapters {

// The options of the one-shot account check: the default origins, the vault
// in the folder "accounts" of the per-user configuration folder, this
// release's version.
AccountAdapterOptions CheckAccountOptions(const char* clientVersion);

// "--check-account": starts the account client on the stored sign-in, waits
// for the first account status and prints "Account phase: <n>", then the
// player id and display name when it names a player. Exit code 0, 1 when
// device sign-in could not start (phase 6), 2 when no status came within
// `wait` (nothing printed).
int CheckAccountDiagnostic(AccountAdapterOptions options, std::FILE* out,
                           std::chrono::milliseconds wait = std::chrono::seconds(15));

// The check's wait over any event source: `poll` hands over at most one
// event a call; every call that brings no account status is followed by
// `pause`. Prints and answers as CheckAccountDiagnostic; 2 once the steady
// clock reaches `deadline`.
int AwaitFirstAccountStatus(const std::function<std::optional<application::client::AccountEvent>()>& poll,
                            const std::function<void()>& pause, std::chrono::steady_clock::time_point deadline,
                            std::FILE* out);

}  // namespace infra::adapters

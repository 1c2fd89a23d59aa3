/*
 * Runs the account client just long enough to report its first status as text and an exit code.
 * CheckAccountOptions prepares the settings, CheckAccountDiagnostic starts an adapter on them, and
 * AwaitFirstAccountStatus does the waiting. The wait takes its polling and pausing as functions,
 * so it can run without an adapter or a real sleep.
 */
#include "infra/adapters/accounts/client/account_check.h"

#include <thread>
#include <variant>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/account_origins.h"
#include "infra/files/client_config_directory.h"

namespace infra::adapters {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(20);

}  // namespace

AccountAdapterOptions CheckAccountOptions(const char* clientVersion) {
  AccountAdapterOptions options;
  // The game's own origins, so a service on this machine set for development is checked here too.
  ApplyServiceOrigins(ReadServiceOrigins(), options);
  options.vaultDirectory = (ClientConfigDirectory() / "accounts").string();
  options.clientVersion = clientVersion;
  return options;
}

int AwaitFirstAccountStatus(const std::function<std::optional<application::client::AccountEvent>()>& poll,
                            const std::function<void()>& pause, std::chrono::steady_clock::time_point deadline,
                            std::FILE* out) {
  // The clock is read before each poll, so a deadline already reached gives 2 without polling at
  // all.
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<application::client::AccountEvent> event = poll();
    // An event of another kind is dropped and treated like an empty poll.
    const auto* status = event ? std::get_if<application::client::AccountStatus>(&*event) : nullptr;
    if (status == nullptr) {
      pause();
      continue;
    }
    std::fprintf(out, "Account phase: %d\n", static_cast<int>(status->phase));
    if (status->profile) std::fprintf(out, "%s\n%s\n", status->profile->id.c_str(), status->profile->displayName.c_str());
    std::fflush(out);
    return status->phase == application::client::AccountPhase::DeviceStartFailed ? 1 : 0;
  }
  return 2;
}

int CheckAccountDiagnostic(AccountAdapterOptions options, std::FILE* out, std::chrono::milliseconds wait) {
  // The adapter is destroyed before this function returns, and its destructor waits for the
  // command under way, so the call can last longer than the given wait.
  AccountAdapter adapter(std::move(options));
  adapter.Start();
  return AwaitFirstAccountStatus([&adapter] { return adapter.Poll(); },
                                 [] { std::this_thread::sleep_for(kPollPause); },
                                 std::chrono::steady_clock::now() + wait, out);
}

}  // namespace infra::adapters

#pragma once

// The account adapter's worker: the command queue, the thread that carries
// the commands out, the account's session state and the bounded event queues.
// Private to the adapter and its tests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json_fwd.hpp>

#include "application/client/online/account_events.h"
#include "application/client/online/account_feature_events.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/command.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/client/credentials.h"
#include "infra/adapters/accounts/http_client.h"

namespace infra::adapters::accounts {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxQueuedCommands = 32;
// Places beyond the bound for sign-outs, session closes, join proofs and
// join cancels.
inline constexpr std::size_t kReservedCommands = 3;
inline constexpr std::size_t kMaxAccountEvents = 64;
inline constexpr std::size_t kMaxMatchmakingEvents = 64;
inline constexpr std::size_t kMaxProfileEvents = 64;
inline constexpr std::size_t kMaxShopEvents = 16;
inline constexpr std::size_t kMaxPreferencesEvents = 16;

struct WorkerHooks {
  // The steady clock of the timed steps; the real one when empty.
  std::function<SteadyTime()> now;
  // Called on the worker thread with each command before it is carried out.
  std::function<void(const Command&)> process;
  // Receives the lines meant for the player's terminal; standard error when empty.
  std::function<void(const std::string&)> log;
};

}  // namespace infra::adapters::accounts

namespace infra::adapters {

class AccountAdapter::Impl {
public:
  explicit Impl(AccountAdapterOptions options, accounts::WorkerHooks hooks = {});
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Game thread: appends the command, or answers it at once when refused.
  void Queue(accounts::Command command);

  // `storedSignInLost`: the stored sign-in is there and could not be read.
  void Status(application::client::AccountPhase phase, const std::string& message, bool storedSignInLost = false);
  void Emit(application::client::AccountEvent event);
  void EmitMatchmaking(application::client::MatchmakingEvent event);
  void EmitProfile(application::client::PlayerProfileEvent event);
  void EmitShop(application::client::ShopEvent event);
  void EmitPreferences(application::client::AccountPreferencesEvent event);

  std::optional<application::client::AccountEvent> PollAccount();
  std::optional<application::client::MatchmakingEvent> PollMatchmaking();
  std::optional<application::client::PlayerProfileEvent> PollProfile();
  std::optional<application::client::ShopEvent> PollShop();
  std::optional<application::client::AccountPreferencesEvent> PollPreferences();

  // Worker thread.
  void Run();
  void Process(accounts::Command& command);

  // Session core: every call with the player's token goes through
  // Authorized; a null body sends none, an empty expected id takes any account.
  accounts::HttpResponse Authorized(const std::string& path, const std::string& method, const nlohmann::json& body,
                                    const std::string& expectedPlayerId);
  // A quiet refresh reports no outage; the call it serves stays quiet too.
  accounts::Credentials Refresh(accounts::Credentials current, bool quiet = false);
  // Each holds the vault lock for its read or write unless the caller
  // already holds it.
  accounts::Credentials LoadCredentials();
  void SaveCredentials(const accounts::Credentials& stored);

  // The vault lock for one scope of the worker; a scope nested in one that
  // holds it takes nothing more (the lock is not reentrant across opens).
  class VaultHold {
  public:
    explicit VaultHold(Impl& impl);
    ~VaultHold();
    VaultHold(const VaultHold&) = delete;
    VaultHold& operator=(const VaultHold&) = delete;

  private:
    Impl& impl_;
    bool taken_ = false;
  };

  // Sign-in, play session and join handlers.
  void Initialize();
  void Login();
  void PollDevice();
  void PasswordLogin(accounts::Command& command);
  void Logout();
  void Session();
  void Heartbeat(unsigned sequence, bool close);
  void Join(const std::string& address, std::uint64_t requestId);
  void Proof(const accounts::Command& command);

  // Feature handlers.
  void Matchmaking(const accounts::Command& command);
  void PlayerProfile(const accounts::Command& command);
  void Preferences(const accounts::Command& command);
  void DevelopmentServers(std::uint64_t requestId);
  void Shop(const accounts::Command& command);

  accounts::SteadyTime Now() const;
  void Log(const std::string& line) const;

  AccountAdapterOptions options;
  accounts::HttpOptions httpOptions;
  accounts::CredentialVault vault;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<accounts::Command> commands;
  std::deque<application::client::AccountEvent> accountEvents;
  std::deque<application::client::MatchmakingEvent> matchmakingEvents;
  std::deque<application::client::PlayerProfileEvent> profileEvents;
  std::deque<application::client::ShopEvent> shopEvents;
  std::deque<application::client::AccountPreferencesEvent> preferencesEvents;
  std::atomic<bool> stopping{false};
  std::thread worker;

  // Worker thread only, from here on.
  application::client::AccountPhase phase = application::client::AccountPhase::SigningIn;
  std::optional<accounts::Credentials> credentials;
  std::unique_ptr<accounts::VaultLock> vaultLock;  // held by the outermost VaultHold
  std::optional<accounts::PendingTicket> pendingTicket;
  std::string deviceCode;
  std::string playSessionId;
  std::uint32_t acceptedSequence = 0;
  accounts::SteadyTime nextDevicePoll{};
  accounts::SteadyTime deviceExpiry{};
  accounts::SteadyTime retryInitializeAt{};  // zero: no retry armed

private:
  // Set before the thread starts and never changed.
  accounts::WorkerHooks hooks_;
};

}  // namespace infra::adapters

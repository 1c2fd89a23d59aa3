#pragma once

#include <memory>

#include "application/client/session/service_ports.h"
#include "infra/adapters/accounts/client/account_adapter_options.h"

namespace infra::adapters {

namespace accounts {
struct WorkerHooks;
}

// The client's one road to the account service. Every request becomes a
// command for a private worker thread that makes the HTTPS calls one at a
// time; the answers wait in bounded queues that the polls drain each frame.
// No operation waits for the network or fails at once.
class AccountAdapter final : public application::client::AccountPort,
                             public application::client::MatchmakingPort,
                             public application::client::PlayerProfilePort,
                             public application::client::AccountPreferencesPort,
                             public application::client::ShopPort {
public:
  // Throws std::runtime_error "Invalid account configuration" (service origin,
  // client version, vault directory) or "Invalid account site" (web origins).
  explicit AccountAdapter(AccountAdapterOptions options);
  // For tests: the worker's clock and a look at each command it carries out.
  AccountAdapter(AccountAdapterOptions options, accounts::WorkerHooks hooks);
  // Waits for the command under way, the last queued leave of the
  // matchmaking queue and the last queued sign-out or play-session close.
  ~AccountAdapter() override;
  AccountAdapter(const AccountAdapter&) = delete;
  AccountAdapter& operator=(const AccountAdapter&) = delete;

  void Start() override;
  void BeginLogin() override;
  void BeginPasswordLogin(const std::string& userName, const std::string& password) override;
  void SignOut() override;
  void StartPlaySession() override;
  void Heartbeat(uint32_t sequence) override;
  void ClosePlaySession(uint32_t sequence) override;
  void PrepareJoin(const std::string& address, uint64_t requestId) override;
  void ProveJoin(uint64_t requestId, const std::string& serverId, const std::array<uint8_t, 32>& challenge) override;
  void CancelJoin(uint64_t requestId) override;
  void ReadDevelopmentServers(uint64_t requestId) override;
  std::optional<application::client::AccountEvent> Poll() override;
  std::string WebsiteOrigin() const override;

  void ReadMatchmaking(uint64_t requestId) override;
  void JoinMatchmaking(const std::string& mode, const std::string& key, uint64_t requestId) override;
  void LeaveMatchmaking(uint64_t requestId) override;
  std::optional<application::client::MatchmakingEvent> PollMatchmaking() override;

  void ReadPlayerProfile(uint64_t serial, const std::string& playerId, const std::string& cursor) override;
  std::optional<application::client::PlayerProfileEvent> PollPlayerProfile() override;

  void ReadAccountPreferences(uint64_t requestId, const std::string& account) override;
  void WriteAccountPreferences(uint64_t requestId, const std::string& account, uint32_t baseRevision,
                               const application::client::PreferenceMap& settings) override;
  std::optional<application::client::AccountPreferencesEvent> PollAccountPreferences() override;

  void ReadShop(uint64_t requestId, const std::string& playerId) override;
  void PurchaseShopOffer(uint64_t requestId, const std::string& playerId, const std::string& offerId,
                         int price) override;
  std::optional<application::client::ShopEvent> PollShop() override;

  class Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace infra::adapters

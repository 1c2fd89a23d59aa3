#pragma once

// An account adapter against the HTTPS stand-in of the account service, with
// its vault in a folder of the test's and a worker clock that moves only
// when the test says.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/adapters/accounts/wall_clock.h"
#include "tests/accounts/account_service_stand_in.h"
#include "tests/accounts/account_worker_support.h"
#include "tests/server/temp_dir.h"

namespace zm_account_test {

using application::client::AccountEvent;
using application::client::AccountPhase;
using application::client::AccountStatus;

// A loopback port nobody listens on: connections to it are refused at once.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

class AccountServiceTest : public ::testing::Test {
protected:
  AccountServiceTest() : service_(temp_.path()) {}

  infra::adapters::AccountAdapterOptions Options() const {
    infra::adapters::AccountAdapterOptions options;
    options.accountOrigin = service_.origin();
    options.websiteOrigin = kStandInWebsite;
    options.playerWebsiteOrigin = "";
    options.vaultDirectory = (temp_.path() / "zelmoran" / "accounts").string();
    options.clientVersion = "0.4.302";
    options.certificateAuthorities = service_.authorityFile();
    return options;
  }

  infra::adapters::AccountAdapter& Open(std::optional<infra::adapters::AccountAdapterOptions> options = std::nullopt) {
    accounts::WorkerHooks hooks;
    hooks.now = [this] { return base_ + std::chrono::milliseconds(offsetMs_.load()); };
    hooks.process = [this](const accounts::Command&) { ++processed_; };
    adapter_ = std::make_unique<infra::adapters::AccountAdapter>(options.value_or(Options()), std::move(hooks));
    events_.clear();
    return *adapter_;
  }

  void Close() { adapter_.reset(); }

  accounts::CredentialVault Vault() const {
    accounts::CredentialVault vault;
    vault.directory = Options().vaultDirectory;
    return vault;
  }

  void Store(const nlohmann::json& signIn) const { Vault().Save(signIn.dump()); }

  // A stored sign-in whose access token lives `seconds` longer.
  nlohmann::json StoreSignIn(int seconds = 3600) {
    nlohmann::json signIn = service_.StoredSignIn(accounts::NowMs() + seconds * 1000LL);
    Store(signIn);
    return signIn;
  }

  std::optional<nlohmann::json> Stored() const {
    const std::optional<std::string> text = Vault().Read();
    if (!text) return std::nullopt;
    return nlohmann::json::parse(*text);
  }

  void Advance(std::chrono::milliseconds by) { offsetMs_ += by.count(); }

  // Drains events until one satisfies `match`; every event drained is kept.
  std::optional<AccountEvent> Await(const std::function<bool(const AccountEvent&)>& match) {
    std::optional<AccountEvent> found;
    const bool arrived = Eventually([&] {
      while (auto event = adapter_->Poll()) {
        events_.push_back(*event);
        if (match(*event)) {
          found = std::move(event);
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(arrived) << "no such account event";
    return found;
  }

  template <typename Event>
  Event Next() {
    const auto found = Await([](const AccountEvent& event) { return std::holds_alternative<Event>(event); });
    return found ? std::get<Event>(*found) : Event{};
  }

  AccountStatus NextStatus() { return Next<AccountStatus>(); }

  // The status whose phase is `phase`, skipping the ones before it.
  AccountStatus StatusOf(AccountPhase phase) {
    const auto found = Await([phase](const AccountEvent& event) {
      const auto* status = std::get_if<AccountStatus>(&event);
      return status && status->phase == phase;
    });
    return found ? std::get<AccountStatus>(*found) : AccountStatus{};
  }

  // Runs a command that does nothing and waits until the worker has taken
  // the one after it: by then every timed step due before it has run.
  void Settle() {
    const std::size_t before = processed_.load();
    adapter_->CancelJoin(0xdead);
    adapter_->CancelJoin(0xbeef);
    EXPECT_TRUE(Eventually([&] { return processed_.load() >= before + 2; }));
  }

  // The account statuses reported so far, drained ones included.
  std::size_t StatusCount() {
    while (auto event = adapter_->Poll()) events_.push_back(*event);
    std::size_t count = 0;
    for (const AccountEvent& event : events_) count += std::holds_alternative<AccountStatus>(event) ? 1 : 0;
    return count;
  }

  zm_test::TempDir temp_;
  AccountServiceStandIn service_;
  const accounts::SteadyTime base_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offsetMs_{0};
  std::atomic<std::size_t> processed_{0};
  std::unique_ptr<infra::adapters::AccountAdapter> adapter_;
  std::vector<AccountEvent> events_;
};

}  // namespace zm_account_test

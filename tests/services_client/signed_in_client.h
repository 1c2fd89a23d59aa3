// The client's real account adapter pointed at a LocalServices, with its
// vault in a folder of the test's, its terminal lines kept, and a worker
// clock that runs with the real one plus whatever the test adds (so a device
// code's five-second poll comes when the test says).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/account_origins.h"
#include "infra/adapters/accounts/client/account_worker.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "tests/services_client/child_process.h"

namespace zm_services_test {

using application::client::AccountEvent;
using application::client::AccountPhase;
using application::client::AccountStatus;

class SignedInClient {
public:
    explicit SignedInClient(fs::path vaultFolder) : vaultFolder_(std::move(vaultFolder)) {}

    // A fresh adapter (the last one closed first) for the service at `origin`,
    // given as the client's settings would give it.
    infra::adapters::AccountAdapter& Open(const std::string& origin) {
        adapter_.reset();
        infra::adapters::ServiceOrigins origins;
        origins.account = origin;
        origins.website = origin;
        origins.playerWebsite = "";
        infra::adapters::AccountAdapterOptions options;
        infra::adapters::ApplyServiceOrigins(origins, options);
        options.vaultDirectory = vaultFolder_.string();
        options.clientVersion = "0.4.302";
        options.clientLabel = "Zelmoran Linux";
        infra::adapters::accounts::WorkerHooks hooks;
        hooks.now = [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(aheadMs_.load()); };
        hooks.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            logged_.push_back(line);
        };
        adapter_ = std::make_unique<infra::adapters::AccountAdapter>(options, std::move(hooks));
        return *adapter_;
    }

    void Close() { adapter_.reset(); }
    infra::adapters::AccountAdapter& adapter() { return *adapter_; }

    // Moves the worker's clock on, so that a poll due later comes now.
    void Advance(std::chrono::milliseconds by) { aheadMs_ += by.count(); }

    // The next status whose phase is one of `phases`, the ones before it
    // dropped; a failure when none comes. The limit only bounds a broken run.
    AccountStatus StatusOf(std::initializer_list<AccountPhase> phases,
                           const std::function<void()>& meanwhile = {}) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < limit) {
            while (std::optional<AccountEvent> event = adapter_->Poll()) {
                const auto* status = std::get_if<AccountStatus>(&*event);
                if (status == nullptr) continue;
                seen.push_back(*status);
                for (AccountPhase phase : phases) {
                    if (status->phase == phase) return *status;
                }
            }
            if (meanwhile) meanwhile();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no account status of the phases asked; last: "
                      << (seen.empty() ? -1 : static_cast<int>(seen.back().phase)) << " "
                      << (seen.empty() ? "" : seen.back().message);
        return AccountStatus{};
    }
    AccountStatus StatusOf(AccountPhase phase) { return StatusOf({phase}); }

    // Once the device sign-in was approved or declined elsewhere: moves the
    // worker's clock a poll ahead every half second (the code's lifetime runs
    // on the same clock) until the sign-in ends one way or the other.
    AccountStatus AwaitDeviceOutcome() {
        int ticks = 0;
        return StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut, AccountPhase::Blocked}, [&] {
            if (++ticks % 25 == 0) Advance(std::chrono::seconds(5));
        });
    }

    std::optional<nlohmann::json> Stored() const {
        infra::adapters::accounts::CredentialVault vault;
        vault.directory = vaultFolder_.string();
        const std::optional<std::string> text = vault.Read();
        if (!text) return std::nullopt;
        return nlohmann::json::parse(*text, nullptr, false);
    }

    std::vector<std::string> Logged() {
        std::lock_guard<std::mutex> lock(mutex_);
        return logged_;
    }

    std::vector<AccountStatus> seen;

private:
    fs::path vaultFolder_;
    std::atomic<std::int64_t> aheadMs_{0};
    std::mutex mutex_;
    std::vector<std::string> logged_;
    std::unique_ptr<infra::adapters::AccountAdapter> adapter_;
};

}  // namespace zm_services_test

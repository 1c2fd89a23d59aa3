#pragma once

// One PC of the preference sync: its own per-user folder (APPDATA) with the
// real settings file and state files, the real account adapter against the
// account service stand-in with the shared sign-in in its own vault, a clock
// the test moves, and the client state record run one frame at a time.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/client/session/client_flows.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/client/settings/preferences.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/accounts/client/credential_vault.h"
#include "infra/adapters/accounts/wall_clock.h"
#include "infra/adapters/client_files/preferences_state_files.h"
#include "infra/adapters/client_files/settings_file.h"
#include "infra/files/client_config_directory.h"
#include "tests/accounts/account_service_stand_in.h"
#include "tests/accounts/account_worker_support.h"
#include "tests/client/settings_fakes.h"
#include "tests/server/temp_dir.h"

namespace zm_sync_test {

using namespace application::client;
using namespace application::client::internal;
using Status = ClientPreferencesSyncState::Status;
using zm_account_test::kStandInPlayerId;

inline constexpr char kPreferencesPath[] = "/v1/game/preferences";

// The stand-in's document form, for scripted answers.
inline nlohmann::json Document(int revision, const nlohmann::json& settings, int schema = 1) {
    return {{"revision", revision},
            {"schemaVersion", schema},
            {"updatedAt", "2025-03-01T09:30:00.000Z"},
            {"settings", settings}};
}

class SyncPc {
public:
    SyncPc(std::string name, const zm_account_test::AccountServiceStandIn& service, const nlohmann::json& signIn)
        : name_(std::move(name)) {
        // Q, D, Space, Tab, Escape, F3, the mouse buttons, Left Shift and the arrows.
        input.defaults.codes = {81, 68, 32, 258, 256, 292, 1000, 1001, 340, 263, 262};
        input.current = input.defaults;
        ::setenv("APPDATA", folder_.path().c_str(), 1);
        config_ = infra::adapters::ClientConfigDirectory();
        ::unsetenv("APPDATA");
        options_.accountOrigin = service.origin();
        options_.websiteOrigin = zm_account_test::kStandInWebsite;
        options_.playerWebsiteOrigin = "";
        options_.vaultDirectory = (config_ / "accounts").string();
        options_.clientVersion = "0.4.302";
        options_.certificateAuthorities = service.authorityFile();
        infra::adapters::accounts::CredentialVault vault;
        vault.directory = options_.vaultDirectory;
        vault.Save(signIn.dump());
        Start();
    }

    // A new run of the client on this PC: settings read back from its file.
    void Start() {
        adapter_.reset();
        adapter_ = std::make_unique<infra::adapters::AccountAdapter>(options_);
        settingsFile_ = std::make_unique<infra::adapters::JsonSettingsAdapter>(config_ / "settings.json");
        stateFiles_ = std::make_unique<infra::adapters::JsonPreferencesStateAdapter>(config_ / "preferences-sync");
        ctx_ = std::make_unique<ClientContext>();
        InitializeClientContext(*ctx_);
        ctx_->input = &input;
        ctx_->display = &display;
        ctx_->audio = &audio;
        ctx_->clock = &clock;
        ctx_->settings = settingsFile_.get();
        ctx_->accountPreferences = adapter_.get();
        ctx_->preferencesState = stateFiles_.get();
        ClientSettings stored;
        if (settingsFile_->Load(stored)) UseSettings(*ctx_, stored);
    }

    ClientContext& ctx() { return *ctx_; }
    ClientPreferencesSyncState& sync() { return ctx_->preferencesSync; }
    ClientSettings Settings() { return ExtractSettings(*ctx_); }

    void SignIn(const std::string& id = kStandInPlayerId) {
        ctx_->accountState.phase = AccountPhase::SignedIn;
        ctx_->accountState.profile = application::accounts::Profile{id, name_, false};
    }
    void SignOut() {
        ctx_->accountState.phase = AccountPhase::SignedOut;
        ctx_->accountState.profile.reset();
    }

    // One frame of the sync; every change of status is recorded, across runs.
    void Frame() {
        PollPreferencesSync(*ctx_);
        if (statuses.empty() || statuses.back() != sync().status) statuses.push_back(sync().status);
    }

    bool Idle() const {
        const ClientPreferencesSyncState& s = ctx_->preferencesSync;
        return s.pendingRequest == 0 && !s.remote;
    }

    // Frames until the sync has nothing in flight or held; real time passes
    // only for the service's answers.
    void Settle() {
        Frame();
        ASSERT_TRUE(zm_account_test::Eventually([&] {
            Frame();
            return Idle();
        })) << name_ << " never settled";
    }

    // A change made on the settings screen, saved as the screen saves it.
    template <typename Edit>
    void Change(Edit change) {
        change(ctx_->settingsUi);
        ASSERT_TRUE(SaveClientSettings(*ctx_));
    }

    ClientSettings FileSettings() const {
        ClientSettings settings;
        EXPECT_TRUE(settingsFile_->Load(settings)) << name_;
        return settings;
    }
    std::optional<PreferencesSyncState> StoredAgreement(const std::string& account = kStandInPlayerId) const {
        return stateFiles_->Load(account);
    }
    const std::filesystem::path& config() const { return config_; }

    // The document of untouched settings, as the service would hold it.
    nlohmann::json DefaultDocument() const {
        nlohmann::json settings = nlohmann::json::object();
        for (const auto& [key, value] : ExtractPreferences(Defaults(*ctx_))) {
            std::visit([&settings, k = key](const auto& v) { settings[k] = v; }, value);
        }
        return settings;
    }

    std::string StatusLine() const {
        std::string line = name_ + ":";
        for (const Status status : statuses) line += " " + std::to_string(static_cast<int>(status));
        return line;
    }

    zm_client_test::ScriptedInput input;
    zm_client_test::RecordingDisplay display;
    zm_client_test::RecordingAudio audio;
    zm_client_test::ManualClock clock;
    std::vector<Status> statuses;

private:
    std::string name_;
    zm_test::TempDir folder_;
    std::filesystem::path config_;
    infra::adapters::AccountAdapterOptions options_;
    std::unique_ptr<infra::adapters::AccountAdapter> adapter_;
    std::unique_ptr<infra::adapters::JsonSettingsAdapter> settingsFile_;
    std::unique_ptr<infra::adapters::JsonPreferencesStateAdapter> stateFiles_;
    std::unique_ptr<ClientContext> ctx_;
};

// The stand-in with one sign-in that every PC of the test holds.
class SyncTest : public ::testing::Test {
protected:
    SyncTest()
        : service_(temp_.path()),
          signIn_(service_.StoredSignIn(infra::adapters::accounts::NowMs() + 3600 * 1000LL)) {}

    std::unique_ptr<SyncPc> Pc(const std::string& name) {
        return std::make_unique<SyncPc>(name, service_, signIn_);
    }

    std::size_t PreferenceCalls(const std::string& method) const {
        std::size_t count = 0;
        for (const auto& call : service_.Calls()) count += call.path == kPreferencesPath && call.method == method;
        return count;
    }
    nlohmann::json LastWrite() const {
        const auto calls = service_.Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->method == "PUT") return nlohmann::json::parse(it->body);
        }
        return nullptr;
    }

    zm_test::TempDir temp_;
    zm_account_test::AccountServiceStandIn service_;
    nlohmann::json signIn_;
};

}  // namespace zm_sync_test

#pragma once

// Per account, the preference agreement this PC keeps between runs and the
// one-time backup of the PC's own settings, as small JSON files named by the
// account identifier. Every write replaces a file whole; nothing throws.

#include <filesystem>
#include <optional>
#include <string>

#include "application/client/session/service_ports.h"

namespace infra::adapters {

class JsonPreferencesStateAdapter final : public application::client::PreferencesStatePort {
public:
    explicit JsonPreferencesStateAdapter(std::filesystem::path folder);

    std::optional<application::client::PreferencesSyncState> Load(const std::string& account) const override;
    bool Save(const std::string& account, const application::client::PreferencesSyncState& state) const override;
    bool KeepBackup(const std::string& account, const application::client::PreferenceMap& settings) const override;

private:
    std::filesystem::path folder_;
};

}  // namespace infra::adapters

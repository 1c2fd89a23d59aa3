#pragma once

// "settings.json": every persisted client setting, one key per line in a
// fixed order, read by a small reader of its own that accepts only the
// subset of JSON the writer produces (plus skipped unknown keys) and refuses
// the whole file on anything else.

#include <filesystem>
#include <string>
#include <string_view>

#include "application/client/session/client_ports.h"

namespace infra::adapters {

// The largest settings file read; a full favourites list escaped in the
// worst way stays far below it.
inline constexpr uint64_t kMaxSettingsFileBytes = 1024 * 1024;

// The file's text for `settings`, with the writer's corrections applied.
std::string FormatSettingsText(const application::client::ClientSettings& settings);

// Reads `text` over `settings`: true and every field overwritten, or false
// and `settings` untouched.
bool ParseSettingsText(std::string_view text, application::client::ClientSettings& settings);

class JsonSettingsAdapter final : public application::client::SettingsPort {
public:
    // "settings.json" in the per-user folder. Touches no file.
    JsonSettingsAdapter();
    explicit JsonSettingsAdapter(std::filesystem::path path);

    bool Load(application::client::ClientSettings& settings) override;
    // Replaces the file atomically: a failed or interrupted save keeps the
    // previous file whole.
    bool Save(const application::client::ClientSettings& settings) override;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace infra::adapters

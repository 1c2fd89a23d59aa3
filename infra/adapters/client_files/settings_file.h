#pragma once

// "settings.json": every persisted client setting, one key per line in a
// fixed order, read by a small reader of its own that accepts only the
// subset of JSON the writer produces (plus skipped unknown keys) and refuses
// the whole file on anything else.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct SettingsRecovery {
    std::string problem;  // the first fault and its byte; empty when the text read whole
    // In a text that did not read whole, the known keys whose value was not
    // taken, in the file's order: their settings stay as given.
    std::vector<std::string_view> settingsLost;
    // The known keys whose value was outside what the setting allows and
    // was put back within it, in the table's order.
    std::vector<std::string_view> settingsPutBack;
};

// Reads `text` over `settings` keeping every member that reads: a member
// that does not read (damaged, or a value of the wrong type) leaves its
// setting as given and reading goes on at the next member's line, so one
// damaged byte costs at most the member it falls in.
SettingsRecovery RecoverSettingsText(std::string_view text, application::client::ClientSettings& settings);

class JsonSettingsAdapter final : public application::client::SettingsPort {
public:
    // "settings.json" in the per-user folder. Touches no file.
    JsonSettingsAdapter();
    explicit JsonSettingsAdapter(std::filesystem::path path);

    // A file that does not read whole still gives every setting that reads;
    // a copy of it is kept beside it ("settings.json.unreadable-<time>")
    // before any save can replace it, and the log names it once. A file that
    // cannot be opened at all gives nothing and is left as it is.
    bool Load(application::client::ClientSettings& settings) override;
    // Replaces the file atomically: a failed or interrupted save keeps the
    // previous file whole. A symbolic link in the file's place stays and the
    // file it leads to is the one replaced. A file the last load could not open is first
    // moved aside under the copy's name; when it cannot be moved, nothing is
    // written.
    bool Save(const application::client::ClientSettings& settings) override;
    std::string TakeUnreadableCopy() override;
    bool HoldsUnopenedFile() const override { return !unopened_.empty(); }
    void ReportSettingNotAllowed(std::string_view key) override;

    const std::filesystem::path& Path() const { return path_; }

private:
    void KeepUnreadable(std::string_view text, const std::string& problem,
                        const std::vector<std::string_view>& settingsLost,
                        const std::vector<std::string_view>& settingsPutBack);

    std::filesystem::path path_;
    std::string unreadableCopy_;  // the name a damaged file was kept under, until taken
    std::string unopened_;        // why the last load could not open the file there
    std::optional<std::string> loadedText_;  // the file's text as the last load read it
    std::string keptCopy_;                   // the copy kept of that text, if any
};

}  // namespace infra::adapters

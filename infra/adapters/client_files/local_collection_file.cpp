/*
 * Keeps one set of cosmetic choices in a one-line text file and in a single copy shared by the
 * process. LocalCollection loads the file on first use and hands out that same object afterwards.
 * SaveLocalCollection writes the file first and changes the object only on success, so a failed
 * save leaves the earlier choice in use. A file that cannot be read or parsed gives default
 * choices.
 */
#include "infra/adapters/client_files/local_collection_file.h"

#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/client_config_directory.h"
#include "infra/files/unreadable_file.h"

namespace infra::adapters {
namespace {

constexpr int32_t kVersion = 1;

// The launcher style has a gap: -1 and 2 to 10 are valid, while 0 and 1 are not. The other three
// choices take -1, 0 or 1.
bool IsValid(const LocalCollectionPreference& p) {
    const auto choice = [](int32_t v) { return v >= -1 && v <= 1; };
    return (p.launcherStyle == -1 || (p.launcherStyle >= 2 && p.launcherStyle <= 10)) && choice(p.wings) &&
           choice(p.ammunition) && choice(p.aura);
}

// Nothing when the text is not one version-1 line of valid choices.
std::optional<LocalCollectionPreference> TryParse(std::string_view text) {
    // The text "1 4 0 -1 1" reads as version 1, launcher style 4, wings 0, ammunition -1 and aura
    // 1.
    std::istringstream in{std::string(text)};
    // Keeps the program's global locale, with its digit grouping, from changing how the numbers
    // are read.
    in.imbue(std::locale::classic());
    int32_t version = 0;
    LocalCollectionPreference read;
    if (!(in >> version >> read.launcherStyle >> read.wings >> read.ammunition >> read.aura)) return std::nullopt;
    if (version != kVersion || !IsValid(read)) return std::nullopt;
    // The closing newline is skipped as white space, but any further word makes the whole text
    // invalid.
    std::string extra;
    if (in >> extra) return std::nullopt;
    return read;
}

}  // namespace

std::filesystem::path LocalCollectionFile() { return ClientConfigDirectory() / "local-collection-v1.txt"; }

LocalCollectionPreference ReadLocalCollectionFile(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(path, kMaxLocalCollectionFileBytes, bytes);
    if (status != FileReadStatus::Ok) {
        // An empty reason means there is nothing to report, and the defaults are returned without
        // a log entry.
        const std::string reason = ReadFailureReason(path, status);
        if (!reason.empty()) ReportUnreadableFile(path, reason);
        return {};
    }
    std::optional<LocalCollectionPreference> read =
        TryParse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!read) {
        // Named in the log so a player whose choice was lost can find which file and why.
        ReportUnreadableFile(path, "it is not one line of valid cosmetic choices");
        return {};
    }
    return *read;
}

// Applies the file's rules to text already in memory, but reports nothing when it falls back to
// the defaults.
LocalCollectionPreference ParseLocalCollectionText(std::string_view text) { return TryParse(text).value_or(LocalCollectionPreference{}); }

bool WriteLocalCollectionFile(const std::filesystem::path& path, const LocalCollectionPreference& preference) {
    // The reader's own check runs before the file is touched, so an invalid choice cannot replace
    // a good file.
    if (!IsValid(preference)) return false;
    const std::string line = std::to_string(kVersion) + ' ' + std::to_string(preference.launcherStyle) + ' ' +
                             std::to_string(preference.wings) + ' ' + std::to_string(preference.ammunition) + ' ' +
                             std::to_string(preference.aura) + '\n';
    if (path.has_parent_path()) {
        // The error is dropped because a directory that could not be made shows up as a failed
        // write below.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

LocalCollectionPreference& LocalCollection() {
    // Initialised once, on the first call, even with several threads; later changes to the file by
    // others are not noticed.
    static LocalCollectionPreference value = ReadLocalCollectionFile(LocalCollectionFile());
    return value;
}

bool SaveLocalCollection(const LocalCollectionPreference& preference) {
    // On a first call this loads the old file before it is replaced, so the stored choice stays in
    // memory if the write fails.
    LocalCollectionPreference& value = LocalCollection();
    if (!WriteLocalCollectionFile(LocalCollectionFile(), preference)) return false;
    value = preference;
    return true;
}

}  // namespace infra::adapters

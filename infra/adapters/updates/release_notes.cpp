/*
 * Reads the release notes from a JSON file and checks them against fixed limits. LoadReleaseInfo
 * finds the file and its size and calls ReadReleases, which builds the complete list or throws;
 * ReadText applies the rules for a single text. Every exception from that reading ends in
 * LoadReleaseInfo as a translated message, so callers look at the error text instead of catching
 * anything.
 */
#include "infra/adapters/updates/release_notes.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "application/i18n.h"
#include "infra/files/data_folders.h"

namespace infra::adapters {
namespace {

using nlohmann::json;

constexpr std::uintmax_t kMaxChangelogBytes = 65536;
constexpr std::size_t kMaxReleases = 100;
constexpr std::size_t kMaxVersionBytes = 48;
constexpr std::size_t kMaxTitleBytes = 160;
constexpr std::size_t kMaxChanges = 24;
constexpr std::size_t kMaxChangeBytes = 600;
// Stands in the file for the running version and is replaced by it while reading.
constexpr char kCurrentRelease[] = "current";

// Texts are shown on one line each, as the file has them.
std::string ReadText(const json& value, std::size_t maximum) {
    std::string text = value.get<std::string>();
    // The limit counts bytes, so an accented letter in UTF-8 takes two or more. The explicit
    // length 4 makes the zero byte part of the search set; without it the literal would end there.
    if (text.empty() || text.size() > maximum || text.find_first_of(std::string("\r\n\t\0", 4)) != std::string::npos) {
        throw std::runtime_error("Invalid changelog text");
    }
    return text;
}

std::vector<application::client::Release> ReadReleases(const std::string& version,
                                                       const std::filesystem::path& changelog,
                                                       std::uintmax_t size) {
    if (size < 1 || size > kMaxChangelogBytes) throw std::runtime_error("Invalid changelog size");
    // One byte more than the limit: a file that has grown past it fills 65,537 bytes and is
    // refused below, instead of being cut off and parsed.
    std::vector<char> buffer(kMaxChangelogBytes + 1);
    std::ifstream in(changelog, std::ios::binary);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Reading a shorter file to its end sets the stream's fail bit as a matter of course, so the
    // check below asks for bad() and the count only.
    const std::streamsize read = in.gcount();
    // The size is read again: the file may have grown since it was asked for.
    if (in.bad() || read <= 0 || static_cast<std::uintmax_t>(read) > kMaxChangelogBytes) {
        throw std::runtime_error("Unable to read changelog");
    }
    const json root = json::parse(buffer.begin(), buffer.begin() + read);
    const json& releases = root.at("releases");
    const json& schema = root.at("schema");
    if (!schema.is_number() || schema.get<double>() != 1.0 || !releases.is_array() || releases.empty() ||
        releases.size() > kMaxReleases) {
        throw std::runtime_error("Invalid changelog schema");
    }
    std::vector<application::client::Release> result;
    std::set<std::string> seen;
    for (const json& item : releases) {
        application::client::Release release;
        release.version = ReadText(item.at("version"), kMaxVersionBytes);
        if (release.version == kCurrentRelease) {
            // An empty result means that this is the first item. The rule also refuses a second
            // "current".
            if (!result.empty()) throw std::runtime_error("Current release must be first");
            release.version = version;
        }
        // Checked after the replacement, so the running version cannot appear twice: with version
        // "1.4.0", "current" followed by "1.4.0" is refused.
        if (!seen.insert(release.version).second) throw std::runtime_error("Duplicate changelog release");
        release.title = ReadText(item.at("title"), kMaxTitleBytes);
        const json& changes = item.at("changes");
        if (!changes.is_array() || changes.empty() || changes.size() > kMaxChanges) {
            throw std::runtime_error("Invalid changelog changes");
        }
        for (const json& change : changes) release.changes.push_back(ReadText(change, kMaxChangeBytes));
        result.push_back(std::move(release));
    }
    return result;
}

}  // namespace

application::client::ReleaseInfo LoadReleaseInfo(std::string version, const std::filesystem::path& notes) {
    // The notes are shipped data: read where the data search finds them,
    // which need not be the working folder.
    const std::filesystem::path changelog = DataPath(notes);
    application::client::ReleaseInfo info;
    // version is moved from here on; the code below must use info.currentVersion. It is set before
    // any check, so the version is there even when the notes are not.
    info.currentVersion = std::move(version);
    std::error_code error;
    // The error_code form does not throw for a missing file, which gives that case its own
    // message, apart from a file that exists but is malformed.
    const std::uintmax_t size = std::filesystem::file_size(changelog, error);
    if (error) {
        info.error = application::client::i18n::Translate("This installation has no release notes.");
        return info;
    }
    try {
        // The assignment happens only once the whole list has been read, so a defect in the last
        // release leaves the list empty.
        info.releases = ReadReleases(info.currentVersion, changelog, size);
    } catch (const std::exception&) {
        info.error = application::client::i18n::Translate(
            "Could not read the release notes. Reinstall or update the game.");
    }
    return info;
}

}  // namespace infra::adapters

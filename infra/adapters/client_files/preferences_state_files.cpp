/*
 * Turns an account's sync state into JSON text and back, and writes a separate backup beside it.
 * Load and Save share one shape: a revision and a base map, plus held and local maps when present.
 * Both refuse a bad account or revision instead of repairing it, and their catch-all handlers turn
 * exceptions from the JSON library or the map helpers into nullopt or false.
 */
#include "infra/adapters/client_files/preferences_state_files.h"

#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "infra/adapters/accounts/preference_documents.h"
#include "infra/adapters/accounts/uuid.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"

namespace infra::adapters {
namespace {

using json = nlohmann::json;
using application::client::PreferenceMap;
using application::client::PreferencesSyncState;

// The largest int32_t, so the narrowing cast in Load cannot overflow: 2147483648 is refused before
// it.
constexpr uint64_t kMaxRevision = 2147483647;
// Three maps at their limits stay far below this; anything larger is not ours.
constexpr uint64_t kMaxStateFileBytes = 1 << 20;

// Only an identifier names a file, so no account text can reach another path.
std::filesystem::path File(const std::filesystem::path& folder, const std::string& account, const char* suffix) {
    if (folder.empty() || !accounts::ParseUuid(account)) return {};
    return folder / (account + suffix);
}

bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    // The shared writer flushes before its rename and names its temporary per process, so two clients never share one.
    return WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Parsed back from the helper's text so that the map nests as JSON, not as a quoted string.
json MapMember(const PreferenceMap& map) { return json::parse(accounts::WritePreferenceMap(map)); }

PreferenceMap ReadMapMember(const json& member) {
    return accounts::ReadPreferenceMap(member.dump(-1, ' ', false, json::error_handler_t::strict));
}

}  // namespace

JsonPreferencesStateAdapter::JsonPreferencesStateAdapter(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<PreferencesSyncState> JsonPreferencesStateAdapter::Load(const std::string& account) const {
    try {
        const std::filesystem::path path = File(folder_, account, ".json");
        if (path.empty()) return std::nullopt;
        std::vector<uint8_t> bytes;
        if (ReadFileBounded(path, kMaxStateFileBytes, bytes) != FileReadStatus::Ok) return std::nullopt;
        const json file = json::parse(bytes.begin(), bytes.end());
        if (!file.is_object()) return std::nullopt;
        const auto revision = file.find("revision");
        // A parsed -1 is a signed number and 3.0 a floating one, so neither passes as unsigned.
        if (revision == file.end() || !revision->is_number_unsigned() || revision->get<uint64_t>() > kMaxRevision) {
            return std::nullopt;
        }
        PreferencesSyncState state;
        state.revision = static_cast<int32_t>(revision->get<uint64_t>());
        // A missing "base" makes at() throw, which ends as nullopt; the other two maps may be
        // absent.
        state.base = ReadMapMember(file.at("base"));
        if (const auto held = file.find("held"); held != file.end()) state.held = ReadMapMember(*held);
        if (const auto local = file.find("local"); local != file.end()) state.local = ReadMapMember(*local);
        return state;
    } catch (...) {
        return std::nullopt;
    }
}

bool JsonPreferencesStateAdapter::Save(const std::string& account, const PreferencesSyncState& state) const {
    try {
        const std::filesystem::path path = File(folder_, account, ".json");
        if (path.empty()) return false;
        // Checked before anything is written, so a refused state leaves the previous file as it
        // was.
        if (state.revision < 0 || !accounts::ValidPreferences(state.base) || !accounts::ValidPreferences(state.held) ||
            (state.local && !accounts::ValidPreferences(*state.local))) {
            return false;
        }
        json file = json::object();
        file["revision"] = static_cast<uint64_t>(state.revision);
        file["base"] = MapMember(state.base);
        if (!state.held.empty()) file["held"] = MapMember(state.held);
        // An empty local map is still written, as it differs from having none; an empty held map
        // is left out because Load gives the same result without it.
        if (state.local) file["local"] = MapMember(*state.local);
        return WriteWhole(path, file.dump(-1, ' ', false, json::error_handler_t::strict));
    } catch (...) {
        return false;
    }
}

bool JsonPreferencesStateAdapter::KeepBackup(const std::string& account, const PreferenceMap& settings) const {
    try {
        const std::filesystem::path path = File(folder_, account, ".before-sync.json");
        if (path.empty() || !accounts::ValidPreferences(settings)) return false;
        std::error_code error;
        // A status that cannot be read counts as nothing there.
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
            !error) {
            // The first backup stays: a later call with other settings succeeds without writing.
            // The status is the link's own, so a link whose target is gone also counts as present.
            return true;
        }
        return WriteWhole(path, accounts::WritePreferenceMap(settings));
    } catch (...) {
        return false;
    }
}

}  // namespace infra::adapters

#include "infra/adapters/client_files/local_collection_file.h"

#include <locale>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/client_config_directory.h"

namespace infra::adapters {
namespace {

constexpr int32_t kVersion = 1;

bool IsValid(const LocalCollectionPreference& p) {
    const auto choice = [](int32_t v) { return v >= -1 && v <= 1; };
    return (p.launcherStyle == -1 || (p.launcherStyle >= 2 && p.launcherStyle <= 10)) && choice(p.wings) &&
           choice(p.ammunition) && choice(p.aura);
}

}  // namespace

std::filesystem::path LocalCollectionFile() { return ClientConfigDirectory() / "local-collection-v1.txt"; }

LocalCollectionPreference ReadLocalCollectionFile(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    if (ReadFileBounded(path, kMaxLocalCollectionFileBytes, bytes) != FileReadStatus::Ok) return {};
    return ParseLocalCollectionText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

LocalCollectionPreference ParseLocalCollectionText(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    int32_t version = 0;
    LocalCollectionPreference read;
    if (!(in >> version >> read.launcherStyle >> read.wings >> read.ammunition >> read.aura)) return {};
    if (version != kVersion || !IsValid(read)) return {};
    std::string extra;
    if (in >> extra) return {};
    return read;
}

bool WriteLocalCollectionFile(const std::filesystem::path& path, const LocalCollectionPreference& preference) {
    if (!IsValid(preference)) return false;
    const std::string line = std::to_string(kVersion) + ' ' + std::to_string(preference.launcherStyle) + ' ' +
                             std::to_string(preference.wings) + ' ' + std::to_string(preference.ammunition) + ' ' +
                             std::to_string(preference.aura) + '\n';
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

LocalCollectionPreference& LocalCollection() {
    static LocalCollectionPreference value = ReadLocalCollectionFile(LocalCollectionFile());
    return value;
}

bool SaveLocalCollection(const LocalCollectionPreference& preference) {
    LocalCollectionPreference& value = LocalCollection();
    if (!WriteLocalCollectionFile(LocalCollectionFile(), preference)) return false;
    value = preference;
    return true;
}

}  // namespace infra::adapters

/*
 * Probes for the marker without throwing, so a probe that fails with an error counts as no marker
 * and gives the empty path.
 */
#include "infra/adapters/client_files/personal_maps_folder.h"

#include <system_error>

#include "infra/files/client_config_directory.h"

namespace infra::adapters {

std::filesystem::path PersonalMapsFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    if (!std::filesystem::exists(programFolder / "sq.version", error)) return {};
    return ClientConfigDirectory() / "maps";
}

}  // namespace infra::adapters

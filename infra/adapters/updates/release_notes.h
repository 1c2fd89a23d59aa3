#pragma once

#include <filesystem>
#include <string>

#include "application/client/session/release_info.h"

namespace infra::adapters {

// The release notes of this installation, read and checked once at start-up.
// One defect anywhere rejects the whole file: the result then carries no
// releases and the translated text to show instead. Never throws.
application::client::ReleaseInfo LoadReleaseInfo(std::string version, const std::filesystem::path& changelog);

}  // namespace infra::adapters

#pragma once

#include <filesystem>

namespace infra::content {

// The per-user cache folder ("zelmoran/cache" under the local application-data
// folder). Only reads the environment; creates nothing.
std::filesystem::path CacheDirectory();

}  // namespace infra::content

#pragma once

// "map-loading.csv": one row of timings and transfer figures per completed
// map load, the 64 most recent only, under the cache's "diagnostics" folder.

#include <filesystem>
#include <string>

#include "application/client/session/map_loading_metrics.h"

namespace infra::adapters {

inline constexpr size_t kMaxMapLoadingRows = 64;

// The cache's "diagnostics" folder, computed at every call.
std::filesystem::path MapLoadingReportFolder();

// One row of the file, without its line feed.
std::string FormatMapLoadingRow(const application::MapLoadingMetrics& metrics);

// Adds a row to "map-loading.csv" in `folder`, dropping the oldest beyond
// 64. Never reports a failure: the old file then stays as it was.
void WriteMapLoadingReport(const std::filesystem::path& folder, const application::MapLoadingMetrics& metrics);

}  // namespace infra::adapters

#pragma once

// The server's opt-in experiments. Each one stays off unless the experiments
// file says otherwise.

#include <filesystem>
#include <optional>
#include <string_view>

namespace application {

// The experiments file: ZELMORAN_EXPERIMENTS_FILE when set, else
// "Zelmoran/experiments.json" under LOCALAPPDATA when that is set, else none.
std::optional<std::filesystem::path> ExperimentsFilePath();

// True only when `document` is a JSON object whose "portals" is the boolean true.
bool PortalsSwitchedOn(std::string_view document);

// Reads the experiments file once at start-up; any failure means off.
bool ExperimentalPortalsEnabled();

}  // namespace application

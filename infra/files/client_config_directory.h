#pragma once

#include <filesystem>

namespace infra::adapters {

// The per-user "zelmoran" folder: under APPDATA when set, else under the XDG
// configuration folder (XDG_CONFIG_HOME, or ~/.config), else the relative
// "zelmoran". Reads the environment at every call; creates nothing.
std::filesystem::path ClientConfigDirectory();

}  // namespace infra::adapters

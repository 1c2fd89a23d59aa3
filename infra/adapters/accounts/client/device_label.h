#pragma once

#include <string>
#include <string_view>

namespace infra::adapters {

// The label a device sign-in names this computer by, which the website shows
// the player to check: its host name, cut to the 64 bytes the service takes, at a
// character's edge; "Zelmoran" when the name is empty.
std::string DeviceLabel(std::string_view hostName);

// The label of the computer this runs on.
std::string ThisComputersLabel();

}  // namespace infra::adapters

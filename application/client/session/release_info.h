#pragma once

#include <string>
#include <vector>

namespace application::client {

struct Release {
    std::string version;
    std::string title;
    std::vector<std::string> changes;
};

// The release notes, shared read-only by everyone who shows them.
struct ReleaseInfo {
    std::string currentVersion;
    std::vector<Release> releases;
    std::string error;  // shown instead of the notes when they could not be read
};

}  // namespace application::client

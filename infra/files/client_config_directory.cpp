#include "infra/files/client_config_directory.h"

#include <cstdlib>

namespace infra::adapters {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

}  // namespace

// APPDATA wins when set (the tests point it at a folder of their own). A
// desktop here has no APPDATA: its configuration folder under the XDG rule,
// then ~/.config, stands in before the relative folder.
std::filesystem::path ClientConfigDirectory() {
    if (const char* appData = NonEmptyEnv("APPDATA")) {
        return std::filesystem::path(appData) / "zelmoran";
    }
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME")) {
        return std::filesystem::path(xdg) / "zelmoran";
    }
    if (const char* home = NonEmptyEnv("HOME")) {
        return std::filesystem::path(home) / ".config" / "zelmoran";
    }
    return std::filesystem::path("zelmoran");
}

}  // namespace infra::adapters

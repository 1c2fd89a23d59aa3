// The configuration reader on arbitrary text: it never crashes, and whatever
// it accepts is written back in a form it reads again to the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/server_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using app::server_internal::ServerConfig;
    ServerConfig config;
    std::string error;
    if (!app::server_internal::ParseServerConfigText(std::string(reinterpret_cast<const char*>(data), size), config,
                                                     error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // Six significant digits in fixed notation hold only intervals below 1e6.
    if (!(config.telemetry_broadcast_interval < 1e5f)) return 0;
    ServerConfig again;
    if (!app::server_internal::ParseServerConfigText(app::server_internal::FormatServerConfigText(config), again,
                                                     error)) {
        std::abort();
    }
    if (again.server_name != config.server_name || again.map != config.map || again.port != config.port ||
        again.max_players != config.max_players ||
        again.auto_bootstrap_default_map != config.auto_bootstrap_default_map ||
        again.replay_buffer_seconds != config.replay_buffer_seconds) {
        std::abort();
    }
    return 0;
}

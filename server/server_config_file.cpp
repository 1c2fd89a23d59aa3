#include "server/server_config.h"

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "infra/content/atomic_write.h"
#include "infra/maps/map_files.h"

namespace app::server_internal {
namespace {

bool FailConfig(std::string& error, const char* message) {
    error = message;
    return false;
}

std::string NormalizedMapText(const std::string& map) {
    return infra::NormalizeMapPath(std::filesystem::path(map)).generic_string();
}

// Applies the bounds that hold for every loaded configuration, also for
// values the caller brought and the file did not name.
void ClampLoadedConfig(ServerConfig& config) {
    if (config.max_players < 1) config.max_players = 1;
    if (config.max_players > 16) config.max_players = 16;
    if (config.replay_buffer_seconds < 1) config.replay_buffer_seconds = 1;
    if (config.replay_buffer_seconds > kMaxReplayBufferSeconds) {
        config.replay_buffer_seconds = kMaxReplayBufferSeconds;
    }
    if (!(config.telemetry_broadcast_interval >= 0.05f)) config.telemetry_broadcast_interval = 0.05f;
}

}  // namespace

bool LoadServerConfig(const std::filesystem::path& path, ServerConfig& config, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        return FailConfig(error, "Cannot open server config.");
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return FailConfig(error, "Cannot open server config.");  // a folder, or a read error
    }
    if (in.bad()) {
        return FailConfig(error, "Cannot open server config.");
    }
    if (!ParseServerConfigText(std::move(text), config, error)) {
        return false;
    }
    config.map = NormalizedMapText(config.map);
    ClampLoadedConfig(config);
    return true;
}

bool SaveServerConfig(const std::filesystem::path& path, const ServerConfig& config, std::string* error) {
    ServerConfig normalized = config;
    normalized.map = NormalizedMapText(config.map);
    const std::string text = FormatServerConfigText(normalized);
    // Through a temporary file: a write cut short must not leave a config the next start refuses.
    return infra::content::AtomicWrite(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

}  // namespace app::server_internal

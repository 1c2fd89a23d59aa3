#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace app::server_internal {

// Largest replay buffer a configuration may ask for. Each second holds 50
// snapshots and 800 explosion entries, so the bound keeps the buffer to tens
// of megabytes instead of letting one setting exhaust memory.
inline constexpr int kMaxReplayBufferSeconds = 300;

// The settings of "server_config.json".
struct ServerConfig {
    std::string server_name = "Zelmoran Server";
    std::string map = "maps/ziv5.zmmap";
    uint16_t port = 1234;
    int max_players = 8;
    bool auto_bootstrap_default_map = true;
    int replay_buffer_seconds = 20;
    float telemetry_broadcast_interval = 0.25f;
};

// "server_config.json" for an empty path; any other extension becomes ".json".
std::filesystem::path ResolveServerConfigPath(const std::filesystem::path& path);

// Reads the file into the caller's record: keys the file does not name keep
// the caller's values. False with the reason in `error`.
bool LoadServerConfig(const std::filesystem::path& path, ServerConfig& config, std::string& error);

// Writes the record in the fixed nine-line layout, replacing the file
// atomically; on failure `error` (when given) says why.
bool SaveServerConfig(const std::filesystem::path& path, const ServerConfig& config, std::string* error = nullptr);

// The parser behind LoadServerConfig: one flat JSON object, unknown keys skipped.
bool ParseServerConfigText(std::string text, ServerConfig& config, std::string& error);

// The nine lines SaveServerConfig writes, with the map exactly as the record holds it.
std::string FormatServerConfigText(const ServerConfig& config);

}  // namespace app::server_internal

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "application/server/logger_port.h"

namespace application::server::internal {

// What one health write looks at; sampled on every call, written only when due.
struct HealthSample {
    uint16_t bound_port = 0;       // 0 while the network port is not bound
    uint16_t configured_port = 0;  // 0 when the system chooses the port
    std::filesystem::path configured_map_path;
    std::filesystem::path current_map_path;
    std::optional<std::string> published_revision;
    uint32_t server_tick = 0;
    uint32_t player_count = 0;
    double now = 0.0;
};

// Keeps "health.json" up to date for an outside supervisor: at most about once
// a second, at once when the running state or the map revision changes.
class LegacyHealthReporter {
public:
    LegacyHealthReporter() = default;
    // A failed write is logged to `logger` (when given) once, until a write succeeds again.
    LegacyHealthReporter(std::filesystem::path directory, std::string instanceId, std::string bootId,
                         LoggerPort* logger = nullptr);

    // True when the file was written by this call. A write that fails leaves
    // no temporary file and is tried again a second later.
    bool Write(const HealthSample& sample, bool running);

    static std::string Quote(const std::string& text);
    // The one-line document for a sample, with the given UTC time text.
    std::string Compose(const HealthSample& sample, bool running, const std::string& updatedAt) const;

private:
    std::filesystem::path directory_;
    std::string instance_id_;
    std::string boot_id_;
    std::string last_map_file_revision_;
    LoggerPort* logger_ = nullptr;  // not owned
    double last_write_time_ = -1.0;
    bool last_running_ = false;
    bool failing_ = false;
};

// Whether the server's own port is bound: a port at all, and the configured
// one unless the system was asked to choose.
bool IsUdpBound(uint16_t boundPort, uint16_t configuredPort);

}  // namespace application::server::internal

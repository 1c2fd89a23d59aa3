#pragma once

#include <cstdint>

namespace application {

// Timings and transfer figures of one way into play, from the connection to
// the first acknowledged input; one line of the map-loading report.
struct MapLoadingMetrics {
    double total_ms = 0.0;
    double transfer_ms = 0.0;
    double decode_ms = 0.0;
    double install_ms = 0.0;
    double render_setup_ms = 0.0;
    double terrain_ms = 0.0;
    double bake_ms = 0.0;
    double upload_ms = 0.0;
    double sync_ms = 0.0;
    uint64_t received_bytes = 0;
    uint64_t cached_bytes = 0;
    uint32_t cached_files = 0;
    uint32_t downloaded_files = 0;
    bool ram_hit = false;
    uint32_t texture_disk_hits = 0;
};

}  // namespace application

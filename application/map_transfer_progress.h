#pragma once

#include <cstdint>
#include <string>

namespace application {

// How far the map transfer of the current connection has come. Every value
// zero and an empty text means that no transfer runs.
struct MapTransferProgress {
    bool active = false;  // working, or its map waits for the server's acceptance
    bool ready = false;
    bool ram_hit = false;  // the last assembled document, reused without blob work
    uint64_t received_bytes = 0;
    uint64_t cached_bytes = 0;
    uint64_t total_bytes = 0;
    uint32_t cached_files = 0;
    uint32_t downloaded_files = 0;
    double transfer_ms = 0.0;
    double decode_ms = 0.0;
    std::string error;
};

}  // namespace application

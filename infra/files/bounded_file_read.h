#pragma once

// Reads a whole file that must not exceed a size cap, checking the size
// before allocating, so a huge or growing file cannot exhaust memory.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace infra {

enum class FileReadStatus {
    Ok,
    Missing,   // nothing there, not openable, or not a regular file
    Empty,     // zero bytes
    TooLarge,  // above the cap
    ReadError,
};

// On Ok, `out` holds the whole file; on any other status `out` is untouched.
FileReadStatus ReadFileBounded(const std::filesystem::path& path, uint64_t maxBytes,
                               std::vector<uint8_t>& out);

}  // namespace infra

#pragma once

// Reads the pixel size of a PNG or JPEG file from its headers alone, walking
// and checking the chunk or segment structure without decoding any pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace infra {

bool ImageSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

inline bool ImageSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height) {
    return ImageSize(bytes.data(), bytes.size(), width, height);
}

}  // namespace infra

// Feeds hostile bytes to the PNG and JPEG header walk; the sanitizers watch
// every read, and an accepted header must give sizes it can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "infra/maps/image_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!infra::ImageSize(data, size, width, height)) return 0;
    const bool png = size > 32 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    // A JPEG frame stores 16-bit sizes and must end with its end marker.
    if (!png && (width > 0xFFFF || height > 0xFFFF || data[size - 1] != 0xD9)) std::abort();
    return 0;
}

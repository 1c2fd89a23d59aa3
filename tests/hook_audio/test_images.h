#pragma once

// Small PNG images made with the drawing library, for map assets in tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "raylib_core/raylib.h"

namespace hook_test {

inline std::shared_ptr<const std::vector<uint8_t>> Png(int width, int height, unsigned char alpha) {
    Image image = GenImageColor(width, height, Color{40, 160, 60, alpha});
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    UnloadImage(image);
    auto out = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    return out;
}

}  // namespace hook_test

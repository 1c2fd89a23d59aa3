/*
 * Turns an SVG file into a white square image whose alpha is the drawing's coverage. The file is
 * read whole under a size limit, rendered to ARGB, then reduced to its alpha; a failure at any
 * step yields an empty image.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "infra/render/assets/menu_icons.h"
#include "infra/render/assets/svg_loader.h"

namespace infra::render_internal {

namespace {

// The whole file, or false when it cannot be read or its length is outside 1..262144.
bool ReadIconFile(const char* path, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    // The length is checked before the buffer is sized, so an empty or oversized file allocates
    // nothing. The second seek returns to the start for the read.
    ok = ok && length >= 1 && static_cast<size_t>(length) <= kMenuIconMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

}  // namespace

// A 200 x 100 drawing in a 128 square gets scale 0.64, x 0 and y 32. Width and height must be
// above zero, as both are divisors.
MenuIconPlacement PlaceMenuIcon(double width, double height, int size) {
    MenuIconPlacement p;
    p.scale = std::min(size / height, size / width);
    p.x = (size - width * p.scale) / 2.0;
    p.y = (size - height * p.scale) / 2.0;
    return p;
}

Image RasterizeMenuIcon(const char* path, int size) {
    if (path == nullptr || size < kMenuIconMinSize || size > kMenuIconMaxSize) return Image{};
    std::vector<unsigned char> document;
    if (!ReadIconFile(path, document)) return Image{};
    std::vector<uint32_t> argb;
    double width = 0.0, height = 0.0;
    if (!RenderSvgDocumentSquare(document.data(), document.size(), size, kMenuIconMaxExtent, argb, width, height)) {
        return Image{};
    }
    const size_t count = static_cast<size_t>(size) * static_cast<size_t>(size);
    // Allocated with malloc because the image is later released by raylib's UnloadImage, which
    // uses free by default.
    auto* pixels = static_cast<unsigned char*>(std::malloc(count * 4));
    if (pixels == nullptr) return Image{};
    bool visible = false;
    for (size_t i = 0; i < count; ++i) {
        // Only the coverage matters: the menus tint the white at draw time.
        const unsigned char alpha = static_cast<unsigned char>(argb[i] >> 24);
        pixels[i * 4 + 0] = 255;
        pixels[i * 4 + 1] = 255;
        pixels[i * 4 + 2] = 255;
        pixels[i * 4 + 3] = alpha;
        visible = visible || alpha != 0;
    }
    // A blank drawing counts as a failure. No Image owns the buffer yet, so it is freed here.
    if (!visible) {
        std::free(pixels);
        return Image{};
    }
    Image image{};
    image.data = pixels;
    image.width = size;
    image.height = size;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    return image;
}

}  // namespace infra::render_internal

/*
 * Sends an RGBA8 stone image to the GPU through raylib and builds its mipmaps, and supplies the
 * texture cache with its real generate, upload and release operations. The cache built here
 * delegates to the general constructor, which uploads a placeholder at once, so the graphics
 * context must exist by then.
 */
#include "infra/render/stone/stone_texture_upload.h"

#include <cstddef>

#include "application/stone/stone_generation.h"
#include "infra/render/stone_cache/stone_texture_cache.h"

namespace infra::render_internal {

Texture UploadStoneImage(const application::StoneImage& image) {
    // The library derives the bytes to read from width and height, so a shorter pixel buffer would
    // be read past its end.
    const bool usable = image.width >= 1 && image.width <= application::kMaxStoneImageSide && image.height >= 1 &&
                        image.height <= application::kMaxStoneImageSide &&
                        image.pixels.size() ==
                            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (!usable) return Texture{};
    // The drawing library reads the pixels during the call and keeps no pointer.
    Image view{};
    view.data = const_cast<std::uint8_t*>(image.pixels.data());
    view.width = image.width;
    view.height = image.height;
    view.mipmaps = 1;
    view.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    Texture texture = LoadTextureFromImage(view);
    if (texture.id != 0) {
        GenTextureMipmaps(&texture);
        // Trilinear filtering blends two levels; a 1 x 1 image has just one and stays bilinear.
        SetTextureFilter(texture, texture.mipmaps >= 2 ? TEXTURE_FILTER_TRILINEAR : TEXTURE_FILTER_BILINEAR);
        SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    }
    return texture;
}

StoneTextureCache::StoneTextureCache(StoneCacheMode mode)
    : StoneTextureCache(StoneTextureOperations{application::GenerateStone, UploadStoneImage,
                                               [](Texture texture) { UnloadTexture(texture); }},
                        mode) {}

}  // namespace infra::render_internal

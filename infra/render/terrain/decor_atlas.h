#pragma once

// The decor batch's image atlas: the decor images of a visual copied into a
// few shared textures, so a plane of several images binds one sampler. Each
// image sits at a texel position aligned to 2^kExactLevels inside a border
// of its own picture wrapped around (the images repeat), so bilinear
// sampling at its edges and its first mip levels read what the image's own
// texture gives. A sprite uses the atlas only while it is drawn large enough
// to sample no deeper level; anything else keeps the image's own texture.

#include <cstdint>
#include <vector>

#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
}

namespace infra::render_internal {

struct MapVisualRenderState;

namespace decor_atlas {
inline constexpr int kExactLevels = 4;
inline constexpr int kPadding = 1 << kExactLevels;  // texels of wrapped picture on every side
inline constexpr int kMaxImageSide = 512;           // larger images keep their own texture
inline constexpr int kMaxPageSide = 2048;
inline constexpr int kMaxPages = 4;
}  // namespace decor_atlas

// The entry of a small white cell, for drawings: they are plain colours on
// the white texture.
inline constexpr uint32_t kDecorAtlasWhite = 0;

struct DecorAtlasEntry {
    uint32_t texture = 0;  // the image's own texture
    int32_t page = -1;     // -1: left out (too large, or no room)
    int32_t x = 0, y = 0;  // the image's first texel in its page
    int32_t width = 0, height = 0;
    int32_t levels = 0;  // mip levels past the first that read as the image's own
};

struct DecorAtlasLayout {
    std::vector<DecorAtlasEntry> entries;  // in the order of the sizes given
    std::vector<int32_t> pageWidths;
    std::vector<int32_t> pageHeights;
};

// Places images of the given sizes (width, height) on pages of at most
// maxPageSide a side, tallest first on shelves; sizes stay multiples of
// 2^kExactLevels so the atlas's own levels halve exactly.
DecorAtlasLayout PackDecorAtlas(const std::vector<DecorAtlasEntry>& images, int32_t maxPageSide);

struct DecorAtlas {
    std::vector<Texture2D> pages;
    DecorAtlasLayout layout;  // entries sorted by texture id, the left-out ones dropped
    uint64_t key = 0;         // of the images copied, by texture and upload
    uint64_t imageChanges = ~uint64_t{0};
    uint64_t bytes = 0;  // of the pages with their mip levels

    const DecorAtlasEntry* Find(uint32_t texture) const;
};

// Copies the visual's decor images into the atlas when they are not the
// ones it holds, with the white cell; nothing when the image cache has not
// changed since.
void RefreshDecorAtlas(DecorAtlas& atlas, MapVisualRenderState& state, const application::MapVisual& visual);

void UnloadDecorAtlas(DecorAtlas& atlas);

// Whether a sprite of `size` world units showing the whole image, under the
// layer's world-to-clip matrix and a viewport of `viewWidth` x `viewHeight`
// pixels, samples no mip level deeper than the atlas keeps exact, whatever
// its angle: the image then reads the same from the atlas.
bool DecorAtlasHolds(const DecorAtlasEntry& entry, Vector2 size, const Matrix& mvp, int32_t viewWidth,
                     int32_t viewHeight);

}  // namespace infra::render_internal

/*
 * Copies a visual's decor images into a few shared pages and decides whether a sprite may be drawn
 * from them. RefreshDecorAtlas gathers the images, has PackDecorAtlas place them, reads each
 * texture back from the GPU, writes it with its wrapped border and uploads the pages with mip
 * levels. Entries and source textures are paired by index until the pages are built; only then are
 * the entries sorted by texture id, the order Find needs. An image that could not be placed, read
 * back or uploaded loses its entry, so Find returns null for it.
 */
#include "infra/render/terrain/decor_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>
#include <string>

#include "application/map_visual.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/wide_content_hash.h"
#include "infra/rhi/gl_queries.h"

namespace infra::render_internal {
namespace {

namespace gl = infra::rhi::gl;
using namespace decor_atlas;

constexpr unsigned kMaxTextureSize = 0x0D33;
constexpr int32_t kAlign = 1 << kExactLevels;

// For non-negative values and a positive step: 132 with step 16 gives 147 / 16 * 16 = 144.
int32_t RoundUp(int32_t value, int32_t step) { return (value + step - 1) / step * step; }

// How many halvings keep both sides whole: the levels a box filter on the
// atlas gives exactly as the image's own mip chain.
int32_t ExactLevels(int32_t width, int32_t height) {
    // 24 x 64 gives 3: both sides divide by 2, 4 and 8, but 24 does not divide by 16. An odd side
    // gives 0.
    int32_t levels = 0;
    while (levels < kExactLevels && width % (2 << levels) == 0 && height % (2 << levels) == 0) ++levels;
    return levels;
}

// In C++ the remainder of a negative value is negative or zero, hence the added size: -1 in a size
// of 5 gives 4. A border wider than the image works too: -16 in a size of 5 also gives 4.
int32_t Wrap(int32_t value, int32_t size) { return ((value % size) + size) % size; }

// The image and the border of its own wrapped picture around it.
void CopyWrapped(const Image& source, Image& page, const DecorAtlasEntry& at) {
    // Both images must hold 4 bytes a texel and the source must be exactly at.width x at.height,
    // because its row stride is taken from the entry. RefreshDecorAtlas checks this before the
    // call.
    const auto* from = static_cast<const uint8_t*>(source.data);
    auto* to = static_cast<uint8_t*>(page.data);
    for (int32_t y = -kPadding; y < at.height + kPadding; ++y) {
        const int32_t sy = Wrap(y, at.height);
        uint8_t* row = to + (static_cast<size_t>(at.y + y) * static_cast<size_t>(page.width)) * 4;
        for (int32_t x = -kPadding; x < at.width + kPadding; ++x) {
            const int32_t sx = Wrap(x, at.width);
            std::memcpy(row + static_cast<size_t>(at.x + x) * 4,
                        from + (static_cast<size_t>(sy) * static_cast<size_t>(at.width) + static_cast<size_t>(sx)) * 4,
                        4);
        }
    }
}

// Sums the whole mip chain down to 1 x 1: 4 x 2 takes 32 + 8 + 4 = 44 bytes.
uint64_t TextureBytes(int32_t width, int32_t height) {
    uint64_t bytes = 0;
    for (;;) {
        bytes += static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
        if (width == 1 && height == 1) return bytes;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

}  // namespace

DecorAtlasLayout PackDecorAtlas(const std::vector<DecorAtlasEntry>& images, int32_t maxPageSide) {
    DecorAtlasLayout layout;
    layout.entries = images;
    for (DecorAtlasEntry& e : layout.entries) {
        e.page = -1;
        e.levels = e.width > 0 && e.height > 0 ? ExactLevels(e.width, e.height) : 0;
    }
    // Rounded down so that cells, whose sizes are multiples of 16, can fill a page exactly: a
    // limit of 1000 gives 992.
    const int32_t side = maxPageSide / kAlign * kAlign;
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts indices, not the entries, so layout.entries keeps the input order by which
    // RefreshDecorAtlas finds each entry's texture.
    std::stable_sort(order.begin(), order.end(),
                     [&images](size_t a, size_t b) { return images[a].height > images[b].height; });
    int32_t page = -1;
    int32_t shelfTop = 0;
    int32_t shelfHeight = 0;
    int32_t cursor = 0;
    for (const size_t i : order) {
        DecorAtlasEntry& e = layout.entries[i];
        if (e.width < 1 || e.height < 1 || e.width > kMaxImageSide || e.height > kMaxImageSide) continue;
        const int32_t cellWidth = RoundUp(e.width + 2 * kPadding, kAlign);
        const int32_t cellHeight = RoundUp(e.height + 2 * kPadding, kAlign);
        if (cellWidth > side || cellHeight > side) continue;
        // The place is worked out in locals first: an image refused below leaves the current shelf
        // as it was, and a smaller one may still fit there.
        int32_t top = shelfTop;
        int32_t left = cursor;
        int32_t onPage = page;
        if (onPage >= 0 && left + cellWidth > side) {
            top = shelfTop + shelfHeight;
            left = 0;
        }
        if (onPage < 0 || top + cellHeight > side) {
            if (static_cast<int32_t>(layout.pageWidths.size()) == kMaxPages) continue;
            onPage = static_cast<int32_t>(layout.pageWidths.size());
            layout.pageWidths.push_back(0);
            layout.pageHeights.push_back(0);
            top = 0;
            left = 0;
        }
        // A new shelf starts from zero height. The page is compared too, because the first shelf
        // of a new page can have the same top, 0, as the shelf before it.
        if (onPage != page || top != shelfTop) shelfHeight = 0;
        page = onPage;
        shelfTop = top;
        shelfHeight = std::max(shelfHeight, cellHeight);
        cursor = left + cellWidth;
        e.page = page;
        // The entry points at the image itself, past the border: the first cell of a page starts
        // at 0, its image at 16.
        e.x = left + kPadding;
        e.y = top + kPadding;
        const auto p = static_cast<size_t>(page);
        layout.pageWidths[p] = std::max(layout.pageWidths[p], cursor);
        layout.pageHeights[p] = std::max(layout.pageHeights[p], top + cellHeight);
    }
    return layout;
}

// The binary search relies on RefreshDecorAtlas having sorted the entries. The pointer is good
// only until the atlas is refreshed or unloaded.
const DecorAtlasEntry* DecorAtlas::Find(uint32_t texture) const {
    const auto& entries = layout.entries;
    const auto it = std::lower_bound(entries.begin(), entries.end(), texture,
                                     [](const DecorAtlasEntry& e, uint32_t id) { return e.texture < id; });
    return it != entries.end() && it->texture == texture ? &*it : nullptr;
}

// A page whose upload failed is kept with id 0 and is skipped here. The reset also clears the key
// and the change counter, so a caller that refills the atlas must set both afterwards.
void UnloadDecorAtlas(DecorAtlas& atlas) {
    for (const Texture2D& page : atlas.pages) {
        if (page.id != 0) UnloadTexture(page);
    }
    atlas = DecorAtlas{};
}

void RefreshDecorAtlas(DecorAtlas& atlas, MapVisualRenderState& state, const application::MapVisual& visual) {
    if (atlas.imageChanges == state.imageChanges) return;
    std::set<std::string> seen;
    std::vector<DecorAtlasEntry> images;
    std::vector<Texture2D> textures;
    WideContentHash hash;
    for (const application::MapDecor& decor : visual.decor) {
        // Wind-bound decor goes the layer path: its images need no room here.
        if (decor.surface.asset.empty() || DecorIsWindBound(decor) || !seen.insert(decor.surface.asset).second) {
            continue;
        }
        const auto found = state.images.find(decor.surface.asset);
        if (found == state.images.end() || found->second.texture.id == 0) continue;
        const Texture2D& texture = found->second.texture;
        // The upload number is hashed beside the id, so new contents under the same texture id
        // also change the key.
        hash.Add(texture.id);
        hash.Add(found->second.upload);
        DecorAtlasEntry entry;
        entry.texture = texture.id;
        entry.width = texture.width;
        entry.height = texture.height;
        images.push_back(entry);
        textures.push_back(texture);
    }
    {
        // The white cell comes last and gets an empty texture, which keeps both lists the same
        // length. With its border it takes 16 + 2 * 16 = 48 texels a side.
        DecorAtlasEntry white;
        white.texture = kDecorAtlasWhite;
        white.width = white.height = kPadding;
        images.push_back(white);
        textures.push_back(Texture2D{});
    }
    const uint64_t changes = state.imageChanges;
    // The cache changed, but not the images used here: noting the counter lets the next call
    // return at its first test.
    if (hash.Value() == atlas.key) {
        atlas.imageChanges = changes;
        return;
    }
    UnloadDecorAtlas(atlas);
    atlas.key = hash.Value();
    atlas.imageChanges = changes;
    int32_t maxSide = 0;
    gl::GetIntegerv(kMaxTextureSize, &maxSide);
    DecorAtlasLayout layout = PackDecorAtlas(images, std::min(kMaxPageSide, maxSide));
    for (size_t p = 0; p < layout.pageWidths.size(); ++p) {
        Image page = GenImageColor(layout.pageWidths[p], layout.pageHeights[p], BLANK);
        for (size_t i = 0; i < layout.entries.size(); ++i) {
            DecorAtlasEntry& e = layout.entries[i];
            if (e.page != static_cast<int32_t>(p)) continue;
            if (e.texture == kDecorAtlasWhite) {
                ImageDrawRectangle(&page, e.x - kPadding, e.y - kPadding, e.width + 2 * kPadding,
                                   e.height + 2 * kPadding, WHITE);
                continue;
            }
            // The readback may fail or come in another format. An image that does not end up as
            // RGBA of the expected size is left out, and its cell stays blank.
            Image source = LoadImageFromTexture(textures[i]);
            if (source.data != nullptr) ImageFormat(&source, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            if (source.data == nullptr || source.width != e.width || source.height != e.height ||
                source.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
                e.page = -1;
            } else {
                CopyWrapped(source, page, e);
            }
            UnloadImage(source);
        }
        Texture2D texture = LoadTextureFromImage(page);
        UnloadImage(page);
        if (texture.id != 0) {
            GenTextureMipmaps(&texture);
            SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
            SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
            atlas.bytes += TextureBytes(texture.width, texture.height);
        } else {
            // The entries of a failed page are dropped, but the empty texture is still added
            // below, so page numbers keep matching atlas.pages.
            for (DecorAtlasEntry& e : layout.entries) {
                if (e.page == static_cast<int32_t>(p)) e.page = -1;
            }
        }
        atlas.pages.push_back(texture);
    }
    // Erasing and sorting must wait until here, since both break the index pairing with
    // `textures`.
    layout.entries.erase(std::remove_if(layout.entries.begin(), layout.entries.end(),
                                        [](const DecorAtlasEntry& e) { return e.page < 0; }),
                         layout.entries.end());
    std::sort(layout.entries.begin(), layout.entries.end(),
              [](const DecorAtlasEntry& a, const DecorAtlasEntry& b) { return a.texture < b.texture; });
    atlas.layout = std::move(layout);
}

bool DecorAtlasHolds(const DecorAtlasEntry& entry, Vector2 size, const Matrix& mvp, int32_t viewWidth,
                     int32_t viewHeight) {
    // A negative size, as of a mirrored sprite, counts by its magnitude; zero and NaN fail the
    // test below.
    const double width = std::fabs(size.x);
    const double height = std::fabs(size.y);
    if (!(width > 0.0) || !(height > 0.0) || viewWidth <= 0 || viewHeight <= 0) return false;
    // World units to pixels; its smallest singular value is the least
    // magnification in any direction, so a turned sprite is covered too.
    const double a = mvp.m0 * 0.5 * viewWidth;
    const double b = mvp.m4 * 0.5 * viewWidth;
    const double c = mvp.m1 * 0.5 * viewHeight;
    const double d = mvp.m5 * 0.5 * viewHeight;
    const double squares = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    // The smaller eigenvalue of the matrix times its transpose, which is the smallest singular
    // value squared. The max keeps rounding from putting a negative number under the root.
    const double least = (squares - std::sqrt(std::max(0.0, squares * squares - 4.0 * det * det))) * 0.5;
    if (!(least > 0.0) || !std::isfinite(least)) return false;
    // A 256-texel image on 64 units at one pixel a unit gives 4 texels a pixel; times sqrt(2) that
    // is 5.7, within the 16 of four levels. At a quarter pixel a unit it is 22.6, and the image's
    // own texture is used.
    const double texelsPerPixel = std::max(entry.width / width, entry.height / height) / std::sqrt(least);
    // A device may take the footprint as up to sqrt(2) larger than it is.
    return texelsPerPixel * std::sqrt(2.0) <= static_cast<double>(1 << entry.levels);
}

}  // namespace infra::render_internal

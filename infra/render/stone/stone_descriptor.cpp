/*
 * Turns a stone-faced shape into a layout with content keys, and builds the bake request that goes
 * with it. Describe hashes the material, the outline relative to its origin, the picture's hash
 * and the interior field into a shape key, then derives the page keys from it. StonePageKey picks
 * from those and mixes in the level. StoneInput applies the footprint to the outline in the same
 * way as Describe, so both need the same footprint for key and request to agree.
 */
#include "infra/render/stone/stone_descriptor.h"

#include <cstring>

#include "application/terrain_material_signature.h"
#include "infra/render/stone/stone_source_cache.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/content_key.h"

namespace infra::render_internal {
namespace {

// Coordinates that compare equal to zero hash alike, so -0.0 and 0.0
// corners give one key.
void ZeroNormalised(ContentKey& key, float v) {
    if (v == 0.0f) {
        key.U32(0);
    } else {
        key.F32(v);
    }
}

// Hashing offsets makes the key independent of the place on the map: a corner at 130 with origin
// 128 and one at 258 with origin 256 both hash 2.
void RelativeSegments(ContentKey& key, const std::vector<application::StoneBoundary>& segments, float ox,
                      float oy) {
    for (const application::StoneBoundary& s : segments) {
        ZeroNormalised(key, s.x0 - ox);
        ZeroNormalised(key, s.y0 - oy);
        ZeroNormalised(key, s.x1 - ox);
        ZeroNormalised(key, s.y1 - oy);
    }
}

// Rounds up, so a partly filled last page counts: 512 pixels give 1 column, 513 give 2.
int PageColumns(const application::StoneLayout& layout) {
    return (layout.pixelWidth + application::kStonePageSize - 1) / application::kStonePageSize;
}

int PageRows(const application::StoneLayout& layout) {
    return (layout.pixelHeight + application::kStonePageSize - 1) / application::kStonePageSize;
}

}  // namespace

StoneDescriptor Describe(const core::MapShape& shape, const application::ShapeAppearance& look,
                         uint64_t assetHash, std::shared_ptr<const application::StoneFootprint> footprint,
                         std::shared_ptr<const application::StoneInteriorField> interiorField) {
    // A throwaway request, needed so that the footprint can act on the outline before the layout
    // is made from it.
    application::StoneRequest scratch;
    scratch.outline = shape.points;
    application::ApplyStoneFootprint(scratch, footprint);
    StoneDescriptor descriptor;
    descriptor.layout = application::LayoutStone(scratch.outline, look.material);
    descriptor.footprint = std::move(footprint);
    descriptor.interiorField = std::move(interiorField);
    const application::StoneLayout& layout = descriptor.layout;
    // The shape key stays 0 and there are no page keys, so StonePageKey gives 0 for whatever page
    // is asked.
    if (layout.columns <= 0 || layout.rows <= 0 || layout.cellPixels <= 0) return descriptor;

    ContentKey key;
    // Materials that normalise to the same values share their textures. The signature serves as
    // the hash's starting value.
    key.value = application::TerrainMaterialSignature(application::NormaliseStoneMaterial(look.material));
    float ox = shape.bounds.minX;
    float oy = shape.bounds.minY;
    if (descriptor.footprint) {
        const application::StoneFootprint& f = *descriptor.footprint;
        ox = f.bounds[0];
        oy = f.bounds[1];
        // The two counts fix where the outline ends and the seams begin, so a segment moved from
        // one list to the other changes the key.
        key.U64(f.outline.size());
        RelativeSegments(key, f.outline, ox, oy);
        key.U64(f.seams.size());
        RelativeSegments(key, f.seams, ox, oy);
    } else {
        for (const core::Vec2 p : shape.points) {
            ZeroNormalised(key, p.x - ox);
            ZeroNormalised(key, p.y - oy);
        }
        // Tells an outline with a hole from a single ring through the same points.
        for (const uint16_t end : shape.ringEnds) key.U16(end);
    }
    key.U64(assetHash);
    if (descriptor.interiorField) {
        const application::StoneInteriorField& field = *descriptor.interiorField;
        // By raw bits: the range and strength reach the generator as they are.
        key.F32(field.range);
        key.F32(field.strength);
        RelativeSegments(key, field.segments, ox, oy);
    }
    descriptor.shapeKey = key.value != 0 ? key.value : 1;

    const int pages = PageColumns(layout) * PageRows(layout);
    descriptor.pageKeys.reserve(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        ContentKey page;
        page.value = descriptor.shapeKey;
        // Adding the index to the finished shape key gives the pages separate keys without hashing
        // the shape again.
        page.U32(static_cast<uint32_t>(i));
        descriptor.pageKeys.push_back(page.value != 0 ? page.value : 1);
    }
    return descriptor;
}

uint64_t StonePageKey(const StoneDescriptor& descriptor, int page, int level) {
    if (page < 0 || static_cast<size_t>(page) >= descriptor.pageKeys.size() || level < 0 ||
        level > application::kMaxStoneLevel) {
        return 0;
    }
    // A hand-made descriptor whose keys do not fit its layout gives no key rather than a read past them.
    const int columns = PageColumns(descriptor.layout);
    if (columns <= 0) return 0;
    const int block = 1 << level;
    // Integer division rounds down to the block's corner. With 5 columns, page 13 at level 1 lies
    // in column 3, row 2; blocks of 2 give column 2, row 2, and so page 12.
    const int column = (page % columns) / block * block;
    const int row = (page / columns) / block * block;
    const size_t index = static_cast<size_t>(columns) * static_cast<size_t>(row) + static_cast<size_t>(column);
    if (index >= descriptor.pageKeys.size()) return 0;
    const uint64_t k = descriptor.pageKeys[index];
    if (level == 0) return k;
    // Mixes the level in, as the top-left page would otherwise have one key for all its levels.
    const uint64_t derived = (k ^ static_cast<uint64_t>(level)) * ContentKey::kPrime;
    return derived != 0 ? derived : 1;
}

uint64_t StoneAssetHash(const std::vector<uint8_t>* bytes) {
    ContentKey key;
    // No bytes and an empty list give the same hash, just as StoneInput treats both as no picture.
    if (bytes) {
        for (const uint8_t b : *bytes) key.Byte(b);
    }
    return key.value;
}

application::StoneRequest StoneInput(const core::MapShape& shape, const application::ShapeAppearance& look,
                                     const application::MapVisual& visual,
                                     std::shared_ptr<const application::StoneFootprint> footprint,
                                     StoneTextureCache* cache) {
    application::StoneRequest request;
    request.material = look.material;
    request.outline = shape.points;
    request.ringBreaks = shape.ringEnds;
    // Comes after the outline and ring breaks are set, so the footprint works on the filled
    // request.
    application::ApplyStoneFootprint(request, std::move(footprint));
    // Only the first asset of the name counts, even when it is empty and a
    // later one of the same name is not.
    const application::MapAsset* asset = FindMapAsset(visual, look.surface.asset);
    if (asset && asset->data && !asset->data->empty()) {
        if (cache) {
            request.sharedSourceImage = cache->Sources().Get(*asset);
        } else {
            // This set ends with the block, so calls without a cache share no decoded pictures.
            StoneSourceCache temporary;
            request.sharedSourceImage = temporary.Get(*asset);
        }
    }
    return request;
}

}  // namespace infra::render_internal

#pragma once

// The stone plan of one stone-faced shape: its layout, a key that changes
// whenever anything shaping its stone changes, and one key per 512-pixel
// page. Equal keys name the same texture, so equal shapes anywhere on a map
// share their pages.

#include <cstdint>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "application/stone_layout.h"
#include "application/stone_records.h"
#include "core/map_shape.h"

namespace infra::render_internal {

class StoneTextureCache;

struct StoneDescriptor {
    uint64_t shapeKey = 0;  // 0: no valid stone layout
    application::StoneLayout layout;
    // One never-zero key per level-0 page, row-major.
    std::vector<uint64_t> pageKeys;
    std::shared_ptr<const application::StoneInteriorField> interiorField;
    std::shared_ptr<const application::StoneFootprint> footprint;
};

// A second plan for the partner of a marked shape pair: the partner's stone
// as if the marked shape were not there. Drawing uses it while the marked
// shape is passable (`useOverride`).
struct StoneDescriptorOverride {
    int32_t partner = -1;
    int32_t marked = -1;
    bool useOverride = false;
    StoneDescriptor descriptor;
};

// One drawn page piece of a stone-faced shape.
struct TerrainStonePiece {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    int32_t shape = -1;
    int32_t page = -1;  // level-0 page of the shape's layout
};

// The descriptor of `shape` with `look`'s material. `assetHash` keys the
// source picture's bytes; with a footprint the layout covers its bounds.
StoneDescriptor Describe(const core::MapShape& shape, const application::ShapeAppearance& look,
                         uint64_t assetHash, std::shared_ptr<const application::StoneFootprint> footprint,
                         std::shared_ptr<const application::StoneInteriorField> interiorField);

// The key of level-0 page `page` at `level` 0..5; every aligned block of
// 2^level x 2^level pages shares the key of its top-left page. 0 when there
// is no such page.
uint64_t StonePageKey(const StoneDescriptor& descriptor, int page, int level);

// The FNV-1a content hash of a source picture's encoded bytes (the start
// value for none).
uint64_t StoneAssetHash(const std::vector<uint8_t>* bytes);

// The bake request of the shape's whole layout with its source picture,
// decoded through `cache`'s source pictures (a temporary set when null).
// Level, page and interior field are left for the caller. Main thread.
application::StoneRequest StoneInput(const core::MapShape& shape, const application::ShapeAppearance& look,
                                     const application::MapVisual& visual,
                                     std::shared_ptr<const application::StoneFootprint> footprint,
                                     StoneTextureCache* cache);

}  // namespace infra::render_internal

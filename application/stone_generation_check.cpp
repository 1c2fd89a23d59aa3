/*
 * Checks linked stone shapes in two passes: the first gathers eligible shapes by link and grows a
 * common box, the second lays out stone over that box for each member and compares it with the
 * group's first. The passes can't be merged, because a box is final only once all shapes have been
 * seen.
 */
#include "application/stone_generation_check.h"

#include <algorithm>
#include <map>
#include <vector>

#include "application/stone_layout.h"
#include "application/terrain_material_signature.h"
#include "core/tile_type.h"

namespace application {
namespace {

struct LinkGroup {
    std::vector<size_t> members;  // ascending shape indices
    core::MapBounds bounds;
};

}  // namespace

bool StoneGenerationLayoutsValid(const core::GameMap& map, const MapVisual& visual) {
    std::map<uint32_t, LinkGroup> groups;
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const ShapeAppearance& look = visual.Shape(i);
        const uint8_t type = map.shapes[i].type;
        const bool solid = type == static_cast<uint8_t>(core::TileType::Solid) ||
                           type == static_cast<uint8_t>(core::TileType::NoHook);
        // Link 0 means unlinked. Shapes skipped here neither widen a box nor fail the check.
        if (look.stoneLink == 0 || !solid || !look.material.enabled || look.material.kind != 1) continue;
        LinkGroup& group = groups[look.stoneLink];
        const core::MapBounds& b = map.shapes[i].bounds;
        // The first member replaces the default box, which must not take part in the union.
        if (group.members.empty()) {
            group.bounds = b;
        } else {
            group.bounds.minX = std::min(group.bounds.minX, b.minX);
            group.bounds.minY = std::min(group.bounds.minY, b.minY);
            group.bounds.maxX = std::max(group.bounds.maxX, b.maxX);
            group.bounds.maxY = std::max(group.bounds.maxY, b.maxY);
        }
        group.members.push_back(i);
    }
    for (const auto& [link, group] : groups) {
        // A lone member passes without any layout test.
        if (group.members.size() < 2) continue;
        const core::MapBounds& b = group.bounds;
        // The box includes gaps between members: spans 0 to 64 and 96 to 160 give 160 units, or 5
        // columns of 32.
        const std::vector<core::Vec2> outline = {
            {b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}};
        const ShapeAppearance& reference = visual.Shape(group.members.front());
        const uint64_t referenceSignature = TerrainMaterialSignature(NormaliseStoneMaterial(reference.material));
        for (size_t member : group.members) {
            const ShapeAppearance& look = visual.Shape(member);
            // Uses the member's material before normalising, so an out-of-range field fails even
            // if the signatures would agree.
            const StoneLayout layout = LayoutStone(outline, look.material);
            if (layout.columns <= 0 || layout.rows <= 0 || layout.cellPixels <= 0) return false;
            if (look.surface.asset != reference.surface.asset) return false;
            if (TerrainMaterialSignature(NormaliseStoneMaterial(look.material)) != referenceSignature) return false;
        }
    }
    return true;
}

}  // namespace application

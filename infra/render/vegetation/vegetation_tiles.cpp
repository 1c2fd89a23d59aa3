/*
 * Works out how much room an item's outline and contact shadow need, cuts wind-moved items into
 * texel-aligned tiles, and puts the finished list in drawing order. SplitMovingSource ties the
 * pieces together: ContactReach limits the tile side through VegetationTileSide, while
 * ContactBounds gives the rectangle that is cut. The caller's plan flag is shared across calls, so
 * one overflow stops the later ones too.
 */
#include "infra/render/vegetation/vegetation_tiles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "infra/render/vegetation/vegetation_rules.h"

namespace infra::render_internal {
namespace {

bool TileOutlineActive(const VegetationContactRules& c) { return c.outlineEnabled && c.outlineOpacity > 0.0f; }
bool TileShadowActive(const VegetationContactRules& c) { return c.contactShadows && c.contactShadowOpacity > 0.0f; }

}  // namespace

float ContactReach(const VegetationRules& rules, bool hanging) {
    const VegetationContactRules& c = rules.contact;
    const float s = rules.texelsPerWorldUnit;
    if (!TileShadowActive(c)) {
        return TileOutlineActive(c) ? 1.0f / s : 0.0f;
    }
    const float ox = hanging ? c.hangingTipOffsetX : c.contactShadowOffsetX;
    const float oy = hanging ? c.hangingTipOffsetY : c.contactShadowOffsetY;
    // One distance has to serve both axes, so the larger offset counts, rounded up to whole
    // texels. At 2 texels per unit an offset of 3.2 gives ceil(6.4) = 7, plus 2 is 9 texels, or
    // 4.5 world units.
    const float m = std::ceil(std::max(std::fabs(ox), std::fabs(oy)) * s);
    return std::max(m + 2.0f, TileOutlineActive(c) ? 1.0f : 0.0f) / s;
}

Rectangle ContactBounds(Rectangle rect, const VegetationRules& rules, bool hanging) {
    const VegetationContactRules& c = rules.contact;
    const float s = rules.texelsPerWorldUnit;
    if (!TileShadowActive(c)) {
        if (!TileOutlineActive(c)) return rect;
        const float g = 1.0f / s;
        return {rect.x - g, rect.y - g, rect.width + 2.0f * g, rect.height + 2.0f * g};
    }
    // An outline of zero opacity draws nothing, so only a drawn one keeps its texel where the shadow falls away.
    const float p = TileOutlineActive(c) ? 1.0f / s : 0.0f;
    const float t = 2.0f / s;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    if (hanging) {
        const float ox = c.hangingTipOffsetX;
        const float oy = c.hangingTipOffsetY;
        // A hanging item keeps the two-texel margin on each side and adds the offset on the side
        // it points to. With s = 2 and ox = 3, left is 1 and right is 4.
        left = std::max(t + std::max(-ox, 0.0f), p);
        right = std::max(t + std::max(ox, 0.0f), p);
        top = std::max(t + std::max(-oy, 0.0f), p);
        bottom = std::max(t + std::max(oy, 0.0f), p);
    } else {
        const float ox = c.contactShadowOffsetX;
        const float oy = c.contactShadowOffsetY;
        // Here the offset also takes room away on the side the shadow leaves. With s = 2 and ox =
        // 3, right is 4 but left is max(1 - 3, p), so 0.5 with a drawn outline and 0 without.
        left = std::max(t - ox, p);
        right = std::max(ox + t, p);
        top = std::max(t - oy, p);
        bottom = std::max(oy + t, p);
    }
    return {rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom};
}

Rectangle ContactBounds(Rectangle rect, const VegetationRules& rules) { return ContactBounds(rect, rules, false); }

// Subtracts the margins on both sides and two spare texels from the scratch side, then two world
// units more. A reach of 4.5 at 2 texels per unit has a margin of 9, so (256 - 20) / 2 - 2 = 116.
// A NaN result fails the comparison and falls back to the minimum.
float VegetationTileSide(float reach, float texelsPerWorldUnit) {
    const float margin = std::ceil(reach * texelsPerWorldUnit);
    const float side =
        std::floor((static_cast<float>(kVegetationScratchSide) - (2.0f * margin + 2.0f)) / texelsPerWorldUnit) - 2.0f;
    return side > kMinVegetationTileSide ? side : kMinVegetationTileSide;
}

void SplitMovingSource(std::vector<Tile>& tiles, bool& planValid, const VegetationRules& rules, Rectangle item,
                       uint32_t layer, uint64_t index, bool accent, const application::WindBinding& wind,
                       bool hanging) {
    if (!planValid) return;
    const float s = rules.texelsPerWorldUnit;
    const float reach = ContactReach(rules, hanging);
    const Rectangle bounds = ContactBounds(item, rules, hanging);
    const float side = VegetationTileSide(reach, s);

    float nx = 1.0f, ny = 1.0f;
    float cellW = bounds.width, cellH = bounds.height;
    // Bounds that fit stay one cell of their own size. Otherwise cells take the full side and the
    // last one in a row or column is clipped: a width of 300 with side 116 needs 3 columns, of
    // 116, 116 and 68.
    if (!(bounds.width <= side && bounds.height <= side)) {
        nx = std::ceil(bounds.width / side);
        ny = std::ceil(bounds.height / side);
        cellW = side;
        cellH = side;
    }
    // Also refuses NaN sizes, which compare false everywhere above.
    if (!(nx >= 1.0f && ny >= 1.0f)) return;
    // More cells than the list can ever hold would overflow it anyway; an
    // infinite count would not even be countable.
    if (!(nx * ny <= static_cast<float>(kMaxVegetationTiles))) {
        planValid = false;
        return;
    }

    const float right = bounds.x + bounds.width;
    const float bottom = bounds.y + bounds.height;
    for (int row = 0; row < static_cast<int>(ny); ++row) {
        for (int col = 0; col < static_cast<int>(nx); ++col) {
            const float x = std::max(bounds.x + static_cast<float>(col) * cellW, bounds.x);
            const float y = std::max(bounds.y + static_cast<float>(row) * cellH, bounds.y);
            const float w = std::min(bounds.x + static_cast<float>(col) * cellW + cellW, right) - x;
            const float h = std::min(bounds.y + static_cast<float>(row) * cellH + cellH, bottom) - y;
            if (!(w > 0.0f && h > 0.0f)) continue;

            // Edges snap outward so that no part of the cell is lost. Where a cut falls inside a
            // texel, both neighbouring tiles cover that texel.
            const float x0 = std::floor(x * s);
            const float y0 = std::floor(y * s);
            const float x1 = std::ceil((x + w) * s);
            const float y1 = std::ceil((y + h) * s);
            Tile tile;
            tile.layer = layer;
            // Dividing by s and multiplying back can leave a value just beside a whole number, so
            // the size is rounded, not truncated, and the world size is derived from the rounded
            // count.
            tile.texelWidth = static_cast<int32_t>(std::lroundf((x1 / s - x0 / s) * s));
            tile.texelHeight = static_cast<int32_t>(std::lroundf((y1 / s - y0 / s) * s));
            tile.world = {x0 / s, y0 / s, static_cast<float>(tile.texelWidth) / s,
                          static_cast<float>(tile.texelHeight) / s};
            tile.animated = true;
            tile.contactReach = reach;
            tile.wind = wind;
            if (accent) {
                tile.accents.push_back(static_cast<uint32_t>(index));
            } else {
                tile.decor.push_back(index);
            }
            // Tiles already added for this item stay in the list, so a caller has to check
            // planValid before using it.
            if (tiles.size() >= kMaxVegetationTiles) {
                planValid = false;
                return;
            }
            tiles.push_back(std::move(tile));
        }
    }
}

void VegetationBounds::Add(Rectangle rect) {
    if (!(rect.width > 0.0f && rect.height > 0.0f)) return;
    // NaN differs from itself, so this refuses a rectangle whose position is NaN; the size test
    // above has already refused NaN sizes.
    if (!(rect.x == rect.x && rect.y == rect.y)) return;
    if (!hasBounds) {
        bounds = rect;
        hasBounds = true;
        return;
    }
    const float x = std::min(bounds.x, rect.x);
    const float y = std::min(bounds.y, rect.y);
    const float r = std::max(bounds.x + bounds.width, rect.x + rect.width);
    const float b = std::max(bounds.y + bounds.height, rect.y + rect.height);
    bounds = {x, y, r - x, b - y};
}

void SortTiles(std::vector<Tile>& tiles) {
    std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        // The flags differ here, so a goes first exactly when it is the static one.
        if (a.animated != b.animated) return !a.animated;
        return a.atlasPage < b.atlasPage;
    });
}

}  // namespace infra::render_internal

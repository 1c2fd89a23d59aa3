/*
 * Plans the shadows of moving vegetation and cuts shadow quads at the contact line. Moving sources
 * are first split into tiles that know their moss supports; the planner then gives each moving
 * terrain tile the ground triangles its shadow could reach, writes them into a float table and
 * reserves atlas cells. Tile, table and colour are tied together by the receiver index. Exceeding
 * a limit fails the whole plan rather than dropping single shadows.
 */
#include "infra/render/vegetation/live_shadows.h"

#include <algorithm>
#include <cmath>

#include "infra/render/vegetation/atlas_packing.h"

namespace infra::render_internal {
namespace {

constexpr size_t kMaxTileSupports = 96;
constexpr size_t kTriangleFloats = 9;  // three (x, y, 0) vertices

// Strict comparison: rectangles that merely share an edge do not overlap.
bool Overlaps(const Rectangle& a, const Rectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rectangle Grown(Rectangle r, float by) { return {r.x - by, r.y - by, r.width + 2.0f * by, r.height + 2.0f * by}; }

// Signed distance past the threshold along the projection axis, negative on the near side; it is
// in world units if the axis has length 1.
float Distance(const VegetationShadowVertex& p, const VegetationShadowProjection& projection, float threshold) {
    return (p.x - projection.origin.x) * projection.axis.x + (p.y - projection.origin.y) * projection.axis.y -
           threshold;
}


}  // namespace

// Bounds both ends of the capsule, grown by its reach. Ends (0, 0) and (10, 4) with reach 3 give
// {-3, -3, 16, 10}.
Rectangle MossSupportBox(const MossCapsule& support, const VegetationRules& rules) {
    const float r = MossSupportReach(rules);
    const float minX = std::min(support.a.x, support.b.x);
    const float minY = std::min(support.a.y, support.b.y);
    const float maxX = std::max(support.a.x, support.b.x);
    const float maxY = std::max(support.a.y, support.b.y);
    return {minX - r, minY - r, maxX - minX + 2.0f * r, maxY - minY + 2.0f * r};
}

// Appends the tiles of one moving source and lists for each the supports whose contact may touch
// it. Once planValid is false, later calls do nothing; tiles appended before the failure stay in
// the vector, so the caller must check the flag.
void AddMovingSource(std::vector<Tile>& tiles, bool& planValid, const VegetationCacheState& state, Rectangle box,
                     uint32_t layer, uint64_t index, bool accent, const application::WindBinding& wind,
                     bool hanging) {
    if (!planValid) return;
    // Only tiles added by this call get supports, so those of earlier sources are not filled
    // twice.
    const size_t first = tiles.size();
    SplitMovingSource(tiles, planValid, state.rules, box, layer, index, accent, wind, hanging);
    const float baseReach = ContactReach(state.rules, false);
    for (size_t t = first; t < tiles.size() && planValid; ++t) {
        Tile& tile = tiles[t];
        for (size_t s = 0; s < state.mossSupports.size(); ++s) {
            const MossCapsule& support = state.mossSupports[s];
            if (support.seed != layer) continue;
            if (!Overlaps(Grown(MossSupportBox(support, state.rules), baseReach), tile.world)) continue;
            tile.supports.push_back(static_cast<uint32_t>(s));
        }
        // Exactly 96 supports still pass; one more invalidates the plan.
        if (tile.supports.size() > kMaxTileSupports) planValid = false;
    }
}

// Returns true with empty outputs when contact shadows are off, and false when a tile has too many
// triangles or the byte budget is exceeded. After false, tiles and outputs may be partly filled
// and do not form a usable plan.
bool PlanLiveShadows(const VegetationCacheState& state, std::vector<Tile>& tiles,
                     std::vector<VegetationCacheState::Atlas>& liveAtlases, std::vector<float>& receiverPlan,
                     uint64_t& liveBytes) {
    liveBytes = 0;
    liveAtlases.clear();
    receiverPlan.clear();
    const VegetationContactRules& contact = state.rules.contact;
    // Written as a negated comparison so that a NaN opacity also turns the shadows off.
    if (!contact.contactShadows || !(contact.contactShadowOpacity > 0.0f)) return true;

    const std::vector<float>& ground = state.groundTriangles;
    const size_t triangleCount = ground.size() / kTriangleFloats;
    std::vector<size_t> receivingTiles;
    std::vector<std::vector<size_t>> receivers;
    for (size_t t = 0; t < tiles.size(); ++t) {
        Tile& tile = tiles[t];
        if (!tile.animated || state.terrainLayers.count(tile.layer) == 0) continue;
        // The same margin as VegetationDrawMargin, so the search covers as far as a swaying tile
        // may be drawn.
        const float sway = 2.1f * tile.wind.amplitude;
        const float margin = sway > 7.0f ? sway + 12.0f : 19.0f;
        const Rectangle search = Grown(tile.world, margin);
        std::vector<size_t> triangles;
        for (size_t k = 0; k < triangleCount; ++k) {
            const float* v = &ground[k * kTriangleFloats];
            const float minX = std::min({v[0], v[3], v[6]});
            const float maxX = std::max({v[0], v[3], v[6]});
            const float minY = std::min({v[1], v[4], v[7]});
            const float maxY = std::max({v[1], v[4], v[7]});
            // Compares bounding boxes and keeps touching ones, so a triangle may be listed that
            // the shadow does not quite reach, but none within the margin is lost.
            if (maxX < search.x || minX > search.x + search.width || maxY < search.y ||
                minY > search.y + search.height) {
                continue;
            }
            if (triangles.size() >= kMaxReceiverTriangles) return false;
            triangles.push_back(k);
        }
        // A tile with no ground nearby gets neither a receiver nor an atlas cell.
        if (triangles.empty()) continue;
        tile.receiver = static_cast<int32_t>(receivers.size());
        receivers.push_back(std::move(triangles));
        receivingTiles.push_back(t);
    }

    // One header texel per receiver, then three texels per triangle.
    size_t record = receivers.size();
    // Headers hold the first record texel and the triangle count. Two receivers with 2 and 5
    // triangles have headers at 0 and 1 and records starting at 2 and 8, which makes 23 texels.
    for (const std::vector<size_t>& triangles : receivers) {
        receiverPlan.insert(receiverPlan.end(),
                            {static_cast<float>(record), static_cast<float>(triangles.size()), 0.0f, 0.0f});
        record += 3 * triangles.size();
    }
    for (const std::vector<size_t>& triangles : receivers) {
        for (size_t k : triangles) {
            // Texel one is the bounding box, two holds the first two corners, three the last
            // corner and padding. The z values are left out. Receivers must be walked in the same
            // order as for the headers.
            const float* v = &ground[k * kTriangleFloats];
            receiverPlan.insert(receiverPlan.end(),
                                {std::min({v[0], v[3], v[6]}), std::min({v[1], v[4], v[7]}),
                                 std::max({v[0], v[3], v[6]}), std::max({v[1], v[4], v[7]}), v[0], v[1], v[3], v[4],
                                 v[6], v[7], 0.0f, 0.0f});
        }
    }
    const size_t texels = receiverPlan.size() / 4;
    // A table that fills a row or more is padded with zeros to whole rows; a shorter one keeps its
    // exact length.
    if (texels > static_cast<size_t>(kReceiverPlanRowTexels - 1)) {
        const size_t rows = (texels + kReceiverPlanRowTexels - 1) / kReceiverPlanRowTexels;
        receiverPlan.resize(rows * kReceiverPlanRowTexels * 4, 0.0f);
    }

    std::vector<std::pair<int32_t, int32_t>> rectangles;
    // Two extra texels make a border of one on each side, which PageSource skips with its offset
    // of 1.
    for (size_t t : receivingTiles) rectangles.push_back({tiles[t].texelWidth + 2, tiles[t].texelHeight + 2});
    const ShelfPacking packing = PackShelves(rectangles, NewShelfPage::FirstThatFits);
    for (size_t i = 0; i < receivingTiles.size(); ++i) {
        Tile& tile = tiles[receivingTiles[i]];
        // Placements come back in the order of the rectangles, and page numbers index liveAtlases,
        // which is filled in the same order below.
        tile.liveShadowPage = packing.placements[i].page;
        tile.liveShadowPosition = {static_cast<float>(packing.placements[i].x),
                                   static_cast<float>(packing.placements[i].y)};
    }
    for (const PackedPage& page : packing.pages) {
        VegetationCacheState::Atlas atlas;
        atlas.width = page.width;
        atlas.height = page.height;
        liveAtlases.push_back(atlas);
        // Counts one byte per texel, so a 1024 x 512 page costs 524288. Widening before the
        // product avoids 32-bit overflow.
        liveBytes += static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height);
    }
    // Four bytes per float, padding included; a total equal to the budget still passes.
    liveBytes += 4u * receiverPlan.size();
    return liveBytes <= kLiveShadowBudgetBytes;
}

// Cuts a convex polygon along one line and keeps one side. Points on the line belong to both
// sides, so the two halves share the cut edge without a gap.
std::vector<VegetationShadowVertex> ClipShadowPolygon(const std::vector<VegetationShadowVertex>& polygon,
                                                      const VegetationShadowProjection& projection, float threshold,
                                                      bool keepAbove) {
    std::vector<VegetationShadowVertex> out;
    if (polygon.empty()) return out;
    const auto kept = [keepAbove](float d) { return keepAbove ? d >= 0.0f : d <= 0.0f; };
    // Starting from the last vertex includes the closing edge in the walk.
    VegetationShadowVertex previous = polygon.back();
    float previousD = Distance(previous, projection, threshold);
    for (const VegetationShadowVertex& current : polygon) {
        const float d = Distance(current, projection, threshold);
        // The sides differ, so the distances differ too and the division is not by zero. Distances
        // -2 and 6 give t = 0.25, a quarter of the way along the edge; u and v move by the same
        // share.
        if (kept(previousD) != kept(d)) {
            const float t = previousD / (previousD - d);
            out.push_back({previous.x + (current.x - previous.x) * t, previous.y + (current.y - previous.y) * t,
                           previous.u + (current.u - previous.u) * t, previous.v + (current.v - previous.v) * t});
        }
        if (kept(d)) out.push_back(current);
        previous = current;
        previousD = d;
    }
    return out;
}

// Splits the quad into band 0 before the contact line, band 1 from the line to the reach, and band
// 2 beyond it. Every triangle carries its band number.
std::vector<VegetationShadowTriangle> VegetationShadowTriangles(const VegetationShadowVertex (&quad)[4],
                                                                const VegetationShadowProjection& projection,
                                                                float reach) {
    const std::vector<VegetationShadowVertex> whole(std::begin(quad), std::end(quad));
    // The middle band is at least 1 deep, so a reach of 0.4 or below zero cannot collapse or
    // invert it.
    const float top = std::max(reach, 1.0f);
    const std::vector<VegetationShadowVertex> bands[3] = {
        ClipShadowPolygon(whole, projection, 0.0f, false),
        ClipShadowPolygon(ClipShadowPolygon(whole, projection, 0.0f, true), projection, top, false),
        ClipShadowPolygon(whole, projection, top, true),
    };
    std::vector<VegetationShadowTriangle> out;
    for (int b = 0; b < 3; ++b) {
        const std::vector<VegetationShadowVertex>& band = bands[b];
        // Fans from the first vertex, which works because clipping a convex quad leaves it convex.
        // Five vertices give three triangles; a band with fewer than three gives none.
        for (size_t i = 1; i + 1 < band.size(); ++i) out.push_back({{band[0], band[i], band[i + 1]}, b});
    }
    return out;
}

}  // namespace infra::render_internal

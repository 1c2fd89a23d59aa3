/*
 * Works out which pixels of a coverage target the terrain can touch, and hashes what decides the
 * picture there. TerrainCoverageArea walks the fill, material and rim lists, joins the bounds of
 * the chunks that meet the area and maps the union to pixels. CoverageSignature seeds a key with
 * content signatures and mesh generations, then KeyCoverageChunks walks the same three lists and
 * adds the stone pages and material images in use. The drawing itself is handed to
 * DrawVectorGeometry.
 */
#include "infra/render/terrain/terrain_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "infra/render/terrain/content_key.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/vector_geometry.h"

namespace infra::render_internal {

namespace {

constexpr double kMinScale = 0.01;
constexpr double kMaxScale = 8.0;
constexpr float kMaxCoverageCoordinate = 262144.0f;
constexpr int kMarginPixels = 8;
constexpr float kCell = 256.0f;
constexpr float kFeatherScale = 5.0f;

bool Touches(const core::MapBounds& b, Rectangle area) {
    return b.Overlaps(core::MapBounds{area.x, area.y, area.x + area.width, area.y + area.height});
}

// Both tests on `shape` must pass before it may index stoneDescriptors; a chunk that fails here is
// keyed by its material instead.
bool HasStonePage(const VectorMapRenderState& state, const VectorMapChunk& chunk) {
    return chunk.stonePage >= 0 && chunk.shape >= 0 && static_cast<size_t>(chunk.shape) < state.stoneDescriptors.size();
}

// Rejects NaN, infinite and inside-out bounds; a box of zero width or height still passes.
bool Valid(const core::MapBounds& b) {
    return std::isfinite(b.minX) && std::isfinite(b.minY) && std::isfinite(b.maxX) && std::isfinite(b.maxY) &&
           b.minX <= b.maxX && b.minY <= b.maxY;
}

struct ChunkList {
    const std::vector<VectorMapChunk>* chunks;
    const Mesh* mesh;
    bool fill;
};

}  // namespace

void DrawTerrainCoverage(VectorMapRenderState& state, Camera2D camera, Rectangle area) {
    DrawVectorGeometry(state, camera, area, PointLightData{}, nullptr, nullptr, true, false, true, true);
}

PixelRect TerrainCoverageArea(const VectorMapRenderState& state, Rectangle area, int size) {
    const PixelRect whole{0, 0, size, size};
    const double scale = static_cast<double>(size) / static_cast<double>(area.width);
    // A zero-width area makes the scale infinite or NaN, so this also catches the division above.
    if (!std::isfinite(scale) || scale < kMinScale || scale > kMaxScale ||
        std::max(std::fabs(area.x), std::fabs(area.y)) > kMaxCoverageCoordinate) {
        return whole;
    }
    const float feather = scale < kMinScale ? 75.0f : static_cast<float>(0.75 / scale);
    // Starts inside out, minimum at the far corner and maximum at the near one, so the first chunk
    // that overlaps the area replaces it entirely.
    core::MapBounds u{area.x + area.width, area.y + area.height, area.x, area.y};
    bool found = false;
    bool invalid = false;
    const ChunkList lists[3] = {{&state.fillChunks, &state.fillMesh, true},
                                {&state.materialDrawChunks, &state.materialMesh, false},
                                {&state.rimDrawChunks, &state.rimMesh, false}};
    for (const ChunkList& list : lists) {
        if (list.mesh->vaoId == 0) continue;
        for (const VectorMapChunk& chunk : *list.chunks) {
            if (chunk.count <= 0 || (list.fill && chunk.shape < 0)) continue;
            core::MapBounds b = chunk.bounds;
            if (!list.fill) {
                // Rims and materials are widened by 3.75 pixels at any accepted scale: at 0.5
                // pixels per unit the feather is 1.5 units and the growth 7.5.
                const float grow = kFeatherScale * feather;
                b = {b.minX - grow, b.minY - grow, b.maxX + grow, b.maxY + grow};
            }
            if (!Valid(b)) {
                invalid = true;
                continue;
            }
            if (!Touches(b, area)) continue;
            found = true;
            u = {std::min(u.minX, b.minX), std::min(u.minY, b.minY), std::max(u.maxX, b.maxX), std::max(u.maxY, b.maxY)};
        }
    }
    // One unusable chunk is enough to give up the tight rectangle, since nothing tells where it
    // would draw.
    if (invalid) return whole;
    if (!found) return PixelRect{};
    // Clamping while still a double keeps the cast to int in range for chunks that reach far
    // outside the area.
    const auto clampToTarget = [size](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size))); };
    const int x0 = clampToTarget(std::floor((static_cast<double>(u.minX) - area.x) * scale) - kMarginPixels);
    const int x1 = clampToTarget(std::ceil((static_cast<double>(u.maxX) - area.x) * scale) + kMarginPixels);
    const int y0 = clampToTarget(std::floor((static_cast<double>(u.minY) - area.y) * scale) - kMarginPixels);
    const int y1 = clampToTarget(std::ceil((static_cast<double>(u.maxY) - area.y) * scale) + kMarginPixels);
    // World y grows downwards and target y upwards, hence the flip. With size 512, scale 0.5 and
    // an area from 0, bounds of y 100 to 300 give y0 42 and y1 158, so the rectangle starts at 354
    // and is 116 high.
    return PixelRect{x0, size - y1, x1 - x0, y1 - y0};
}

// Small moves of `r` inside its cells return the same square. For x 100 to 400 the edges are -256
// and 768; if y needs less, the square still takes the longer side and grows away from its origin
// corner.
Rectangle ExpandedBounds(Rectangle r) {
    const float x0 = (std::floor(r.x / kCell) - 1.0f) * kCell;
    const float y0 = (std::floor(r.y / kCell) - 1.0f) * kCell;
    const float x1 = (std::ceil((r.x + r.width) / kCell) + 1.0f) * kCell;
    const float y1 = (std::ceil((r.y + r.height) / kCell) + 1.0f) * kCell;
    const float side = std::max(x1 - x0, y1 - y0);
    return Rectangle{x0, y0, side, side};
}

CoverageKey KeyCoverageChunks(ContentKey& key, const VectorMapRenderState& state, Rectangle area,
                              bool requireResident) {
    StoneTextureCache* stones = state.visualState.stoneTextures.get();
    const int level = stones != nullptr ? std::max(stones->FixedLevel(), 0) : 0;
    key.U64(reinterpret_cast<uintptr_t>(stones));
    key.U64(static_cast<uint64_t>(level));
    bool complete = true;
    const std::vector<VectorMapChunk>* lists[3] = {&state.fillChunks, &state.materialDrawChunks, &state.rimDrawChunks};
    for (int l = 0; l < 3; ++l) {
        for (const VectorMapChunk& chunk : *lists[l]) {
            if ((l == 0 && chunk.shape < 0) || !Touches(chunk.bounds, area)) continue;
            if (HasStonePage(state, chunk)) {
                const uint64_t page = StonePageKey(TerrainStoneDescriptor(state, chunk.shape), chunk.stonePage, level);
                key.U64(page);
                // Residency only changes `complete`, never the signature. After the first missing
                // page the lookups stop, but the remaining chunks are still hashed. Without a
                // stone cache, a stone page in the area makes the result incomplete.
                if (requireResident && complete) {
                    const StoneTextures textures = stones != nullptr ? stones->Find(page) : StoneTextures{};
                    complete = textures.color.id != 0 && textures.normal.id != 0;
                }
                continue;
            }
            if (chunk.material.empty()) continue;
            const auto it = state.visualState.images.find(chunk.material);
            // An image not loaded yet adds two zeros in place of its texture id and source
            // address, so the key changes once it arrives.
            if (it == state.visualState.images.end()) {
                key.U64(0);
                key.U64(0);
                continue;
            }
            key.U64(it->second.texture.id);
            key.U64(reinterpret_cast<uintptr_t>(it->second.source.get()));
        }
    }
    return CoverageKey{key.value, complete};
}

CoverageKey CoverageSignature(const VectorMapRenderState& state, Rectangle area, bool requireResident) {
    ContentKey key;
    key.U64(state.staticLights ? state.staticLights->geometrySignature : 0);
    key.U64(state.contentSignature);
    key.U64(static_cast<uint32_t>(state.materialMeshGeneration));
    key.U64(static_cast<uint32_t>(state.rimMeshGeneration));
    return KeyCoverageChunks(key, state, area, requireResident);
}

}  // namespace infra::render_internal

/*
 * Brings the cached render data of a map up to date, and is cheap to call when nothing changed.
 * PrepareMapVisual first runs the brazier, lighting, vegetation, flora and decor batch steps, then
 * compares the layer hash, map revision and two storage pointers with those in the state. On a
 * difference it loads the images and compares a second hash, over the drawings, to decide whether
 * their meshes and chunks are rebuilt. ForgetMapVisualKeys clears the first set of keys to force
 * that path.
 */
#include "infra/render/terrain/map_visual_preparation.h"

#include <cstring>
#include <new>
#include <string>

#include "infra/render/brazier/brazier_fire.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/terrain/decor_batch.h"
#include "infra/render/flora/gl/flora_preparation.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/terrain/vegetation_preparation.h"

namespace infra::render_internal {
namespace {

// Must not be 0, the value ForgetMapVisualKeys stores for "no hash yet".
constexpr uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;
constexpr char kPreparedAtmospherePrefix[] = "ZIV5 - Atmosphere - ";
// sizeof counts the terminating zero, so 21 becomes the 20 characters to compare.
constexpr size_t kPreparedAtmospherePrefixLength = sizeof(kPreparedAtmospherePrefix) - 1;

// The multiplication after each xor makes the order of values matter; overflow simply wraps at 64
// bits.
uint64_t Fold(uint64_t h, uint64_t value) { return (h ^ value) * kHashPrime; }

uint64_t FoldBytes(uint64_t h, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = Fold(h, bytes[i]);
    return h;
}

// Hashes the value's bytes, not its meaning: 0.0f and -0.0f give different hashes. A type with
// padding would bring indeterminate bytes into the hash.
template <typename T>
uint64_t FoldValue(uint64_t h, const T& value) {
    return FoldBytes(h, &value, sizeof(value));
}

// compare clamps its range to the name's length, so a shorter name just fails to match.
bool IsAtmosphere(const std::string& name) { return name.compare(0, kPreparedAtmospherePrefixLength, kPreparedAtmospherePrefix) == 0; }

void PreloadImages(MapVisualRenderState& state, const application::MapVisual& visual) {
    for (const application::MapAsset& asset : visual.assets) {
        if (!asset.id.empty()) MapImage(state, visual, asset.id);
    }
    EvictMissingMapImages(state, visual);
}

// New drawing meshes and chunks replace the old ones only once both are
// built: a map whose chunks do not fit in memory keeps what it showed.
void RebuildDrawings(MapVisualRenderState& state, const application::MapVisual& visual, uint64_t drawingHash) {
    // A null `maps` means the material is not loaded yet; later rebuilds reuse it.
    if (state.drawingMaterial.maps == nullptr) state.drawingMaterial = LoadMaterialDefault();
    std::map<uint32_t, Mesh> meshes;
    BuildDrawingMeshes(meshes, visual);
    try {
        BuildDrawingChunks(state, visual);
    } catch (const std::bad_alloc&) {
        // Destroying the map would not release the meshes' memory, so the new ones are unloaded by
        // hand. The stored drawing hash stays old and still differs from the new one.
        for (auto& [id, mesh] : meshes) UnloadMesh(mesh);
        TraceLog(LOG_WARNING, "DRAWINGS: out of memory while chunking the map's drawings; previous drawings kept");
        return;
    }
    for (auto& [id, mesh] : state.drawingMeshes) UnloadMesh(mesh);
    state.drawingMeshes = std::move(meshes);
    state.drawingHash = drawingHash;
}

}  // namespace

// Starting from the layer hash means a changed plane or parallax rebuilds the drawings even when
// their points are the same, as these decide which layers are chunked.
uint64_t MapDrawingHash(uint64_t layerHash, const std::vector<application::MapDrawing>& drawings) {
    uint64_t h = FoldValue(kHashStart, layerHash);
    for (const application::MapDrawing& d : drawings) {
        h = FoldValue(h, d.layer);
        h = FoldValue(h, d.color);
        h = FoldValue(h, d.width);
        h = Fold(h, d.closed ? 1u : 0u);
        h = Fold(h, d.filled ? 1u : 0u);
        if (!d.points.empty()) h = FoldBytes(h, d.points.data(), d.points.size() * sizeof(core::Vec2));
    }
    return h;
}

uint64_t MapLayerHash(const std::vector<application::DecorLayer>& layers) {
    uint64_t h = kHashStart;
    for (const application::DecorLayer& layer : layers) {
        h = Fold(h, layer.id);
        h = Fold(h, IsAtmosphere(layer.name) ? 1u : 0u);
        h = Fold(h, static_cast<uint8_t>(layer.plane));
        uint32_t parallaxBits = 0;
        // Copies the float's bits. A cast to an integer would turn 0.25 and 0.75 both into 0 and
        // miss the change.
        std::memcpy(&parallaxBits, &layer.parallax, sizeof(parallaxBits));
        h = Fold(h, parallaxBits);
    }
    return h;
}

void PrepareMapVisual(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual) {
    {
        static CpuScopeSite site{"map_visual.brazier_resources"};
        CpuScope scope(site);
        PrepareBrazierFireResources(state);
    }
    {
        static CpuScopeSite site{"map_visual.decor_lighting"};
        CpuScope scope(site);
        PrepareDecorLighting(state, visual);
    }
    {
        static CpuScopeSite site{"map_visual.vegetation_cache"};
        CpuScope scope(site);
        PrepareVegetationCache(state, map, visual);
    }
    {
        static CpuScopeSite site{"map_visual.flora"};
        CpuScope scope(site);
        PrepareFlora(state, map, visual);
    }
    PrepareDecorBatch(state, visual);
    static CpuScopeSite layerHashSite{"map_visual.layer_hash"};
    uint64_t layerHash = 0;
    {
        CpuScope scope(layerHashSite);
        layerHash = MapLayerHash(visual.layers);
        // All four must match. The pointers catch a map with new storage whose revision and layers
        // happen to equal the old ones, without reading its contents.
        if (layerHash == state.layerHash && map.revision == state.mapRevision &&
            map.shapes.data() == state.shapeStorage && visual.decor.data() == state.decorStorage) {
            return;
        }
    }
    PreloadImages(state, visual);
    state.layerHash = layerHash;
    const uint64_t drawingHash = MapDrawingHash(layerHash, visual.drawings);
    if (drawingHash != state.drawingHash) {
        // Comes before the rebuild, which replaces the chunks and unloads the old meshes.
        ForgetDecorBatchResidents(state);
        RebuildDrawings(state, visual, drawingHash);
    }
    // Stored even when the rebuild ran out of memory, so it is not tried again each frame but at
    // the next change of these keys.
    state.mapRevision = map.revision;
    state.shapeStorage = map.shapes.data();
    state.decorStorage = visual.decor.data();
}

// The drawing hash is not cleared, so drawings with unchanged content keep their meshes.
void ForgetMapVisualKeys(MapVisualRenderState& state) {
    state.layerHash = 0;
    state.mapRevision = 0;
    state.shapeStorage = nullptr;
    state.decorStorage = nullptr;
}

}  // namespace infra::render_internal

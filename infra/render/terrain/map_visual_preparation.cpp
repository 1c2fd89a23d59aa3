#include "infra/render/terrain/map_visual_preparation.h"

#include <cstring>
#include <string>

#include "infra/render/cpu_profiler.h"
#include "infra/render/terrain/map_image.h"

namespace infra::render_internal {
namespace {

constexpr uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;
constexpr char kAtmospherePrefix[] = "ZIV5 - Atmosphere - ";
constexpr size_t kAtmospherePrefixLength = sizeof(kAtmospherePrefix) - 1;

uint64_t Fold(uint64_t h, uint64_t value) { return (h ^ value) * kHashPrime; }

bool IsAtmosphere(const std::string& name) { return name.compare(0, kAtmospherePrefixLength, kAtmospherePrefix) == 0; }

void PreloadImages(MapVisualRenderState& state, const application::MapVisual& visual) {
    for (const application::MapAsset& asset : visual.assets) {
        if (!asset.id.empty()) MapImage(state, visual, asset.id);
    }
    EvictMissingMapImages(state, visual);
}

}  // namespace

uint64_t MapLayerHash(const std::vector<application::DecorLayer>& layers) {
    uint64_t h = kHashStart;
    for (const application::DecorLayer& layer : layers) {
        h = Fold(h, layer.id);
        h = Fold(h, IsAtmosphere(layer.name) ? 1u : 0u);
        h = Fold(h, static_cast<uint8_t>(layer.plane));
        uint32_t parallaxBits = 0;
        std::memcpy(&parallaxBits, &layer.parallax, sizeof(parallaxBits));
        h = Fold(h, parallaxBits);
    }
    return h;
}

void PrepareMapVisual(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual) {
    static CpuScopeSite layerHashSite{"map_visual.layer_hash"};
    uint64_t layerHash = 0;
    {
        CpuScope scope(layerHashSite);
        layerHash = MapLayerHash(visual.layers);
        if (layerHash == state.layerHash && map.revision == state.mapRevision &&
            map.shapes.data() == state.shapeStorage && visual.decor.data() == state.decorStorage) {
            return;
        }
    }
    PreloadImages(state, visual);
    state.layerHash = layerHash;
    state.mapRevision = map.revision;
    state.shapeStorage = map.shapes.data();
    state.decorStorage = visual.decor.data();
}

void ForgetMapVisualKeys(MapVisualRenderState& state) {
    state.layerHash = 0;
    state.mapRevision = 0;
    state.shapeStorage = nullptr;
    state.decorStorage = nullptr;
}

}  // namespace infra::render_internal

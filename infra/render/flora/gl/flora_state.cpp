#include "infra/render/flora/gl/flora_state.h"

#include <utility>

namespace infra::render_internal {
namespace {

FloraVegetationLink& Link() {
    static FloraVegetationLink link;
    return link;
}

}  // namespace

FloraVegetationLink SetFloraVegetationLink(FloraVegetationLink link) { return std::exchange(Link(), std::move(link)); }

const FloraVegetationLink& CurrentFloraVegetationLink() { return Link(); }

FloraRenderState::~FloraRenderState() {
    if (!IsWindowReady()) return;
    for (Texture2D& texture : atlases) {
        if (texture.id != 0) UnloadTexture(texture);
    }
    if (seedAtlas.id != 0) UnloadTexture(seedAtlas);
}

const FloraSpriteCell* FloraCellOf(const FloraRenderState& state, const FloraInstance& plant) {
    if (plant.family >= state.catalog.families.size() || plant.variant > 2) return nullptr;
    const FloraFamily& family = state.catalog.families[plant.family];
    if (family.atlas >= kFloraAtlasCount || family.row > 5) return nullptr;
    return &state.cells[FloraCellIndex(family.atlas, family.row, plant.variant)];
}

}  // namespace infra::render_internal

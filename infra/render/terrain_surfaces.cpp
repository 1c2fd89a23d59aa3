/*
 * Mixes one colour per call from a shape's appearance and keeps no state: the tint's alpha is
 * scaled first, then early returns decide whether the tint stands alone or is multiplied, channel
 * by channel, with a base colour.
 */
#include "infra/render/terrain_surfaces.h"

namespace infra::terrain_surfaces {
namespace {

constexpr uint8_t kStoneMaterial = 1;
constexpr uint8_t kSpikeMaterial = 2;

uint32_t KindColor(uint8_t kind) {
    switch (kind) {
        case 2: return 0x58304EFFu;
        case 3: return 0x961C31DCu;
        case 4: return 0x1E798E6Eu;
        case 5: return 0x2091706Eu;
        case 6: return 0x478E5141u;
        default: return 0x2B4258FFu;
    }
}

// The negated comparison sends NaN to 0 as well, so the float-to-integer cast stays in range. The
// product is truncated: alpha 255 at opacity 0.5 gives 127.
uint32_t OpacityAlpha(uint32_t tint, float opacity) {
    float factor = opacity;
    if (!(factor >= 0.0f)) factor = 0.0f;  // negative or NaN
    if (factor > 1.0f) factor = 1.0f;
    return static_cast<uint32_t>(static_cast<float>(tint & 0xFFu) * factor);
}

uint32_t Channel(uint32_t a, uint32_t b, int shift) { return ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) / 255u; }

}  // namespace

uint32_t SurfaceColor(const core::MapShape& shape, const application::ShapeAppearance& appearance) {
    const application::MapSurface& surface = appearance.surface;
    const application::TerrainMaterial& material = appearance.material;
    const uint32_t alpha = OpacityAlpha(surface.tint, surface.opacity);
    const uint32_t tint = (surface.tint & 0xFFFFFF00u) | alpha;
    const bool spike = material.enabled && material.kind == kSpikeMaterial;

    uint32_t base = appearance.fillColor;
    if (!surface.asset.empty()) {
        if (!spike) return tint;
        base = material.color;
    } else if (material.enabled) {
        if (material.kind == kStoneMaterial) return tint;
        if (spike) base = material.color;
    }
    // A zero base counts as unset, for a spike's material colour too. The alpha byte below uses
    // the already scaled alpha, so opacity enters once.
    if (base == 0) base = KindColor(shape.type);
    return Channel(tint, base, 24) << 24 | Channel(tint, base, 16) << 16 | Channel(tint, base, 8) << 8 |
           (base & 0xFFu) * alpha / 255u;
}

}  // namespace infra::terrain_surfaces

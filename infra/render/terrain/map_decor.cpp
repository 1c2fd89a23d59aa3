#include "infra/render/terrain/map_decor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr char kAtmospherePrefix[] = "ZIV5 - Atmosphere - ";
constexpr size_t kAtmospherePrefixLength = sizeof(kAtmospherePrefix) - 1;
constexpr float kBoundsMargin = 12.0f;
constexpr float kDegrees = 0.017453292f;

}  // namespace

Color VisualColor(uint32_t rgba, float factor) {
    const float f = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : (factor == factor ? factor : 0.0f));
    const float alpha = static_cast<float>(rgba & 0xFFu) * f;
    return Color{static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
                 static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(alpha)};
}

DecorBounds SpriteBounds(const application::MapDecor& decor) {
    // Flips are stored as negative sizes by some tools; the sprite's extent
    // is the same either way.
    const float w = std::fabs(decor.size.x);
    const float h = std::fabs(decor.size.y);
    float halfX = 0.0f;
    float halfY = 0.0f;
    if (decor.sway > 0.0f) {
        halfX = halfY = 0.5f * std::sqrt(w * w + h * h) + kBoundsMargin;
    } else {
        const float theta = decor.rotation * kDegrees;
        const float c = std::fabs(std::cos(theta));
        const float s = std::fabs(std::sin(theta));
        halfX = (w * c + h * s) * 0.5f + kBoundsMargin;
        halfY = (w * s + h * c) * 0.5f + kBoundsMargin;
    }
    return DecorBounds{decor.position.x - halfX, decor.position.y - halfY, decor.position.x + halfX,
                       decor.position.y + halfY};
}

void Quad(Rectangle r) {
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(r.x, r.y);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(r.x, r.y + r.height);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(r.x + r.width, r.y + r.height);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(r.x + r.width, r.y);
}

bool IsAtmosphereLayer(const application::DecorLayer& layer) {
    return layer.name.compare(0, kAtmospherePrefixLength, kAtmospherePrefix) == 0;
}

}  // namespace infra::render_internal

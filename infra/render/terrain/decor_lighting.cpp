#include "infra/render/terrain/decor_lighting.h"

#include <algorithm>
#include <cmath>

#include "infra/render/brazier/brazier_light.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/terrain/map_decor.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

const DecorLightPlane* PlaneOf(const DecorLightingState& lighting, const application::DecorLayer& layer) {
    const auto it = lighting.planes.find({static_cast<uint8_t>(layer.plane), layer.parallax});
    return it != lighting.planes.end() ? &it->second : nullptr;
}

}  // namespace

bool IsCustomLitLayer(const application::DecorLayer& layer) {
    return layer.receivesLight || layer.lightOpacity != 1.0f || layer.lightMix != 0.0f || IsAtmosphereLayer(layer);
}

DecorLightingState::~DecorLightingState() {
    if (!IsWindowReady()) return;
    for (auto& [key, plane] : planes) {
        if (plane.light.id != 0) UnloadRenderTexture(plane.light);
        if (plane.rebake.id != 0) UnloadRenderTexture(plane.rebake);
    }
    if (occupancy.id != 0) UnloadRenderTexture(occupancy);
    if (visible.id != 0) UnloadRenderTexture(visible);
    if (emptyVertexArray != 0) rlUnloadVertexArray(emptyVertexArray);
    for (Shader* shader : {&mask, &visibility, &light, &receiver}) {
        if (shader->id != 0 && shader->id != rlGetShaderIdDefault()) UnloadShader(*shader);
    }
}

const DecorLightingState* DecorLightingOf(const MapVisualRenderState& state) { return state.decorLighting.get(); }

DecorLightingStats GetDecorLightingStats(const MapVisualRenderState& state) {
    if (!state.decorLighting) return DecorLightingStats{};
    DecorLightingStats stats = state.decorLighting->stats;
    stats.complete = state.decorLighting->complete;
    stats.failed = state.decorLighting->failed;
    return stats;
}

float DecorLightingTime(const MapVisualRenderState& state, const application::DecorLayer& layer, float time) {
    if (!state.decorLighting) return time;
    const DecorLightPlane* plane = PlaneOf(*state.decorLighting, layer);
    return plane != nullptr && plane->shadows ? plane->bakedTime : time;
}

bool ReadDecorReceiverParameters(const MapVisualRenderState& state, const application::DecorLayer& layer,
                                 const Camera2D& camera, int x, int y, int width, int height,
                                 DecorReceiverParameters& out) {
    if (!IsCustomLitLayer(layer) || !state.decorLighting || state.decorLighting->receiver.id == 0) return false;
    const Matrix projection = rlGetMatrixProjection();
    const int tw = std::max(1, static_cast<int>(std::lround(2.0f / std::fabs(projection.m0))));
    const int th = std::max(1, static_cast<int>(std::lround(2.0f / std::fabs(projection.m5))));
    const float ftw = static_cast<float>(tw);
    const float fth = static_cast<float>(th);
    out = DecorReceiverParameters{};
    out.worldOrigin = GetScreenToWorld2D(Vector2{0.0f, fth}, camera);
    const Vector2 right = GetScreenToWorld2D(Vector2{width >= 2 ? ftw / static_cast<float>(width) : ftw, fth}, camera);
    const Vector2 up =
        GetScreenToWorld2D(Vector2{0.0f, height > 1 ? fth - fth / static_cast<float>(height) : 0.0f}, camera);
    out.worldX = Vector2{right.x - out.worldOrigin.x, right.y - out.worldOrigin.y};
    out.worldY = Vector2{up.x - out.worldOrigin.x, up.y - out.worldOrigin.y};
    out.viewportOrigin = Vector2{static_cast<float>(x), static_cast<float>(y)};
    float gain = layer.receivesLight ? layer.lightGain : 0.0f;
    if (layer.receivesLight) {
        for (const BrazierAnchor& anchor : BrazierAnchorsView(state)) {
            if (anchor.receiverLayerId == layer.id) {
                gain *= BrazierFrameLightGain(state);
                break;
            }
        }
    }
    out.atmosphere = Vector3{layer.lightOpacity, gain, layer.lightMix};
    out.fogColor = Vector3{static_cast<float>((layer.lightColor >> 24) & 0xFFu) / 255.0f,
                           static_cast<float>((layer.lightColor >> 16) & 0xFFu) / 255.0f,
                           static_cast<float>((layer.lightColor >> 8) & 0xFFu) / 255.0f};
    out.softFog = IsAtmosphereLayer(layer);
    const DecorLightPlane* plane = layer.receivesLight ? PlaneOf(*state.decorLighting, layer) : nullptr;
    if (plane != nullptr && plane->light.id != 0) {
        out.hasLight = true;
        out.lightBounds = Vector4{plane->bounds.x, plane->bounds.y, plane->bounds.width, plane->bounds.height};
        out.lightTexture = plane->light.texture;
    }
    return true;
}

}  // namespace infra::render_internal

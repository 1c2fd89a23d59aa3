/*
 * Turns the frame's point lights and a decor layer's receiver parameters into the plain values
 * that vegetation drawing takes. The lighting frame is stored in the visual state and rebuilt
 * whole at each fill, while the styles are returned by value and build on each other: receiver,
 * then sprite, then layer.
 */
#include "infra/render/terrain/vegetation_lighting_frame.h"

#include <algorithm>
#include <memory>

#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"

namespace infra::render_internal {

void FillVegetationLightingFrame(VectorMapRenderState& state, const PointLightData& lights) {
    VegetationLightingFrame& frame = state.visualState.vegetationLightingFrame;
    // Starting from an empty frame matters for the early return below: without it, texture ids and
    // lights of the previous fill would remain.
    frame = VegetationLightingFrame{};
    frame.lightCount = lights.count;
    // The arrays take at most kVegetationLights entries and a negative count copies none, whereas
    // lightCount keeps the number as it was given.
    const int n = std::clamp(lights.count, 0, kVegetationLights);
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        frame.positions[i][0] = lights.positions[k][0];
        frame.positions[i][1] = lights.positions[k][1];
        frame.radii[i] = lights.radii[k];
        frame.intensities[i] = lights.intensities[k];
        for (int c = 0; c < 3; ++c) frame.colours[i][c] = lights.colors[k][static_cast<size_t>(c)];
        frame.responses[i][0] = lights.responses[k][0];
        frame.responses[i][1] = lights.responses[k][1];
    }
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    const Texture2D grid = PointOcclusionGpuTexture(state);
    // Without an occupancy grid the frame keeps its lights, and the occlusion fields stay at their
    // defaults.
    if (gpu == nullptr || !gpu->impl || grid.id == 0) return;
    const PointLightGpuState::Impl& g = *gpu->impl;
    frame.occupancyTexture = grid.id;
    // Stored as origin and size, not as two corners: x 10 with width 200 gives 10 and 200, not 10
    // and 210.
    frame.occlusionBounds[0] = g.bounds.x;
    frame.occlusionBounds[1] = g.bounds.y;
    frame.occlusionBounds[2] = g.bounds.width;
    frame.occlusionBounds[3] = g.bounds.height;
    frame.occupancySide = g.side;
    frame.coverageTexture = PointShadowMapTexture(state, lights).id;
}

namespace {

// A null receiver yields the default style, with enabled left untouched. The light texture is
// passed on as a bare id, so its owner must keep it alive until the draw.
VegetationLightingStyle ReceiverStyle(const DecorReceiverParameters* receiver) {
    VegetationLightingStyle style;
    if (receiver == nullptr) return style;
    style.enabled = true;
    style.hasLight = receiver->hasLight ? 1 : 0;
    style.layerLightTexture = receiver->lightTexture.id;
    style.lightBounds[0] = receiver->lightBounds.x;
    style.lightBounds[1] = receiver->lightBounds.y;
    style.lightBounds[2] = receiver->lightBounds.z;
    style.lightBounds[3] = receiver->lightBounds.w;
    style.atmosphere[0] = receiver->atmosphere.x;
    style.atmosphere[1] = receiver->atmosphere.y;
    style.atmosphere[2] = receiver->atmosphere.z;
    style.fogColour[0] = receiver->fogColor.x;
    style.fogColour[1] = receiver->fogColor.y;
    style.fogColour[2] = receiver->fogColor.z;
    return style;
}

}  // namespace

// The glow colour is set even without a receiver, so an unlit layer can still glow.
VegetationLightingStyle VegetationSpriteStyle(const DecorReceiverParameters* receiver) {
    VegetationLightingStyle style = ReceiverStyle(receiver);
    style.emissionColour[0] = 176;
    style.emissionColour[1] = 255;
    style.emissionColour[2] = 210;
    return style;
}

// Starts from the sprite style, so a change made there reaches the baked layers too.
VegetationLightingStyle VegetationLayerStyle(const DecorReceiverParameters* receiver, float emission) {
    VegetationLightingStyle style = VegetationSpriteStyle(receiver);
    style.premultiplied = true;
    style.vertexEmissionMask = true;
    style.emissionIntensity = emission;
    return style;
}

}  // namespace infra::render_internal

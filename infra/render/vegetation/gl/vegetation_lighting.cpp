/*
 * Lights vegetation by turning camera, viewport, frame lights and layer style into one set of
 * plain values, then writing these to a fragment program and binding it with its textures.
 * Beginning a draw picks one of two builds of the same source, and the flag recording that choice
 * steers every later uniform write until the next begin. The per-item setters therefore work on
 * whichever program was bound last. Programs are built on first need, and a failed build is
 * remembered rather than tried again.
 */
#include "infra/render/vegetation/gl/vegetation_lighting.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/point_light_tiles.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Indices into both location tables. The order must match kVegetationLightingUniforms entry by
// entry: kLightCount is 12 and so is "lightCount" there. A new uniform goes at the same place in
// both lists.
enum Uniform {
    kWorldOrigin,
    kWorldX,
    kWorldY,
    kViewportOrigin,
    kAtmosphere,
    kFogColour,
    kHasLight,
    kLightBounds,
    kPremultiplied,
    kVertexEmissionMask,
    kEmissionIntensity,
    kEmissionColour,
    kLightCount,
    kPositions,
    kRadii,
    kIntensities,
    kColours,
    kResponses,
    kOcclusionBounds,
    kOcclusionGrid,
    kLayerLight,
    kPointOccupancy,
    kEmissionProfile,
    kLightTileGrid,
    kLightTileShift,
    kLightTileMasks,
};

// Into the program the last Begin bound.
void Set(const VegetationLightingState& state, Uniform uniform, const void* value, int type, int count = 1) {
    const int location = state.mapBound ? state.mapLocations[uniform] : state.locations[uniform];
    // A uniform the bound program does not have is skipped, so callers can send the same set to
    // both builds.
    if (location < 0) return;
    SetShaderValueV(state.mapBound ? state.mapShader : state.shader, location, value, type, count);
}

// With the window closed there is no GL context to delete the program in, so only the location
// array is freed. Resetting the shader makes a second call harmless.
void Release(Shader& shader) {
    if (shader.id == 0) return;
    if (IsWindowReady()) {
        UnloadShader(shader);
    } else {
        MemFree(shader.locs);
    }
    shader = Shader{};
}

// Builds the map variant at most once; later calls return the remembered outcome. On failure the
// caller goes on with the general program.
bool LoadMapReceiver(VegetationLightingState& state) {
    if (state.mapTried) return state.mapShader.id != 0;
    state.mapTried = true;
    std::string text = vegetationLightFragment;
    const size_t line = text.find('\n');
    if (line == std::string::npos) return false;
    // The define goes after the first line because GLSL requires #version to come before it. A
    // text without a line break cannot be split this way and counts as a failed build.
    text.insert(line + 1, "#define POINT_MAP_ONLY\n");
    const Shader shader = LoadShaderFromMemory(nullptr, text.c_str());
    // raylib hands back its default program when a build fails, so that id is treated as failure
    // too.
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
        TraceLog(LOG_WARNING, "VEGETATION: light receiver without the grid walk unavailable; walking the grid");
        return false;
    }
    state.mapShader = shader;
    for (size_t i = 0; i < kVegetationLightingUniforms.size(); ++i) {
        state.mapLocations[i] = GetShaderLocation(shader, kVegetationLightingUniforms[i]);
    }
    return true;
}

void Copy(float* to, const float* from, int count) { std::copy(from, from + count, to); }

// The receiver finds its world point from the window pixel by the values it
// is given, so the tiles take the same map.
PointLightTiles VegetationLightTiles(const VegetationLightingValues& v, const VegetationLightingFrame& frame,
                                     const int viewport[4]) {
    PointLightData lights;
    lights.count = v.lightCount;
    for (int i = 0; i < v.lightCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        lights.positions[k] = {frame.positions[i][0], frame.positions[i][1]};
        lights.radii[k] = frame.radii[i];
    }
    PointLightTileMapping mapping;
    mapping.x[0] = v.worldX.x;
    mapping.x[1] = v.worldX.y;
    mapping.y[0] = v.worldY.x;
    mapping.y[1] = v.worldY.y;
    // Moves the origin from the viewport's corner to window pixel (0, 0). With world x 40 at the
    // corner, 0.5 units per pixel and a viewport starting at pixel 100, the origin is 40 - 50 =
    // -10, and pixel 100 maps back to 40.
    for (int k = 0; k < 2; ++k) {
        const double origin = k == 0 ? v.worldOrigin.x : v.worldOrigin.y;
        mapping.origin[k] = origin - mapping.x[k] * v.viewportOrigin.x - mapping.y[k] * v.viewportOrigin.y;
    }
    mapping.valid = true;
    return BuildPointLightTiles(lights, mapping, viewport);
}

}  // namespace

// 0 is a valid uniform location, so the tables start at -1, which Set skips.
VegetationLightingState::VegetationLightingState() {
    locations.fill(-1);
    mapLocations.fill(-1);
}

VegetationLightingState::~VegetationLightingState() {
    Release(mapShader);
    Release(shader);
}

VegetationLightingValues ComputeVegetationLighting(Camera2D camera, const Matrix& projection, const int viewport[4],
                                                   const VegetationLightingFrame& frame,
                                                   const VegetationLightingStyle& style) {
    VegetationLightingValues v;
    // The projection's logical size: gl_FragCoord counts framebuffer pixels,
    // which differ from it when the target is scaled.
    const float w = std::max(std::round(2.0f / std::fabs(projection.m0)), 1.0f);
    // An orthographic projection holds 2 / size on its diagonal, so 0.0025 means 800 logical
    // units. The absolute value covers a flipped y axis, and the lower bound of 1 keeps the size
    // usable.
    const float h = std::max(std::round(2.0f / std::fabs(projection.m5)), 1.0f);
    const float vw = std::max(static_cast<float>(viewport[2]), 1.0f);
    const float vh = std::max(static_cast<float>(viewport[3]), 1.0f);
    // Takes the world points of the bottom-left corner, one framebuffer pixel to the right and one
    // pixel up, because gl_FragCoord counts from the bottom. The differences carry zoom and
    // rotation: 800 logical units over 1600 pixels at zoom 2 give steps of 0.25 world units.
    const Vector2 p0 = GetScreenToWorld2D({0.0f, h}, camera);
    const Vector2 p1 = GetScreenToWorld2D({w / vw, h}, camera);
    const Vector2 p2 = GetScreenToWorld2D({0.0f, h - h / vh}, camera);
    v.worldOrigin = p0;
    v.worldX = {p1.x - p0.x, p1.y - p0.y};
    v.worldY = {p2.x - p0.x, p2.y - p0.y};
    v.viewportOrigin = {static_cast<float>(viewport[0]), static_cast<float>(viewport[1])};

    // A disabled style yields atmosphere (1, 0, 0, 0), unit bounds and no layer light, whatever
    // its other light fields hold. The remaining values keep the zeros of the struct.
    if (style.enabled) {
        Copy(v.atmosphere, style.atmosphere, 4);
        Copy(v.fogColour, style.fogColour, 3);
        v.hasLight = style.hasLight;
        if (style.hasLight != 0) {
            Copy(v.lightBounds, style.lightBounds, 4);
        } else {
            const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            Copy(v.lightBounds, unit, 4);
        }
    } else {
        v.atmosphere[0] = 1.0f;
        v.lightBounds[2] = 1.0f;
        v.lightBounds[3] = 1.0f;
    }
    v.premultiplied = style.premultiplied ? 1 : 0;
    v.vertexEmissionMask = style.vertexEmissionMask ? 1 : 0;
    v.emissionIntensity = std::clamp(style.emissionIntensity, 0.0f, 1.0f);
    // std::clamp passes NaN through, and this comparison is false for NaN, so it becomes 0.
    if (!(v.emissionIntensity >= 0.0f)) v.emissionIntensity = 0.0f;
    for (int c = 0; c < 3; ++c) v.emissionColour[c] = static_cast<float>(style.emissionColour[c]) / 255.0f;
    v.emissionProfile = style.emissionProfile;

    // Point lights are used only with an occupancy texture and bounds of positive size. Otherwise
    // the light count and the texture stay 0, and the frame's light arrays are not sent.
    const bool valid = frame.occupancyTexture != 0 && frame.occupancySide > 0 && frame.occlusionBounds[2] > 0.0f &&
                       frame.occlusionBounds[3] > 0.0f;
    Copy(v.occlusionBounds, frame.occlusionBounds, 4);
    v.occlusionGrid[0] = static_cast<float>(frame.occupancySide);
    if (valid) {
        v.lightCount = std::clamp(frame.lightCount, 0, kVegetationLights);
        // The side as a power of two, so 512 gives 9; other sides are rounded to the nearest
        // exponent.
        v.occlusionGrid[1] = static_cast<float>(std::lround(std::log2(static_cast<double>(frame.occupancySide))));
        // The third component tells the source: 2 for the coverage texture, 1 for occupancy, 0
        // when neither is usable. Coverage takes occupancy's place on the same unit.
        v.occlusionGrid[2] = frame.coverageTexture != 0 ? 2.0f : 1.0f;
        v.occupancyTexture = frame.coverageTexture != 0 ? frame.coverageTexture : frame.occupancyTexture;
    }
    if (v.hasLight != 0) v.layerLightTexture = style.layerLightTexture;
    return v;
}

bool BeginVegetationLighting(VegetationLightingState& state, Camera2D camera, const VegetationLightingFrame& frame,
                             const VegetationLightingStyle& style) {
    // Set before the build, so a failure is logged once and later calls return false at the check
    // below.
    if (!state.initialised) {
        state.initialised = true;
        const Shader shader = LoadShaderFromMemory(nullptr, vegetationLightFragment.c_str());
        if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
            state.shader = Shader{};
            TraceLog(LOG_WARNING, "VEGETATION: light receiver unavailable; keeping the original foliage");
        } else {
            state.shader = shader;
            for (size_t i = 0; i < kVegetationLightingUniforms.size(); ++i) {
                state.locations[i] = GetShaderLocation(shader, kVegetationLightingUniforms[i]);
            }
        }
    }
    if (state.shader.id == 0) return false;

    // Draws already batched must go out with the old program and uniforms before either is
    // changed.
    rlDrawRenderBatchActive();
    int viewport[4] = {};
    rhi::gl::GetIntegerv(gl_enum::kViewport, viewport);
    const VegetationLightingValues v =
        ComputeVegetationLighting(camera, rlGetMatrixProjection(), viewport, frame, style);
    // Must be decided before the first Set, which picks its program and table by this flag. The
    // value above 1.5 stands for the coverage texture, and LoadMapReceiver comes last so that the
    // variant is built only when a frame can use it.
    state.mapBound = state.useMap && v.lightCount > 0 && v.occlusionGrid[2] > 1.5f && LoadMapReceiver(state);
    if (state.mapBound) state.mapDraws += 1;
    const Shader& program = state.mapBound ? state.mapShader : state.shader;
    rlEnableShader(program.id);
    // Keeps the record in step with the program, which SetVegetationEmission compares against
    // before it flushes.
    state.emissionIntensity = v.emissionIntensity;

    Set(state, kWorldOrigin, &v.worldOrigin, SHADER_UNIFORM_VEC2);
    Set(state, kWorldX, &v.worldX, SHADER_UNIFORM_VEC2);
    Set(state, kWorldY, &v.worldY, SHADER_UNIFORM_VEC2);
    Set(state, kViewportOrigin, &v.viewportOrigin, SHADER_UNIFORM_VEC2);
    Set(state, kAtmosphere, v.atmosphere, SHADER_UNIFORM_VEC4);
    Set(state, kFogColour, v.fogColour, SHADER_UNIFORM_VEC4);
    Set(state, kHasLight, &v.hasLight, SHADER_UNIFORM_INT);
    Set(state, kLightBounds, v.lightBounds, SHADER_UNIFORM_VEC4);
    Set(state, kPremultiplied, &v.premultiplied, SHADER_UNIFORM_INT);
    Set(state, kVertexEmissionMask, &v.vertexEmissionMask, SHADER_UNIFORM_INT);
    Set(state, kEmissionIntensity, &v.emissionIntensity, SHADER_UNIFORM_FLOAT);
    Set(state, kEmissionColour, v.emissionColour, SHADER_UNIFORM_VEC4);
    Set(state, kEmissionProfile, &v.emissionProfile, SHADER_UNIFORM_INT);
    // Sent even when it is 0, since uniforms keep their value between draws and an earlier count
    // would remain.
    Set(state, kLightCount, &v.lightCount, SHADER_UNIFORM_INT);
    if (v.lightCount > 0) {
        Set(state, kPositions, frame.positions, SHADER_UNIFORM_VEC2, v.lightCount);
        Set(state, kRadii, frame.radii, SHADER_UNIFORM_FLOAT, v.lightCount);
        Set(state, kIntensities, frame.intensities, SHADER_UNIFORM_FLOAT, v.lightCount);
        Set(state, kColours, frame.colours, SHADER_UNIFORM_VEC3, v.lightCount);
        Set(state, kResponses, frame.responses, SHADER_UNIFORM_VEC2, v.lightCount);
        const PointLightTiles tiles = VegetationLightTiles(v, frame, viewport);
        Set(state, kLightTileGrid, tiles.grid.data(), SHADER_UNIFORM_IVEC4);
        // An empty grid is sent by itself; the shift and masks go along only when it has tiles.
        if (tiles.grid[2] > 0) {
            Set(state, kLightTileShift, &tiles.shift, SHADER_UNIFORM_INT);
            Set(state, kLightTileMasks, tiles.masks.data(), SHADER_UNIFORM_IVEC4, kPointLightTileWords);
        }
    }
    Set(state, kOcclusionBounds, v.occlusionBounds, SHADER_UNIFORM_VEC4);
    Set(state, kOcclusionGrid, v.occlusionGrid, SHADER_UNIFORM_VEC3);
    // Samplers are given texture unit numbers, not texture ids.
    const int layerUnit = kVegetationLightUnit;
    const int occupancyUnit = kVegetationOccupancyUnit;
    Set(state, kLayerLight, &layerUnit, SHADER_UNIFORM_INT);
    Set(state, kPointOccupancy, &occupancyUnit, SHADER_UNIFORM_INT);

    BeginShaderMode(program);
    // A missing texture is unbound explicitly, so that one left from an earlier draw is not read
    // in its place.
    rlActiveTextureSlot(kVegetationLightUnit);
    if (v.layerLightTexture != 0) {
        rlEnableTexture(v.layerLightTexture);
    } else {
        rlDisableTexture();
    }
    rlActiveTextureSlot(kVegetationOccupancyUnit);
    if (v.occupancyTexture != 0) {
        rlEnableTexture(v.occupancyTexture);
    } else {
        rlDisableTexture();
    }
    // The batch binds its own textures on unit 0, so that unit has to be active again.
    rlActiveTextureSlot(0);
    return true;
}

// A response of 0.25 gives a dimming of 0.75. The test for finite values comes first, so either
// infinity yields 0, as NaN does.
float VegetationPointDimming(float response) {
    if (!std::isfinite(response) || response > 1.0f) return 0.0f;
    if (response < 0.0f) return 1.0f;
    return 1.0f - response;
}

// Equal values return early and so do not break the batch. The flush must precede the write,
// because waiting quads would otherwise be drawn with the new emission.
void SetVegetationEmission(VegetationLightingState& state, float emission) {
    if (state.shader.id == 0 || emission == state.emissionIntensity) return;
    rlDrawRenderBatchActive();
    rlEnableShader(state.mapBound ? state.mapShader.id : state.shader.id);
    Set(state, kEmissionIntensity, &emission, SHADER_UNIFORM_FLOAT);
    state.emissionIntensity = emission;
}

// Replaces the whole atmosphere that Begin wrote, and it holds until the next call or Begin. No
// last value is kept, so each call with a program flushes; grouping items of equal response saves
// draws.
void SetVegetationPointResponse(VegetationLightingState& state, const float colour[3], float response) {
    if (state.shader.id == 0) return;
    rlDrawRenderBatchActive();
    rlEnableShader(state.mapBound ? state.mapShader.id : state.shader.id);
    // The receiver reads the dimming from the atmosphere's fourth component.
    const float value[4] = {colour[0], colour[1], colour[2], VegetationPointDimming(response)};
    Set(state, kAtmosphere, value, SHADER_UNIFORM_VEC4);
}

}  // namespace infra::render_internal

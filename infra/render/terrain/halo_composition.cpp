#include "infra/render/terrain/halo_composition.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "infra/render/brazier/brazier_light.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr uint64_t kGpuExactHalo = 12;
constexpr uint64_t kGpuStaticHalo = 15;
constexpr int kGroup = 16;
constexpr int kMaxSurfaceSide = 4096;
constexpr double kMaxSurfacePixels = 4194304.0;

void SetVec4(int location, const float* v) {
    if (location >= 0) rlSetUniform(location, v, RL_SHADER_UNIFORM_VEC4, 1);
}

std::array<float, 3> ChannelColour(uint32_t word, float k) {
    return {static_cast<float>((word >> 24) & 0xFFu) / 255.0f * k, static_cast<float>((word >> 16) & 0xFFu) / 255.0f * k,
            static_cast<float>((word >> 8) & 0xFFu) / 255.0f * k};
}

struct ScreenSize {
    int width = 1;
    int height = 1;
};

ScreenSize ProjectionScreen() {
    const Matrix projection = rlGetMatrixProjection();
    const auto side = [](float m) { return std::max(1, static_cast<int>(std::lround(2.0 / std::fabs(m)))); };
    return ScreenSize{side(projection.m0), side(projection.m5)};
}

bool SameCamera(const Camera2D& a, const Camera2D& b) {
    return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.target.x == b.target.x &&
           a.target.y == b.target.y && a.rotation == b.rotation && a.zoom == b.zoom;
}

double SurfaceScale(double w, double h, double renderScale) {
    return std::min({kMaxSurfaceSide / w, kMaxSurfaceSide / h, std::sqrt(kMaxSurfacePixels / (w * h)), renderScale});
}

}  // namespace

ExactHaloSize ExactHaloSurfaceSize(int w, int h, double renderScale) {
    const double s = SurfaceScale(w, h, renderScale);
    return ExactHaloSize{std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s))};
}

core::MapBounds HaloView(Camera2D camera) {
    const Matrix projection = rlGetMatrixProjection();
    const float w = 2.0f / std::fabs(projection.m0);
    const float h = 2.0f / std::fabs(projection.m5);
    const Vector2 corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    core::MapBounds view{};
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = GetScreenToWorld2D(corners[i], camera);
        if (i == 0) {
            view = {p.x, p.y, p.x, p.y};
            continue;
        }
        view = {std::min(view.minX, p.x), std::min(view.minY, p.y), std::max(view.maxX, p.x), std::max(view.maxY, p.y)};
    }
    return view;
}

namespace {

struct HaloLight {
    std::array<float, 4> bounds;
    std::array<float, 4> source;
    std::array<float, 3> colour;
    unsigned texture;
};

// The finished masks of the halo lights in view, as the composition draws them.
void CollectHaloLights(VectorMapRenderState& state, HaloGpuCache::Impl& g, Camera2D camera, bool surface,
                       std::vector<HaloLight>& out) {
    out.clear();
    halo_work_plan::BuildDraws(g.draws, state.staticLights->field.sources, application::MapLightType::Halo,
                               HaloView(camera));
    const float k = surface ? 1.0f : kBackgroundHaloFactor;
    for (const halo_work_plan::DrawSource& draw : g.draws) {
        const auto it = g.entries.find(draw.key);
        if (it == g.entries.end() || !it->second.complete) continue;
        const HaloGpuCache::Impl::Entry& entry = it->second;
        const float gain = BrazierNativeLightGain(state.visualState, draw.light);
        out.push_back(HaloLight{{entry.bounds.x, entry.bounds.y, entry.bounds.width, entry.bounds.height},
                                {draw.light.position.x, draw.light.position.y, draw.light.radius,
                                 draw.light.intensity * gain},
                                ChannelColour(draw.color, k),
                                entry.target.texture.id});
    }
    halo_work_plan::ReleaseOversized(g.draws);
}

HaloGpuCache::Impl* DrawableCache(VectorMapRenderState& state) {
    if (!state.staticLights) return nullptr;
    HaloGpuCache* cache = state.staticLights->exactHalo.haloCache.get();
    if (cache == nullptr || !cache->impl || !cache->impl->singleHalo.Loaded()) return nullptr;
    return cache->impl.get();
}

void ComposeHaloLights(VectorMapRenderState& state, Camera2D camera, bool surface,
                       const std::vector<HaloLight>& lights) {
    ExactHaloRenderState& halo = state.staticLights->exactHalo;
    HaloGpuCache* cache = halo.haloCache.get();
    HaloGpuCache::Impl& g = *cache->impl;
    if (lights.empty()) return;
    BeginMode2D(camera);
    BeginBlendMode(BLEND_ADDITIVE);
    rlDrawRenderBatchActive();
    rlDisableBackfaceCulling();
    const bool batched = cache->batched && g.batchedHalo.Loaded();
    const HaloProgram& p = batched ? g.batchedHalo : g.singleHalo;
    rlEnableShader(p.shader.id);
    rlEnableVertexArray(g.emptyVertexArray);
    const int surfaceFlag = surface ? 1 : 0;
    if (p.surface >= 0) rlSetUniform(p.surface, &surfaceFlag, RL_SHADER_UNIFORM_INT, 1);
    if (p.mvp >= 0) rlSetUniformMatrix(p.mvp, MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));

    std::vector<HaloLight> group;
    group.reserve(kGroup);
    std::array<int, kGroup> savedUnits{};
    std::array<bool, kGroup> unitSaved{};
    const auto flush = [&]() {
        if (group.empty()) return;
        std::array<int, kGroup> units{};
        std::array<std::array<float, 4>, kGroup> bounds{};
        std::array<std::array<float, 4>, kGroup> sources{};
        std::array<std::array<float, 3>, kGroup> colours{};
        for (size_t i = 0; i < group.size(); ++i) {
            const int unit = static_cast<int>(i);
            if (unit > 0 && !unitSaved[i]) {
                rlActiveTextureSlot(unit);
                infra::rhi::gl::GetIntegerv(gl_enum::kTextureBinding2D, &savedUnits[i]);
                unitSaved[i] = true;
            }
            rlActiveTextureSlot(unit);
            rlEnableTexture(group[i].texture);
            units[i] = unit;
            bounds[i] = group[i].bounds;
            sources[i] = group[i].source;
            colours[i] = group[i].colour;
        }
        const int n = static_cast<int>(group.size());
        if (p.visibilityMask >= 0) rlSetUniform(p.visibilityMask, units.data(), RL_SHADER_UNIFORM_INT, kGroup);
        if (p.maskBounds >= 0) rlSetUniform(p.maskBounds, bounds.data(), RL_SHADER_UNIFORM_VEC4, n);
        if (p.lightSource >= 0) rlSetUniform(p.lightSource, sources.data(), RL_SHADER_UNIFORM_VEC4, n);
        if (p.lightColor >= 0) rlSetUniform(p.lightColor, colours.data(), RL_SHADER_UNIFORM_VEC3, n);
        rlDrawVertexArray(0, 6 * n);
        halo.haloDrawCalls += 1;
        cache->lightsDrawn += static_cast<uint64_t>(n);
        group.clear();
    };
    if (!batched) {
        const int unit = 0;
        if (p.visibilityMask >= 0) rlSetUniform(p.visibilityMask, &unit, RL_SHADER_UNIFORM_INT, 1);
    }
    for (const HaloLight& light : lights) {
        if (batched) {
            group.push_back(light);
            if (static_cast<int>(group.size()) == kGroup) flush();
            continue;
        }
        SetVec4(p.maskBounds, light.bounds.data());
        SetVec4(p.lightSource, light.source.data());
        if (p.lightColor >= 0) rlSetUniform(p.lightColor, light.colour.data(), RL_SHADER_UNIFORM_VEC3, 1);
        rlActiveTextureSlot(0);
        rlEnableTexture(light.texture);
        rlDrawVertexArray(0, 6);
        halo.haloDrawCalls += 1;
        cache->lightsDrawn += 1;
    }
    flush();
    for (int unit = 1; unit < kGroup; ++unit) {
        if (!unitSaved[unit]) continue;
        rlActiveTextureSlot(unit);
        rlEnableTexture(static_cast<unsigned>(savedUnits[unit]));
    }
    rlActiveTextureSlot(0);
    rlDisableTexture();
    rlDisableVertexArray();
    rlDisableShader();
    rlEnableBackfaceCulling();
    EndBlendMode();
    EndMode2D();
}

constexpr const char* kBlitVertex =
    "#version 330\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
    "gl_Position=vec4(p*2.0-1.0,0.0,1.0);}\n";
constexpr const char* kBlitFragment = R"GLSL(#version 330
uniform sampler2D haloImage;
uniform vec4 haloOrigin;
out vec4 finalColor;
void main(){
    ivec2 p=ivec2(gl_FragCoord.xy-haloOrigin.xy);
    if(haloOrigin.z>0.5)p.y=int(haloOrigin.w)-1-p.y;
    finalColor=texelFetch(haloImage,p,0);
}
)GLSL";

bool BlitReady(HaloGpuCache::Impl& g) {
    if (g.backgroundBlit.id != 0) return true;
    if (g.backgroundBlitFailed) return false;
    const Shader shader = LoadShaderFromMemory(kBlitVertex, kBlitFragment);
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) {
        g.backgroundBlitFailed = true;
        TraceLog(LOG_WARNING, "LIGHT: background halo copy unavailable; composing the halo every frame");
        return false;
    }
    g.backgroundBlit = shader;
    g.backgroundImage = GetShaderLocation(shader, "haloImage");
    g.backgroundOrigin = GetShaderLocation(shader, "haloOrigin");
    return true;
}

uint64_t BackgroundKey(const HaloGpuCache& cache, Camera2D camera, const std::array<int, 4>& viewport,
                       const std::vector<HaloLight>& lights) {
    ContentKey key;
    key.U64(cache.version);
    key.Byte(cache.batched && cache.impl->batchedHalo.Loaded() ? 1 : 0);
    key.U32(static_cast<uint32_t>(viewport[2]));
    key.U32(static_cast<uint32_t>(viewport[3]));
    const Matrix projection = rlGetMatrixProjection();
    for (const float v : {projection.m0, projection.m1, projection.m2, projection.m3, projection.m4, projection.m5,
                          projection.m6, projection.m7, projection.m8, projection.m9, projection.m10, projection.m11,
                          projection.m12, projection.m13, projection.m14, projection.m15}) {
        key.F32(v);
    }
    for (const float v : {camera.offset.x, camera.offset.y, camera.target.x, camera.target.y, camera.rotation,
                          camera.zoom}) {
        key.F32(v);
    }
    key.U64(lights.size());
    for (const HaloLight& light : lights) {
        for (const float v : light.bounds) key.F32(v);
        for (const float v : light.source) key.F32(v);
        for (const float v : light.colour) key.F32(v);
        key.U32(light.texture);
    }
    return key.value;
}

// Composes the halos into the cached image the second frame in a row they
// are the same, then adds the image to the bound target. The frame's targets hold 8-bit channels and
// the halos are added with saturation, so adding their sum once gives the
// same bytes as adding each; the alpha written is 1 wherever a quad fell,
// as drawn directly. False when the halos are to be composed directly.
bool DrawCachedBackgroundHalo(VectorMapRenderState& state, HaloGpuCache::Impl& g, Camera2D camera,
                              const std::vector<HaloLight>& lights) {
    ExactHaloRenderState& halo = state.staticLights->exactHalo;
    if (!BlitReady(g)) return false;
    std::array<int, 4> viewport{};
    infra::rhi::gl::GetIntegerv(gl_enum::kViewport, viewport.data());
    const int width = viewport[2];
    const int height = viewport[3];
    if (width <= 0 || height <= 0) return false;
    const bool flipped = rlGetActiveFramebuffer() == 0;
    const uint64_t key = BackgroundKey(*halo.haloCache, camera, viewport, lights) ^ (flipped ? 1u : 0u);
    const bool sized = halo.background.id != 0 && halo.background.texture.width == width &&
                       halo.background.texture.height == height;
    if (halo.backgroundValid && sized && halo.backgroundKey == key) {
        halo.backgroundReuses += 1;
    } else if (key != halo.backgroundLastKey) {
        // A moving camera composes straight into the frame: the image pays
        // off only once the same halos come twice in a row.
        halo.backgroundLastKey = key;
        return false;
    } else {
        ScopedGpuState saved(1);
        if (!sized) {
            if (halo.background.id != 0 || halo.background.texture.id != 0) UnloadRenderTexture(halo.background);
            halo.background = MakeTarget(width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            if (halo.background.id == 0) {
                halo.backgroundValid = false;
                return false;
            }
        }
        // The frame's projection over a viewport of the same size at the
        // origin: every quad covers the pixels it would cover in the frame.
        // The window's rows run top down, a texture's bottom up; drawn
        // upside down, the quads meet the rasterizer as they do on screen.
        rlEnableFramebuffer(halo.background.id);
        rlViewport(0, 0, width, height);
        if (flipped) {
            Matrix projection = rlGetMatrixProjection();
            projection = MatrixMultiply(projection, MatrixScale(1.0f, -1.0f, 1.0f));
            rlSetMatrixProjection(projection);
        }
        rlClearColor(0, 0, 0, 0);
        rlClearScreenBuffers();
        ComposeHaloLights(state, camera, false, lights);
        rlDrawRenderBatchActive();
        halo.backgroundKey = key;
        halo.backgroundValid = true;
        halo.backgroundRenders += 1;
    }
    rlDrawRenderBatchActive();
    BeginBlendMode(BLEND_ADDITIVE);
    rlEnableShader(g.backgroundBlit.id);
    const int unit = 0;
    if (g.backgroundImage >= 0) rlSetUniform(g.backgroundImage, &unit, RL_SHADER_UNIFORM_INT, 1);
    const float origin[4] = {static_cast<float>(viewport[0]), static_cast<float>(viewport[1]), flipped ? 1.0f : 0.0f,
                             static_cast<float>(height)};
    if (g.backgroundOrigin >= 0) rlSetUniform(g.backgroundOrigin, origin, RL_SHADER_UNIFORM_VEC4, 1);
    rlActiveTextureSlot(0);
    rlEnableTexture(halo.background.texture.id);
    rlEnableVertexArray(g.emptyVertexArray);
    rlDisableBackfaceCulling();
    rlDrawVertexArray(0, 3);
    rlDisableVertexArray();
    rlDisableTexture();
    rlDisableShader();
    rlEnableBackfaceCulling();
    EndBlendMode();
    EndMode2D();  // the model-view the frame is left with, as after composing
    return true;
}

}  // namespace

void DrawHaloGpuCache(VectorMapRenderState& state, Camera2D camera, bool surface) {
    if (!state.staticLights) return;
    state.staticLights->exactHalo.haloDrawCalls = 0;
    HaloGpuCache::Impl* g = DrawableCache(state);
    if (g == nullptr) return;
    std::vector<HaloLight> lights;
    CollectHaloLights(state, *g, camera, surface, lights);
    ComposeHaloLights(state, camera, surface, lights);
}

void DrawStaticMapHalo(VectorMapRenderState& state, Camera2D camera) {
    if (!state.staticLights) return;
    StaticMapLightRenderState& lights = *state.staticLights;
    PollStaticMapLightWork(lights);
    PrepareHaloGpuCache(state);
    PrepareStaticReliefGpu(state, camera);
    if (lights.exactHalo.haloCache) lights.exactHalo.haloProgress = lights.exactHalo.haloCache->masksBuilt;
    RenderGpuScope marker(kGpuStaticHalo);
    lights.exactHalo.haloDrawCalls = 0;
    HaloGpuCache::Impl* g = DrawableCache(state);
    if (g == nullptr) return;
    std::vector<HaloLight> drawn;
    CollectHaloLights(state, *g, camera, false, drawn);
    if (drawn.empty()) return;
    if (!DrawCachedBackgroundHalo(state, *g, camera, drawn)) ComposeHaloLights(state, camera, false, drawn);
}

void PrepareExactHaloSurface(VectorMapRenderState& state, Camera2D camera) {
    if (!state.staticLights) return;
    StaticMapLightRenderState& lights = *state.staticLights;
    ExactHaloRenderState& halo = lights.exactHalo;
    PollStaticMapLightWork(lights);
    PrepareHaloGpuCache(state);
    if (halo.haloCache) halo.haloProgress = halo.haloCache->masksBuilt;
    bool anyHalo = false;
    for (const application::StaticLightSource& light : lights.field.sources) {
        anyHalo = anyHalo || (application::IsDrawableStaticLight(light) && light.type == application::MapLightType::Halo);
    }
    if (!anyHalo || !halo.haloCache) {
        halo.valid = false;
        return;
    }
    const ScreenSize screen = ProjectionScreen();
    const float gain = BrazierViewLightGain(state.visualState, camera, screen.width, screen.height);
    std::array<int, 4> viewport{};
    infra::rhi::gl::GetIntegerv(gl_enum::kViewport, viewport.data());
    const double w = screen.width;
    const double h = screen.height;
    const double renderScale = std::min({std::max(1, viewport[2]) / w, std::max(1, viewport[3]) / h, 1.0});
    const ExactHaloSize size = ExactHaloSurfaceSize(screen.width, screen.height, renderScale);
    const int width = size.width;
    const int height = size.height;
    const double s = SurfaceScale(w, h, renderScale);
    const uint64_t version = halo.haloCache->version;
    if (halo.valid && halo.appliedCount == lights.appliedCount && halo.cacheVersion == version &&
        halo.screenWidth == screen.width && halo.screenHeight == screen.height && SameCamera(halo.camera, camera) &&
        halo.gain == gain && halo.target.texture.width == width && halo.target.texture.height == height) {
        return;
    }
    RenderGpuScope marker(kGpuExactHalo);
    ScopedGpuState saved(1);
    if (halo.target.texture.width != width || halo.target.texture.height != height || halo.target.id == 0) {
        if (halo.target.id != 0 || halo.target.texture.id != 0) UnloadRenderTexture(halo.target);
        halo.target = MakeTarget(width, height, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
        if (halo.target.id == 0) {
            halo.valid = false;
            return;
        }
    }
    TargetMode(halo.target);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    Camera2D scaled = camera;
    scaled.offset = {camera.offset.x * static_cast<float>(s), camera.offset.y * static_cast<float>(s)};
    scaled.zoom = camera.zoom * static_cast<float>(s);
    DrawHaloGpuCache(state, scaled, true);
    rlDrawRenderBatchActive();
    halo.valid = true;
    halo.camera = camera;
    halo.appliedCount = lights.appliedCount;
    halo.cacheVersion = version;
    halo.screenWidth = screen.width;
    halo.screenHeight = screen.height;
    halo.gain = gain;
}

bool ExactHaloReady(const VectorMapRenderState& state) {
    return state.staticLights && state.staticLights->exactHalo.valid &&
           state.staticLights->exactHalo.target.texture.id != 0;
}

Texture2D ExactHaloTexture(const VectorMapRenderState& state) {
    return ExactHaloReady(state) ? state.staticLights->exactHalo.target.texture : Texture2D{};
}

}  // namespace infra::render_internal

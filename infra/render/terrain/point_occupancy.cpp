#include <algorithm>
#include <cmath>

#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/terrain_coverage.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr int kMaxGridSide = 2048;
constexpr int kCoverageSamples = 9;

// One coverage sample into the accumulation: texels above one half are solid.
constexpr const char* kDiskVertex =
    "#version 330\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
    "gl_Position=vec4(p*2.0-1.0,0.0,1.0);}\n";
constexpr const char* kDiskFragment =
    "#version 330\nout vec4 finalColor;uniform sampler2D occupancy;uniform ivec2 sampleOrigin;\n"
    "void main(){float solid=texelFetch(occupancy,ivec2(gl_FragCoord.xy)-sampleOrigin,0).r>0.5?1.0:0.0;\n"
    "finalColor=vec4(solid,solid,solid,1.0);}\n";

bool Usable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

void ReleaseTarget(RenderTexture2D& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    target = RenderTexture2D{};
}

bool Contains(const Rectangle& outer, const Rectangle& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool Usable(const VectorMapRenderState& state) {
    return state.staticLights && state.terrainShader.id != 0 && state.drawLocations.coveragePass >= 0;
}

void ThresholdPass(PointLightGpuState::Impl& g, unsigned coverageTexture, const PixelRect& clip, int originX,
                   int originY) {
    rlEnableFramebuffer(g.accumulation.id);
    rlViewport(0, 0, g.side, g.side);
    rlSetBlendFactors(RL_ONE, RL_ONE, RL_MAX);
    rlSetBlendMode(RL_BLEND_CUSTOM);
    rlEnableColorBlend();
    rlScissor(clip.x, clip.y, clip.width, clip.height);
    rlEnableScissorTest();
    rlEnableShader(g.diskProgram.id);
    const int unit = 0;
    if (g.occupancyLocation >= 0) rlSetUniform(g.occupancyLocation, &unit, RL_SHADER_UNIFORM_INT, 1);
    const int origin[2] = {originX, originY};
    if (g.sampleOriginLocation >= 0) rlSetUniform(g.sampleOriginLocation, origin, RL_SHADER_UNIFORM_IVEC2, 1);
    rlActiveTextureSlot(0);
    rlEnableTexture(coverageTexture);
    rlEnableVertexArray(g.emptyVertexArray);
    rlDrawVertexArray(0, 3);
    rlDisableVertexArray();
    rlDisableShader();
    rlDisableTexture();
    rlDisableScissorTest();
    rlSetBlendMode(RL_BLEND_ALPHA);
}

void Install(PointLightGpuState& gpu) {
    PointLightGpuState::Impl& g = *gpu.impl;
    rlEnableFramebuffer(g.accumulation.id);
    rlActiveTextureSlot(0);
    rlEnableTexture(g.occupancy.texture.id);
    infra::rhi::NativeCopyTexSubImage2D(0, 0, 0, 0, 0, g.side, g.side);
    rlGenTextureMipmaps(g.occupancy.texture.id, g.side, g.side, g.occupancy.texture.format,
                        &g.occupancy.texture.mipmaps);
    rlTextureParameters(g.occupancy.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(g.occupancy.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlDisableTexture();
    g.ready = true;
    gpu.builds += 1;
    const uint64_t side = static_cast<uint64_t>(g.side);
    uint64_t mips = 0;
    for (uint64_t s = side;; s /= 2) {
        mips += s * s;
        if (s <= 1) break;
    }
    gpu.gpuBytes = side * side + 4 * mips;
}

bool LoadDiskProgram(PointLightGpuState::Impl& g) {
    if (g.diskProgram.id == 0) g.diskProgram = LoadShaderFromMemory(kDiskVertex, kDiskFragment);
    if (g.emptyVertexArray == 0) g.emptyVertexArray = rlLoadVertexArray();
    if (!Usable(g.diskProgram) || g.emptyVertexArray == 0) return false;
    g.occupancyLocation = GetShaderLocation(g.diskProgram, "occupancy");
    g.sampleOriginLocation = GetShaderLocation(g.diskProgram, "sampleOrigin");
    return true;
}

void FullRebuild(VectorMapRenderState& state, PointLightGpuState& gpu, Rectangle square, uint64_t signature,
                 bool clipToTerrain) {
    PointLightGpuState::Impl& g = *gpu.impl;
    ScopedGpuState saved(9);
    const int side = PointGridSide(square.width);
    if (g.failed) {
        g.flags |= kOcclusionGpuFailed;
        return;
    }
    if (!LoadDiskProgram(g)) {
        g.failed = true;
        TraceLog(LOG_ERROR, "LIGHT: GPU point occupancy shader/vertex array unavailable");
        g.flags |= kOcclusionGpuFailed;
        return;
    }
    if (g.side != side) {
        ReleaseTarget(g.occupancy);
        ReleaseTarget(g.accumulation);
        g.occupancy = MakeTarget(side, side, PIXELFORMAT_UNCOMPRESSED_R32);
        g.accumulation = MakeTarget(side, side, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
        g.side = side;
        g.maxMip = static_cast<int>(std::lround(std::log2(static_cast<double>(side))));
        if (g.occupancy.id == 0 || g.accumulation.id == 0) {
            g.failed = true;
            g.flags |= kOcclusionGpuFailed;
            return;
        }
    }
    TerrainBatchTextureScope textures(true);
    g.bounds = square;
    g.signature = signature;
    const PixelRect rect = clipToTerrain ? TerrainCoverageArea(state, square, side) : PixelRect{0, 0, side, side};
    rlEnableFramebuffer(g.accumulation.id);
    rlViewport(0, 0, side, side);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    if (rect.width > 0 && rect.height > 0) {
        for (int j = 0; j < kCoverageSamples; ++j) {
            TargetMode(g.occupancy);
            rlSetBlendMode(RL_BLEND_ALPHA);
            rlEnableColorBlend();
            rlClearColor(0, 0, 0, 0);
            rlClearScreenBuffers();
            Camera2D camera{};
            camera.offset = {static_cast<float>(j % 3 - 1) / 3.0f, static_cast<float>(j / 3 - 1) / 3.0f};
            camera.target = {square.x, square.y};
            camera.zoom = static_cast<float>(side) / square.width;
            DrawVectorGeometry(state, camera, square, PointLightData{}, nullptr, nullptr, true, false, true, true);
            rlDrawRenderBatchActive();
            ThresholdPass(g, g.occupancy.texture.id, rect, 0, 0);
            gpu.coveragePasses += 1;
        }
    }
    Install(gpu);
}

}  // namespace

PointLightGpuState::Impl::~Impl() {
    if (!IsWindowReady()) return;  // the context and its objects are gone
    ScopedGpuState saved(9);
    ReleaseTarget(shadowMap);
    if (Usable(shadowProgram)) UnloadShader(shadowProgram);
    ReleaseTarget(occupancy);
    ReleaseTarget(accumulation);
    if (Usable(diskProgram)) UnloadShader(diskProgram);
    if (emptyVertexArray != 0) rlUnloadVertexArray(emptyVertexArray);
}

void PointLightGpuState::ImplDeleter::operator()(Impl* impl) const { delete impl; }

int PointGridSide(float worldSize) {
    const double wanted = 2.0 * static_cast<double>(worldSize);
    int side = 1;
    while (side < kMaxGridSide && static_cast<double>(side) < wanted) side *= 2;
    return side;
}

PointLightGpuState* FindPointLightGpu(const VectorMapRenderState& state) {
    return state.staticLights ? state.staticLights->pointLights.get() : nullptr;
}

PointLightGpuState& EnsurePointLightGpu(StaticMapLightRenderState& lights) {
    if (!lights.pointLights) lights.pointLights = std::make_shared<PointLightGpuState>();
    if (!lights.pointLights->impl) lights.pointLights->impl.reset(new PointLightGpuState::Impl);
    return *lights.pointLights;
}

void PreparePointDisk(VectorMapRenderState& state, Rectangle area, bool clipToTerrain) {
    if (!Usable(state)) return;
    PointLightGpuState& gpu = EnsurePointLightGpu(*state.staticLights);
    PointLightGpuState::Impl& g = *gpu.impl;
    g.calls += 1;
    g.flags = 0;
    g.requestArea = area;
    const uint64_t stamp = ++g.callCounter;
    if (!g.stampValid || stamp != g.stamp) {
        g.stamp = stamp;
        g.stampValid = true;
        g.lastAreaValid = true;
        g.lastArea = area;
        gpu.frameSteps = 0;
        gpu.framePixels = 0;
    }
    const bool gridContains = g.side > 0 && Contains(g.bounds, area);
    const Rectangle square = gridContains ? g.bounds : ExpandedBounds(area);
    const uint64_t signature = CoverageSignature(state, square, false).signature;
    if (g.ready && signature == g.signature && gridContains) {
        g.reused += 1;
        return;
    }
    if (g.side == 0) g.flags |= kOcclusionNoGrid;
    if (!gridContains) {
        g.flags |= kOcclusionOutside;
        g.outside += 1;
    }
    if (signature != g.signature) {
        g.flags |= kOcclusionSignatureChanged;
        g.signatureChanged += 1;
    }
    g.ready = false;
    if (!CoverageSignature(state, square, true).complete) {
        g.flags |= kOcclusionWaitsForStones;
        g.notResident += 1;
        return;
    }
    FullRebuild(state, gpu, square, signature, clipToTerrain);
}

bool WarmPointOcclusionGpu(VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    if (gpu == nullptr || !gpu->impl || !gpu->impl->active) return true;
    if (state.terrainShader.id == 0 || state.drawLocations.coveragePass < 0) return false;
    PreparePointDisk(state, gpu->impl->lightBounds, true);
    return gpu->impl->ready;
}

Texture2D PointOcclusionGpuTexture(const VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    return gpu != nullptr && gpu->impl && gpu->impl->ready ? gpu->impl->occupancy.texture : Texture2D{};
}

bool PointOcclusionGpuFailed(const VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    return gpu != nullptr && gpu->impl && gpu->impl->failed;
}

PointOcclusionDiagnostics ReadPointOcclusionDiagnostics(const VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    if (gpu == nullptr || !gpu->impl) return PointOcclusionDiagnostics{};
    const PointLightGpuState::Impl& g = *gpu->impl;
    PointOcclusionDiagnostics d;
    d.requestArea = g.requestArea;
    d.bounds = g.bounds;
    d.side = g.side;
    d.flags = g.flags;
    d.calls = g.calls;
    d.reused = g.reused;
    d.outside = g.outside;
    d.signatureChanged = g.signatureChanged;
    d.notResident = g.notResident;
    d.ready = g.ready;
    return d;
}

}  // namespace infra::render_internal

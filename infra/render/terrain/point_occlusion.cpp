#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/static_map_lights.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

PointLightGpuState& EnsurePointLightGpu(StaticMapLightRenderState& lights);

namespace {

constexpr int kMinColumns = 256;
constexpr int kMaxColumns = 4096;
constexpr int kRows = kMaxPointLights;
constexpr float kMinReceiverDepth = 12.0f;

constexpr const char* kMapVertex =
    "#version 330\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
    "gl_Position=vec4(p*2.0-1.0,0.0,1.0);}\n";

// Where the ray first enters terrain and where the light stops inside it,
// in world units, traced into the block layout: texel
// (x, 64 (l % 4) + 4 (l / 4) + j) holds direction 4 x + j of light l.
constexpr const char* kMapPiece = R"GLSL(out vec4 finalColor;
uniform int mapLightCount;
uniform vec2 mapPositions[16];
uniform float mapRadii[16];
uniform float mapDepths[16];
uniform float mapColumns;
vec2 pointMapDirection(float t){
    float turn=t/mapColumns*4.0;
    float side=floor(turn);
    float along=fract(turn)*2.0-1.0;
    vec2 d;
    if(side<0.5)d=vec2(1.0,along);
    else if(side<1.5)d=vec2(-along,1.0);
    else if(side<2.5)d=vec2(-1.0,-along);
    else d=vec2(along,-1.0);
    return normalize(d);
}
vec2 pointMapRay(int light,vec2 sourcePixel,vec2 direction,bool embedded){
    float unit=length(direction*pointOcclusionBounds.zw/pointOcclusionGrid.x);
    float way;
    if(embedded){
        if(pointBoundary(sourcePixel,direction,0.0,32.0/unit,false,way))return vec2(-1.0,way*unit);
        return vec2(-1.0,1e30);
    }
    float entry;
    if(!pointBoundary(sourcePixel,direction,0.0,mapRadii[light]/unit,true,entry))return vec2(1e30);
    float boundary=entry+mapDepths[light]/unit;
    if(pointBoundary(sourcePixel,direction,entry,boundary,false,way))boundary=min(boundary,way);
    return vec2(entry*unit,boundary*unit);
}
void main(){
    finalColor=vec4(0.0,0.0,0.0,1.0);
    int row=int(gl_FragCoord.y);
    int light=((row&63)>>2)*4+(row>>6);
    if(light>=mapLightCount||pointOcclusionGrid.z<0.5)return;
    vec2 s=pointOccupancyPixel(mapPositions[light]);
    if(!pointInsideOccupancy(s))return;
    bool embedded=pointOccupancyBase(s)>0.5;
    float c=floor(gl_FragCoord.x)*4.0+float(row&3);
    vec2 a=pointMapRay(light,s,pointMapDirection(c+0.25),embedded);
    vec2 b=pointMapRay(light,s,pointMapDirection(c+0.75),embedded);
    bool alike=abs(a.y-b.y)<=0.03*max(a.y,b.y)&&(embedded||abs(a.x-b.x)<=0.03*max(a.x,b.x));
    vec2 r;
    if(alike)r=(a+b)*0.5;
    else if(embedded)r=a.y<b.y?a:b;
    else r=a.x<b.x?a:b;
    finalColor=vec4(r,0.0,1.0);
}
)GLSL";

// Block texel (c / 4, 64 (l % 4) + 4 (l / 4) + c % 4) into map texel (c, l).
constexpr const char* kMapCopyFragment = R"GLSL(#version 330
uniform sampler2D mapBlocks;
out vec4 finalColor;
void main(){
    ivec2 p=ivec2(gl_FragCoord.xy);
    finalColor=texelFetch(mapBlocks,ivec2(p.x>>2,((p.y&3)<<6)+((p.y>>2)<<2)+(p.x&3)),0);
}
)GLSL";
// Four texel rows a light; four lights to a band of 64 rows, the height of
// the rasteriser's tiles, so that the work spreads over four times as many
// tiles as one band would give.
constexpr int kBlockRows = 4;
constexpr int kBandRows = 64;
constexpr int kBands = 4;
int BlockRow(int light) { return kBandRows * (light % kBands) + kBlockRows * (light / kBands); }

enum ShadowLocation {
    kOccupancy,
    kBounds,
    kGrid,
    kLightCount,
    kPositions,
    kRadii,
    kDepths,
    kColumns,
};

uint32_t OcclusionFloatBits(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

bool Finite(float v) { return std::isfinite(v); }

// The occupancy grid and map width every row of the shadow map is traced against.
ContentKey ShadowGridKey(const PointLightGpuState& gpu, int columns) {
    const PointLightGpuState::Impl& g = *gpu.impl;
    ContentKey key;
    key.U64(static_cast<uint32_t>(columns));
    key.U64(g.signature);
    key.U64(gpu.builds);
    key.U64(static_cast<uint64_t>(static_cast<int64_t>(g.side)));
    key.U64(OcclusionFloatBits(g.bounds.x));
    key.U64(OcclusionFloatBits(g.bounds.y));
    key.U64(OcclusionFloatBits(g.bounds.width));
    key.U64(OcclusionFloatBits(g.bounds.height));
    return key;
}

uint64_t ShadowSignature(const PointLightGpuState& gpu, const PointLightData& lights, int columns) {
    ContentKey key = ShadowGridKey(gpu, columns);
    const int n = std::min(lights.count, kMaxPointLights);
    key.U64(static_cast<uint64_t>(static_cast<int64_t>(n)));
    for (int i = 0; i < n; ++i) {
        key.U64(OcclusionFloatBits(lights.positions[i][0]));
        key.U64(OcclusionFloatBits(lights.positions[i][1]));
        key.U64(OcclusionFloatBits(lights.radii[i]));
        key.U64(OcclusionFloatBits(lights.responses[i][0]));
    }
    return key.value;
}

// What row `row` of the map is traced from: the grid and the row's light,
// or no light past the count.
uint64_t ShadowRowKey(const PointLightGpuState& gpu, const PointLightData& lights, int columns, int row) {
    ContentKey key = ShadowGridKey(gpu, columns);
    if (row >= std::min(lights.count, kMaxPointLights)) {
        key.Byte(0);
        return key.value;
    }
    key.Byte(1);
    key.U64(OcclusionFloatBits(lights.positions[row][0]));
    key.U64(OcclusionFloatBits(lights.positions[row][1]));
    key.U64(OcclusionFloatBits(lights.radii[row]));
    key.U64(OcclusionFloatBits(std::max(kMinReceiverDepth, lights.responses[row][0])));
    return key.value;
}

bool LoadShadowProgram(PointLightGpuState::Impl& g) {
    const std::string fragment = "#version 330\n" + std::string(PointOcclusionPiece()) + kMapPiece;
    g.shadowProgram = LoadShaderFromMemory(kMapVertex, fragment.c_str());
    if (!UsableShader(g.shadowProgram)) return false;
    const char* names[8] = {"pointOccupancy", "pointOcclusionBounds", "pointOcclusionGrid", "mapLightCount",
                            "mapPositions",   "mapRadii",             "mapDepths",          "mapColumns"};
    for (int i = 0; i < 8; ++i) g.shadowLocations[i] = GetShaderLocation(g.shadowProgram, names[i]);
    g.shadowCopyProgram = LoadShaderFromMemory(kMapVertex, kMapCopyFragment);
    if (!UsableShader(g.shadowCopyProgram)) return false;
    g.shadowCopySource = GetShaderLocation(g.shadowCopyProgram, "mapBlocks");
    return true;
}

void ReleaseShadowTargets(PointLightGpuState::Impl& g) {
    if (g.shadowMap.id != 0 || g.shadowMap.texture.id != 0) UnloadRenderTexture(g.shadowMap);
    if (g.shadowBlocks.id != 0 || g.shadowBlocks.texture.id != 0) UnloadRenderTexture(g.shadowBlocks);
    g.shadowMap = RenderTexture2D{};
    g.shadowBlocks = RenderTexture2D{};
    g.shadowRowsKnown = false;
}

void BuildShadowMap(VectorMapRenderState& state, PointLightGpuState& gpu, const PointLightData& lights) {
    PointLightGpuState::Impl& g = *gpu.impl;
    if (g.shadowFailed || !g.ready || lights.count <= 0) {
        g.shadowValid = false;
        return;
    }
    const int columns = PointShadowColumns(state.lightShadowSize);
    const uint64_t signature = ShadowSignature(gpu, lights, columns);
    if (g.shadowValid && signature == g.shadowSignature) return;
    g.shadowValid = false;
    ScopedGpuState saved(9);
    if (!UsableShader(g.shadowProgram) && !LoadShadowProgram(g)) {
        g.shadowFailed = true;
        TraceLog(LOG_WARNING, "LIGHT: shadow map shader unavailable; dynamic lights keep marching the terrain grid");
        return;
    }
    if (g.shadowMap.id != 0 && g.shadowMap.texture.width != columns) ReleaseShadowTargets(g);
    if (g.shadowMap.id == 0 || g.shadowBlocks.id == 0) {
        ReleaseShadowTargets(g);
        g.shadowMap = MakeTarget(columns, kRows, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
        g.shadowBlocks = MakeTarget(columns / kBlockRows, kBands * kBandRows, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
        if (g.shadowMap.id == 0 || g.shadowBlocks.id == 0) {
            ReleaseShadowTargets(g);
            g.shadowFailed = true;
            TraceLog(LOG_WARNING,
                     "LIGHT: shadow map texture unavailable; dynamic lights keep marching the terrain grid");
            return;
        }
    }
    // Only the rows whose light or grid changed are traced again: every
    // texel of a row depends on that row's light and the grid alone.
    std::array<uint64_t, kRows> keys{};
    std::array<bool, kRows> trace{};
    for (int row = 0; row < kRows; ++row) {
        keys[row] = ShadowRowKey(gpu, lights, columns, row);
        trace[row] = !g.shadowRowsKnown || keys[row] != g.shadowRowKeys[row];
    }
    TargetMode(g.shadowBlocks);
    rlDisableColorBlend();
    rlEnableShader(g.shadowProgram.id);
    const int* loc = g.shadowLocations;
    const int unit = 0;
    const int n = std::min(lights.count, kMaxPointLights);
    if (loc[kOccupancy] >= 0) rlSetUniform(loc[kOccupancy], &unit, RL_SHADER_UNIFORM_INT, 1);
    const float bounds[4] = {g.bounds.x, g.bounds.y, g.bounds.width, g.bounds.height};
    if (loc[kBounds] >= 0) rlSetUniform(loc[kBounds], bounds, RL_SHADER_UNIFORM_VEC4, 1);
    const float grid[3] = {static_cast<float>(g.side), static_cast<float>(g.maxMip), 1.0f};
    if (loc[kGrid] >= 0) rlSetUniform(loc[kGrid], grid, RL_SHADER_UNIFORM_VEC3, 1);
    if (loc[kLightCount] >= 0) rlSetUniform(loc[kLightCount], &n, RL_SHADER_UNIFORM_INT, 1);
    float depths[kMaxPointLights] = {};
    for (int i = 0; i < n; ++i) depths[i] = std::max(kMinReceiverDepth, lights.responses[i][0]);
    if (n > 0) {
        if (loc[kPositions] >= 0) rlSetUniform(loc[kPositions], lights.positions.data(), RL_SHADER_UNIFORM_VEC2, n);
        if (loc[kRadii] >= 0) rlSetUniform(loc[kRadii], lights.radii.data(), RL_SHADER_UNIFORM_FLOAT, n);
        if (loc[kDepths] >= 0) rlSetUniform(loc[kDepths], depths, RL_SHADER_UNIFORM_FLOAT, n);
    }
    const float columnCount = static_cast<float>(columns);
    if (loc[kColumns] >= 0) rlSetUniform(loc[kColumns], &columnCount, RL_SHADER_UNIFORM_FLOAT, 1);
    rlActiveTextureSlot(0);
    rlEnableTexture(g.occupancy.texture.id);
    rlEnableVertexArray(g.emptyVertexArray);
    rlEnableScissorTest();
    // Lights b, b + 4, b + 8 and b + 12 lie one above the other in band b:
    // one draw for each run of them to trace.
    for (int band = 0; band < kBands; ++band) {
        for (int row = band; row < kRows;) {
            if (!trace[row]) {
                row += kBands;
                continue;
            }
            int end = row;
            while (end < kRows && trace[end]) end += kBands;
            const int count = (end - row) / kBands;
            rlScissor(0, BlockRow(row), columns / kBlockRows, count * kBlockRows);
            rlDrawVertexArray(0, 3);
            g.shadowRowsTraced += static_cast<uint64_t>(count);
            row = end;
        }
    }
    TargetMode(g.shadowMap);
    rlDisableColorBlend();
    rlEnableShader(g.shadowCopyProgram.id);
    if (g.shadowCopySource >= 0) rlSetUniform(g.shadowCopySource, &unit, RL_SHADER_UNIFORM_INT, 1);
    rlEnableTexture(g.shadowBlocks.texture.id);
    // Every row at once: the rows kept copy the texels they already hold.
    rlDrawVertexArray(0, 3);
    rlDisableVertexArray();
    rlDisableTexture();
    rlDisableShader();
    for (int row = 0; row < kRows; ++row) g.shadowRowKeys[row] = keys[row];
    g.shadowRowsKnown = true;
    g.shadowSignature = signature;
    g.shadowValid = true;
    gpu.shadowBuilds += 1;
}

}  // namespace

int PointShadowColumns(int lightShadowSize) {
    int columns = kMinColumns;
    while (columns < kMaxColumns && columns < lightShadowSize) columns *= 2;
    return columns;
}

void PreparePointOcclusionGpu(VectorMapRenderState& state, Camera2D camera, Rectangle view,
                              const PointLightData& lights, bool clipToTerrain) {
    (void)camera;
    if (!state.staticLights) return;
    bool any = false;
    core::MapBounds u{};
    const int n = std::clamp(lights.count, 0, kMaxPointLights);
    for (int i = 0; i < n; ++i) {
        const float x = lights.positions[i][0];
        const float y = lights.positions[i][1];
        const float r = lights.radii[i];
        // A NaN intensity lights nothing, so it widens no light area either.
        if (!Finite(x) || !Finite(y) || !Finite(r) || r <= 0.0f || !(lights.intensities[i] > 0.0f)) continue;
        if (view.x > x + r || view.y > y + r || x - r > view.x + view.width || y - r > view.y + view.height) continue;
        const core::MapBounds box{x - r, y - r, x + r, y + r};
        u = any ? core::MapBounds{std::min(u.minX, box.minX), std::min(u.minY, box.minY), std::max(u.maxX, box.maxX),
                                  std::max(u.maxY, box.maxY)}
                : box;
        any = true;
    }
    // A light that appears, a blast most of all, would otherwise leave the
    // grid of the lights so far and have it rebuilt in its first frame: the
    // nine coverage passes of a full build, two or three times the draw
    // calls of the whole frame. The area also takes in the view widened by
    // the widest light, so a blast anywhere in view falls inside it, but no
    // further than twice that radius past the lights' own disks, so that a
    // wide view over a far corner of the map does not spread the grid over
    // the whole of it.
    if (any && Finite(view.x) && Finite(view.y) && Finite(view.width) && Finite(view.height)) {
        constexpr float r = kWidestPointLightRadius;
        const core::MapBounds room{std::max(view.x - r, u.minX - 2.0f * r), std::max(view.y - r, u.minY - 2.0f * r),
                                   std::min(view.x + view.width + r, u.maxX + 2.0f * r),
                                   std::min(view.y + view.height + r, u.maxY + 2.0f * r)};
        if (room.minX < room.maxX && room.minY < room.maxY) {
            u = core::MapBounds{std::min(u.minX, room.minX), std::min(u.minY, room.minY), std::max(u.maxX, room.maxX),
                                std::max(u.maxY, room.maxY)};
        }
    }
    const Rectangle area{u.minX, u.minY, u.maxX - u.minX, u.maxY - u.minY};
    const bool finite = Finite(area.x) && Finite(area.y) && Finite(area.width) && Finite(area.height);
    if (!any || !finite) {
        PointLightGpuState* gpu = FindPointLightGpu(state);
        if (gpu != nullptr && gpu->impl) {
            PointLightGpuState::Impl& g = *gpu->impl;
            g.active = false;
            g.lastAreaValid = false;
            // The lights it was built for are gone.
            if (g.pending) {
                gpu->abandonedBuilds += 1;
                g.pending = false;
                g.progress = 0;
                g.total = 0;
            }
        }
        return;
    }
    PointLightGpuState& gpu = EnsurePointLightGpu(*state.staticLights);
    gpu.impl->active = true;
    gpu.impl->lightBounds = area;
    PreparePointDisk(state, area, clipToTerrain);
    if (state.lightShadowSize > 0) BuildShadowMap(state, gpu, lights);
}

Texture2D PointShadowMapTexture(const VectorMapRenderState& state, const PointLightData& lights) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    if (state.lightShadowSize <= 0 || gpu == nullptr || !gpu->impl) return Texture2D{};
    const PointLightGpuState::Impl& g = *gpu->impl;
    if (!g.ready || !g.shadowValid) return Texture2D{};
    const int columns = PointShadowColumns(state.lightShadowSize);
    if (ShadowSignature(*gpu, lights, columns) != g.shadowSignature) return Texture2D{};
    return g.shadowMap.texture;
}

}  // namespace infra::render_internal

namespace infra::render_internal {

PointOcclusionBinding BindPointOcclusion(VectorMapRenderState& state, const PointLightData& lights) {
    PointOcclusionBinding b;
    PointLightGpuState* gpu = FindPointLightGpu(state);
    const Texture2D grid = PointOcclusionGpuTexture(state);
    if (gpu == nullptr || grid.id == 0) return b;
    const PointLightGpuState::Impl& g = *gpu->impl;
    gpu->terrainUses += 1;
    b.bounds[0] = g.bounds.x;
    b.bounds[1] = g.bounds.y;
    b.bounds[2] = g.bounds.width;
    b.bounds[3] = g.bounds.height;
    b.grid[0] = static_cast<float>(g.side);
    b.grid[1] = static_cast<float>(g.maxMip);
    b.grid[2] = 1.0f;
    b.texture = grid.id;
    const Texture2D map = PointShadowMapTexture(state, lights);
    if (map.id != 0) {
        b.grid[2] = 2.0f;
        b.texture = map.id;
    }
    return b;
}

}  // namespace infra::render_internal

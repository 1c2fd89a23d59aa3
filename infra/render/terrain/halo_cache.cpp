/*
 * Builds and keeps one visibility mask for each distinct position and radius among the drawable
 * static lights. PrepareHaloGpuCache drives it: it lists the wanted masks, fits them to a memory
 * budget, drops or resets entries that no longer match, and then spends at most one GPU step on a
 * single focus entry. An entry goes through nine coverage passes, which find the solid pixels, and
 * then through march tiles, which write the visibility. The coverage scratch is shared by the
 * masks, so the focus stays on one entry until it is finished or reset. A changed cache version
 * tells readers that masks came or went.
 */
#include "infra/render/terrain/halo_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/exact_halo_state.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_shaders.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/terrain_coverage.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {

namespace halo_work_plan {
namespace {

constexpr size_t kMaxDesiredBytes = 0x3fff0;
constexpr size_t kMaxDrawBytes = 0x3fff8;
constexpr int kMaxSide = 4096;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

uint64_t MaskBytes(const std::vector<DesiredSource>& desired) {
    uint64_t sum = 0;
    // Two bytes per pixel, matching the gray-alpha targets GpuStep makes: a side of 1024 costs
    // 2,097,152 bytes.
    for (const DesiredSource& d : desired) sum += 2ull * static_cast<uint64_t>(d.side) * static_cast<uint64_t>(d.side);
    return sum;
}

}  // namespace

bool SourceOrder(const DesiredSource& a, const DesiredSource& b) {
    if (a.key != b.key) return a.key < b.key;
    // The index breaks ties, so removing duplicates by key keeps the light that comes first in the
    // source list.
    return a.sourceIndex < b.sourceIndex;
}

bool SourceOrder(const DrawSource& a, const DrawSource& b) {
    if (a.key != b.key) return a.key < b.key;
    // Colour comes right after the key so that lights BuildDraws can merge end up next to each
    // other.
    if (a.color != b.color) return a.color < b.color;
    return a.sourceIndex < b.sourceIndex;
}

void ReleaseOversized(std::vector<DesiredSource>& work) {
    // Swapping with an empty vector gives the storage back, which clear would not do; below the
    // limit the capacity is kept for the next use.
    if (work.capacity() * sizeof(DesiredSource) > kMaxDesiredBytes) std::vector<DesiredSource>().swap(work);
}

void ReleaseOversized(std::vector<DrawSource>& work) {
    if (work.capacity() * sizeof(DrawSource) > kMaxDrawBytes) std::vector<DrawSource>().swap(work);
}

// Zoom 1 gives 1.2 mask pixels per world unit, zoom 0.5 is raised from 0.6 to 1, and zoom 5 is
// held at 4.
float MaskPixelsPerUnit(float cameraZoom) {
    constexpr float kFinest = 4.0f;
    // Written as a negation so that a NaN zoom also takes the finest density, as zero and negative
    // zooms do.
    if (!(cameraZoom > 0.0f)) return kFinest;
    // Rounded up to a power of two, the side gives 1.2 to 2.4 mask pixels
    // per screen pixel: filtered to the screen, the halo shows as one made
    // finer would.
    constexpr float kPerScreenPixel = 1.2f;
    return std::clamp(kPerScreenPixel * cameraZoom, 1.0f, kFinest);
}

// The smallest power of two that covers the light's diameter, up to 4096. Radius 300 at 1.2 pixels
// per unit wants 720 and gets 1024; radius 0 gets 1. The occupancy pyramid relies on the power of
// two to halve evenly down to one pixel.
int MaskSide(float radius, float pixelsPerUnit) {
    const double wanted = static_cast<double>(radius) * 2.0 * static_cast<double>(pixelsPerUnit);
    int side = 1;
    while (side < kMaxSide && static_cast<double>(side) < wanted) side *= 2;
    return side;
}

// Halves all sides together until the sum fits, which divides the cost by about four per round and
// keeps the sides powers of two. Sides 1024 and 512 take 2,621,440 bytes, and after one round 512
// and 256 take 655,360. It fails only when all sides are 1 and the sum is still too large.
bool FitMaskBudget(std::vector<DesiredSource>& desired) {
    while (MaskBytes(desired) > kMaskBudgetBytes) {
        bool halved = false;
        for (DesiredSource& d : desired) {
            if (d.side > 1) {
                d.side /= 2;
                halved = true;
            }
        }
        if (!halved) return false;
    }
    return true;
}

// Lists the lights of one type whose square touches the view, and merges those with the same
// square and colour into one draw of their summed intensity: 0.5, 0.25 and 0.25 become a single
// draw of 1.
void BuildDraws(std::vector<DrawSource>& out, const std::vector<application::StaticLightSource>& lights,
                application::MapLightType type, core::MapBounds view) {
    out.clear();
    for (size_t i = 0; i < lights.size(); ++i) {
        const application::MapLight& light = lights[i];
        if (!application::IsDrawableStaticLight(light) || light.type != type) continue;
        const float x = light.position.x;
        const float y = light.position.y;
        const float r = light.radius;
        if (!view.Overlaps(core::MapBounds{x - r, y - r, x + r, y + r})) continue;
        out.push_back(DrawSource{light.color, Key{x, y, r}, light, i});
    }
    std::sort(out.begin(), out.end(), [](const DrawSource& a, const DrawSource& b) { return SourceOrder(a, b); });
    // The merged list is written over the sorted one. This works because kept never passes i, so
    // an entry is read before its place is reused.
    size_t kept = 0;
    for (size_t i = 0; i < out.size();) {
        size_t j = i + 1;
        // Summed as a double so that large intensities do not overflow on the way; the result is
        // then limited to the largest float instead of becoming infinite.
        double sum = out[i].light.intensity;
        while (j < out.size() && out[j].key == out[i].key && out[j].color == out[i].color) {
            sum += out[j].light.intensity;
            ++j;
        }
        // The first of the run stands for the whole run, and by the sort order it has the lowest
        // source index.
        out[kept] = out[i];
        out[kept].light.intensity = sum < static_cast<double>(kLargestFloat) ? static_cast<float>(sum) : kLargestFloat;
        ++kept;
        i = j;
    }
    out.resize(kept);
}

}  // namespace halo_work_plan

namespace {

using halo_work_plan::DesiredSource;
using halo_work_plan::Key;

// Three by three sub-pixel offsets, one drawn per step.
constexpr int kCoveragePasses = 9;
// The largest square of a mask marched in one step: a side of 4096 is split into 16 tiles, and
// 1024 or less is one.
constexpr int kMarchTile = 1024;
constexpr int kBatchUnits = 16;
constexpr int kStoneRequestsPerCall = 2;

bool HaloShaderUsable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

void Unload(Shader& shader) {
    // raylib's default shader is shared with the rest of the drawing, so it is dropped here
    // without being unloaded.
    if (HaloShaderUsable(shader)) UnloadShader(shader);
    shader = Shader{};
}

void UnloadTarget(RenderTexture2D& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    target = RenderTexture2D{};
}

float KeyX(const Key& k) { return std::get<0>(k); }
float KeyY(const Key& k) { return std::get<1>(k); }
float KeyRadius(const Key& k) { return std::get<2>(k); }

// What every mask depends on besides its own square: the solid geometry and
// the terrain meshes, or the map copy when the terrain program is missing.
uint64_t BaseSignature(const VectorMapRenderState& state) {
    ContentKey key;
    const StaticMapLightRenderState& lights = *state.staticLights;
    key.U64(lights.geometrySignature);
    const bool terrain = state.terrainShader.id != 0;
    key.U64(terrain ? 1 : 0);
    if (terrain) {
        key.U64(state.contentSignature);
        key.U64(static_cast<uint32_t>(state.materialMeshGeneration));
        key.U64(static_cast<uint32_t>(state.rimMeshGeneration));
    } else {
        // The address is hashed and not the contents, so changing the copy in place would leave
        // the signature as it was.
        key.U64(reinterpret_cast<uintptr_t>(lights.mapCopy.get()));
    }
    return key.value;
}

CoverageKey MaskCoverageSignature(const VectorMapRenderState& state, Rectangle rect, uint64_t base,
                                  bool requireResident) {
    // With no terrain program there are no stone pages to wait for, so the base alone is the
    // signature and it counts as complete.
    if (state.terrainShader.id == 0) return CoverageKey{base, true};
    ContentKey key;
    // Starting from the base makes a change of it reach each mask's signature, while the chunks
    // under the rectangle add only what concerns this mask.
    key.value = base;
    return KeyCoverageChunks(key, state, rect, requireResident);
}

// The focus waits for the stone pages its square shows: at most two missing
// pages are asked for per call, so one large light does not flood the bakers.
void RequestFocusStonePages(VectorMapRenderState& state, Rectangle square) {
    StoneTextureCache* stones = state.visualState.stoneTextures.get();
    if (stones == nullptr) return;
    stones->Poll();
    const int level = std::max(stones->FixedLevel(), 0);
    const core::MapBounds area{square.x, square.y, square.x + square.width, square.y + square.height};
    // Several chunks can show the same page; the set keeps such a page from using up both
    // requests.
    std::set<uint64_t> seen;
    int requested = 0;
    for (const VectorMapChunk& chunk : state.fillChunks) {
        if (requested >= kStoneRequestsPerCall) break;
        if (chunk.stonePage < 0 || chunk.shape < 0 || static_cast<size_t>(chunk.shape) >= state.stoneDescriptors.size() ||
            !chunk.bounds.Overlaps(area)) {
            continue;
        }
        const uint64_t key = StonePageKey(TerrainStoneDescriptor(state, chunk.shape), chunk.stonePage, level);
        if (!seen.insert(key).second) continue;
        if (stones->Contains(key) && stones->PageStatus(key).uploaded) continue;
        // A page that cannot be submitted now does not count as a request, so the loop goes on to
        // look for another.
        if (!stones->CanSubmit(key)) continue;
        // Called for the request it makes; the textures it returns are not needed here.
        TerrainStoneTextures(state, chunk.shape, chunk.stonePage, level, nullptr);
        requested += 1;
    }
}

struct MaskGeometry {
    float p = 0.0f;  // world units per pixel
    float c = 0.0f;  // the light's pixel
    Rectangle bounds{};
};

// Places a mask over its light. Above side 3 the diameter spans side - 2 pixels, which leaves a
// border, and the light sits on a pixel centre. Radius 511 and side 1024 give p = 1 and c = 512.5.
// Smaller sides leave no room for a border, and side - 2 could reach zero, so there one pixel
// spans the diameter.
MaskGeometry Geometry(const Key& key, int side) {
    const float x = KeyX(key);
    const float y = KeyY(key);
    const float radius = KeyRadius(key);
    MaskGeometry g;
    g.p = side > 3 ? 2.0f * radius / static_cast<float>(side - 2) : 2.0f * radius;
    g.c = side > 3 ? static_cast<float>(side) / 2.0f + 0.5f : static_cast<float>(side) / 2.0f;
    const float s = static_cast<float>(side);
    // The y offset uses s - c because c counts rows from the bottom of the target while world y
    // grows downward; with the numbers above the light lies 511.5 pixels below the top edge.
    g.bounds = Rectangle{x - g.c * g.p, y - (s - g.c) * g.p, s * g.p, s * g.p};
    return g;
}

// Depends on the light alone and not on the mask's side, so changing the resolution does not
// change which chunks the coverage signature looks at.
Rectangle LightSquare(const Key& key) {
    const float r = KeyRadius(key);
    return Rectangle{KeyX(key) - r, KeyY(key) - r, 2.0f * r, 2.0f * r};
}

uint64_t ScratchBytes(const RenderTexture2D& scratch) {
    if (scratch.id == 0) return 0;
    uint64_t s = static_cast<uint64_t>(scratch.texture.width);
    // Four bytes per pixel. Once the pyramid exists its levels count too: side 4 gives 64 + 16 + 4
    // = 84.
    if (scratch.texture.mipmaps <= 1) return 4 * s * s;
    uint64_t sum = 0;
    for (;; s /= 2) {
        sum += 4 * s * s;
        if (s <= 1) break;
    }
    return sum;
}

void Totals(HaloGpuCache& cache) {
    HaloGpuCache::Impl& g = *cache.impl;
    cache.visibilityBytes = 0;
    // Starts as true, so a cache without entries is complete; one unfinished or waiting entry
    // makes it false.
    g.complete = true;
    for (const auto& [key, entry] : g.entries) {
        if (entry.target.id != 0) {
            cache.visibilityBytes += 2ull * static_cast<uint64_t>(entry.side) * static_cast<uint64_t>(entry.side);
        }
        g.complete = g.complete && entry.complete && entry.coverageReady;
    }
    cache.coverageBytes = ScratchBytes(g.coverageScratch);
}

// GpuStep looks the focus up with at(), which throws on an absent key, so the focus must be let go
// before its entry is erased.
void ClearFocusIf(HaloGpuCache::Impl& g, const Key& key) {
    if (g.hasFocus && g.focusKey == key) g.hasFocus = false;
}

HaloProgram LoadComposition(const char* vertex, const char* fragment, bool batched, const char* colorName) {
    HaloProgram p;
    p.shader = LoadShaderFromMemory(vertex, fragment);
    if (!HaloShaderUsable(p.shader)) return p;
    const auto at = [&](const char* name) { return GetShaderLocation(p.shader, name); };
    // The batched programs take arrays, whose location is asked for through the first element.
    p.visibilityMask = at(batched ? "visibilityMasks[0]" : "visibilityMask");
    p.maskBounds = at(batched ? "maskBounds[0]" : "maskBounds");
    p.lightSource = at(batched ? "lightSources[0]" : "lightSource");
    p.lightColor = at(colorName);
    p.surface = at("surface");
    p.mvp = at("mvp");
    return p;
}

bool LoadPrograms(HaloGpuCache& cache) {
    HaloGpuCache::Impl& g = *cache.impl;
    // Set before anything can fail, so a failed load is not repeated on later steps.
    g.programsTried = true;
    g.threshold = LoadShaderFromMemory(kFullScreenTriangleVertex, kHaloThresholdFragment);
    g.march = LoadShaderFromMemory(kFullScreenTriangleVertex, kHaloMarchFragment);
    g.singleHalo = LoadComposition(kWorldQuadVertex, kSingleHaloFragment, false, "lightColor");
    g.singleRelief = LoadComposition(kWorldQuadVertex, kSingleReliefFragment, false, "channelEnergy");
    g.emptyVertexArray = rlLoadVertexArray();
    // These programs are required, and lacking one stops the cache. The batched ones further down
    // are optional: without them a warning is logged and the function still succeeds.
    if (g.emptyVertexArray == 0 || !HaloShaderUsable(g.threshold) || !HaloShaderUsable(g.march) || !g.singleHalo.Loaded() ||
        !g.singleRelief.Loaded()) {
        g.failed = true;
        g.error = kHaloProgramsError;
        TraceLog(LOG_ERROR, "LIGHT: GPU Halo cache shaders/vertex array unavailable");
        return false;
    }
    g.thresholdOccupancy = GetShaderLocation(g.threshold, "occupancy");
    const auto at = [&](const char* name) { return GetShaderLocation(g.march, name); };
    g.marchOccupancy = at("occupancy");
    g.gridSide = at("gridSide");
    g.maxLevel = at("maxLevel");
    g.sourcePixel = at("sourcePixel");
    g.worldPerPixel = at("worldPerPixel");
    g.lightRadius = at("lightRadius");
    int units = 0;
    infra::rhi::gl::GetIntegerv(gl_enum::kMaxTextureImageUnits, &units);
    // The batched programs are only tried when a fragment shader can read 16 textures.
    if (units >= kBatchUnits) {
        g.batchedHalo = LoadComposition(kBatchedQuadVertex, kBatchedHaloFragment, true, "lightColors[0]");
        if (!g.batchedHalo.Loaded()) {
            TraceLog(LOG_WARNING, "LIGHT: batched Halo composition unavailable; using single-light composition");
        }
        g.batchedRelief = LoadComposition(kBatchedQuadVertex, kBatchedReliefFragment, true, "lightColors[0]");
        if (!g.batchedRelief.Loaded()) {
            TraceLog(LOG_WARNING, "LIGHT: MRT Relief composition unavailable; using three-channel composition");
        }
    }
    return true;
}

void ClearBound() {
    // This changes the clear colour for the whole context; GpuStep's saved state puts the frame's
    // own colour back.
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
}

void DrawFullScreenTriangle(unsigned vertexArray) {
    // The array has no buffers attached, but a core GL context still needs one bound in order to
    // draw.
    rlEnableVertexArray(vertexArray);
    rlDrawVertexArray(0, 3);
    rlDisableVertexArray();
}

// Without the terrain program the solid shapes of the map are drawn plain.
void DrawSolidShapes(const core::GameMap& map, Camera2D camera, Rectangle bounds) {
    const core::MapBounds square{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height};
    BeginMode2D(camera);
    // Map outlines may wind either way, and with culling on some triangles would leave holes in
    // the solid mask.
    rlDisableBackfaceCulling();
    rlBegin(RL_TRIANGLES);
    rlColor4ub(255, 255, 255, 255);
    for (const core::MapShape& shape : map.shapes) {
        if ((shape.type != 1 && shape.type != 2) || !shape.bounds.Overlaps(square)) continue;
        // A shape with rectangles is drawn from them alone, as two triangles each, and its
        // triangle list is not read.
        if (!shape.rectangles.empty()) {
            for (const core::MapBounds& r : shape.rectangles) {
                rlVertex2f(r.minX, r.minY);
                rlVertex2f(r.minX, r.maxY);
                rlVertex2f(r.maxX, r.maxY);
                rlVertex2f(r.minX, r.minY);
                rlVertex2f(r.maxX, r.maxY);
                rlVertex2f(r.maxX, r.minY);
            }
        } else {
            for (const uint16_t index : shape.triangles) {
                // An index past the outline names no point: skipped rather than read out of bounds.
                if (index < shape.points.size()) rlVertex2f(shape.points[index].x, shape.points[index].y);
            }
        }
    }
    rlEnd();
    EndMode2D();
}

const core::GameMap* FallbackMap(const StaticMapLightRenderState& lights) {
    const application::LightOcclusionGeometry* geometry = lights.occlusionGeometry.get();
    // The map copy is preferred. The occlusion geometry's map is used when there is no copy, or
    // when the copy is not in vector mode and geometry exists; the result is null only when both
    // are absent.
    if (!lights.mapCopy || (!lights.mapCopy->vectorMode && geometry != nullptr)) {
        return geometry != nullptr ? &geometry->map : nullptr;
    }
    return lights.mapCopy.get();
}

// Draws the solid terrain into the scratch at one sub-pixel offset and merges it into the entry's
// target. After the ninth pass the merged mask is copied back into the scratch for the march.
void CoveragePass(VectorMapRenderState& state, HaloGpuCache::Impl& g, HaloGpuCache::Impl::Entry& entry) {
    const int side = entry.side;
    // The passes accumulate in the target, so it is emptied once, before the first.
    if (entry.pass == 0) {
        rlEnableFramebuffer(entry.target.id);
        rlViewport(0, 0, side, side);
        ClearBound();
    }
    TargetMode(g.coverageScratch);
    rlSetBlendMode(RL_BLEND_ALPHA);
    rlEnableColorBlend();
    ClearBound();
    Camera2D camera{};
    // Shifts by a third of a pixel in each direction: pass 0 is (-1/3, -1/3), pass 4 is (0, 0) and
    // pass 5 is (1/3, 0).
    camera.offset = {static_cast<float>(entry.pass % 3 - 1) / 3.0f, static_cast<float>(entry.pass / 3 - 1) / 3.0f};
    camera.target = {entry.bounds.x, entry.bounds.y};
    camera.zoom = static_cast<float>(side) / entry.bounds.width;
    if (state.terrainShader.id != 0) {
        DrawTerrainCoverage(state, camera, entry.bounds);
    } else if (const core::GameMap* map = FallbackMap(*state.staticLights)) {
        DrawSolidShapes(*map, camera, entry.bounds);
    }
    // The shapes must be drawn while the scratch is still bound; flushed later, they would land in
    // the entry's target.
    rlDrawRenderBatchActive();

    // Any of the nine sub-pixel samples covered makes the pixel solid.
    rlEnableFramebuffer(entry.target.id);
    rlViewport(0, 0, side, side);
    // With the maximum as blend equation GL ignores the factors, so a pixel set by one pass stays
    // set through the others.
    rlSetBlendFactors(RL_ONE, RL_ONE, RL_MAX);
    rlSetBlendMode(RL_BLEND_CUSTOM);
    rlEnableColorBlend();
    rlEnableShader(g.threshold.id);
    SetUniformInt(g.thresholdOccupancy, 0);
    rlActiveTextureSlot(0);
    rlEnableTexture(g.coverageScratch.texture.id);
    DrawFullScreenTriangle(g.emptyVertexArray);
    rlDisableShader();
    rlSetBlendMode(RL_BLEND_ALPHA);
    entry.pass += 1;
    if (entry.pass < kCoveragePasses) return;

    // The solid mask becomes the occupancy pyramid the march skips through.
    rlDisableColorBlend();
    rlActiveTextureSlot(0);
    rlEnableTexture(g.coverageScratch.texture.id);
    // Reads from the entry's target, which is still the bound framebuffer, and replaces the ninth
    // pass's raw coverage in the scratch with the merged mask.
    infra::rhi::NativeCopyTexSubImage2D(0, 0, 0, 0, 0, side, side);
    rlGenTextureMipmaps(g.coverageScratch.texture.id, side, side, g.coverageScratch.texture.format,
                        &g.coverageScratch.texture.mipmaps);
    // Generating mipmaps through rlgl switches the texture to linear filtering, so point sampling
    // is set again; blended values would blur the line between solid and empty.
    rlTextureParameters(g.coverageScratch.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(g.coverageScratch.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlDisableTexture();
    // An entry's step goes from 0 (coverage) to 2 (march) to 3 (finished).
    entry.step = 2;
    entry.tile = 0;
}

void MarchTile(HaloGpuCache& cache, HaloGpuCache::Impl::Entry& entry, const Key& key) {
    HaloGpuCache::Impl& g = *cache.impl;
    const int side = entry.side;
    const MaskGeometry geometry = Geometry(key, side);
    rlEnableFramebuffer(entry.target.id);
    rlViewport(0, 0, side, side);
    // The march overwrites the solid mask in the target instead of blending with it; the scratch
    // holds the copy that it reads.
    rlDisableColorBlend();
    rlEnableShader(g.march.id);
    SetUniformFloat(g.gridSide, static_cast<float>(side));
    // The pyramid's last level, a single pixel: side 1024 gives 10.
    SetUniformInt(g.maxLevel, static_cast<int>(std::lround(std::log2(static_cast<double>(side)))));
    const float source[2] = {geometry.c, geometry.c};
    if (g.sourcePixel >= 0) rlSetUniform(g.sourcePixel, source, RL_SHADER_UNIFORM_VEC2, 1);
    SetUniformFloat(g.worldPerPixel, entry.bounds.width / static_cast<float>(side));
    SetUniformFloat(g.lightRadius, KeyRadius(key));
    SetUniformInt(g.marchOccupancy, 0);
    rlActiveTextureSlot(0);
    rlEnableTexture(g.coverageScratch.texture.id);
    // Tiles per row, rounded up. Side 4096 gives 4, so tile 5 starts at pixel (1024, 1024); side
    // 512 gives 1.
    const int n = (side + kMarchTile - 1) / kMarchTile;
    const int x0 = (entry.tile % n) * kMarchTile;
    const int y0 = (entry.tile / n) * kMarchTile;
    // The triangle covers the whole target, so the scissor is what limits the work to one tile;
    // the min trims tiles smaller than kMarchTile.
    rlScissor(x0, y0, std::min(side - x0, kMarchTile), std::min(side - y0, kMarchTile));
    rlEnableScissorTest();
    DrawFullScreenTriangle(g.emptyVertexArray);
    rlDisableScissorTest();
    rlDisableShader();
    rlDisableTexture();
    entry.tile += 1;
    if (entry.tile < n * n) return;
    // Smooth filtering is set once the last tile is in, for drawing the finished mask to the
    // screen.
    rlTextureParameters(entry.target.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(entry.target.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    entry.complete = true;
    entry.step = 3;
    cache.masksBuilt += 1;
    cache.version += 1;
    // Lets the next call of PrepareHaloGpuCache choose another unfinished entry.
    g.hasFocus = false;
}

// One coverage pass or one march tile of the focus entry.
void GpuStep(VectorMapRenderState& state, HaloGpuCache& cache, std::optional<ScopedGpuState>& saved) {
    HaloGpuCache::Impl& g = *cache.impl;
    // The frame's state is captured on first need, so a call without GPU work skips the capture.
    // The caller owns it and restores it at the end.
    if (!saved) saved.emplace(3);
    if (!g.programsTried && !LoadPrograms(cache)) return;
    if (g.failed) return;
    HaloGpuCache::Impl::Entry& entry = g.entries.at(g.focusKey);
    // The scratch has the size of the mask in progress and is reused by following masks of the
    // same side. Replacing it loses the coverage drawn so far, so the entry starts over from pass
    // 0.
    if (g.coverageScratch.texture.width != entry.side) {
        UnloadTarget(g.coverageScratch);
        g.coverageScratch = MakeTarget(entry.side, entry.side, PIXELFORMAT_UNCOMPRESSED_R32);
        entry.step = 0;
        entry.pass = 0;
    }
    if (g.coverageScratch.id == 0) {
        // The flag stays set, and PrepareHaloGpuCache takes no further step while it is.
        g.failed = true;
        g.error = kHaloCoverageError;
        return;
    }
    if (entry.target.id == 0) {
        entry.target = MakeTarget(entry.side, entry.side, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA);
        if (entry.target.id == 0) {
            g.failed = true;
            g.error = kHaloVisibilityError;
            return;
        }
    }
    if (entry.step == 0) {
        CoveragePass(state, g, entry);
    } else if (entry.step == 2) {
        MarchTile(cache, entry, g.focusKey);
    }
}

}  // namespace

bool HaloProgram::Loaded() const { return HaloShaderUsable(shader); }

HaloGpuCache::Impl::~Impl() {
    if (!IsWindowReady()) return;  // the context and its objects are gone
    // The last owner may let go in the middle of a frame, so the unloading is wrapped like any
    // other pass.
    ScopedGpuState saved(3);
    for (auto& [key, entry] : entries) UnloadTarget(entry.target);
    UnloadTarget(coverageScratch);
    Unload(threshold);
    Unload(march);
    for (HaloProgram* p : {&singleHalo, &batchedHalo, &singleRelief, &batchedRelief}) Unload(p->shader);
    Unload(backgroundBlit.shader);
    Unload(backgroundFilteredBlit.shader);
    Unload(backgroundAlphaBlit.shader);
    if (emptyVertexArray != 0) rlUnloadVertexArray(emptyVertexArray);
}

void HaloGpuCache::ImplDeleter::operator()(Impl* impl) const { delete impl; }

HaloGpuCache* FindHaloGpuCache(const VectorMapRenderState& state) {
    return state.staticLights ? state.staticLights->exactHalo.haloCache.get() : nullptr;
}

void PrepareHaloGpuCache(VectorMapRenderState& state) {
    if (!state.staticLights || !state.staticLights->field.occlusion || !IsWindowReady()) return;
    StaticMapLightRenderState& lights = *state.staticLights;
    std::shared_ptr<HaloGpuCache>& slot = lights.exactHalo.haloCache;
    if (!slot) slot = std::make_shared<HaloGpuCache>();
    HaloGpuCache& cache = *slot;
    if (!cache.impl) cache.impl.reset(new HaloGpuCache::Impl);
    HaloGpuCache::Impl& g = *cache.impl;
    std::optional<ScopedGpuState> saved;

    g.desired.clear();
    const float density = halo_work_plan::MaskPixelsPerUnit(state.haloCameraZoom);
    const std::vector<application::StaticLightSource>& sources = lights.field.sources;
    for (size_t i = 0; i < sources.size(); ++i) {
        const application::MapLight& light = sources[i];
        if (!application::IsDrawableStaticLight(light)) continue;
        g.desired.push_back(DesiredSource{Key{light.position.x, light.position.y, light.radius},
                                          halo_work_plan::MaskSide(light.radius, density), i});
    }
    // Sorting puts equal keys side by side for the removal below, and the binary search over the
    // entries needs the same order.
    std::sort(g.desired.begin(), g.desired.end(),
              [](const DesiredSource& a, const DesiredSource& b) { return halo_work_plan::SourceOrder(a, b); });
    // Lights with the same position and radius share one mask even when their colour or intensity
    // differs.
    g.desired.erase(std::unique(g.desired.begin(), g.desired.end(),
                                [](const DesiredSource& a, const DesiredSource& b) { return a.key == b.key; }),
                    g.desired.end());
    if (!halo_work_plan::FitMaskBudget(g.desired)) {
        g.complete = false;
        g.failed = true;
        g.error = kHaloBudgetError;
        halo_work_plan::ReleaseOversized(g.desired);
        return;
    }

    for (auto it = g.entries.begin(); it != g.entries.end();) {
        // The comparison looks at the key alone, so the zeros for side and index play no part.
        const bool wanted = std::binary_search(
            g.desired.begin(), g.desired.end(), DesiredSource{it->first, 0, 0},
            [](const DesiredSource& a, const DesiredSource& b) { return a.key < b.key; });
        if (wanted) {
            ++it;
            continue;
        }
        // Raised even when the dropped mask was unfinished, so a reader may refresh once more than
        // strictly needed.
        cache.version += 1;
        ClearFocusIf(g, it->first);
        if (it->second.target.id != 0) {
            if (!saved) saved.emplace(3);
            UnloadTarget(it->second.target);
        }
        it = g.entries.erase(it);
    }

    g.baseSignature = BaseSignature(state);
    for (const DesiredSource& d : g.desired) {
        HaloGpuCache::Impl::Entry& entry = g.entries[d.key];
        const MaskGeometry geometry = Geometry(d.key, d.side);
        // Residency is not required here; the same question is asked again with it required for
        // the focus entry, just before a step is spent on it.
        const uint64_t s = MaskCoverageSignature(state, LightSquare(d.key), g.baseSignature, false).signature;
        if (entry.side != d.side || entry.coverageSignature != s) {
            // Only a finished mask going away is news to readers; restarting an unfinished one is
            // not.
            if (entry.complete) cache.version += 1;
            if (entry.target.id != 0) {
                if (!saved) saved.emplace(3);
                UnloadTarget(entry.target);
            }
            ClearFocusIf(g, d.key);
            entry.side = d.side;
            entry.coverageSignature = s;
            entry.complete = false;
            entry.step = 0;
            entry.tile = 0;
            entry.pass = 0;
            entry.bounds = geometry.bounds;
        }
        // Assumed for each entry on each call, and taken back below only for a focus entry whose
        // stone pages are missing.
        entry.coverageReady = true;
    }
    Totals(cache);

    if (!g.complete && !g.failed) {
        // The focus is kept between calls because the scratch holds its half-done coverage;
        // switching to another entry midway would mix two lights' geometry.
        if (!g.hasFocus) {
            for (const auto& [key, entry] : g.entries) {
                if (entry.complete) continue;
                g.focusKey = key;
                g.hasFocus = true;
                break;
            }
        }
        if (g.hasFocus) {
            const CoverageKey ready = MaskCoverageSignature(state, LightSquare(g.focusKey), g.baseSignature, true);
            if (ready.complete) {
                // One step per call spreads the cost over frames: a side of 1024 takes nine
                // coverage steps and one tile, ten calls in all, and a side of 4096 takes 9 + 16 =
                // 25.
                GpuStep(state, cache, saved);
                lights.exactHalo.haloProgress += 1;
                // Counted again because the step may have finished the mask or created its
                // textures.
                Totals(cache);
            } else {
                // The step is put off, as a mask drawn without its pages would miss part of the
                // solid terrain; the pages are requested instead.
                g.entries[g.focusKey].coverageReady = false;
                RequestFocusStonePages(state, LightSquare(g.focusKey));
            }
        }
    }
    saved.reset();
    halo_work_plan::ReleaseOversized(g.desired);
}

RenderTexture2D BorrowHaloCoverageScratch(const VectorMapRenderState& state) {
    const HaloGpuCache* cache = FindHaloGpuCache(state);
    if (cache == nullptr || !cache->impl) return RenderTexture2D{};
    const HaloGpuCache::Impl& g = *cache->impl;
    const RenderTexture2D& s = g.coverageScratch;
    // Lent only while the cache is complete and its base signature still matches, when no step is
    // pending that would draw into it. The handle is a plain copy and the cache keeps ownership,
    // so the borrower must not unload it.
    const bool usable = g.complete && g.baseSignature == BaseSignature(state) && !(g.failed && !g.error.empty()) &&
                        s.id != 0 && s.texture.id != 0 && s.texture.width == s.texture.height &&
                        s.texture.format == PIXELFORMAT_UNCOMPRESSED_R32;
    return usable ? s : RenderTexture2D{};
}

bool HaloGpuCacheCurrent(const VectorMapRenderState& state) {
    const HaloGpuCache* cache = FindHaloGpuCache(state);
    if (cache == nullptr || !cache->impl || state.staticLights == nullptr) return false;
    // The signature is computed afresh, so a terrain change since the last PrepareHaloGpuCache
    // call already makes the cache not current.
    return cache->impl->complete && cache->impl->baseSignature == BaseSignature(state);
}

std::string HaloGpuCacheError(const VectorMapRenderState& state) {
    const HaloGpuCache* cache = FindHaloGpuCache(state);
    // An empty text stands both for no cache yet and for no failure.
    if (cache == nullptr || !cache->impl || !cache->impl->failed) return "";
    return cache->impl->error;
}

}  // namespace infra::render_internal

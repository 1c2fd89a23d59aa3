/*
 * Keeps a square texture that marks which ground around the point lights is solid, and redraws it
 * only when it no longer fits. PreparePointDisk is the entry: it reuses the current grid while
 * that holds the requested area and the coverage signature matches, otherwise it installs a grid
 * finished in advance or runs FullRebuild. Both ways merge nine shifted coverage samples in the
 * accumulation target, and Install copies the result into the occupancy texture. While a grid is
 * reused, BuildAhead spends a few steps a frame on the next one. The shared state lives in
 * PointLightGpuState::Impl, and readers get a texture only while ready is set.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/terrain_coverage.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/rhi/frame_timing.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// A power of two, so the doubling in PointGridSide lands exactly on it.
constexpr int kMaxGridSide = 2048;
// Nine samples form a 3 by 3 pattern one third of a pixel apart. The index is split with % 3 and /
// 3, so another count needs another pattern.
constexpr int kCoverageSamples = 9;
constexpr int kPredictionFrames = 24;
constexpr int kMaxAheadSteps = 8;
// Limits the ahead work of one frame by area as well as by step count: 1024-pixel tiles allow
// 8388608 / 1048576 = 8 steps, 2048-pixel tiles only 2.
constexpr int64_t kMaxAheadPixels = 8388608;
constexpr float kMaxCoordinate = 262144.0f;
// Counted in grid pixels and added around a tile's view, so geometry just outside the tile still
// reaches its edge texels.
constexpr int kViewMargin = 8;

// One coverage sample into the accumulation: texels above one half are solid.
constexpr const char* kDiskVertex =
    "#version 330\nvoid main(){vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
    "gl_Position=vec4(p*2.0-1.0,0.0,1.0);}\n";
// gl_FragCoord counts from the corner of the whole accumulation target, while a tile's sample
// starts at texel 0 of its own texture. Subtracting sampleOrigin joins the two; a full-size pass
// uses 0, 0.
constexpr const char* kDiskFragment =
    "#version 330\nout vec4 finalColor;uniform sampler2D occupancy;uniform ivec2 sampleOrigin;\n"
    "void main(){float solid=texelFetch(occupancy,ivec2(gl_FragCoord.xy)-sampleOrigin,0).r>0.5?1.0:0.0;\n"
    "finalColor=vec4(solid,solid,solid,1.0);}\n";

// raylib hands back its default shader when a custom one fails to compile, so a nonzero id alone
// does not prove success.
bool OccupancyShaderUsable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

// Resetting the handle makes a second release do nothing and lets later id checks see that the
// target is gone.
void ReleaseTarget(RenderTexture2D& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    target = RenderTexture2D{};
}

// Shared edges count as inside, so an area that exactly fills the grid still fits.
bool Contains(const Rectangle& outer, const Rectangle& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool OccupancyShaderUsable(const VectorMapRenderState& state) {
    return state.staticLights && state.terrainShader.id != 0 && state.drawLocations.coveragePass >= 0;
}

bool Finite(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Exact comparison on purpose: a pending grid is only usable for the very square it was drawn for.
// Even a tiny shift would put its texels at other world positions.
bool SameRect(const Rectangle& a, const Rectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Rectangles that only touch give an empty result with width 0, which is what AheadSteps tests to
// skip a tile.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width);
    const int y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return PixelRect{};
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

// Ahead-of-time work needs stone pages that stay put: none at all, or an
// arena's whole set held at one fixed level, as it stays through its match.
bool AheadAllowed(const VectorMapRenderState& state) {
    const StoneTextureCache* stones = state.visualState.stoneTextures.get();
    return stones == nullptr || (stones->Mode() == StoneCacheMode::Preparation && stones->FixedLevel() >= 0);
}

// The time and the draw calls and binds of one preparation call, kept for
// the render debug.
class DiagnosticScope {
public:
    explicit DiagnosticScope(PointLightGpuState::Impl& g)
        : g_(g), start_(std::chrono::steady_clock::now()), counters_(infra::ReadRenderCounters()) {}
    // Running in the destructor records the figures on every return path of PreparePointDisk.
    // Counter deltas that are not valid are stored as 0.
    ~DiagnosticScope() {
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start_;
        g_.lastMs = elapsed.count();
        g_.totalMs += g_.lastMs;
        const infra::RenderCounters delta = infra::RenderCountersDelta(infra::ReadRenderCounters(), counters_);
        g_.drawsDelta = delta.valid ? delta.drawCalls : 0;
        g_.bindsDelta = delta.valid ? delta.textureBinds : 0;
    }
    DiagnosticScope(const DiagnosticScope&) = delete;
    DiagnosticScope& operator=(const DiagnosticScope&) = delete;

private:
    PointLightGpuState::Impl& g_;
    std::chrono::steady_clock::time_point start_;
    infra::RenderCounters counters_;
};

// The other pending fields may keep old values, since they are read only while pending is set and
// BuildAhead rewrites them when it starts.
void ClearPending(PointLightGpuState::Impl& g) {
    g.pending = false;
    g.progress = 0;
    g.total = 0;
}

// Adds one coverage sample to the accumulation target. The MAX blend keeps a texel solid once any
// sample marked it, so the result is the union of the samples and their order does not matter. The
// caller must have cleared the target before the first sample and flushed its own draws.
void ThresholdPass(PointLightGpuState::Impl& g, unsigned coverageTexture, const PixelRect& clip, int originX,
                   int originY, const PixelRect& viewport) {
    rlEnableFramebuffer(g.accumulation.id);
    rlViewport(viewport.x, viewport.y, viewport.width, viewport.height);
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
    // No vertex buffers are needed: the vertex shader turns ids 0, 1 and 2 into (-1,-1), (3,-1)
    // and (-1,3), one triangle that covers the whole viewport.
    rlEnableVertexArray(g.emptyVertexArray);
    rlDrawVertexArray(0, 3);
    rlDisableVertexArray();
    rlDisableShader();
    rlDisableTexture();
    rlDisableScissorTest();
    // Later batched drawing expects alpha blending, so the MAX mode must not outlive this pass.
    rlSetBlendMode(RL_BLEND_ALPHA);
}

// Publishes the accumulation target as the occupancy texture. FullRebuild and the ahead path both
// end here, and it is the only place that sets ready, so a grid becomes visible to readers only
// after all its samples are in.
void Install(PointLightGpuState& gpu) {
    PointLightGpuState::Impl& g = *gpu.impl;
    rlEnableFramebuffer(g.accumulation.id);
    rlActiveTextureSlot(0);
    rlEnableTexture(g.occupancy.texture.id);
    // Reads from the bound framebuffer, the accumulation, and writes to the bound texture, the
    // occupancy. Both binds above must therefore come first.
    infra::rhi::NativeCopyTexSubImage2D(0, 0, 0, 0, 0, g.side, g.side);
    rlGenTextureMipmaps(g.occupancy.texture.id, g.side, g.side, g.occupancy.texture.format,
                        &g.occupancy.texture.mipmaps);
    // Nearest filtering is set after the mipmaps exist and keeps ordinary sampling from blending
    // solid and open texels.
    rlTextureParameters(g.occupancy.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlTextureParameters(g.occupancy.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
    rlDisableTexture();
    g.ready = true;
    gpu.builds += 1;
    const uint64_t side = static_cast<uint64_t>(g.side);
    uint64_t mips = 0;
    // Sums the texels of all mip levels down to 1 by 1. For side 4 that is 16 + 4 + 1 = 21, so the
    // estimate is 16 bytes of accumulation plus 4 * 21 for the 32-bit occupancy, 100 in all.
    for (uint64_t s = side;; s /= 2) {
        mips += s * s;
        if (s <= 1) break;
    }
    gpu.gpuBytes = side * side + 4 * mips;
}

// May be called again at no great cost: what is already loaded is kept, and only the uniform
// locations are looked up anew. It reports failure but leaves setting failed to the caller.
bool LoadDiskProgram(PointLightGpuState::Impl& g) {
    if (g.diskProgram.id == 0) g.diskProgram = LoadShaderFromMemory(kDiskVertex, kDiskFragment);
    if (g.emptyVertexArray == 0) g.emptyVertexArray = rlLoadVertexArray();
    if (!OccupancyShaderUsable(g.diskProgram) || g.emptyVertexArray == 0) return false;
    g.occupancyLocation = GetShaderLocation(g.diskProgram, "occupancy");
    g.sampleOriginLocation = GetShaderLocation(g.diskProgram, "sampleOrigin");
    return true;
}

// Draws the whole grid in one call. The caller has already cleared ready and dropped any pending
// build, because this overwrites the accumulation target that such a build uses.
void FullRebuild(VectorMapRenderState& state, PointLightGpuState& gpu, Rectangle square, uint64_t signature,
                 bool clipToTerrain) {
    PointLightGpuState::Impl& g = *gpu.impl;
    ScopedGpuState saved(9);
    const int side = PointGridSide(square.width);
    // A failure is remembered, so later calls only raise the flag instead of compiling or
    // allocating again on each frame.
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
    // Targets are reallocated only when the side changes; a grid that moves at the same side
    // reuses them.
    if (g.side != side) {
        ReleaseTarget(g.occupancy);
        ReleaseTarget(g.accumulation);
        g.occupancy = MakeTarget(side, side, PIXELFORMAT_UNCOMPRESSED_R32);
        g.accumulation = MakeTarget(side, side, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE);
        g.side = side;
        // The side is a power of two, so the logarithm is whole and this is the index of the 1 by
        // 1 level: side 1024 gives 10.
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
    // With no terrain in the square the rectangle is empty, the sampling is skipped and the
    // cleared target is installed as a valid grid without solid texels.
    const PixelRect rect = clipToTerrain ? TerrainCoverageArea(state, square, side) : PixelRect{0, 0, side, side};
    rlEnableFramebuffer(g.accumulation.id);
    rlViewport(0, 0, side, side);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    if (rect.width > 0 && rect.height > 0) {
        for (int j = 0; j < kCoverageSamples; ++j) {
            // The occupancy texture doubles as scratch for each sample. Its content is lost here,
            // which is fine because ready is off and Install overwrites level 0 at the end.
            TargetMode(g.occupancy);
            rlSetBlendMode(RL_BLEND_ALPHA);
            rlEnableColorBlend();
            rlClearColor(0, 0, 0, 0);
            rlClearScreenBuffers();
            Camera2D camera{};
            // Shifts the view by a third of a pixel: j = 5 gives (1/3, 0) and j = 4 is the
            // unshifted centre.
            camera.offset = {static_cast<float>(j % 3 - 1) / 3.0f, static_cast<float>(j / 3 - 1) / 3.0f};
            camera.target = {square.x, square.y};
            camera.zoom = static_cast<float>(side) / square.width;
            DrawVectorGeometry(state, camera, square, PointLightData{}, nullptr, nullptr, true, false, true, true);
            // rlgl queues draws, so they must be flushed while the occupancy target is still bound
            // and before its texture is read.
            rlDrawRenderBatchActive();
            ThresholdPass(g, g.occupancy.texture.id, rect, 0, 0, PixelRect{0, 0, side, side});
            gpu.coveragePasses += 1;
        }
    }
    Install(gpu);
}


struct Prediction {
    Rectangle target{};  // the grid square the lights are heading for
    int frames = 0;      // frames until they leave the current grid
};

// Where the lights will be when they leave the grid, if they keep moving as
// they did since the previous request, within 24 frames.
std::optional<Prediction> Predict(const PointLightGpuState::Impl& g, Rectangle area, Rectangle last) {
    // Each edge is carried forward by its own movement, so a light area that grows or shrinks is
    // predicted as well as one that moves.
    const float dx = area.x - last.x;
    const float dy = area.y - last.y;
    const float dr = (area.x + area.width) - (last.x + last.width);
    const float db = (area.y + area.height) - (last.y + last.height);
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dr) || !std::isfinite(db)) return std::nullopt;
    if (dx == 0.0f && dy == 0.0f && dr == 0.0f && db == 0.0f) return std::nullopt;
    for (int k = 1; k <= kPredictionFrames; ++k) {
        const float kf = static_cast<float>(k);
        Rectangle c{area.x + kf * dx, area.y + kf * dy, 0.0f, 0.0f};
        c.width = (area.x + area.width + kf * dr) - c.x;
        c.height = (area.y + area.height + kf * db) - c.y;
        if (!Finite(c) || c.width <= 0.0f || c.height <= 0.0f) return std::nullopt;
        // The first frame outside the current bounds is the one wanted. With a right bound at 100
        // and an edge at 90 moving 4 a frame, frames 1 and 2 reach 94 and 98, and frame 3 leaves
        // at 102.
        if (Contains(g.bounds, c)) continue;
        const Rectangle p = ExpandedBounds(c);
        // The ahead build draws into the existing accumulation target, so a square that needs
        // another side cannot be prepared and is left to FullRebuild.
        if (!Finite(p) || p.width <= 0.0f || p.height <= 0.0f || PointGridSide(p.width) != g.side) return std::nullopt;
        return Prediction{p, k};
    }
    return std::nullopt;
}

// Draws the next samples of the pending grid and resumes at g.progress on each call. The current
// occupancy texture is not touched, so it can be read between the steps.
void AheadSteps(VectorMapRenderState& state, PointLightGpuState& gpu, int k, int budget) {
    PointLightGpuState::Impl& g = *gpu.impl;
    ScopedGpuState saved(9);
    TerrainBatchTextureScope textures(true);
    const int side = g.side;
    const int tile = g.pendingTile;
    const int n = side / tile;
    const Rectangle p = g.pendingBounds;
    const int remaining = g.total - g.progress;
    // Spreads the remaining steps over the frames left less two in reserve, rounding up. With 36
    // steps and k = 14 that is (36 + 11) / 12 = 3 a frame, never more than the budget.
    const int steps = std::min(budget, (remaining + std::max(1, k - 2) - 1) / std::max(1, k - 2));
    for (int step = 0; step < steps && g.progress < g.total; ++step) {
        // All nine samples of one tile come before the next tile. With two tiles a row, progress
        // 20 means cell 2, sample 2, the first tile of the second row.
        const int cell = g.progress / kCoverageSamples;
        const int sample = g.progress % kCoverageSamples;
        const int tx = (cell % n) * tile;
        const int ty = (cell / n) * tile;
        const PixelRect clip = Intersect(PixelRect{tx, ty, tile, tile}, g.pendingRect);
        // Tiles without terrain stay cleared. They must still advance progress, or the build would
        // never reach its total.
        if (clip.width == 0) {
            g.progress += 1;
            continue;
        }
        // The scratch is shared with the halo cache, so it is borrowed anew for each step. If its
        // size no longer gives the same tile, the step numbering would not match and the build is
        // dropped.
        const RenderTexture2D scratch = BorrowHaloCoverageScratch(state);
        if (scratch.id == 0 || std::min(scratch.texture.width, side) != tile) {
            gpu.abandonedBuilds += 1;
            ClearPending(g);
            return;
        }
        rlEnableFramebuffer(scratch.id);
        rlScissor(0, 0, tile, tile);
        rlEnableScissorTest();
        rlSetBlendMode(RL_BLEND_ALPHA);
        rlEnableColorBlend();
        rlClearColor(0, 0, 0, 0);
        rlClearScreenBuffers();
        rlSetMatrixProjection(MatrixOrtho(0.0, side, side, 0.0, 0.0, 1.0));
        rlSetMatrixModelview(MatrixIdentity());
        // The projection spans the whole grid, and the negative viewport origin slides the wanted
        // tile to the scratch corner. With tx = 1024, grid pixels 1024 to 2047 land at 0 to 1023.
        rlViewport(-tx, -ty, side, side);
        Camera2D camera{};
        camera.offset = {static_cast<float>(sample % 3 - 1) / 3.0f, static_cast<float>(sample / 3 - 1) / 3.0f};
        camera.target = {p.x, p.y};
        camera.zoom = static_cast<float>(side) / p.width;
        const float u = p.width / static_cast<float>(side);
        const float m = static_cast<float>(kViewMargin) * u;
        const float x0 = std::max(p.x, p.x + static_cast<float>(tx) * u - m);
        const float x1 = std::min(p.x + p.width, p.x + static_cast<float>(tx + tile) * u + m);
        // World y runs down while framebuffer rows count from the bottom, so the tile row is
        // mirrored. For side 2048 and tile 1024, ty = 0 covers grid pixels 1024 to 2048 measured
        // from p.y.
        const float y0 = std::max(p.y, p.y + static_cast<float>(side - ty - tile) * u - m);
        const float y1 = std::min(p.y + p.height, p.y + static_cast<float>(side - ty) * u + m);
        DrawTerrainCoverage(state, camera, Rectangle{x0, y0, x1 - x0, y1 - y0});
        rlDrawRenderBatchActive();
        rlDisableScissorTest();
        // Here the sample starts at the scratch corner, so tx, ty serve both as viewport origin
        // and as the offset the shader subtracts.
        ThresholdPass(g, scratch.texture.id, clip, tx, ty, PixelRect{tx, ty, tile, tile});
        g.progress += 1;
        gpu.coveragePasses += 1;
        gpu.aheadSteps += 1;
        gpu.frameSteps += 1;
        const uint64_t pixels = static_cast<uint64_t>(tile) * static_cast<uint64_t>(tile);
        gpu.aheadPixels += pixels;
        gpu.framePixels += pixels;
    }
}

// Prepares the grid the lights are heading for, a few tiles a frame, so that
// it is finished before they reach the edge of the current one.
void BuildAhead(VectorMapRenderState& state, PointLightGpuState& gpu, Rectangle area, Rectangle last) {
    PointLightGpuState::Impl& g = *gpu.impl;
    // Counts a missed prediction only when a build is under way. The build itself stays pending
    // and can go on if a later frame predicts the same square again.
    const auto failed = [&]() {
        if (g.pending) gpu.failedPredictions += 1;
    };
    const std::optional<Prediction> prediction = Predict(g, area, last);
    if (!prediction) {
        failed();
        return;
    }
    const Rectangle p = prediction->target;
    const int k = prediction->frames;
    const RenderTexture2D scratch = BorrowHaloCoverageScratch(state);
    if (g.pending && (!SameRect(p, g.pendingBounds) || scratch.id == 0)) {
        gpu.failedPredictions += 1;
        return;
    }
    if (scratch.id == 0) return;
    const int side = g.side;
    const int tile = std::min(scratch.texture.width, side);
    const double scale = static_cast<double>(side) / static_cast<double>(p.width);
    // Tiles must divide the grid evenly, or the cell arithmetic in AheadSteps would leave a strip
    // undrawn.
    const bool powerOfTwo = tile > 1 && (tile & (tile - 1)) == 0 && side % tile == 0;
    if (!powerOfTwo || !std::isfinite(scale) || scale < 0.01 || scale > 8.0 ||
        std::max(std::fabs(p.x), std::fabs(p.y)) > kMaxCoordinate) {
        return;
    }
    if (g.pending && g.pendingTile != tile) {
        gpu.abandonedBuilds += 1;
        ClearPending(g);
        return;
    }
    const int budget = static_cast<int>(std::min<int64_t>(kMaxAheadSteps, kMaxAheadPixels / (int64_t{tile} * tile)));
    const CoverageKey s = CoverageSignature(state, p, true);
    if (!s.complete) return;
    const int cells = side / tile;
    const int total = cells * cells * kCoverageSamples;
    if (!g.pending) {
        const PixelRect rect = TerrainCoverageArea(state, p, side);
        const bool empty = rect.width <= 0 || rect.height <= 0;
        // Starts only if the build can finish with two frames in reserve. One 1024 tile needs 9
        // steps at 8 a frame, so k = 3 is too late and k = 4 is enough. An empty grid needs no
        // steps and may start at any time.
        if (!empty && (k < 3 || (k - 2) * budget < total)) return;
        g.progress = 0;
        g.total = total;
        g.pendingSignature = s.signature;
        g.pending = true;
        g.pendingBounds = p;
        g.pendingRect = rect;
        g.pendingSide = side;
        g.pendingTile = tile;
        {
            // The accumulation target is free at this point, since the current grid was already
            // copied out by Install. It must be cleared once per build, as the MAX blend can only
            // add solid texels.
            ScopedGpuState saved(1);
            rlEnableFramebuffer(g.accumulation.id);
            rlViewport(0, 0, side, side);
            rlClearColor(0, 0, 0, 0);
            rlClearScreenBuffers();
        }
        if (empty) g.progress = g.total;
    }
    // A finished build just waits here until PreparePointDisk finds that the lights have left the
    // current grid.
    if (g.progress >= g.total) return;
    AheadSteps(state, gpu, k, budget);
}

}  // namespace

PointLightGpuState::Impl::~Impl() {
    // GL calls need a live context, so after the window has closed the handles are simply dropped.
    if (!IsWindowReady()) return;  // the context and its objects are gone
    ScopedGpuState saved(9);
    ReleaseTarget(shadowMap);
    ReleaseTarget(shadowBlocks);
    if (OccupancyShaderUsable(shadowProgram)) UnloadShader(shadowProgram);
    if (OccupancyShaderUsable(shadowCopyProgram)) UnloadShader(shadowCopyProgram);
    ReleaseTarget(occupancy);
    ReleaseTarget(accumulation);
    // The usable test keeps raylib's shared default shader from being unloaded.
    if (OccupancyShaderUsable(diskProgram)) UnloadShader(diskProgram);
    if (emptyVertexArray != 0) rlUnloadVertexArray(emptyVertexArray);
}

void PointLightGpuState::ImplDeleter::operator()(Impl* impl) const { delete impl; }

// Picks the smallest power of two with at least two texels per world unit: 300 units want 600 and
// get 1024. Beyond 1024 units the cap of 2048 makes the texels coarser. A size that is zero,
// negative or NaN gives 1.
int PointGridSide(float worldSize) {
    const double wanted = 2.0 * static_cast<double>(worldSize);
    int side = 1;
    while (side < kMaxGridSide && static_cast<double>(side) < wanted) side *= 2;
    return side;
}

PointLightGpuState* FindPointLightGpu(const VectorMapRenderState& state) {
    return state.staticLights ? state.staticLights->pointLights.get() : nullptr;
}

// Creates the outer state and its Impl separately, since either may be missing. FindPointLightGpu
// never creates anything and can return null.
PointLightGpuState& EnsurePointLightGpu(StaticMapLightRenderState& lights) {
    if (!lights.pointLights) lights.pointLights = std::make_shared<PointLightGpuState>();
    if (!lights.pointLights->impl) lights.pointLights->impl.reset(new PointLightGpuState::Impl);
    return *lights.pointLights;
}

// Makes the grid cover the area, or leaves ready off with the reason in flags. It does nothing
// without static lights or a terrain shader that has the coverage pass. It may be called several
// times a frame: every call checks the grid, but only the first one of a frame advances the ahead
// build.
void PreparePointDisk(VectorMapRenderState& state, Rectangle area, bool clipToTerrain) {
    if (!OccupancyShaderUsable(state)) return;
    PointLightGpuState& gpu = EnsurePointLightGpu(*state.staticLights);
    PointLightGpuState::Impl& g = *gpu.impl;
    std::optional<DiagnosticScope> timing;
    if (state.visualState.renderDebug != nullptr) timing.emplace(g);
    // Counted on every call, so the figures never describe an older measured frame.
    g.calls += 1;
    g.flags = 0;
    g.requestArea = area;
    // Any measured frame's number, so a second call in one frame neither steps nor mispredicts the ahead build.
    const uint64_t stamp = state.debugFrame != 0 ? state.debugFrame : ++g.callCounter;
    // Saved before it is overwritten below, because Predict needs the area of the previous frame
    // to measure movement.
    const Rectangle last = g.lastArea;
    const bool lastValid = g.lastAreaValid;
    bool newFrame = false;
    if (!g.stampValid || stamp != g.stamp) {
        newFrame = true;
        g.stamp = stamp;
        g.stampValid = true;
        g.lastAreaValid = true;
        g.lastArea = area;
        gpu.frameSteps = 0;
        gpu.framePixels = 0;
    }
    const bool gridContains = g.side > 0 && Contains(g.bounds, area);
    // The grid stays where it is as long as the area fits, so small light movements cause no
    // redraw.
    const Rectangle square = gridContains ? g.bounds : ExpandedBounds(area);
    const uint64_t signature = CoverageSignature(state, square, false).signature;
    const bool lastUsable = lastValid && std::isfinite(area.x - last.x);
    if (g.ready && signature == g.signature && gridContains) {
        g.reused += 1;
        if (!newFrame || !AheadAllowed(state)) return;
        if (g.pending) {
            const CoverageKey pendingKey = CoverageSignature(state, g.pendingBounds, true);
            // Tiles drawn before and after a terrain change must not end up in one grid, so a
            // changed signature ends the build rather than resuming it.
            if (pendingKey.signature != g.pendingSignature || !pendingKey.complete) {
                gpu.abandonedBuilds += 1;
                ClearPending(g);
                return;
            }
            if (!lastUsable) {
                gpu.failedPredictions += 1;
                return;
            }
        } else if (!lastUsable) {
            return;
        }
        BuildAhead(state, gpu, area, last);
        return;
    }
    // The flags are not exclusive: one call can be both outside the grid and facing a changed
    // signature.
    if (g.side == 0) g.flags |= kOcclusionNoGrid;
    if (!gridContains) {
        g.flags |= kOcclusionOutside;
        g.outside += 1;
    }
    if (signature != g.signature) {
        g.flags |= kOcclusionSignatureChanged;
        g.signatureChanged += 1;
    }
    if (g.pending) {
        const RenderTexture2D scratch = BorrowHaloCoverageScratch(state);
        // The prepared grid is taken only if it was finished for exactly this square and this
        // signature. Switching to it then costs one copy and the mipmaps instead of nine coverage
        // passes.
        const bool finished = g.progress == g.total && g.pendingSide == g.side && SameRect(g.pendingBounds, square) &&
                              g.pendingSignature == signature && PointGridSide(square.width) == g.side;
        if (AheadAllowed(state) && finished && scratch.id != 0 &&
            std::min(scratch.texture.width, g.side) == g.pendingTile &&
            CoverageSignature(state, square, true).complete) {
            ScopedGpuState saved(9);
            g.bounds = square;
            g.signature = signature;
            Install(gpu);
            ClearPending(g);
            gpu.aheadBuilds += 1;
            return;
        }
        gpu.abandonedBuilds += 1;
    }
    // From here until Install, PointOcclusionGpuTexture returns an empty texture, so a grid that
    // does not match the request is not handed out.
    g.ready = false;
    ClearPending(g);
    // Drawing with coverage incomplete would store wrong texels under a valid signature. Returning
    // with ready off makes the next call try again.
    if (!CoverageSignature(state, square, true).complete) {
        g.flags |= kOcclusionWaitsForStones;
        g.notResident += 1;
        return;
    }
    FullRebuild(state, gpu, square, signature, clipToTerrain);
}

// Loads the program early so that the first rebuild need not. A failure here is not recorded;
// FullRebuild tries again and then sets failed.
void WarmPointDiskProgram(VectorMapRenderState& state) {
    if (!OccupancyShaderUsable(state)) return;
    PointLightGpuState& gpu = EnsurePointLightGpu(*state.staticLights);
    if (!gpu.impl->failed) LoadDiskProgram(*gpu.impl);
}

// Returns true when there is nothing to prepare, that is without GPU state or with it inactive.
// Otherwise true means the grid for lightBounds is ready, and false may just mean that it waits
// for stone pages.
bool WarmPointOcclusionGpu(VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    if (gpu == nullptr || !gpu->impl || !gpu->impl->active) return true;
    if (state.terrainShader.id == 0 || state.drawLocations.coveragePass < 0) return false;
    PreparePointDisk(state, gpu->impl->lightBounds, true);
    return gpu->impl->ready;
}

// Callers must check for id 0, which stands for no usable grid yet.
Texture2D PointOcclusionGpuTexture(const VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    return gpu != nullptr && gpu->impl && gpu->impl->ready ? gpu->impl->occupancy.texture : Texture2D{};
}

bool PointOcclusionGpuFailed(const VectorMapRenderState& state) {
    const PointLightGpuState* gpu = FindPointLightGpu(state);
    return gpu != nullptr && gpu->impl && gpu->impl->failed;
}

// Copies the figures by value without preparing anything. Before the first preparation there is no
// state, and the defaults are returned.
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
    d.lastMs = g.lastMs;
    d.totalMs = g.totalMs;
    d.drawsDelta = g.drawsDelta;
    d.bindsDelta = g.bindsDelta;
    d.ready = g.ready;
    return d;
}

}  // namespace infra::render_internal

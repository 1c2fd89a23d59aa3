#include "infra/render/terrain/halo_composition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "infra/render/brazier/brazier_light.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/screen_cover.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr uint64_t kGpuExactHalo = 12;
constexpr uint64_t kGpuStaticHalo = 15;
constexpr int kHalosPerGroup = 16;
constexpr int kMaxSurfaceSide = 4096;
constexpr double kMaxSurfacePixels = 4194304.0;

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
    bool flickers;  // a brazier's, its intensity scaled by the frame's gain
};

// The finished masks of the halo lights in view, as the composition draws them.
void CollectHaloLights(VectorMapRenderState& state, HaloGpuCache::Impl& g, core::MapBounds view, bool surface,
                       std::vector<HaloLight>& out) {
    out.clear();
    halo_work_plan::BuildDraws(g.draws, state.staticLights->field.sources, application::MapLightType::Halo, view);
    const float k = surface ? 1.0f : kBackgroundHaloFactor;
    for (const halo_work_plan::DrawSource& draw : g.draws) {
        const auto it = g.entries.find(draw.key);
        if (it == g.entries.end() || !it->second.complete) continue;
        const HaloGpuCache::Impl::Entry& entry = it->second;
        const bool flickers = IsBrazierNativeLight(state.visualState, draw.light);
        const float gain = flickers ? BrazierFrameLightGain(state.visualState) : 1.0f;
        out.push_back(HaloLight{{entry.bounds.x, entry.bounds.y, entry.bounds.width, entry.bounds.height},
                                {draw.light.position.x, draw.light.position.y, draw.light.radius,
                                 draw.light.intensity * gain},
                                ChannelColour(draw.color, k),
                                entry.target.texture.id,
                                flickers});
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
    group.reserve(kHalosPerGroup);
    BorrowedTextureUnits borrowed;
    const auto flush = [&]() {
        if (group.empty()) return;
        std::array<int, kHalosPerGroup> units{};
        std::array<std::array<float, 4>, kHalosPerGroup> bounds{};
        std::array<std::array<float, 4>, kHalosPerGroup> sources{};
        std::array<std::array<float, 3>, kHalosPerGroup> colours{};
        for (size_t i = 0; i < group.size(); ++i) {
            const int unit = static_cast<int>(i);
            borrowed.Bind(unit, group[i].texture);
            units[i] = unit;
            bounds[i] = group[i].bounds;
            sources[i] = group[i].source;
            colours[i] = group[i].colour;
        }
        const int n = static_cast<int>(group.size());
        if (p.visibilityMask >= 0) rlSetUniform(p.visibilityMask, units.data(), RL_SHADER_UNIFORM_INT, kHalosPerGroup);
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
            if (static_cast<int>(group.size()) == kHalosPerGroup) flush();
            continue;
        }
        SetUniformVec4(p.maskBounds, light.bounds.data());
        SetUniformVec4(p.lightSource, light.source.data());
        if (p.lightColor >= 0) rlSetUniform(p.lightColor, light.colour.data(), RL_SHADER_UNIFORM_VEC3, 1);
        rlActiveTextureSlot(0);
        rlEnableTexture(light.texture);
        rlDrawVertexArray(0, 6);
        halo.haloDrawCalls += 1;
        cache->lightsDrawn += 1;
    }
    flush();
    borrowed.Restore();
    rlActiveTextureSlot(0);
    rlDisableTexture();
    rlDisableVertexArray();
    rlDisableShader();
    rlEnableBackfaceCulling();
    EndBlendMode();
    EndMode2D();
}

// Two triangles over each of haloAreas: (min x, min y, max x, max y) in
// clip space, six vertices a rectangle.
constexpr int kAreaBatch = 64;
constexpr const char* kBlitVertex = R"GLSL(#version 330
uniform vec4 haloAreas[64];
void main(){
    int r=gl_VertexID/6;
    int i=gl_VertexID-r*6;
    vec2 c=vec2(float(i==1||i==2||i==4),float(i==2||i==4||i==5));
    gl_Position=vec4(mix(haloAreas[r].xy,haloAreas[r].zw,c),0.0,1.0);
}
)GLSL";
// A tile of the image holding no light adds nothing but the quads' alpha:
// (0, 0, 0, 1) added where every texel has alpha one.
constexpr const char* kAlphaFragment = R"GLSL(#version 330
out vec4 finalColor;
void main(){
    finalColor=vec4(0.0,0.0,0.0,1.0);
}
)GLSL";
// haloShift: how far the camera moved since the image was made, in pixels
// along the image's rows and columns. The image wraps round (see
// DrawCachedBackgroundHalo). FILTERED reads between texels, for a camera
// moved by a fraction of a pixel.
constexpr const char* kBlitFragment = R"GLSL(#version 330
uniform sampler2D haloImage;
uniform vec4 haloOrigin;
uniform vec2 haloShift;
out vec4 finalColor;
void main(){
    vec2 p=gl_FragCoord.xy-haloOrigin.xy;
    if(haloOrigin.z>0.5)p.y=haloOrigin.w-p.y;
    p+=haloShift;
    ivec2 size=textureSize(haloImage,0);
    finalColor=texelFetch(haloImage,ivec2(mod(floor(p),vec2(size))),0);
#ifdef FILTERED
    finalColor.rgb=texture(haloImage,p/vec2(size)).rgb;
#endif
}
)GLSL";

bool LoadBlitText(HaloGpuCache::Impl::BlitProgram& blit, const char* fragment) {
    const Shader shader = LoadShaderFromMemory(kBlitVertex, fragment);
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) return false;
    blit.shader = shader;
    blit.image = GetShaderLocation(shader, "haloImage");
    blit.origin = GetShaderLocation(shader, "haloOrigin");
    blit.shift = GetShaderLocation(shader, "haloShift");
    blit.area = GetShaderLocation(shader, "haloAreas");
    return true;
}

bool LoadBlit(HaloGpuCache::Impl::BlitProgram& blit, bool filtered) {
    std::string text = kBlitFragment;
    if (filtered) text.insert(text.find('\n') + 1, "#define FILTERED\n");
    return LoadBlitText(blit, text.c_str());
}

// The alpha program; without it the image is added over the quads whole.
bool TileProgramsReady(HaloGpuCache::Impl& g) {
    if (g.backgroundAlphaBlit.shader.id != 0) return true;
    if (g.backgroundTilesFailed) return false;
    if (!LoadBlitText(g.backgroundAlphaBlit, kAlphaFragment)) {
        g.backgroundAlphaBlit = {};
        g.backgroundTilesFailed = true;
        return false;
    }
    return true;
}

// The frame's pixels the image's texels [lo, hi) along one axis hold, as
// runs of whole pixels [first, last + 1): texel t (round the image's `whole`
// texels) holds pixel t below side + margin, and t - whole above (the
// margin past the low edge kept at the far end).
std::vector<std::array<float, 2>> FrameRuns(int lo, int hi, int whole, int side, int margin) {
    std::vector<std::array<float, 2>> runs;
    for (int t = lo; t < hi; ++t) {
        const int texel = ((t % whole) + whole) % whole;
        const int pixel = texel < side + margin ? texel : texel - whole;
        if (!runs.empty() && runs.back()[1] == static_cast<float>(pixel)) {
            runs.back()[1] += 1.0f;
        } else {
            runs.push_back({static_cast<float>(pixel), static_cast<float>(pixel + 1)});
        }
    }
    return runs;
}

// Sorts the tiles of the image composed from `lights` through `camera` and
// the frame's `projection` over a viewport of width x height pixels with
// `margin` round it into halo.backgroundTiles, from where each light's quad
// and its reach fall: a quad writes alpha one over the texels it covers and
// light only within the light's radius of its source, so a tile no light
// can reach within two texels adds its alpha alone, and one no quad comes
// within a texel of adds nothing. Where the walls hide a light, or a tile
// lies under two quads, it is counted as lit: its texels added as they are
// add the same bytes.
void ClassifyBackgroundTiles(ExactHaloRenderState& halo, Camera2D camera, Matrix projection, bool flipped, int width,
                             int height, int margin, const std::vector<HaloLight>& lights) {
    const int w = width + 2 * margin;
    const int h = height + 2 * margin;
    const int columns = (w + kBackgroundTile - 1) / kBackgroundTile;
    const int rows = (h + kBackgroundTile - 1) / kBackgroundTile;
    // World from viewport pixels: the inverse of the composition's transform.
    const Matrix toClip = MatrixMultiply(GetCameraMatrix2D(camera), projection);
    const double det = static_cast<double>(toClip.m0) * toClip.m5 - static_cast<double>(toClip.m4) * toClip.m1;
    halo.backgroundTiles.clear();
    halo.backgroundTileColumns = 0;
    halo.backgroundTileRows = 0;
    if (!(std::fabs(det) > 0.0)) return;
    struct Box {
        double minX, minY, maxX, maxY;
    };
    const auto world = [&](const std::array<float, 2>& xs, const std::array<float, 2>& ys) {
        Box box{1e300, 1e300, -1e300, -1e300};
        for (const float px : xs) {
            for (const float py : ys) {
                const double cx = px * 2.0 / width - 1.0 - toClip.m12;
                double cy = py * 2.0 / height - 1.0;
                if (flipped) cy = -cy;
                cy -= toClip.m13;
                const double x = (toClip.m5 * cx - toClip.m4 * cy) / det;
                const double y = (toClip.m0 * cy - toClip.m1 * cx) / det;
                box = {std::min(box.minX, x), std::min(box.minY, y), std::max(box.maxX, x), std::max(box.maxY, y)};
            }
        }
        return box;
    };
    const auto meets = [](const Box& b, const HaloLight& l) {
        return b.maxX >= l.bounds[0] && b.minX <= l.bounds[0] + l.bounds[2] && b.maxY >= l.bounds[1] &&
               b.minY <= l.bounds[1] + l.bounds[3];
    };
    const auto inside = [](const Box& b, const HaloLight& l) {
        return b.minX > l.bounds[0] && b.maxX < l.bounds[0] + l.bounds[2] && b.minY > l.bounds[1] &&
               b.maxY < l.bounds[1] + l.bounds[3];
    };
    const auto reaches = [&](const Box& b, const HaloLight& l) {
        const double dx = std::max({b.minX - l.source[0], 0.0, l.source[0] - b.maxX});
        const double dy = std::max({b.minY - l.source[1], 0.0, l.source[1] - b.maxY});
        const double r = static_cast<double>(l.source[2]) * (1.0 + 1e-3);
        return meets(b, l) && dx * dx + dy * dy < r * r;
    };
    const auto runs = [&](int tile, int whole, int side, int pad) {
        const int lo = tile * kBackgroundTile;
        const int hi = std::min(lo + kBackgroundTile, whole);
        return FrameRuns(lo - pad, hi + pad, whole, side, margin);
    };
    std::vector<std::vector<std::array<float, 2>>> litX(columns), alphaX(columns);
    for (int i = 0; i < columns; ++i) {
        litX[i] = runs(i, w, width, 2);
        alphaX[i] = runs(i, w, width, 1);
    }
    halo.backgroundTiles.assign(static_cast<size_t>(columns) * rows, 0);
    for (int j = 0; j < rows; ++j) {
        const std::vector<std::array<float, 2>> litY = runs(j, h, height, 2);
        const std::vector<std::array<float, 2>> alphaY = runs(j, h, height, 1);
        for (int i = 0; i < columns; ++i) {
            bool lit = false;
            for (const auto& x : litX[i]) {
                for (const auto& y : litY) {
                    const Box b = world(x, y);
                    for (const HaloLight& l : lights) lit = lit || reaches(b, l);
                }
            }
            bool any = false;
            bool all = true;
            for (const auto& x : alphaX[i]) {
                for (const auto& y : alphaY) {
                    const Box b = world(x, y);
                    bool covered = false;
                    for (const HaloLight& l : lights) {
                        any = any || meets(b, l);
                        covered = covered || inside(b, l);
                    }
                    all = all && covered;
                }
            }
            halo.backgroundTiles[static_cast<size_t>(j) * columns + i] = lit || (any && !all) ? 2 : (any ? 1 : 0);
        }
    }
    halo.backgroundTileColumns = columns;
    halo.backgroundTileRows = rows;
}

// The frame's pixels reading each class of tile: clip-space rectangles, a
// tile's run along a row of tiles joined. A pixel at viewport pixel q reads
// image texel q + shift, row flipped when `flipped`, wrapping round the
// image: the texels a tile's own pieces of the frame read are the tile's.
void TileAreas(const ExactHaloRenderState& halo, int width, int height, bool flipped, float shiftX, float shiftY,
               std::vector<std::array<float, 4>>& light, std::vector<std::array<float, 4>>& alpha) {
    const int w = halo.background.texture.width;
    const int h = halo.background.texture.height;
    const int columns = halo.backgroundTileColumns;
    const int rows = halo.backgroundTileRows;
    struct Span {
        float lo, hi;
        int tile;
    };
    const auto spans = [](int side, int tiles, float shift, float extent, bool reversed) {
        std::vector<Span> out;
        for (int k = -1; k <= 0; ++k) {
            for (int i = 0; i < tiles; ++i) {
                const float a = static_cast<float>(i * kBackgroundTile + k * side);
                const float b = static_cast<float>(std::min((i + 1) * kBackgroundTile, side) + k * side);
                float lo = reversed ? extent + shift - b : a - shift;
                float hi = reversed ? extent + shift - a : b - shift;
                lo = std::max(lo, 0.0f);
                hi = std::min(hi, extent);
                if (lo < hi) out.push_back(Span{lo, hi, i});
            }
        }
        return out;
    };
    const std::vector<Span> xs = spans(w, columns, shiftX, static_cast<float>(width), false);
    const std::vector<Span> ys = spans(h, rows, shiftY, static_cast<float>(height), flipped);
    const float sx = 2.0f / static_cast<float>(width);
    const float sy = 2.0f / static_cast<float>(height);
    for (const Span& y : ys) {
        const uint8_t* row = halo.backgroundTiles.data() + static_cast<size_t>(y.tile) * columns;
        size_t i = 0;
        while (i < xs.size()) {
            const uint8_t c = row[xs[i].tile];
            size_t j = i + 1;
            while (j < xs.size() && row[xs[j].tile] == c && xs[j].lo == xs[j - 1].hi) ++j;
            if (c != 0) {
                const std::array<float, 4> area{xs[i].lo * sx - 1.0f, y.lo * sy - 1.0f, xs[j - 1].hi * sx - 1.0f,
                                                y.hi * sy - 1.0f};
                (c == 1 ? alpha : light).push_back(area);
            }
            i = j;
        }
    }
}

// Draws the bound blit program over `areas`, kAreaBatch rectangles a draw.
void DrawAreas(const HaloGpuCache::Impl::BlitProgram& blit, const std::vector<std::array<float, 4>>& areas) {
    for (size_t first = 0; first < areas.size(); first += kAreaBatch) {
        const int n = static_cast<int>(std::min<size_t>(kAreaBatch, areas.size() - first));
        if (blit.area >= 0) rlSetUniform(blit.area, areas[first].data(), RL_SHADER_UNIFORM_VEC4, n);
        rlDrawVertexArray(0, 6 * n);
    }
}

bool BlitReady(HaloGpuCache::Impl& g) {
    if (g.backgroundBlit.shader.id != 0 && g.backgroundFilteredBlit.shader.id != 0) return true;
    if (g.backgroundBlitFailed) return false;
    if (!LoadBlit(g.backgroundBlit, false) || !LoadBlit(g.backgroundFilteredBlit, true)) {
        if (g.backgroundBlit.shader.id != 0) UnloadShader(g.backgroundBlit.shader);
        g.backgroundBlit = {};
        g.backgroundBlitFailed = true;
        TraceLog(LOG_WARNING, "LIGHT: background halo copy unavailable; composing the halo every frame");
        return false;
    }
    return true;
}

// Everything the background image is composed from but the camera's place.
uint64_t BackgroundKey(const HaloGpuCache& cache, Camera2D camera, const std::array<int, 4>& viewport, bool flipped,
                       int margin, const std::vector<HaloLight>& lights) {
    ContentKey key;
    key.U64(cache.version);
    key.Byte(cache.batched && cache.impl->batchedHalo.Loaded() ? 1 : 0);
    key.Byte(flipped ? 1 : 0);
    key.U32(static_cast<uint32_t>(viewport[2]));
    key.U32(static_cast<uint32_t>(viewport[3]));
    key.U32(static_cast<uint32_t>(margin));
    const Matrix projection = rlGetMatrixProjection();
    for (const float v : {projection.m0, projection.m1, projection.m2, projection.m3, projection.m4, projection.m5,
                          projection.m6, projection.m7, projection.m8, projection.m9, projection.m10, projection.m11,
                          projection.m12, projection.m13, projection.m14, projection.m15}) {
        key.F32(v);
    }
    key.F32(camera.rotation);
    key.F32(camera.zoom);
    key.U64(lights.size());
    for (const HaloLight& light : lights) {
        for (const float v : light.bounds) key.F32(v);
        for (const float v : light.source) key.F32(v);
        for (const float v : light.colour) key.F32(v);
        key.U32(light.texture);
    }
    return key.value;
}

// The frame's view through `camera` widened by `margin` viewport pixels on
// every side (more when the camera is turned).
core::MapBounds WidenedView(Camera2D camera, double margin, double scale) {
    core::MapBounds view = HaloView(camera);
    double e = margin / scale / std::max(1e-6, static_cast<double>(camera.zoom));
    if (camera.rotation != 0.0f) e *= 1.5;
    const float w = static_cast<float>(e);
    return {view.minX - w, view.minY - w, view.maxX + w, view.maxY + w};
}

// The clip-space rectangles (min x, min y, max x, max y) holding the halo
// quads seen through `camera`, each two pixels wider each side for the
// filtered reads, within the frame, as pieces that do not overlap: the image
// is zero, and adds nothing, elsewhere. Past kMaxAreaPieces pieces, the one
// rectangle round them all.
constexpr size_t kMaxAreaPieces = 64;
std::vector<std::array<float, 4>> HaloAreas(Camera2D camera, const std::vector<HaloLight>& lights, int width,
                                            int height) {
    const Matrix toClip = MatrixMultiply(GetCameraMatrix2D(camera), rlGetMatrixProjection());
    const float padX = 4.0f / static_cast<float>(width);
    const float padY = 4.0f / static_cast<float>(height);
    std::vector<std::array<float, 4>> quads;
    std::array<float, 4> all{1e30f, 1e30f, -1e30f, -1e30f};
    for (const HaloLight& light : lights) {
        const float x0 = light.bounds[0];
        const float y0 = light.bounds[1];
        const float x1 = x0 + light.bounds[2];
        const float y1 = y0 + light.bounds[3];
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const Vector3 corner : {Vector3{x0, y0, 0.0f}, Vector3{x1, y0, 0.0f}, Vector3{x0, y1, 0.0f},
                                     Vector3{x1, y1, 0.0f}}) {
            const Vector3 p = Vector3Transform(corner, toClip);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        const std::array<float, 4> quad{std::max(-1.0f, minX - padX), std::max(-1.0f, minY - padY),
                                        std::min(1.0f, maxX + padX), std::min(1.0f, maxY + padY)};
        if (!(quad[0] < quad[2]) || !(quad[1] < quad[3])) continue;
        quads.push_back(quad);
        all = {std::min(all[0], quad[0]), std::min(all[1], quad[1]), std::max(all[2], quad[2]),
               std::max(all[3], quad[3])};
    }
    std::vector<std::array<float, 4>> pieces = DisjointUnion(quads);
    if (pieces.size() > kMaxAreaPieces) pieces = {all};
    return pieces;
}

// The margin the background image keeps round a viewport of width x height
// pixels showing `screen`.
int BackgroundMargin(int width, int height, const ScreenSize& screen) {
    const double scale = static_cast<double>(width) / screen.width;
    // A shift is read in viewport pixels on both axes: the image only keeps a
    // margin when they are the same size in screen units.
    const bool square = std::fabs(static_cast<double>(height) / screen.height - scale) <= 1e-6 * scale;
    // An 8-bit image: its margin may double the frame's pixels.
    const double pixels = 2.0 * width * height;
    return square ? ScreenCoverMargin(width, height, pixels, kMaxSurfaceSide) : 0;
}

// Adds the cached background image to the bound target, composing it first
// when needed, the second frame in a row the same halos come. The image holds
// the view and a margin around it: a camera moving by less than the margin
// reads it shifted, texel for texel where the move is in whole pixels,
// filtered between texels otherwise. The frame's targets hold 8-bit
// channels and the halos are added with saturation, so adding their sum
// once gives the same bytes as adding each; the alpha written is 1 wherever
// a quad fell, as drawn directly. False when the halos are to be composed
// directly.
bool DrawCachedBackgroundHalo(VectorMapRenderState& state, HaloGpuCache::Impl& g, Camera2D camera) {
    ExactHaloRenderState& halo = state.staticLights->exactHalo;
    if (!BlitReady(g)) return false;
    std::array<int, 4> viewport{};
    infra::rhi::gl::GetIntegerv(gl_enum::kViewport, viewport.data());
    const int width = viewport[2];
    const int height = viewport[3];
    if (width <= 0 || height <= 0) return false;
    const bool flipped = rlGetActiveFramebuffer() == 0;
    const ScreenSize screen = ProjectionScreen();
    const double scale = static_cast<double>(width) / screen.width;
    const int margin = BackgroundMargin(width, height, screen);
    // The braziers' halos flicker: the image holds the others, and theirs
    // are added over it each frame.
    std::vector<HaloLight> lights;
    const auto keyAt = [&](Camera2D at) {
        CollectHaloLights(state, g, WidenedView(at, margin, scale), false, lights);
        lights.erase(std::remove_if(lights.begin(), lights.end(), [](const HaloLight& l) { return l.flickers; }),
                     lights.end());
        return BackgroundKey(*halo.haloCache, at, viewport, flipped, margin, lights);
    };
    const auto addFlickering = [&]() {
        std::vector<HaloLight> flickering;
        CollectHaloLights(state, g, HaloView(camera), false, flickering);
        flickering.erase(std::remove_if(flickering.begin(), flickering.end(),
                                        [](const HaloLight& l) { return !l.flickers; }),
                         flickering.end());
        ComposeHaloLights(state, camera, false, flickering);
    };
    ScreenCover& cover = halo.backgroundCover;
    const bool sized = halo.background.id != 0 && halo.background.texture.width == width + 2 * margin &&
                       halo.background.texture.height == height + 2 * margin && cover.margin == margin;
    if (halo.backgroundValid && sized && cover.scale == scale &&
        ScreenCoverHolds(cover, camera, screen.width, screen.height) && keyAt(cover.camera) == halo.backgroundKey) {
        halo.backgroundReuses += 1;
    } else {
        const uint64_t key = keyAt(camera);
        if (key != halo.backgroundLastKey) {
            // A camera that zooms or halos that change compose straight into
            // the frame: the image pays off only once the same halos come
            // twice in a row.
            halo.backgroundLastKey = key;
            return false;
        }
        ScopedGpuState saved(1);
        if (!sized) {
            if (halo.background.id != 0 || halo.background.texture.id != 0) UnloadRenderTexture(halo.background);
            halo.background =
                MakeTarget(width + 2 * margin, height + 2 * margin, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            if (halo.background.id == 0) {
                halo.backgroundValid = false;
                return false;
            }
            rlTextureParameters(halo.background.texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
            rlTextureParameters(halo.background.texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
            rlTextureParameters(halo.background.texture.id, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_REPEAT);
            rlTextureParameters(halo.background.texture.id, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_REPEAT);
        }
        // The image wraps round: the frame's own pixels at the origin, the
        // margin past its right and top edges after them, the margin past
        // its left and bottom edges at the far end. Each band is drawn
        // through the frame's projection over a viewport of the frame's
        // size, the frame's own band at the origin: every quad covers the
        // pixels it covers in the frame, so that a still camera adds the
        // same bytes as composing directly. The window's rows run top down,
        // a texture's bottom up; drawn upside down, the quads meet the
        // rasterizer as they do on screen.
        const int w = width + 2 * margin;
        const int h = height + 2 * margin;
        rlEnableFramebuffer(halo.background.id);
        rlViewport(0, 0, w, h);
        rlClearColor(0, 0, 0, 0);
        rlClearScreenBuffers();
        const Matrix frameProjection = rlGetMatrixProjection();
        Matrix projection = frameProjection;
        if (flipped) projection = MatrixMultiply(projection, MatrixScale(1.0f, -1.0f, 1.0f));
        struct Band {
            int step = 0;    // frames along the axis
            int origin = 0;  // of the viewport
            int from = 0;    // first texel kept
            int extent = 0;  // texels kept
        };
        const auto bands = [&](int side, int whole) {
            std::array<Band, 3> out{Band{0, 0, 0, side}, Band{1, side, side, margin},
                                    Band{-1, whole - side, whole - margin, margin}};
            return out;
        };
        const int count = margin > 0 ? 3 : 1;
        const std::array<Band, 3> columns = bands(width, w);
        const std::array<Band, 3> rows = bands(height, h);
        rlEnableScissorTest();
        for (int j = 0; j < count; ++j) {
            for (int i = 0; i < count; ++i) {
                const Band& c = columns[i];
                const Band& r = rows[j];
                rlViewport(c.origin, r.origin, width, height);
                rlScissor(c.from, r.from, c.extent, r.extent);
                Matrix band = projection;
                if (c.step != 0 || r.step != 0) {
                    band = MatrixMultiply(projection, MatrixTranslate(-2.0f * static_cast<float>(c.step),
                                                                      -2.0f * static_cast<float>(r.step), 0.0f));
                }
                rlSetMatrixProjection(band);
                ComposeHaloLights(state, camera, false, lights);
            }
        }
        rlDisableScissorTest();
        rlDrawRenderBatchActive();
        halo.backgroundTiles.clear();
        if (TileProgramsReady(g)) {
            ClassifyBackgroundTiles(halo, camera, frameProjection, flipped, width, height, margin, lights);
        }
        halo.backgroundKey = key;
        halo.backgroundValid = true;
        halo.backgroundRenders += 1;
        cover = ScreenCover{camera, screen.width, screen.height, scale, margin, w, h};
    }
    const Vector2 moved = ScreenCoverShift(cover, camera);
    const float shiftX = static_cast<float>(moved.x * scale);
    const float shiftY = static_cast<float>(moved.y * scale);
    const bool between = shiftX != std::floor(shiftX) || shiftY != std::floor(shiftY);
    const HaloGpuCache::Impl::BlitProgram& blit = between ? g.backgroundFilteredBlit : g.backgroundBlit;
    const bool tiled = !halo.backgroundTiles.empty() && g.backgroundAlphaBlit.shader.id != 0;
    std::vector<std::array<float, 4>> areas;
    std::vector<std::array<float, 4>> alphaAreas;
    const float shift[2] = {shiftX, flipped ? shiftY : -shiftY};
    if (tiled) {
        TileAreas(halo, width, height, flipped, shift[0], shift[1], areas, alphaAreas);
    } else {
        areas = HaloAreas(camera, lights, width, height);
    }
    if (areas.empty() && alphaAreas.empty()) {  // no steady halo in the frame
        addFlickering();
        return true;
    }
    rlDrawRenderBatchActive();
    BeginBlendMode(BLEND_ADDITIVE);
    rlEnableVertexArray(g.emptyVertexArray);
    rlDisableBackfaceCulling();
    if (!alphaAreas.empty()) {
        rlEnableShader(g.backgroundAlphaBlit.shader.id);
        DrawAreas(g.backgroundAlphaBlit, alphaAreas);
    }
    rlEnableShader(blit.shader.id);
    const int unit = 0;
    if (blit.image >= 0) rlSetUniform(blit.image, &unit, RL_SHADER_UNIFORM_INT, 1);
    const float origin[4] = {static_cast<float>(viewport[0]), static_cast<float>(viewport[1]), flipped ? 1.0f : 0.0f,
                             static_cast<float>(height)};
    if (blit.origin >= 0) rlSetUniform(blit.origin, origin, RL_SHADER_UNIFORM_VEC4, 1);
    if (blit.shift >= 0) rlSetUniform(blit.shift, shift, RL_SHADER_UNIFORM_VEC2, 1);
    rlActiveTextureSlot(0);
    rlEnableTexture(halo.background.texture.id);
    DrawAreas(blit, areas);
    rlDisableVertexArray();
    rlDisableTexture();
    rlDisableShader();
    rlEnableBackfaceCulling();
    EndBlendMode();
    EndMode2D();  // the model-view the frame is left with, as after composing
    addFlickering();
    return true;
}

// Draws each program that copies the background image once, over an empty
// rectangle, into the bound target in the state the copy draws in, with a
// small texture of the image's kind bound (its format, filter and wrap, and
// whether each of its sides is a power of two, at the frame's viewport):
// nothing is drawn. A software rasteriser builds a program's code for the
// target, state and kind of texture of its first draw, not at its link: the
// first copy between texels, which a still camera never makes, waited for it
// in the first blast that shook the view. The plain copy and the alpha tiles'
// are drawn too, for a preparation whose view made neither.
void DrawBackgroundCopiesOverNothing(ExactHaloRenderState& halo, HaloGpuCache::Impl& g) {
    if (!BlitReady(g)) return;
    TileProgramsReady(g);
    std::array<int, 4> viewport{};
    infra::rhi::gl::GetIntegerv(gl_enum::kViewport, viewport.data());
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    const int margin = BackgroundMargin(viewport[2], viewport[3], ProjectionScreen());
    const auto sideOfKind = [](int side) { return (side & (side - 1)) == 0 ? 4 : 3; };
    const int width = sideOfKind(viewport[2] + 2 * margin);
    const int height = sideOfKind(viewport[3] + 2 * margin);
    const std::vector<uint8_t> clear(static_cast<size_t>(4 * width * height), 0);
    rlDrawRenderBatchActive();
    const unsigned image = rlLoadTexture(clear.data(), width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    if (image == 0) return;
    rlTextureParameters(image, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(image, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(image, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_REPEAT);
    rlTextureParameters(image, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_REPEAT);
    BeginBlendMode(BLEND_ADDITIVE);
    rlEnableVertexArray(g.emptyVertexArray);
    rlDisableBackfaceCulling();
    const std::vector<std::array<float, 4>> nothing{{0.0f, 0.0f, 0.0f, 0.0f}};
    for (const HaloGpuCache::Impl::BlitProgram* copy :
         {&g.backgroundAlphaBlit, &g.backgroundBlit, &g.backgroundFilteredBlit}) {
        if (copy->shader.id == 0) continue;
        rlEnableShader(copy->shader.id);
        const int unit = 0;
        if (copy->image >= 0) rlSetUniform(copy->image, &unit, RL_SHADER_UNIFORM_INT, 1);
        rlActiveTextureSlot(0);
        rlEnableTexture(image);
        DrawAreas(*copy, nothing);
        halo.warmCopiesDrawn += 1;
    }
    rlDisableVertexArray();
    rlDisableTexture();
    rlDisableShader();
    rlEnableBackfaceCulling();
    EndBlendMode();
    rlUnloadTexture(image);
}

// The texel rectangles the flickering halos of `lights` cover through
// `camera` in a target of width x height texels (see CoveredTexelAreas).
std::vector<std::array<int, 4>> FlickerAreas(Camera2D camera, const std::vector<HaloLight>& lights, int width,
                                             int height) {
    std::vector<std::array<float, 4>> bounds;
    for (const HaloLight& light : lights) {
        if (light.flickers) bounds.push_back(light.bounds);
    }
    return CoveredTexelAreas(camera, bounds, width, height);
}

// Brings the exact halo surface made for the same view, lights and masks to
// the frame's brazier gain by making again only the texels the braziers'
// halos cover: each is cleared and composed from every halo over it in the
// usual order, so it holds the bytes a whole new surface would, and the
// texels no flickering halo reaches keep theirs. False when that would not
// pay, and the whole surface is to be made.
bool RedrawFlickeringHalos(VectorMapRenderState& state, ExactHaloRenderState& halo) {
    HaloGpuCache::Impl* g = DrawableCache(state);
    if (g == nullptr || halo.target.id == 0) return false;
    const int width = halo.target.texture.width;
    const int height = halo.target.texture.height;
    const Camera2D camera = ScreenCoverCamera(halo.cover);
    TargetMode(halo.target);
    std::vector<HaloLight> lights;
    CollectHaloLights(state, *g, HaloView(camera), true, lights);
    const std::vector<std::array<int, 4>> areas = FlickerAreas(camera, lights, width, height);
    constexpr size_t kMaxPieces = 32;
    double covered = 0.0;
    for (const std::array<int, 4>& a : areas) covered += static_cast<double>(a[2]) * a[3];
    if (areas.size() > kMaxPieces || covered > 0.5 * width * height) return false;
    halo.haloDrawCalls = 0;
    rlEnableScissorTest();
    for (const std::array<int, 4>& a : areas) {
        rlScissor(a[0], a[1], a[2], a[3]);
        rlClearColor(0, 0, 0, 0);
        rlClearScreenBuffers();
        ComposeHaloLights(state, camera, true, lights);
    }
    rlDrawRenderBatchActive();
    rlDisableScissorTest();
    return true;
}

}  // namespace

void DrawHaloGpuCache(VectorMapRenderState& state, Camera2D camera, bool surface) {
    if (!state.staticLights) return;
    state.staticLights->exactHalo.haloDrawCalls = 0;
    HaloGpuCache::Impl* g = DrawableCache(state);
    if (g == nullptr) return;
    std::vector<HaloLight> lights;
    CollectHaloLights(state, *g, HaloView(camera), surface, lights);
    ComposeHaloLights(state, camera, surface, lights);
}

void WarmHaloBlitPrograms(VectorMapRenderState& state) {
    HaloGpuCache::Impl* g = DrawableCache(state);
    if (g == nullptr) return;
    BlitReady(*g);
    TileProgramsReady(*g);
}

void DrawHaloCopiesInNextFrame(VectorMapRenderState& state, bool draw) {
    if (state.staticLights) state.staticLights->exactHalo.warmCopiesPending = draw;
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
    if (lights.exactHalo.warmCopiesPending) {
        lights.exactHalo.warmCopiesPending = false;
        DrawBackgroundCopiesOverNothing(lights.exactHalo, *g);
    }
    std::vector<HaloLight> drawn;
    CollectHaloLights(state, *g, HaloView(camera), false, drawn);
    if (drawn.empty()) return;
    if (!DrawCachedBackgroundHalo(state, *g, camera)) ComposeHaloLights(state, camera, false, drawn);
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
    const double s = SurfaceScale(w, h, renderScale);
    const uint64_t version = halo.haloCache->version;
    const bool same = halo.valid && halo.appliedCount == lights.appliedCount && halo.cacheVersion == version &&
                      halo.cover.scale == s && ScreenCoverHolds(halo.cover, camera, screen.width, screen.height);
    if (same && halo.gain == gain) {
        halo.sampleRect = ScreenCoverSampleRect(halo.cover, camera, viewport);
        return;
    }
    RenderGpuScope marker(kGpuExactHalo);
    ScopedGpuState saved(1);
    if (same && RedrawFlickeringHalos(state, halo)) {
        halo.gain = gain;
        halo.flickerRedraws += 1;
        halo.sampleRect = ScreenCoverSampleRect(halo.cover, camera, viewport);
        return;
    }
    // Rendered over a margin around the view: a camera moving by less than
    // it reads the same texels shifted.
    const int margin = ScreenCoverMargin(size.width, size.height, kMaxSurfacePixels, kMaxSurfaceSide);
    const ScreenCover cover{camera, screen.width, screen.height, s, margin, size.width + 2 * margin,
                            size.height + 2 * margin};
    halo.valid = false;
    if (halo.target.texture.width != cover.width || halo.target.texture.height != cover.height ||
        halo.target.id == 0) {
        if (halo.target.id != 0 || halo.target.texture.id != 0) UnloadRenderTexture(halo.target);
        halo.target = MakeTarget(cover.width, cover.height, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
        if (halo.target.id == 0) return;
    }
    TargetMode(halo.target);
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
    DrawHaloGpuCache(state, ScreenCoverCamera(cover), true);
    rlDrawRenderBatchActive();
    halo.valid = true;
    halo.cover = cover;
    halo.appliedCount = lights.appliedCount;
    halo.cacheVersion = version;
    halo.gain = gain;
    halo.renders += 1;
    halo.sampleRect = ScreenCoverSampleRect(cover, camera, viewport);
}

bool ExactHaloReady(const VectorMapRenderState& state) {
    return state.staticLights && state.staticLights->exactHalo.valid &&
           state.staticLights->exactHalo.target.texture.id != 0;
}

std::array<float, 4> ExactHaloSampleRect(const VectorMapRenderState& state) {
    return ExactHaloReady(state) ? state.staticLights->exactHalo.sampleRect : std::array<float, 4>{};
}

Texture2D ExactHaloTexture(const VectorMapRenderState& state) {
    return ExactHaloReady(state) ? state.staticLights->exactHalo.target.texture : Texture2D{};
}

}  // namespace infra::render_internal

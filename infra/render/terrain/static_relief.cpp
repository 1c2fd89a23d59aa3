/*
 * Keeps three float textures, one per colour channel, holding the summed light of the map's relief
 * lights over the view and a margin, so that a frame can sample them instead of walking the
 * lights. Each frame PrepareStaticReliefGpu compares a key of the lights, the mask cache version,
 * the size and the camera with what the textures were made from. It then just moves the sample
 * rectangle, redraws the areas the braziers reach, or composes everything again. Composition adds
 * one quad per light, in one pass over three attachments where the driver allows it, otherwise in
 * three passes. Readers must look at `valid` first, through StaticReliefReady or
 * StaticReliefSampleRect.
 */
#include "infra/render/terrain/static_relief.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "application/static_map_lights.h"
#include "infra/render/brazier/brazier_light.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/terrain/content_key.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/screen_cover.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr uint64_t kGpuRelief = 11;
// The most lights one batched draw takes. The uniform arrays in Compose have this size, so it has
// to agree with the array sizes in the batched relief program.
constexpr int kGroup = 16;
constexpr unsigned kMaxColorAttachments = 0x8CDF;
// Packed colours hold red in the top byte, then green, then blue; the lowest byte is not read
// here. 0xFF800000 gives 255, 128 and 0 for channels 0, 1 and 2.
constexpr int kChannelShifts[3] = {24, 16, 8};

uint32_t ReliefFloatBits(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void ReleaseReliefTarget(RenderTexture2D& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    // The zeroed struct makes a second release do nothing and makes the size check in
    // PrepareStaticReliefGpu see the target as absent.
    target = RenderTexture2D{};
}

// This framebuffer borrows the colour textures of the three targets and does not own them. It goes
// before they do, so that it is never left with deleted attachments.
void ReleaseMrt(StaticReliefGpuState& relief) {
    if (relief.recorded->mrtFramebuffer != 0) rlUnloadFramebuffer(relief.recorded->mrtFramebuffer);
    relief.recorded->mrtFramebuffer = 0;
}

// The target's texels with the origin top left, like the world pass.
void TexelProjection(int width, int height) {
    rlViewport(0, 0, width, height);
    rlSetMatrixProjection(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1.0));
    rlSetMatrixModelview(MatrixIdentity());
    // A scissor left on by an earlier pass would clip the clear as well as the quads.
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlDisableBackfaceCulling();
}

// As TexelProjection, the target cleared.
void TexelMode(int width, int height) {
    TexelProjection(width, height);
    // Compose adds onto what is there, so a whole build has to start from zero.
    rlClearColor(0, 0, 0, 0);
    rlClearScreenBuffers();
}

// The relief lights in view, added onto the bound target(s); `channel` -1
// with the three-attachment program, else 0, 1, 2; within `scissor` (x, y,
// width, height in the framebuffer) when given.
void Compose(VectorMapRenderState& state, HaloGpuCache& cache, Camera2D camera, int channel,
             const std::array<int, 4>* scissor = nullptr) {
    HaloGpuCache::Impl& g = *cache.impl;
    const std::vector<application::StaticLightSource>& sources = state.staticLights->field.sources;
    halo_work_plan::BuildDraws(g.draws, sources, application::MapLightType::Relief, HaloView(camera));
    if (g.draws.empty()) return;
    const HaloProgram& p = channel < 0 ? g.batchedRelief : g.singleRelief;
    {
        ScopedGpuState saved(3);
        if (scissor != nullptr) {
            rlEnableScissorTest();
            rlScissor((*scissor)[0], (*scissor)[1], (*scissor)[2], (*scissor)[3]);
        }
        BeginMode2D(camera);
        // Vertices still waiting in raylib's batch have to go out under the old blending and
        // shader, before either changes.
        rlDrawRenderBatchActive();
        // One plus one sums the lights where they overlap. The factors come before the custom
        // mode, because rlgl applies them when that mode is set.
        rlSetBlendFactors(RL_ONE, RL_ONE, RL_FUNC_ADD);
        rlSetBlendMode(RL_BLEND_CUSTOM);
        rlEnableColorBlend();
        rlDisableBackfaceCulling();
        rlEnableShader(p.shader.id);
        rlEnableVertexArray(g.emptyVertexArray);
        // Read after BeginMode2D, which puts the camera into the modelview matrix; the projection
        // is the one TexelProjection set.
        if (p.mvp >= 0) rlSetUniformMatrix(p.mvp, MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));
        std::array<int, kGroup> units{};
        std::array<std::array<float, 4>, kGroup> bounds{};
        std::array<std::array<float, 4>, kGroup> lights{};
        std::array<std::array<float, 3>, kGroup> colours{};
        std::array<unsigned, kGroup> textures{};
        BorrowedTextureUnits borrowed;
        int n = 0;
        // Draws the lights gathered so far, six vertices each, and starts a new group. With 20
        // lights the first call draws 16 and the last one 4.
        const auto flush = [&]() {
            if (n == 0) return;
            for (int i = 0; i < n; ++i) {
                borrowed.Bind(i, textures[i]);
                units[i] = i;
            }
            // The whole sampler array is sent even for a short group. Entries past n are 0, so
            // they name a unit that holds a mask: 4 lights give 0, 1, 2, 3 and then twelve zeros.
            if (p.visibilityMask >= 0) rlSetUniform(p.visibilityMask, units.data(), RL_SHADER_UNIFORM_INT, kGroup);
            if (p.maskBounds >= 0) rlSetUniform(p.maskBounds, bounds.data(), RL_SHADER_UNIFORM_VEC4, n);
            if (p.lightSource >= 0) rlSetUniform(p.lightSource, lights.data(), RL_SHADER_UNIFORM_VEC4, n);
            if (p.lightColor >= 0) rlSetUniform(p.lightColor, colours.data(), RL_SHADER_UNIFORM_VEC3, n);
            rlDrawVertexArray(0, 6 * n);
            n = 0;
            units.fill(0);
        };
        // The single-channel program has one sampler, and it stays on unit 0 for every light, so
        // setting it once before the loop is enough.
        if (channel >= 0) {
            const int unit = 0;
            if (p.visibilityMask >= 0) rlSetUniform(p.visibilityMask, &unit, RL_SHADER_UNIFORM_INT, 1);
        }
        for (const halo_work_plan::DrawSource& draw : g.draws) {
            const auto it = g.entries.find(draw.key);
            // A light whose mask is missing or unfinished is left out of this composition.
            // PrepareStaticReliefGpu composes again once the cache version differs from the
            // recorded one.
            if (it == g.entries.end() || !it->second.complete) continue;
            const HaloGpuCache::Impl::Entry& entry = it->second;
            // The brazier gain is applied here and not stored in the mask, so a flicker needs new
            // quads but no new masks.
            const float energy = draw.light.intensity * BrazierNativeLightGain(state.visualState, draw.light);
            const std::array<float, 4> box{entry.bounds.x, entry.bounds.y, entry.bounds.width, entry.bounds.height};
            const std::array<float, 4> source{draw.light.position.x, draw.light.position.y, draw.light.radius, energy};
            if (channel < 0) {
                const std::array<uint32_t, 3> bytes{(draw.color >> 24) & 0xFFu, (draw.color >> 16) & 0xFFu,
                                                    (draw.color >> 8) & 0xFFu};
                if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0) continue;
                bounds[n] = box;
                lights[n] = source;
                colours[n] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
                textures[n] = entry.target.texture.id;
                ++n;
                // Counts lit channels, not quads, so both paths report the same number: a light of
                // 255, 128, 0 adds 2 here, and 1, 1 and 0 over the three single passes.
                cache.lightsDrawn += static_cast<uint64_t>((bytes[0] != 0) + (bytes[1] != 0) + (bytes[2] != 0));
                if (n == kGroup) flush();
                continue;
            }
            const float channelEnergy = static_cast<float>((draw.color >> kChannelShifts[channel]) & 0xFFu) / 255.0f;
            if (channelEnergy == 0.0f) continue;
            if (p.maskBounds >= 0) rlSetUniform(p.maskBounds, box.data(), RL_SHADER_UNIFORM_VEC4, 1);
            if (p.lightSource >= 0) rlSetUniform(p.lightSource, source.data(), RL_SHADER_UNIFORM_VEC4, 1);
            if (p.lightColor >= 0) rlSetUniform(p.lightColor, &channelEnergy, RL_SHADER_UNIFORM_FLOAT, 1);
            rlActiveTextureSlot(0);
            rlEnableTexture(entry.target.texture.id);
            rlDrawVertexArray(0, 6);
            cache.lightsDrawn += 1;
        }
        // Sends the last, partly filled group. In a single-channel pass n stays 0 and this does
        // nothing.
        flush();
        borrowed.Restore();
        rlActiveTextureSlot(0);
        rlDisableTexture();
        rlDisableVertexArray();
        rlDisableShader();
        EndMode2D();
    }
    halo_work_plan::ReleaseOversized(g.draws);
    rlDrawRenderBatchActive();
}

void TryMrtFramebuffer(StaticReliefGpuState& relief) {
    // Set before any check, so a driver that refuses is not asked again at each build. New targets
    // clear the flag in PrepareStaticReliefGpu.
    relief.recorded->mrtTried = true;
    int drawBuffers = 0;
    int attachments = 0;
    infra::rhi::gl::GetIntegerv(gl_enum::kMaxDrawBuffers, &drawBuffers);
    infra::rhi::gl::GetIntegerv(kMaxColorAttachments, &attachments);
    if (drawBuffers < 3 || attachments < 3) return;
    const unsigned fb = rlLoadFramebuffer();
    if (fb == 0) return;
    for (int k = 0; k < 3; ++k) {
        // Attaches the same textures the single-channel targets render into, so readers need not
        // know which path filled them.
        rlFramebufferAttach(fb, relief.targets[k].texture.id, RL_ATTACHMENT_COLOR_CHANNEL0 + k,
                            RL_ATTACHMENT_TEXTURE2D, 0);
    }
    rlEnableFramebuffer(fb);
    // The draw buffer list belongs to the bound framebuffer, hence the bind just above. It sends
    // the three shader outputs to the three attachments.
    rlActiveDrawBuffers(3);
    if (!rlFramebufferComplete(fb)) {
        rlUnloadFramebuffer(fb);
        TraceLog(LOG_WARNING, "LIGHT: MRT Relief framebuffer unavailable; using three-channel composition");
        return;
    }
    relief.recorded->mrtFramebuffer = fb;
}

// A frame whose pixels fall on the targets' texel centres reads each texel
// as it is: nearest sampling gives those values with one read instead of
// four. A scaled cover or a move by a fraction of a pixel reads between
// texels and needs the bilinear filter.
void SetReliefFilter(StaticReliefGpuState& relief) {
    const std::array<float, 4>& rect = relief.sampleRect;
    // With a 1408 by 848 cover, a rectangle of 1408 by 848 at (-64, -64) is aligned; at (-64.5,
    // -64) it is not.
    const bool aligned = rect[2] == static_cast<float>(relief.cover.width) &&
                         rect[3] == static_cast<float>(relief.cover.height) && rect[0] == std::floor(rect[0]) &&
                         rect[1] == std::floor(rect[1]);
    // 1 is nearest and 2 is bilinear. 0 is what PrepareStaticReliefGpu stores for new textures; it
    // matches neither, so their parameters get set.
    const int filter = aligned ? 1 : 2;
    if (relief.filter == filter) return;
    ScopedGpuState saved(1);
    const int mode = aligned ? RL_TEXTURE_FILTER_NEAREST : RL_TEXTURE_FILTER_LINEAR;
    for (const RenderTexture2D& t : relief.targets) {
        if (t.texture.id == 0) continue;
        rlTextureParameters(t.texture.id, RL_TEXTURE_MIN_FILTER, mode);
        rlTextureParameters(t.texture.id, RL_TEXTURE_MAG_FILTER, mode);
    }
    relief.filter = filter;
}

// Brings targets made for the same view, lights and masks to the frame's
// brazier gain by making again only the texels the braziers' relief lights
// cover: each is cleared and composed from every relief light over it in the
// usual order, so it holds what a whole new composition would, and the
// texels no flickering light reaches keep theirs. False when that would not
// pay, and the whole targets are to be made.
bool RedrawFlickeringRelief(VectorMapRenderState& state, StaticReliefGpuState& relief, HaloGpuCache& cache) {
    HaloGpuCache::Impl& g = *cache.impl;
    const ScreenCover& cover = relief.cover;
    const Camera2D through = ScreenCoverCamera(cover);
    TexelProjection(cover.width, cover.height);
    halo_work_plan::BuildDraws(g.draws, state.staticLights->field.sources, application::MapLightType::Relief,
                               HaloView(through));
    std::vector<std::array<float, 4>> bounds;
    for (const halo_work_plan::DrawSource& draw : g.draws) {
        const auto it = g.entries.find(draw.key);
        // Other relief lights do not follow the gain, so their bounds add no area; Compose still
        // draws them where they reach into one.
        if (it == g.entries.end() || !it->second.complete || !IsBrazierNativeLight(state.visualState, draw.light)) {
            continue;
        }
        const Rectangle& b = it->second.bounds;
        bounds.push_back({b.x, b.y, b.width, b.height});
    }
    halo_work_plan::ReleaseOversized(g.draws);
    const std::vector<std::array<int, 4>> areas = CoveredTexelAreas(through, bounds, cover.width, cover.height);
    constexpr size_t kMaxPieces = 32;
    double covered = 0.0;
    for (const std::array<int, 4>& a : areas) covered += static_cast<double>(a[2]) * a[3];
    // Each area costs a clear and a full walk over the lights, so many pieces or more than half
    // the cover go to a whole build. For 1000 by 800 texels the limit is 400000. With no areas the
    // function returns true without drawing, and the caller just records the new gain.
    if (areas.size() > kMaxPieces || covered > 0.5 * cover.width * cover.height) return false;
    const StaticReliefGpuState::Recorded& r = *relief.recorded;
    // Takes the path a whole build would take: the framebuffer may exist while the batched program
    // did not load, and then the three passes do the work.
    const bool mrt = relief.mrtAllowed && r.mrtFramebuffer != 0 && g.batchedRelief.Loaded();
    const auto redraw = [&](int channel) {
        TexelProjection(cover.width, cover.height);
        rlEnableScissorTest();
        for (const std::array<int, 4>& a : areas) {
            // The scissor bounds both the clear and the quads, so texels outside keep their light.
            // Where two areas overlap, the later one clears the shared texels before adding, so no
            // light counts twice.
            rlScissor(a[0], a[1], a[2], a[3]);
            rlClearColor(0, 0, 0, 0);
            rlClearScreenBuffers();
            Compose(state, cache, through, channel, &a);
        }
        rlDisableScissorTest();
    };
    if (mrt) {
        rlEnableFramebuffer(r.mrtFramebuffer);
        rlActiveDrawBuffers(3);
        redraw(-1);
    } else {
        for (int k = 0; k < 3; ++k) {
            rlEnableFramebuffer(relief.targets[k].id);
            if (g.singleRelief.Loaded()) {
                redraw(k);
            } else {
                // Without the program a whole build leaves the target cleared, and this path
                // leaves the same result.
                TexelMode(cover.width, cover.height);
            }
        }
    }
    rlDrawRenderBatchActive();
    return true;
}

}  // namespace

StaticReliefGpuState::~StaticReliefGpuState() {
    if (!IsWindowReady()) return;  // the context and its objects are gone
    ScopedGpuState saved(3);
    // The shared framebuffer goes first, while the textures attached to it still exist.
    ReleaseMrt(*this);
    for (RenderTexture2D& target : targets) ReleaseReliefTarget(target);
}

// Picks one scale for both sides, bounded by 4096 texels a side, the pixel budget and the render
// scale. A view of 8192 by 2048 at render scale 1 gets at most 0.5, so 4096 by 1024 if the budget
// allows. Both w and h must be at least 1, since they are divisors. The returned scale is the one
// before rounding and trimming.
ReliefSize StaticReliefSize(int w, int h, double renderScale) {
    const double dw = w;
    const double dh = h;
    const double s = std::min({4096.0 / dw, 4096.0 / dh, std::sqrt(kMaxReliefPixels / (dw * dh)), renderScale});
    ReliefSize size{std::max(1, static_cast<int>(dw * s)), std::max(1, static_cast<int>(dh * s)), s};
    // 48 bytes are three targets of four 32-bit floats per texel. Taking single texels off the
    // longer side keeps the shape nearly unchanged.
    while (static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * 48 > kMaxReliefBytes) {
        if (size.height > size.width) {
            size.height -= 1;
        } else if (size.width > 1) {
            size.width -= 1;
        } else {
            size.height -= 1;
        }
    }
    return size;
}

// Null until PrepareStaticReliefGpu has run once with static lights present. The pointer is
// borrowed from the shared light state.
const StaticReliefGpuState* FindStaticRelief(const VectorMapRenderState& state) {
    return state.staticLights ? state.staticLights->relief.get() : nullptr;
}

bool StaticReliefReady(const VectorMapRenderState& state) {
    const StaticReliefGpuState* relief = FindStaticRelief(state);
    return relief != nullptr && relief->valid;
}

void PrepareStaticReliefGpu(VectorMapRenderState& state, Camera2D camera) {
    if (!state.staticLights || !IsWindowReady()) return;
    StaticMapLightRenderState& lights = *state.staticLights;
    // Collects a field finished during this frame first, so the key and the composition below both
    // work from the newest sources.
    PollStaticMapLightWork(lights);
    if (!lights.relief) lights.relief = std::make_shared<StaticReliefGpuState>();
    StaticReliefGpuState& relief = *lights.relief;
    const Matrix projection = rlGetMatrixProjection();
    // Recovers the view size from the orthographic projection, whose m0 is 2 / width: 0.0015625
    // gives 1280. m5 is negative when y points down, hence fabs. This has to come before
    // TexelProjection replaces the matrix.
    const int w = std::max(1, static_cast<int>(std::lround(2.0 / std::fabs(projection.m0))));
    const int h = std::max(1, static_cast<int>(std::lround(2.0 / std::fabs(projection.m5))));
    const float gain = BrazierViewLightGain(state.visualState, camera, w, h);
    if (lights.field.sources.empty()) {
        // The textures stay allocated for later use; clearing the flag is enough to make readers
        // skip them.
        relief.valid = false;
        return;
    }
    ContentKey key;
    bool anyRelief = false;
    for (const application::StaticLightSource& light : lights.field.sources) {
        // The key takes in every drawable relief light of the map, not just those in view, so
        // moving the camera does not change it.
        if (!application::IsDrawableStaticLight(light) || light.type != application::MapLightType::Relief) continue;
        anyRelief = true;
        key.U64(ReliefFloatBits(light.position.x));
        key.U64(ReliefFloatBits(light.position.y));
        key.U64(ReliefFloatBits(light.radius));
        // The lights' own intensity: a new brazier gain is followed by `relief.gain`
        // below, which makes again only the texels the braziers reach.
        key.U64(ReliefFloatBits(light.intensity));
        key.U64(light.color);
    }
    HaloGpuCache* cache = lights.exactHalo.haloCache.get();
    if (!anyRelief || cache == nullptr || !cache->impl) {
        relief.valid = false;
        return;
    }
    std::array<int, 4> viewport{};
    infra::rhi::gl::GetIntegerv(gl_enum::kViewport, viewport.data());
    // Framebuffer pixels per view unit, never above 1. A 960 by 540 viewport for a 1920 by 1080
    // view gives 0.5, and a 3840 by 2160 one is held at 1.
    const double renderScale = std::min({std::max(1, viewport[2]) / static_cast<double>(w),
                                         std::max(1, viewport[3]) / static_cast<double>(h), 1.0});
    const ReliefSize size = StaticReliefSize(w, h, renderScale);
    StaticReliefGpuState::Recorded& r = *relief.recorded;
    // True when the textures still match in everything but the gain. The stored cover includes a
    // margin on both sides, so that is taken off before the size is compared.
    const bool same = relief.valid && r.signature == key.value && r.cacheVersion == cache->version &&
                      r.mrtAllowedAtRender == relief.mrtAllowed && relief.cover.scale == size.scale &&
                      relief.cover.width - 2 * relief.cover.margin == size.width &&
                      relief.cover.height - 2 * relief.cover.margin == size.height &&
                      ScreenCoverHolds(relief.cover, camera, w, h);
    // The usual case for a still map: nothing is drawn, and the camera's movement within the
    // margin goes into the sample rectangle alone.
    if (same && relief.gain == gain) {
        relief.sampleRect = ScreenCoverSampleRect(relief.cover, camera, viewport);
        SetReliefFilter(relief);
        return;
    }
    RenderGpuScope marker(kGpuRelief);
    ScopedGpuState saved(3);
    if (same && RedrawFlickeringRelief(state, relief, *cache)) {
        relief.gain = gain;
        relief.flickerRedraws += 1;
        relief.sampleRect = ScreenCoverSampleRect(relief.cover, camera, viewport);
        SetReliefFilter(relief);
        return;
    }
    // Cleared before the targets are touched, so the early return on a failed allocation leaves
    // nothing for readers to use.
    relief.valid = false;
    relief.targetBytes = 0;
    // Rendered over a margin around the view: a camera moving by less than
    // it reads the same texels shifted.
    const double budget = std::min(kMaxReliefPixels, static_cast<double>(kMaxReliefBytes / 48));
    const int margin = ScreenCoverMargin(size.width, size.height, budget, 4096);
    // The margin is added on both sides: 1280 by 720 with a margin of 64 becomes 1408 by 848.
    const ScreenCover cover{camera, w, h, size.scale, margin, size.width + 2 * margin, size.height + 2 * margin};
    bool allSized = true;
    for (const RenderTexture2D& t : relief.targets) {
        allSized = allSized && t.id != 0 && t.texture.width == cover.width && t.texture.height == cover.height;
    }
    if (!allSized) {
        ReleaseMrt(relief);
        r.mrtTried = false;
        for (RenderTexture2D& t : relief.targets) {
            // Keeps a target that already fits, so after a partly failed allocation just the
            // absent ones are made again.
            if (t.id != 0 && t.texture.id != 0 && t.texture.width == cover.width &&
                t.texture.height == cover.height) {
                continue;
            }
            ReleaseReliefTarget(t);
            t = MakeTarget(cover.width, cover.height, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
        }
        relief.filter = 0;
    }
    bool missing = false;
    for (const RenderTexture2D& t : relief.targets) {
        if (t.texture.id != 0) {
            relief.targetBytes += static_cast<uint64_t>(cover.width) * static_cast<uint64_t>(cover.height) * 16;
        }
        missing = missing || t.id == 0;
    }
    // `valid` is still false here, so the next frame finds a target absent and tries the
    // allocation again.
    if (missing) return;

    const Camera2D through = ScreenCoverCamera(cover);
    bool composed = false;
    if (relief.mrtAllowed) {
        if (!r.mrtTried) TryMrtFramebuffer(relief);
        if (r.mrtFramebuffer != 0) {
            rlEnableFramebuffer(r.mrtFramebuffer);
            rlActiveDrawBuffers(3);
            TexelMode(cover.width, cover.height);
            if (cache->impl->batchedRelief.Loaded()) {
                Compose(state, *cache, through, -1);
                composed = true;
            }
        }
    }
    // Also reached when the shared framebuffer exists but its program did not load. Each pass
    // clears its own target, so nothing left by the attempt above matters.
    if (!composed) {
        for (int k = 0; k < 3; ++k) {
            rlEnableFramebuffer(relief.targets[k].id);
            TexelMode(cover.width, cover.height);
            if (cache->impl->singleRelief.Loaded()) Compose(state, *cache, through, k);
        }
    }
    // Recorded after the drawing, together with the gain and the cover, as the state the next
    // frame's `same` test compares against.
    r.signature = key.value;
    r.cacheVersion = cache->version;
    r.mrtAllowedAtRender = relief.mrtAllowed;
    relief.gain = gain;
    relief.cover = cover;
    relief.sampleRect = ScreenCoverSampleRect(cover, camera, viewport);
    SetReliefFilter(relief);
    relief.buildCount += 1;
    relief.valid = true;
}

// All zeros when the relief is not ready, so an old rectangle is not handed out with textures that
// no longer hold.
std::array<float, 4> StaticReliefSampleRect(const VectorMapRenderState& state) {
    return StaticReliefReady(state) ? FindStaticRelief(state)->sampleRect : std::array<float, 4>{};
}

}  // namespace infra::render_internal

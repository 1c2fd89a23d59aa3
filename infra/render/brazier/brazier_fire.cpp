/*
 * Draws the burning part of the braziers on one map layer: per brazier a quad under the fire
 * shader with the flame and fuel textures, then small plain quads for the fragments.
 * DrawBrazierFires filters the scene's anchors by layer and view, loads the GPU resources on the
 * first visible fire and passes each anchor to the two draw helpers. Anchors and light gain are
 * read from the scene in the render state, so both must be set before drawing. Fragments keep no
 * state: index, anchor and time determine each one.
 */
#include "infra/render/brazier/brazier_fire.h"

#include <algorithm>
#include <cmath>

#include "infra/render/cpu_profiler.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {

namespace {

constexpr const char* kFlameShaderPath = "assets/effects/brazier-v9/flame.frag";
constexpr const char* kFlamePath = "assets/effects/brazier-v9/flame.png";
constexpr const char* kFuelPath = "assets/effects/brazier-v9/fuel.png";
// The flame artwork's width in the brazier's authored frame: sizes scale from it.
constexpr float kAuthoredFlameWidth = 68.9230804f;
constexpr float kPi = 3.14159265358979f;

// Each step can be undone, so different inputs give different outputs, and neighbouring seeds such
// as d and d + 1 give unrelated values.
uint32_t Hash32(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// Keeps the upper 24 bits, which a float holds exactly, and divides by 2^24: the result may be 0
// but stays below 1.
float Unit(uint32_t v) { return static_cast<float>(Hash32(v) >> 8) / 16777216.0f; }

float Smooth(float x) {
    if (x <= 0.0f) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    return x * x * (3.0f - 2.0f * x);
}

bool Meets(float a0, float a1, float b0, float b1) { return a0 <= b1 && b0 <= a1; }

// raylib hands back its default shader when a custom one fails to compile, so a non-zero id alone
// does not prove that the fire shader loaded.
bool ShaderUsable(const Shader& shader) { return shader.id != 0 && shader.id != rlGetShaderIdDefault(); }

bool Ready(const BrazierFireGpuState& gpu) { return ShaderUsable(gpu.shader) && gpu.flame.id != 0 && gpu.fuel.id != 0; }

// Counts a texture only once it has loaded; a missing or unreadable file logs the warning and
// returns id 0, which Ready rejects.
Texture2D LoadFireTexture(const std::string& path, uint32_t& counted, const char* warning) {
    Texture2D texture = FileExists(path.c_str()) ? LoadTexture(path.c_str()) : Texture2D{};
    if (texture.id == 0) {
        TraceLog(LOG_WARNING, "%s", warning);
        return Texture2D{};
    }
    counted++;
    // Trilinear filtering blends between mipmap levels, so the levels must exist before the filter
    // is set.
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    SetTextureWrap(texture, TEXTURE_WRAP_CLAMP);
    return texture;
}

void TexturedQuad(Rectangle r) {
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(r.x, r.y);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(r.x, r.y + r.height);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(r.x + r.width, r.y + r.height);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(r.x + r.width, r.y);
    rlEnd();
}

void PlainQuad(Rectangle r, Color c) {
    rlBegin(RL_QUADS);
    rlColor4ub(c.r, c.g, c.b, c.a);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(r.x, r.y);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(r.x, r.y + r.height);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(r.x + r.width, r.y + r.height);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(r.x + r.width, r.y);
    rlEnd();
}

void SetFloat(const Shader& shader, int32_t loc, float value) {
    if (loc >= 0) SetShaderValue(shader, loc, &value, SHADER_UNIFORM_FLOAT);
}

void SetVec(const Shader& shader, int32_t loc, const float* value, int type) {
    if (loc >= 0) SetShaderValue(shader, loc, value, type);
}

void DrawOneFire(const BrazierFireGpuState& gpu, const BrazierSceneState& scene, const BrazierAnchor& a, float time) {
    const float bx = a.bowlPoint.x, by = a.bowlPoint.y;
    const float fw = a.flameWidth, fh = a.flameHeight, fd = a.baseDepth;
    // Spans 0.75 flame widths to either side of the bowl and runs from 1.35 flame heights above it
    // to the base depth below. At the authored size (68.92 wide, 82 high, depth 7.5) that is about
    // 103.4 by 118.2 units.
    const Rectangle rect{bx - 0.75f * fw, by - 1.35f * fh, 1.5f * fw, 1.35f * fh + fd};
    const Shader& shader = gpu.shader;
    BeginShaderMode(shader);
    SetFloat(shader, gpu.fireTimeLoc, time);
    // Switching shaders flushes the batch, and a flush clears the extra texture slots, so the fuel
    // texture is bound after BeginShaderMode and before the flush below.
    if (gpu.fuelTextureLoc >= 0) SetShaderValueTexture(shader, gpu.fuelTextureLoc, gpu.fuel);
    SetFloat(shader, gpu.fireLightGainLoc, scene.frameLightGain);
    SetFloat(shader, gpu.gasEnabledLoc, 1.0f);
    SetFloat(shader, gpu.motionStrengthLoc, 1.0f);
    SetFloat(shader, gpu.inkStrengthLoc, 1.0f);
    const float fireRect[4] = {rect.x, rect.y, rect.width, rect.height};
    SetVec(shader, gpu.fireRectLoc, fireRect, SHADER_UNIFORM_VEC4);
    const float r = a.decor.rotation * kPi / 180.0f;
    const float pose[4] = {a.decor.position.x, a.decor.position.y, std::cos(r), std::sin(r)};
    SetVec(shader, gpu.bowlPoseLoc, pose, SHADER_UNIFORM_VEC4);
    const float shape[4] = {a.decor.size.x, a.decor.size.y, by, fh};
    SetVec(shader, gpu.bowlShapeLoc, shape, SHADER_UNIFORM_VEC4);
    const float flip[2] = {a.decor.flipX ? 1.0f : 0.0f, a.decor.flipY ? 1.0f : 0.0f};
    SetVec(shader, gpu.bowlFlipLoc, flip, SHADER_UNIFORM_VEC2);
    rlSetTexture(gpu.flame.id);
    TexturedQuad(rect);
    // Uniforms change at once while vertices wait in the batch, so this fire must be flushed
    // before the next one overwrites its rectangle and pose.
    rlDrawRenderBatchActive();
    rlSetTexture(0);
    EndShaderMode();
}

void DrawFragments(const BrazierAnchor& anchor, float time, Rectangle view) {
    rlSetTexture(rlGetTextureIdDefault());
    for (int i = 0; i < kBrazierFragmentCount; ++i) {
        detail::BrazierFragment fragment;
        if (!detail::ResolveBrazierFragment(anchor, i, time, fragment)) continue;
        const Rectangle& b = fragment.bounds;
        if (!Meets(b.x, b.x + b.width, view.x, view.x + view.width) ||
            !Meets(b.y, b.y + b.height, view.y, view.y + view.height)) {
            continue;
        }
        PlainQuad(fragment.quad, fragment.color);
    }
    rlSetTexture(0);
}

}  // namespace

namespace detail {

bool BrazierFireVisible(const BrazierAnchor& a, Rectangle view) {
    const float bx = a.bowlPoint.x, by = a.bowlPoint.y;
    const float fw = a.flameWidth, fh = a.flameHeight, fd = a.baseDepth;
    // The reach covers the fragments as well as the flame quad: at authored scale a fragment
    // climbs at most 141 units and adds under 1 for its size, within the 145 used here.
    const float top = by - (std::max(fw * 145.0f / kAuthoredFlameWidth, 1.45f * fh) + 6.0f);
    const float bottom = by + fd + 6.0f;
    return Meets(bx - fw, bx + fw, view.x, view.x + view.width) && Meets(top, bottom, view.y, view.y + view.height);
}

bool ResolveBrazierFragment(const BrazierAnchor& anchor, int index, float time, BrazierFragment& out) {
    // An infinite or NaN time has no cycle number, and its conversion to an integer below would be
    // undefined.
    if (!std::isfinite(time)) return false;
    const float q = anchor.flameWidth / kAuthoredFlameWidth;
    // The seed depends on the index alone, so a fragment keeps its period and offset, and all
    // braziers show one pattern scaled by q.
    const uint32_t seed = 0xb142u + static_cast<uint32_t>(index) * 0x9e3779b9u;
    const uint32_t d = Hash32(seed);
    const double period = 2.3 + 0.9 * static_cast<double>(Unit(d));
    // A life lasts 2.3 to 3.2 seconds. The whole part of phase counts lives and the fraction f
    // runs from 0 to 1 through the current one.
    const double phase = static_cast<double>(time) / period + static_cast<double>(Unit(d + 1));
    const double cycle = std::floor(phase);
    const float f = static_cast<float>(phase - cycle);
    // Fades in over the first 12% of a life and out over the last 24%: at f = 0.06 the first
    // factor is 0.5 and the second 1, so w is 0.5.
    const float w = Smooth(f / 0.12f) * Smooth((1.0f - f) / 0.24f);
    // Hashing in the cycle number gives each life a new size, drift and height; the switch falls
    // where w is 0, so no jump shows.
    const uint32_t life = Hash32(d ^ static_cast<uint32_t>(static_cast<int64_t>(cycle)));
    const float brightness = (0.26f * std::sin(6.28f * Unit(life + 2) + 9.0f * f) + 0.74f) * w;
    if (brightness < 0.01f) return false;
    const float s = (0.28f + 0.68f * Unit(life + 6)) * q;
    const float x = anchor.bowlPoint.x + (17.0f * f * std::sin(6.2831855f * Unit(life + 3) + 4.0f * f) +
                                          25.0f * (Unit(life + 5) - 0.5f) + 10.0f * f) * q;
    // The rise speeds up with age: at f = 0.5 the fragment has covered 0.4125 of its height, which
    // is 65 to 141 units at authored scale.
    const float y = anchor.bowlPoint.y - (65.0f + 76.0f * Unit(life + 4)) * (0.35f * f * f + 0.65f * f) * q;
    const float top = y - s;
    // The colour cools with age: c falls from 0.98 to 0.26, taking green from 242 to 137 and blue
    // from 120 to 45.
    const float c = 0.98f - 0.72f * f;
    out.bounds = Rectangle{x - s, top, 2.0f * s, 3.0f * s};
    out.quad = Rectangle{x - 0.45f * s, top, 0.9f * s, 2.3f * s};
    out.color = Color{255, static_cast<unsigned char>(100.0f + 145.0f * c), static_cast<unsigned char>(18.0f + 105.0f * c),
                      static_cast<unsigned char>(235.0f * brightness)};
    return true;
}

}  // namespace detail

void PrepareBrazierFireResources(MapVisualRenderState& state, const std::string& root) {
    BrazierSceneState* scene = state.brazierScene.get();
    if (scene == nullptr || scene->anchors.empty() || !IsWindowReady()) return;
    if (!scene->fireGpu) scene->fireGpu = std::make_shared<BrazierFireGpuState>();
    BrazierFireGpuState& gpu = *scene->fireGpu;
    if (gpu.loadAttempted) return;
    // Set before loading, so a missing file costs one attempt and not a disk access every frame.
    gpu.loadAttempted = true;
    const std::string prefix = root.empty() ? std::string() : root + "/";
    const std::string shaderPath = DataFile(prefix + kFlameShaderPath);
    if (FileExists(shaderPath.c_str())) gpu.shader = LoadShader(nullptr, shaderPath.c_str());
    if (ShaderUsable(gpu.shader)) gpu.shadersLoaded = 1;
    gpu.flame = LoadFireTexture(DataFile(prefix + kFlamePath), gpu.texturesLoaded, "BRAZIER: approved flame asset unavailable");
    gpu.fuel = LoadFireTexture(DataFile(prefix + kFuelPath), gpu.texturesLoaded, "BRAZIER: approved fuel asset unavailable");
    if (!ShaderUsable(gpu.shader)) {
        TraceLog(LOG_WARNING, "BRAZIER: fire shader unavailable");
        return;
    }
    gpu.fireTimeLoc = GetShaderLocation(gpu.shader, "fireTime");
    gpu.fuelTextureLoc = GetShaderLocation(gpu.shader, "fuelTexture");
    gpu.fireLightGainLoc = GetShaderLocation(gpu.shader, "fireLightGain");
    gpu.gasEnabledLoc = GetShaderLocation(gpu.shader, "gasEnabled");
    gpu.motionStrengthLoc = GetShaderLocation(gpu.shader, "motionStrength");
    gpu.inkStrengthLoc = GetShaderLocation(gpu.shader, "inkStrength");
    gpu.fireRectLoc = GetShaderLocation(gpu.shader, "fireRect");
    gpu.bowlPoseLoc = GetShaderLocation(gpu.shader, "bowlPose");
    gpu.bowlShapeLoc = GetShaderLocation(gpu.shader, "bowlShape");
    gpu.bowlFlipLoc = GetShaderLocation(gpu.shader, "bowlFlip");
}

BrazierFireResourceStats ReadBrazierFireResourceStats(const MapVisualRenderState& state) {
    BrazierFireResourceStats stats;
    if (!state.brazierScene || !state.brazierScene->fireGpu) return stats;
    const BrazierFireGpuState& gpu = *state.brazierScene->fireGpu;
    stats.shadersLoaded = gpu.shadersLoaded;
    stats.texturesLoaded = gpu.texturesLoaded;
    stats.loadAttempted = gpu.loadAttempted;
    stats.ready = Ready(gpu);
    return stats;
}

void DrawBrazierFires(MapVisualRenderState& state, const application::MapVisual& /*visual*/, uint32_t layerId,
                      float time, Rectangle view, Shader restore) {
    BrazierSceneState* scene = state.brazierScene.get();
    if (scene == nullptr || !IsWindowReady() || scene->anchors.empty()) return;
    bool any = false;
    for (const BrazierAnchor& a : scene->anchors) {
        // layerId is compared with the receiver layer that BuildBrazierVisual assigned, not with
        // the layer the map placed the brazier on.
        any = any || (a.receiverLayerId == layerId && detail::BrazierFireVisible(a, view));
    }
    // A layer without a visible fire leaves here, before resources would be loaded.
    if (!any) return;
    static CpuScopeSite sites[3] = {{"decor.bg.fires", -2}, {"decor.terrain.fires", -2}, CpuScopePlaceholder()};
    CpuScope scope(sites, CpuScopeDecorPlane);
    PrepareBrazierFireResources(state);
    if (!scene->fireGpu || !Ready(*scene->fireGpu)) return;
    for (const BrazierAnchor& a : scene->anchors) {
        if (a.receiverLayerId != layerId || !detail::BrazierFireVisible(a, view)) continue;
        DrawOneFire(*scene->fireGpu, *scene, a, time);
        ++state.tally.brazierFires;
        if (scene->fragmentsEnabled) DrawFragments(a, time, view);
    }
    // Sends the last fragments out under the default shader before the caller's shader becomes
    // active.
    rlDrawRenderBatchActive();
    if (restore.id != 0) BeginShaderMode(restore);
}

}  // namespace infra::render_internal

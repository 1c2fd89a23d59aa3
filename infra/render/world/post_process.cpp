/*
 * Assembles the GLSL programs for the picture's final passes and runs their per-frame work:
 * explosion ripples, bloom, a blur handed to the UI, and the loading of the chromatic/CRT and
 * motion blur programs. In a frame, PrepareExplosionShockwaves gathers the ripples,
 * SyncPostProcessPipeline reads their count to choose offscreen drawing, PrepareSceneGlow extracts
 * highlights from the finished world target, and BeginCompositeShader picks a program and fills
 * its uniforms. Each step reads what an earlier one left in RenderState or in the single
 * process-wide SceneGlow, so a changed order works on stale values. Programs and targets need a
 * live graphics context and are freed by the Unload functions, not by destructors.
 */
#include "infra/render/world/post_process.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "infra/draw/sdf_box.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/world_target.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Seconds a ripple takes to ease in to full strength. At age 0.0125 the ramp is at 0.5, which its
// smoothstep also maps to 0.5.
constexpr float kShockAttack = 0.025f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr Color kTransparent{0, 0, 0, 0};

// These values index kCompositeNames and every array of composite locations, so both must keep the
// same order.
enum CompositeLocation { kTexelSize, kBloomThreshold, kBloomIntensity, kShockCount, kShockwaves, kShockStrength };
// The array uniforms are looked up by their first element; SetShaderValueV then uploads the whole
// array from that location.
constexpr std::array<const char*, 6> kCompositeNames{"u_texelSize",   "u_bloomThreshold", "u_bloomIntensity",
                                                     "u_shockCount",  "u_shockwaves[0]",  "u_shockStrength[0]"};
// Slots of the blur program's locations.
constexpr int kBlurTexel = 0, kBlurDirection = 1;

// The #version line has to open the assembled source, so this piece comes first in every program
// built from it, ahead of the #define switches.
constexpr const char* kPrefix = R"GLSL(#version 330
#define SAMPLE texture
#define FRAGOUT finalColor
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
)GLSL";

// Bright pixels, and the game's cyan, red and white accents even when dim.
constexpr const char* kHighlightMask = R"GLSL(uniform float u_bloomThreshold;
float HighlightMask(vec3 c) {
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    float bright = smoothstep(u_bloomThreshold, 1.0, luma);
    float cyan = smoothstep(0.35, 0.72, c.g) * smoothstep(0.40, 0.78, c.b) * (1.0 - smoothstep(0.22, 0.55, c.r));
    float red = smoothstep(0.45, 0.80, c.r) * (1.0 - smoothstep(0.25, 0.62, max(c.g, c.b)));
    float white = smoothstep(0.58, 0.88, min(c.r, min(c.g, c.b)));
    return max(max(bright, cyan), max(red, white));
}
)GLSL";

// GLOW_SOURCE 0 chooses by u_glowReady at run time, 1 reads the glow image and 2 masks the scene
// itself. Distances are measured in picture widths: metric scales y by height over width, which
// keeps ripples round. The displacement s(1-s²)² peaks at s = 0.447 with 0.2862, and 3.493856 is
// the inverse of that, so u_shockStrength is exactly the largest shift. The bloom weights add up
// to 1.4, not 1, before u_bloomIntensity scales them.
constexpr const char* kCompositeBody = R"GLSL(uniform sampler2D texture0;
uniform sampler2D u_glow;
uniform float u_glowReady;
uniform vec2 u_texelSize;
uniform float u_bloomIntensity;
uniform int u_shockCount;
uniform vec4 u_shockwaves[4];
uniform float u_shockStrength[4];

vec2 clampUv(vec2 p) { return clamp(p, u_texelSize * 0.5, vec2(1.0) - u_texelSize * 0.5); }

vec3 glowAt(vec2 p) {
    p = clampUv(p);
#if GLOW_SOURCE == 1
    return SAMPLE(u_glow, p).rgb;
#else
#if GLOW_SOURCE == 0
    if (u_glowReady > 0.5) return SAMPLE(u_glow, p).rgb;
#endif
    vec3 c = SAMPLE(texture0, p).rgb;
    return c * HighlightMask(c);
#endif
}

void main() {
    vec2 uv = fragTexCoord;
#if SHOCKS
    if (u_shockCount > 0) {
        vec2 metric = vec2(1.0, u_texelSize.x / u_texelSize.y);
        vec2 sum = vec2(0.0);
        for (int i = 0; i < 4; ++i) {
            if (i >= u_shockCount) break;
            vec4 wave = u_shockwaves[i];
            vec2 delta = (uv - wave.xy) * metric;
            float d = length(delta);
            float s = (d - wave.z) / max(wave.w, 0.00001);
            if (abs(s) < 1.0 && d > 0.00001) {
                float k = 1.0 - s * s;
                sum += delta / d * 3.493856 * s * k * k * u_shockStrength[i];
            }
        }
        // Averaged, so that coincident fronts share their strength instead of folding.
        sum /= float(u_shockCount);
        uv = clampUv(uv + sum / metric);
    }
#endif
    vec4 base = SAMPLE(texture0, uv) * fragColor;
    vec3 colour = base.rgb;
#if BLOOM
    if (u_bloomIntensity > 0.0001) {
        vec2 t = u_texelSize;
        vec3 bloom = glowAt(uv) * 0.16;
        bloom += (glowAt(uv + vec2(1.5, 0.0) * t) + glowAt(uv - vec2(1.5, 0.0) * t) +
                  glowAt(uv + vec2(0.0, 1.5) * t) + glowAt(uv - vec2(0.0, 1.5) * t)) * 0.10;
        bloom += (glowAt(uv + vec2(3.0, 0.0) * t) + glowAt(uv - vec2(3.0, 0.0) * t) +
                  glowAt(uv + vec2(0.0, 3.0) * t) + glowAt(uv - vec2(0.0, 3.0) * t)) * 0.08;
        bloom += (glowAt(uv + vec2(2.4, 1.8) * t) + glowAt(uv + vec2(-2.4, 1.8) * t) +
                  glowAt(uv + vec2(2.4, -1.8) * t) + glowAt(uv + vec2(-2.4, -1.8) * t)) * 0.08;
        bloom += (glowAt(uv + vec2(5.0, 0.0) * t) + glowAt(uv - vec2(5.0, 0.0) * t) +
                  glowAt(uv + vec2(0.0, 5.0) * t) + glowAt(uv - vec2(0.0, 5.0) * t)) * 0.05;
        colour = min(colour + bloom * u_bloomIntensity, vec3(1.0));
    }
#endif
    FRAGOUT = vec4(colour, base.a);
}
)GLSL";

// The switches of the full program: the glow image or the scene masked in
// place as the uniforms say, the ripples and the bloom each under its test.
constexpr const char* kFullSwitches = "#define GLOW_SOURCE 0\n#define SHOCKS 1\n#define BLOOM 1\n";

// Alpha is written as 1 so that ordinary alpha blending replaces the target's old pixels;
// PrepareSceneGlow relies on this, since it does not clear the target.
constexpr const char* kGlowBody = R"GLSL(uniform sampler2D texture0;
void main() {
    vec3 c = SAMPLE(texture0, fragTexCoord).rgb;
    FRAGOUT = vec4(c * HighlightMask(c), 1.0);
}
)GLSL";

// One axis of a nine-tap Gaussian, with u_direction choosing the axis. The centre weight plus
// twice the four others, 0.2270 + 2 * 0.3865, gives 1, so brightness is kept.
constexpr const char* kBlurSource = R"GLSL(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 u_texelSize;
uniform vec2 u_direction;
void main() {
    vec2 step = u_direction * u_texelSize;
    const float weights[4] = float[4](0.1945945946, 0.1216216216, 0.0540540541, 0.0162162162);
    vec4 sum = texture(texture0, fragTexCoord) * 0.2270270270;
    for (int i = 0; i < 4; ++i) {
        vec2 offset = step * float(i + 1);
        sum += (texture(texture0, fragTexCoord + offset) + texture(texture0, fragTexCoord - offset)) * weights[i];
    }
    finalColor = sum;
}
)GLSL";

// In u_crt, x is the scanline depth, y the bend, z extra colour fringe and w the switch. The bend
// divides by 1 + 2 * y because dot(p, p) is 2 in a corner: corners stay in place and an edge's
// middle reads from slightly inside the picture. One row in three is darkened fully and two by a
// quarter, a mean of 0.5, which the last division compensates. Red is read outwards and blue
// inwards, by an offset that grows with the square of the distance from the centre.
constexpr const char* kChromaticCrtBody = R"GLSL(uniform sampler2D texture0;
uniform vec2 u_texelSize;
uniform float u_intensity;
uniform vec4 u_crt;

vec2 crtClamp(vec2 p, bool enabled) {
    return enabled ? clamp(p, u_texelSize * 0.5, vec2(1.0) - u_texelSize * 0.5) : p;
}

void main() {
    vec2 uv = fragTexCoord;
    bool enabled = u_crt.w > 0.5;
    if (enabled) {
        vec2 p = uv * 2.0 - 1.0;
        uv = 0.5 + 0.5 * p * (1.0 + u_crt.y * dot(p, p)) / (1.0 + 2.0 * u_crt.y);
    }
    vec2 dir = uv - 0.5;
    float d = length(dir);
    float fringe = u_intensity + (enabled ? u_crt.z : 0.0);
    vec2 offset = dir * d * fringe * u_texelSize;
    vec4 centre = CRT_TEXTURE(texture0, crtClamp(uv, enabled));
    vec3 colour = vec3(CRT_TEXTURE(texture0, crtClamp(uv + offset, enabled)).r, centre.g,
                       CRT_TEXTURE(texture0, crtClamp(uv - offset, enabled)).b);
    if (enabled) {
        // Static scanlines by framebuffer row, their energy kept.
        float line = mod(floor(gl_FragCoord.y), 3.0) < 0.5 ? 1.0 : 0.25;
        colour *= (1.0 - u_crt.x * line) / (1.0 - u_crt.x * 0.5);
    }
    CRT_OUTPUT = vec4(colour, centre.a);
}
)GLSL";

// The two macros let the desktop and the ES program share one body; only the inputs, the sampling
// call and the output differ.
constexpr const char* kChromaticCrtDesktop = R"GLSL(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
#define CRT_TEXTURE texture
#define CRT_OUTPUT finalColor
)GLSL";

// High precision is optional in ES 2 fragment shaders, hence the test before asking for it.
constexpr const char* kChromaticCrtEs = R"GLSL(#version 100
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec2 fragTexCoord;
#define CRT_TEXTURE texture2D
#define CRT_OUTPUT gl_FragColor
)GLSL";

// Averages ten samples from the pixel towards u_center; the last lies u_intensity of the way
// there. At intensity 0 all ten coincide and the picture is unchanged.
constexpr const char* kMotionBlurSource = R"GLSL(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec2 u_center;
uniform float u_intensity;
void main() {
    vec2 dir = fragTexCoord - u_center;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 10; ++i) sum += texture(texture0, fragTexCoord - dir * u_intensity * (float(i) / 9.0));
    finalColor = sum / 10.0;
}
)GLSL";

// The composite narrowed to one frame's case: the ripples in or out, and
// no bloom, bloom from the glow image or bloom from the scene masked in
// place. Software rasterisers run both sides of every test of a uniform, so
// the full program would pay for the parts a frame switches off.
struct CompositeVariant {
    Shader shader{};
    // Indexed by CompositeLocation. A location of -1 makes raylib's setters do nothing, so a
    // uniform that a variant's switches removed needs no special case.
    std::array<int32_t, 6> locations{-1, -1, -1, -1, -1, -1};
    int32_t glowLocation = -1;
    // Set even when the build fails, so that a variant that does not compile is not compiled again
    // every frame.
    bool tried = false;
};
// The values are part of the variant index and are passed as int to CompositeFragmentSource, so
// renumbering them changes both.
enum BloomSource { kNoBloom = 0, kBloomFromGlowImage = 1, kBloomInPlace = 2 };
constexpr size_t kCompositeVariants = 6;  // 3 bloom sources x ripples off, on

struct SceneGlow {
    Shader shader{};
    RenderTexture target{};
    // This and readyLocation belong to the full composite program, while thresholdLocation belongs
    // to the extraction program in shader.
    int32_t glowLocation = -1;
    int32_t readyLocation = -1;
    int32_t thresholdLocation = -1;
    bool use = true;
    // True only while target holds highlights extracted by the latest PrepareSceneGlow; otherwise
    // the bloom masks the scene in place.
    bool ready = false;
    uint64_t preparedFrames = 0;
    std::array<CompositeVariant, kCompositeVariants> variants{};
};

// Every RenderState shares this one record. It has no destructor that frees GPU objects, so
// UnloadPostProcessResources must run while the context is alive.
SceneGlow& Glow() {
    static SceneGlow glow;
    return glow;
}

// A program that did not compile comes back as the default one.
bool Built(const Shader& program) { return program.id != 0 && program.id != rlGetShaderIdDefault(); }

// The handle is reset after unloading, so releasing an empty or already released target does
// nothing.
void Release(RenderTexture& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    target = RenderTexture{};
}

bool FinitePost(float v) { return std::isfinite(v); }

void SetVec2(const Shader& program, int location, float x, float y) {
    const float v[2] = {x, y};
    SetShaderValue(program, location, v, SHADER_UNIFORM_VEC2);
}

// Two passes of the blur: across into `second`, then down into `first`.
void BlurInto(const PostProcessShader& blur, const RenderTexture& first, const RenderTexture& second,
              const Texture& source, int width, int height, bool flipY) {
    // Width and height are those of the blur pair, not of the source; the first pass stretches the
    // source to fit.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Taps past an edge read the edge: wrapping would bleed the opposite side
    // of the picture into every border. The source is left clamped.
    SetTextureWrap(source, TEXTURE_WRAP_CLAMP);
    SetTextureWrap(second.texture, TEXTURE_WRAP_CLAMP);
    SetTextureWrap(first.texture, TEXTURE_WRAP_CLAMP);
    BeginTextureMode(second);
    ClearBackground(kTransparent);
    // The texel size is set once for both passes, because a uniform keeps its value in the program
    // until it is set again.
    SetVec2(blur.shader, blur.locations[kBlurTexel], 1.0f / w, 1.0f / h);
    SetVec2(blur.shader, blur.locations[kBlurDirection], 1.0f, 0.0f);
    BeginShaderMode(blur.shader);
    const float sourceHeight = static_cast<float>(source.height);
    // A negative source height flips the image. Render textures are stored bottom up and need the
    // flip; ordinary images do not.
    DrawTexturePro(source, Rectangle{0.0f, 0.0f, static_cast<float>(source.width), flipY ? -sourceHeight : sourceHeight},
                   Rectangle{0.0f, 0.0f, w, h}, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
    EndShaderMode();
    EndTextureMode();

    BeginTextureMode(first);
    ClearBackground(kTransparent);
    // The direction may change only now: ending the first pass has flushed its batch. Set earlier,
    // it would turn the horizontal pass into a vertical one.
    SetVec2(blur.shader, blur.locations[kBlurDirection], 0.0f, 1.0f);
    BeginShaderMode(blur.shader);
    // The source here is always a render texture, so the flip is unconditional, whatever flipY
    // says.
    DrawTexturePro(second.texture, Rectangle{0.0f, 0.0f, w, -h}, Rectangle{0.0f, 0.0f, w, h}, Vector2{0.0f, 0.0f},
                   0.0f, WHITE);
    EndShaderMode();
    EndTextureMode();
}

// The pair at exactly this size, made again when the size changed.
bool EnsureBlurTargets(PostProcessState& post, int width, int height) {
    // Reuse needs the ready flag as well as the size, since the size is recorded before the
    // targets are known to exist.
    if (post.blurTargetsReady && post.blurWidth == width && post.blurHeight == height) return true;
    Release(post.blurFirst);
    Release(post.blurSecond);
    post.blurTargetsReady = false;
    post.blurWidth = width;
    post.blurHeight = height;
    post.blurFirst = LoadColorTarget(width, height);
    if (post.blurFirst.texture.id != 0) post.blurSecond = LoadColorTarget(width, height);
    // The pair is all or nothing: if either target is missing both are released, and the ready
    // flag stays false so that the next call tries again.
    if (post.blurFirst.texture.id == 0 || post.blurSecond.texture.id == 0) {
        Release(post.blurFirst);
        Release(post.blurSecond);
        return false;
    }
    post.blurTargetsReady = true;
    return true;
}

}  // namespace

// The first value asks for the scene to be drawn into the world target, the second for the
// composite program. A scale of 0.5 with no effects gives {true, false}, bloom at full scale gives
// {true, true}, the CRT look alone gives {true, false}, and nothing at all gives {false, false}.
PostProcessDecision DecidePostProcess(float renderScale, bool compositeReady, int shockwaveCount, bool bloom,
                                      bool chromatic, bool motionBlur, bool crt) {
    const bool scaled = renderScale < 1.0f;  // not a number is not scaled
    // Ripples exist only inside the composite program, so without it they must not force an
    // offscreen scene.
    const bool shocked = compositeReady && shockwaveCount > 0;
    if (scaled || shocked) return {true, bloom || shocked};
    if (bloom) return {true, true};
    return {chromatic || motionBlur || crt, false};
}

// Reads the ripple count, so PrepareExplosionShockwaves has to run first; otherwise the previous
// frame's ripples decide.
void SyncPostProcessPipeline(RenderState& state) {
    const application::client::RenderQualityOptions& q = state.quality;
    const PostProcessDecision d =
        DecidePostProcess(q.renderScale, state.compositeShader.ready, state.post.shockwaveCount, q.bloomEnabled,
                          q.chromaticAberrationEnabled, q.motionBlurEnabled, q.crtEnabled);
    state.offscreenScene = d.worldTarget;
    state.compositeActive = d.composite;
}

// Does nothing once loaded. After a failed compile ready stays false, so a later call tries again,
// and a missing extraction program does not stop the composite from being used.
void LoadPostProcessResources(RenderState& state) {
    if (state.compositeShader.ready) return;
    const std::string& composite = CompositeFragmentSource();
    Shader program = LoadShaderFromMemory(nullptr, composite.c_str());
    if (!Built(program)) return;
    state.compositeShader.shader = program;
    state.compositeShader.ready = true;
    for (size_t i = 0; i < kCompositeNames.size(); ++i) {
        state.post.compositeLocations[i] = GetShaderLocation(program, kCompositeNames[i]);
    }
    SceneGlow& glow = Glow();
    glow.glowLocation = GetShaderLocation(program, "u_glow");
    glow.readyLocation = GetShaderLocation(program, "u_glowReady");
    Shader extract = LoadShaderFromMemory(nullptr, GlowFragmentSource().c_str());
    // The glow image is useful only if the composite can both sample it and be told that it is
    // there, so both locations are required as well as the extraction program.
    if (Built(extract) && glow.glowLocation >= 0 && glow.readyLocation >= 0) {
        glow.shader = extract;
        glow.thresholdLocation = GetShaderLocation(extract, "u_bloomThreshold");
        return;
    }
    // Without the glow image the composite masks the scene in place.
    if (Built(extract)) UnloadShader(extract);
    glow.shader = Shader{};
    glow.thresholdLocation = -1;
}

// Frees the full program, the variants, the extraction program and the glow target together, since
// the locations kept in SceneGlow are valid only for the programs they were read from.
void UnloadPostProcessResources(RenderState& state) {
    if (!state.compositeShader.ready) return;
    SceneGlow& glow = Glow();
    if (Built(glow.shader)) UnloadShader(glow.shader);
    for (CompositeVariant& variant : glow.variants) {
        if (Built(variant.shader)) UnloadShader(variant.shader);
    }
    Release(glow.target);
    // The switch is the caller's choice, not a resource: it outlives a reload.
    const bool use = glow.use;
    // The fresh record also clears every variant's tried flag; without that, a reload would find
    // the variants marked as tried but empty and use the full program from then on.
    glow = SceneGlow{};
    glow.use = use;
    UnloadShader(state.compositeShader.shader);
    state.compositeShader = PostProcessShader{};
    state.post.compositeLocations.fill(-1);
    // Leftover ripples would otherwise still be counted by whoever reads the list before it is
    // gathered again.
    state.post.shockwaveCount = 0;
    state.post.shockwaves = {};
}

namespace {

// Fills the same six uniforms for the full program or a variant; at holds the locations of the
// program passed in.
void SetCompositeUniforms(const RenderState& state, const Shader& program, const std::array<int32_t, 6>& at) {
    const int screenWidth = GetScreenWidth(), screenHeight = GetScreenHeight();
    int w = screenWidth, h = screenHeight;
    // Below full scale the screen's size is used, otherwise the world target's, with the screen as
    // the fallback while the target has no size.
    if (!(EffectiveRenderScale(state.quality.renderScale) < 1.0f)) {
        w = state.worldTargetWidth > 0 ? state.worldTargetWidth : screenWidth;
        h = state.worldTargetHeight > 0 ? state.worldTargetHeight : screenHeight;
    }
    // Both sizes become divisors below, so an empty window leaves the uniforms as they were.
    if (w <= 0 || h <= 0) return;
    const PostProcessState& post = state.post;
    const float fw = static_cast<float>(w);
    SetVec2(program, at[kTexelSize], 1.0f / fw, 1.0f / static_cast<float>(h));
    SetShaderValue(program, at[kBloomThreshold], &post.bloomThreshold, SHADER_UNIFORM_FLOAT);
    const float intensity = CompositeBloomIntensity(state);
    SetShaderValue(program, at[kBloomIntensity], &intensity, SHADER_UNIFORM_FLOAT);
    SetShaderValue(program, at[kShockCount], &post.shockwaveCount, SHADER_UNIFORM_INT);
    std::array<float, 4 * kMaxShockwaves> waves{};
    std::array<float, kMaxShockwaves> strengths{};
    for (int i = 0; i < post.shockwaveCount && i < static_cast<int>(kMaxShockwaves); ++i) {
        const Shockwave& s = post.shockwaves[static_cast<size_t>(i)];
        waves[static_cast<size_t>(4 * i)] = s.x;
        waves[static_cast<size_t>(4 * i + 1)] = s.y;
        // Radius, width and strength are all divided by the picture's width, the unit the shader
        // measures distance in. On a picture 1600 pixels wide, a radius of 160 becomes 0.1.
        waves[static_cast<size_t>(4 * i + 2)] = s.radius / fw;
        waves[static_cast<size_t>(4 * i + 3)] = s.width / fw;
        strengths[static_cast<size_t>(i)] = s.strength / fw;
    }
    // The arrays are uploaded whole, unused entries as zeros; the shader's loop stops at
    // u_shockCount and does not read them.
    SetShaderValueV(program, at[kShockwaves], waves.data(), SHADER_UNIFORM_VEC4, kMaxShockwaves);
    SetShaderValueV(program, at[kShockStrength], strengths.data(), SHADER_UNIFORM_FLOAT, kMaxShockwaves);
}

// Two slots for each bloom source, ripples in the odd one: bloom in place with ripples is 2 * 2 +
// 1 = 5, the last slot. The reference stays valid because the variants live in the static record.
CompositeVariant& BuildCompositeVariant(BloomSource bloom, bool shocks) {
    CompositeVariant& variant = Glow().variants[static_cast<size_t>(bloom) * 2 + (shocks ? 1 : 0)];
    if (variant.tried) return variant;
    variant.tried = true;
    const std::string text = CompositeFragmentSource(static_cast<int>(bloom), shocks);
    Shader program = LoadShaderFromMemory(nullptr, text.c_str());
    if (Built(program)) {
        variant.shader = program;
        for (size_t i = 0; i < kCompositeNames.size(); ++i) {
            variant.locations[i] = GetShaderLocation(program, kCompositeNames[i]);
        }
        variant.glowLocation = GetShaderLocation(program, "u_glow");
    }
    return variant;
}

// The variant for this frame's uniforms, without the ripples when asked,
// built the first time it is needed; null when it does not build, and the
// full program draws.
const CompositeVariant* NarrowedComposite(const RenderState& state, bool ripples) {
    // Uses the glow state, so PrepareSceneGlow must have run for this frame. The negated
    // comparison sends an intensity that is not a number to no bloom, just as the shader's own
    // test would.
    SceneGlow& glow = Glow();
    // The same tests the full program makes of its uniforms.
    const BloomSource bloom = !(CompositeBloomIntensity(state) > 0.0001f) ? kNoBloom
                              : glow.ready                               ? kBloomFromGlowImage
                                                                         : kBloomInPlace;
    const CompositeVariant& variant = BuildCompositeVariant(bloom, ripples && state.post.shockwaveCount > 0);
    return Built(variant.shader) ? &variant : nullptr;
}

}  // namespace

// Must equal kCompositeVariants: it bounds the index in WarmCompositeVariant, and that index
// selects a slot in the variants array.
int CompositeVariantCount() { return 6; }

// Compiles one variant ahead of its first use, inverting the slot formula: index 3 is bloom source
// 1, the glow image, with ripples. A slot already tried costs nothing, and an index out of range
// is ignored.
void WarmCompositeVariant(const RenderState& state, int index) {
    if (!state.compositeShader.ready || index < 0 || index >= CompositeVariantCount()) return;
    BuildCompositeVariant(static_cast<BloomSource>(index / 2), index % 2 == 1);
}

// Both the uniform and the choice of variant take the intensity from here, so they cannot disagree
// about whether there is bloom.
float CompositeBloomIntensity(const RenderState& state) {
    return state.quality.bloomEnabled ? state.post.bloomIntensity : 0.0f;
}

void PrepareCompositeShader(RenderState& state) {
    if (!state.compositeActive || !state.compositeShader.ready) return;
    SetCompositeUniforms(state, state.compositeShader.shader, state.post.compositeLocations);
}

// Leaves a shader mode open that the caller has to end. Passing false for ripples suits areas
// outside ShockwaveReach, where no wave moves a pixel; there the full program used as a fallback
// draws the same result.
void BeginCompositeShader(RenderState& state, bool ripples) {
    const CompositeVariant* variant =
        state.compositeActive && state.compositeShader.ready ? NarrowedComposite(state, ripples) : nullptr;
    if (variant == nullptr) {
        PrepareCompositeShader(state);
        BeginShaderMode(state.compositeShader.shader);
        BindSceneGlow(state);
        return;
    }
    SetCompositeUniforms(state, variant->shader, variant->locations);
    BeginShaderMode(variant->shader);
    const SceneGlow& glow = Glow();
    if (glow.ready && variant->glowLocation >= 0) {
        // Bound after BeginShaderMode on purpose: raylib forgets extra textures when a batch is
        // flushed, and switching shaders flushes it.
        SetShaderValueTexture(variant->shader, variant->glowLocation, glow.target.texture);
    }
}

// Gives the pixel rectangle, with its origin at the top left, that holds everything the ripples
// can change. For a radius of 100 and a width of 20 the reach is 120 * 1.01 + 3 = 124.2, so a
// centre at x = 400 covers columns 275 to 525. Without ripples the default box is returned.
PixelBox ShockwaveReach(const RenderState& state, int width, int height) {
    PixelBox box;
    const PostProcessState& post = state.post;
    if (width <= 0 || height <= 0) return box;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    bool any = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    for (int i = 0; i < post.shockwaveCount && i < static_cast<int>(kMaxShockwaves); ++i) {
        const Shockwave& wave = post.shockwaves[static_cast<size_t>(i)];
        // The program moves a pixel only closer than radius + width to the
        // centre; the margin covers its rounding and the pixel's own extent.
        const float reach = (wave.radius + std::max(wave.width, 0.0f)) * 1.01f + 3.0f;
        // Waves store y from the bottom, as the shader sees it, so it is turned back here.
        const float cx = wave.x * w, cy = (1.0f - wave.y) * h;
        // A wave that cannot be bounded claims the whole picture: too large a box costs time, too
        // small a one would cut a ripple off.
        if (!FinitePost(reach) || !FinitePost(cx) || !FinitePost(cy)) return PixelBox{0, 0, width, height};
        x0 = any ? std::min(x0, cx - reach) : cx - reach;
        y0 = any ? std::min(y0, cy - reach) : cy - reach;
        x1 = any ? std::max(x1, cx + reach) : cx + reach;
        y1 = any ? std::max(y1, cy + reach) : cy + reach;
        any = true;
    }
    if (!any) return box;
    // Rounded outwards and clamped while still a float, because converting a float beyond the
    // range of int is undefined.
    box.x0 = static_cast<int>(std::clamp(std::floor(x0), 0.0f, w));
    box.y0 = static_cast<int>(std::clamp(std::floor(y0), 0.0f, h));
    box.x1 = static_cast<int>(std::clamp(std::ceil(x1), 0.0f, w));
    box.y1 = static_cast<int>(std::clamp(std::ceil(y1), 0.0f, h));
    // Clamping collapses a box that lies wholly outside the picture, so it is reported as empty.
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return PixelBox{};
    return box;
}

// Rebuilds the ripple list from the live explosions. The list is emptied before the camera is
// checked, so an unusable camera or window leaves no ripples rather than old ones.
void PrepareExplosionShockwaves(RenderState& state, const Camera2D& camera, int screenWidth, int screenHeight) {
    PostProcessState& post = state.post;
    post.shockwaveCount = 0;
    post.shockwaves = {};
    const bool cameraFinite = FinitePost(camera.offset.x) && FinitePost(camera.offset.y) && FinitePost(camera.target.x) &&
                              FinitePost(camera.target.y) && FinitePost(camera.rotation) && FinitePost(camera.zoom);
    if (!cameraFinite || !(camera.zoom > 0.0f) || screenWidth <= 0 || screenHeight <= 0) return;
    const float sw = static_cast<float>(screenWidth), sh = static_cast<float>(screenHeight);
    const float turn = camera.rotation * kDegreesToRadians;
    const float c = std::cos(turn), s = std::sin(turn);
    const float zoom = camera.zoom;
    for (const ExplosionRenderState& explosion : state.projectileEffects.explosions) {
        const float a = explosion.age;
        // Written as a negated range so that an age that is not a number is rejected too.
        if (!explosion.active || !(a >= 0.0f && a < kShockwaveLife)) continue;
        if (!FinitePost(explosion.position.x) || !FinitePost(explosion.position.y)) continue;
        const float dx = explosion.position.x - camera.target.x, dy = explosion.position.y - camera.target.y;
        // The same order as raylib's 2D camera: move to the target, rotate, zoom, then add the
        // offset. The result is in screen pixels from the top left.
        const float x = (dx * c - dy * s) * zoom + camera.offset.x;
        const float y = (dx * s + dy * c) * zoom + camera.offset.y;
        if (!FinitePost(x) || !FinitePost(y)) continue;
        const float p = a / kShockwaveLife, q = 1.0f - p;
        const float e = std::min(a / kShockAttack, 1.0f);
        const float attack = e * e * (3.0f - 2.0f * e);
        Shockwave wave;
        // At zoom 1 the radius grows from 10 to 180 pixels, fast at first and slower towards the
        // end of the life.
        wave.radius = (170.0f * (1.0f - std::pow(q, 1.4f)) + 10.0f) * zoom;
        wave.width = (12.0f + 14.0f * p) * zoom;
        // The cap stops the picture from folding over itself. The displacement's steepest fall is
        // 0.8 * 3.494 = 2.795 times strength over width, so at 0.32 it reaches 0.894, still below
        // the 1 at which neighbouring samples would swap order. A new wave 12 pixels wide may
        // shift by at most 3.84.
        wave.strength = std::min(14.0f * attack * std::pow(q, 1.5f) * zoom, 0.32f * wave.width);
        const float reach = wave.radius + wave.width + wave.strength;
        // Skipped before insertion, so a wave that cannot be seen does not take a place from a
        // visible one.
        if (x < -reach || y < -reach || x > sw + reach || y > sh + reach) continue;
        wave.x = x / sw;
        wave.y = 1.0f - y / sh;
        wave.age = a;
        wave.active = true;
        // Youngest first; a full list drops whatever is not younger than its last.
        int at = post.shockwaveCount;
        while (at > 0 && post.shockwaves[static_cast<size_t>(at - 1)].age > a) --at;
        if (at >= static_cast<int>(kMaxShockwaves)) continue;
        // The index the last entry moves to. In a full list it is the final slot, so the oldest
        // wave is overwritten. With ages 0.1 and 0.3 held, a new 0.2 gets position 1 and 0.3 moves
        // to position 2.
        const int last = std::min(post.shockwaveCount, static_cast<int>(kMaxShockwaves) - 1);
        for (int i = last; i > at; --i) post.shockwaves[static_cast<size_t>(i)] = post.shockwaves[static_cast<size_t>(i - 1)];
        post.shockwaves[static_cast<size_t>(at)] = wave;
        post.shockwaveCount = std::min(post.shockwaveCount + 1, static_cast<int>(kMaxShockwaves));
    }
}

void PrepareExplosionShockwaves(RenderState& state, const Camera2D& camera) {
    PrepareExplosionShockwaves(state, camera, GetScreenWidth(), GetScreenHeight());
}

// Takes effect at the next PrepareSceneGlow; a glow image already prepared stays in use until
// then.
void UseSceneGlow(bool enabled) { Glow().use = enabled; }

// Must run after the scene is drawn into the world target and before BeginCompositeShader, outside
// any other texture mode, since it opens and closes its own.
void PrepareSceneGlow(RenderState& state) {
    SceneGlow& glow = Glow();
    // Cleared first, so every early return below leaves the composite masking the scene in place
    // instead of reading an old image.
    glow.ready = false;
    if (!glow.use || !state.quality.bloomEnabled || !state.worldTargetValid || !Built(glow.shader)) return;
    const Texture& world = state.worldTarget.texture;
    const int w = world.width, h = world.height;
    // The glow target follows the world target's size, so one texture coordinate reads matching
    // pixels in both.
    if (glow.target.texture.width != w || glow.target.texture.height != h || glow.target.texture.id == 0) {
        Release(glow.target);
        glow.target = LoadColorTarget(w, h);
        if (glow.target.texture.id == 0) {
            Release(glow.target);
            return;
        }
        if (EffectiveRenderScale(state.quality.renderScale) < 1.0f) {
            SetTextureFilter(glow.target.texture, TEXTURE_FILTER_BILINEAR);
            SetTextureWrap(glow.target.texture, TEXTURE_WRAP_CLAMP);
        }
    }
    BeginTextureMode(glow.target);
    if (glow.thresholdLocation >= 0) {
        SetShaderValue(glow.shader, glow.thresholdLocation, &state.post.bloomThreshold, SHADER_UNIFORM_FLOAT);
    }
    BeginShaderMode(glow.shader);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The flip keeps the glow stored the same way up as the world target; without it the bloom
    // would appear mirrored vertically.
    DrawTexturePro(world, Rectangle{0.0f, 0.0f, fw, -fh}, Rectangle{0.0f, 0.0f, fw, fh}, Vector2{0.0f, 0.0f}, 0.0f,
                   WHITE);
    EndShaderMode();
    EndTextureMode();
    ++glow.preparedFrames;
    glow.ready = true;
}

// Serves the full program only; a variant has its glow choice compiled in. Call it inside the
// shader mode, or the texture binding is lost with the next flush.
void BindSceneGlow(RenderState& state) {
    SceneGlow& glow = Glow();
    const Shader& composite = state.compositeShader.shader;
    if (glow.readyLocation < 0) return;
    const float ready = glow.ready ? 1.0f : 0.0f;
    SetShaderValue(composite, glow.readyLocation, &ready, SHADER_UNIFORM_FLOAT);
    if (glow.ready && glow.glowLocation >= 0) SetShaderValueTexture(composite, glow.glowLocation, glow.target.texture);
}

SceneGlowStats ReadSceneGlowStats() {
    const SceneGlow& glow = Glow();
    return SceneGlowStats{glow.preparedFrames, glow.target.texture.id};
}

void LoadBlurResources(RenderState& state) {
    PostProcessShader& blur = state.post.blurShader;
    if (blur.ready) return;
    blur.shader = LoadShaderFromMemory(nullptr, BlurFragmentSource().c_str());
    blur.ready = blur.shader.id != 0;
    blur.locations[kBlurTexel] = GetShaderLocation(blur.shader, "u_texelSize");
    blur.locations[kBlurDirection] = GetShaderLocation(blur.shader, "u_direction");
}

void UnloadBlurResources(RenderState& state) {
    PostProcessState& post = state.post;
    if (post.blurShader.ready) {
        if (Built(post.blurShader.shader)) UnloadShader(post.blurShader.shader);
        post.blurShader = PostProcessShader{};
    }
    // The targets are freed whether or not the program was loaded, as the two are made at
    // different times.
    if (post.blurFirst.texture.id != 0 || post.blurSecond.texture.id != 0) {
        Release(post.blurFirst);
        Release(post.blurSecond);
    }
    post.blurTargetsReady = false;
    post.blurWidth = 0;
    post.blurHeight = 0;
}

// Blurs any texture into a pair of the given size. The result stays owned by the state: the next
// blur overwrites it, and a change of size or UnloadBlurResources frees it.
void CaptureAndBlurTexture(RenderState& state, Texture source, int width, int height, bool flipY) {
    PostProcessState& post = state.post;
    if (!post.blurShader.ready || source.id == 0 || width <= 0 || height <= 0) return;
    if (!EnsureBlurTargets(post, width, height)) return;
    BlurInto(post.blurShader, post.blurFirst, post.blurSecond, source, width, height, flipY);
    ui::SetBlurTexture(post.blurFirst.texture);
}

// Blurs the world target at screen size into the same pair CaptureAndBlurTexture uses, so the
// later of the two calls wins. blurredFrame is cleared first and set only at the end, so it
// reports whether this call produced an image.
void CaptureAndBlurFramebuffer(RenderState& state) {
    PostProcessState& post = state.post;
    post.blurredFrame = false;
    const int width = GetScreenWidth(), height = GetScreenHeight();
    if (!state.worldTargetValid || !post.blurShader.ready || state.worldTarget.texture.id == 0 || width <= 0 ||
        height <= 0) {
        return;
    }
    if (!EnsureBlurTargets(post, width, height)) return;
    BlurInto(post.blurShader, post.blurFirst, post.blurSecond, state.worldTarget.texture, width, height, true);
    ui::SetBlurTexture(post.blurFirst.texture);
    post.blurredFrame = true;
}

// Locations are stored in the order of the names, and callers index them by that position: for the
// chromatic program u_texelSize is 0, u_intensity 1 and u_crt 2. Reordering a list therefore
// breaks its users. True also means already loaded.
bool LoadPostProcessProgram(PostProcessShader& slot, const std::string& fragment,
                            std::initializer_list<const char*> uniforms) {
    if (slot.ready) return true;
    const Shader shader = LoadShaderFromMemory(nullptr, fragment.c_str());
    // A program that failed to compile comes back as the default one; counted
    // as loaded, its pass would run as a plain copy.
    if (!Built(shader)) return false;
    slot.shader = shader;
    slot.ready = true;
    size_t i = 0;
    for (const char* name : uniforms) {
        // Names beyond the slot's capacity are ignored rather than written past its end.
        if (i < slot.locations.size()) slot.locations[i++] = GetShaderLocation(shader, name);
    }
    return true;
}

// The CRT look lives in the chromatic program: the HUD bends its reticle
// with the picture only while that program exists.
void LoadChromaticShader(RenderState& state) {
    state.crtCompositeLoaded =
        LoadPostProcessProgram(state.chromaticShader, ChromaticFragmentSource(), {"u_texelSize", "u_intensity", "u_crt"});
}

void UnloadChromaticShader(RenderState& state) {
    // Cleared before the early return, so the flag cannot outlive the program, even when none was
    // loaded.
    state.crtCompositeLoaded = false;
    if (!state.chromaticShader.ready) return;
    UnloadShader(state.chromaticShader.shader);
    state.chromaticShader = PostProcessShader{};
}

// The result is not kept here; the slot's ready flag tells whether the program exists.
void LoadMotionBlurShader(RenderState& state) {
    LoadPostProcessProgram(state.radialShader, MotionBlurFragmentSource(), {"u_center", "u_intensity"});
}

void UnloadMotionBlurShader(RenderState& state) {
    if (!state.radialShader.ready) return;
    UnloadShader(state.radialShader.shader);
    state.radialShader = PostProcessShader{};
}

// The order is fixed: the version line first, the switches before the #if tests that read them,
// and HighlightMask before the body that calls it. The text is built once and the reference stays
// valid.
const std::string& CompositeFragmentSource() {
    static const std::string text = std::string(kPrefix) + kFullSwitches + kHighlightMask + kCompositeBody;
    return text;
}

// Never yields GLOW_SOURCE 0, so a variant has no run-time choice of glow. Source 1 with ripples
// gives GLOW_SOURCE 1, SHOCKS 1, BLOOM 1; with no bloom the source is 2, but BLOOM 0 removes the
// code that would sample it.
std::string CompositeFragmentSource(int bloomSource, bool shocks) {
    const int source = bloomSource == kBloomFromGlowImage ? 1 : 2;
    const std::string switches = "#define GLOW_SOURCE " + std::to_string(source) + "\n#define SHOCKS " +
                                 (shocks ? "1" : "0") + "\n#define BLOOM " + (bloomSource == kNoBloom ? "0" : "1") +
                                 "\n";
    return std::string(kPrefix) + switches + kHighlightMask + kCompositeBody;
}

const std::string& GlowFragmentSource() {
    static const std::string text = std::string(kPrefix) + kHighlightMask + kGlowBody;
    return text;
}

const std::string& BlurFragmentSource() {
    static const std::string text = kBlurSource;
    return text;
}

const std::string& ChromaticFragmentSource() {
    static const std::string text = std::string(kChromaticCrtDesktop) + kChromaticCrtBody;
    return text;
}

const std::string& ChromaticFragmentSourceEs() {
    static const std::string text = std::string(kChromaticCrtEs) + kChromaticCrtBody;
    return text;
}

const std::string& MotionBlurFragmentSource() {
    static const std::string text = kMotionBlurSource;
    return text;
}

}  // namespace infra::render_internal

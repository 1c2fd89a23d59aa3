/*
 * Manages the off-screen world target: sizes and creates it, brackets the world passes and
 * composites the result onto the screen. A frame calls EnsureWorldTarget, BeginScenePass, the
 * world passes, EndScenePass and CompositeScenePass in that order, with the shared RenderState
 * carrying targets, validity flags and effect strengths between them. Begin, End and Composite
 * test the same two fields, offscreenScene and worldTargetValid, so these must not change in
 * between. The composite picks the shortest chain of full-screen draws for the active effects and
 * uses the ping and pong targets only when a single draw cannot do the work.
 */
#include "infra/render/world/world_target.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "infra/render/state/render_state.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/world/post_process.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr float kMinRenderScale = 0.25f;
constexpr float kAberrationThreshold = 0.1f;
constexpr float kSpeedBlurThreshold = 0.001f;
constexpr Color kTargetTransparent{0, 0, 0, 0};

// Uniform slots of the two post-process programs.
constexpr int kTargetTexelSize = 0, kIntensity = 1, kCrt = 2;
// Slot numbers are per program: 0 and 1 mean something else here than in the chromatic program
// above, so a slot must be paired with its own program.
constexpr int kCenter = 0, kRadialIntensity = 1;

bool ColourValid(const RenderTexture& target) { return target.texture.id != 0; }

// A half-made target may hold only one of the two ids, so either is enough to unload. Clearing the
// struct makes a second release do nothing.
void ReleaseWorldTarget(RenderTexture& target) {
    if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
    target = RenderTexture{};
}

// A whole target texture over the whole screen; render textures are upside down.
void DrawWhole(const Texture& texture) {
    const Rectangle source{0.0f, 0.0f, static_cast<float>(texture.width), -static_cast<float>(texture.height)};
    const Rectangle dest{0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight())};
    DrawTexturePro(texture, source, dest, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
}

void DrawWhole(const Texture& texture, const PixelBox& box) {
    if (box.Empty()) return;
    // The full quad is drawn and merely clipped, so each piece samples the texture just as a whole
    // draw would and neighbouring pieces meet without a seam.
    BeginScissorMode(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    DrawWhole(texture);
    EndScissorMode();
}

void DrawWorldTexture(RenderState& state, const Texture& texture, bool glow) {
    if (!glow) {
        DrawWhole(texture);
        return;
    }
    // The ripples' program only over the box the shock waves reach and the
    // one without them around it: the pixels outside come out the same, and
    // a software rasteriser would run every wave's arithmetic on each.
    const int width = GetScreenWidth(), height = GetScreenHeight();
    const PixelBox reach = ShockwaveReach(state, width, height);
    const long long area = static_cast<long long>(reach.x1 - reach.x0) * (reach.y1 - reach.y0);
    // Splitting pays only while the waves reach at most three quarters of the screen. On 1920x1080
    // the limit is 1,555,200 pixels: a reach of 1200x800 (960,000) is split, one of 1600x1000
    // (1,600,000) is drawn whole with ripples. An empty reach takes one draw without them.
    if (reach.Empty() || 4 * area > 3 * static_cast<long long>(width) * height) {
        BeginCompositeShader(state, !reach.Empty());
        DrawWhole(texture);
        EndShaderMode();
        return;
    }
    BeginCompositeShader(state, true);
    DrawWhole(texture, reach);
    EndShaderMode();
    BeginCompositeShader(state, false);
    // Full-width strips above and below, then the sides between y0 and y1. The four boxes and the
    // reach do not overlap, so no pixel is blended twice. A strip of no size is skipped by
    // DrawWhole.
    DrawWhole(texture, PixelBox{0, 0, width, reach.y0});
    DrawWhole(texture, PixelBox{0, reach.y1, width, height});
    DrawWhole(texture, PixelBox{0, reach.y0, reach.x0, reach.y1});
    DrawWhole(texture, PixelBox{reach.x1, reach.y0, width, reach.y1});
    EndShaderMode();
}

void SetVec2(const PostProcessShader& program, int slot, float x, float y) {
    const float v[2] = {x, y};
    SetShaderValue(program.shader, program.locations[slot], v, SHADER_UNIFORM_VEC2);
}

void SetFloat(const PostProcessShader& program, int slot, float value) {
    SetShaderValue(program.shader, program.locations[slot], &value, SHADER_UNIFORM_FLOAT);
}

void SetCrt(const PostProcessShader& program, float enabled) {
    const float v[4] = {kCrtScanlines, kCrtCurvature, kCrtFringe, enabled};
    SetShaderValue(program.shader, program.locations[kCrt], v, SHADER_UNIFORM_VEC4);
}

// The chromatic pass over `source` onto whatever is bound.
void DrawChromatic(const RenderState& state, const Texture& source, float intensity, float crt) {
    // Uniforms keep their values between draws, and this program serves aberration, CRT or both,
    // so every call sets all three. Otherwise a CRT-only draw would inherit the last explosion's
    // intensity. The texel size follows the source, which can be smaller than the screen.
    const PostProcessShader& program = state.chromaticShader;
    SetVec2(program, kTargetTexelSize, 1.0f / static_cast<float>(source.width), 1.0f / static_cast<float>(source.height));
    SetFloat(program, kIntensity, intensity);
    SetCrt(program, crt);
    BeginShaderMode(program.shader);
    DrawWhole(source);
    EndShaderMode();
}

void DrawRadial(const RenderState& state, const Texture& source) {
    const PostProcessShader& program = state.radialShader;
    SetVec2(program, kCenter, 0.5f, 0.5f);
    SetFloat(program, kRadialIntensity, state.speedBlurStrength);
    BeginShaderMode(program.shader);
    DrawWhole(source);
    EndShaderMode();
}

void BeginCleared(const RenderTexture& target) {
    BeginTextureMode(target);
    ClearBackground(kTargetTransparent);
}

// The screen-sized pair of the post-process chain; false when it cannot be made.
bool EnsurePingPong(RenderState& state) {
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    const bool sized = state.pingPongWidth == width && state.pingPongHeight == height;
    // A matching size is not enough: a failed attempt records its size too, and the cleared flag
    // is what makes the next call try again.
    if (state.pingPongValid && sized) return true;
    ReleaseWorldTarget(state.ping);
    ReleaseWorldTarget(state.pong);
    state.pingPongValid = false;
    state.pingPongWidth = width;
    state.pingPongHeight = height;
    state.ping = LoadColorTarget(width, height);
    if (ColourValid(state.ping)) state.pong = LoadColorTarget(width, height);
    // The pair is kept whole or not at all, so a lone ping does not hold on to video memory.
    if (!ColourValid(state.ping) || !ColourValid(state.pong)) {
        ReleaseWorldTarget(state.ping);
        ReleaseWorldTarget(state.pong);
        return false;
    }
    state.pingPongValid = true;
    return true;
}

}  // namespace

float EffectiveRenderScale(float scale) {
    // The negated test also catches NaN, for which every comparison is false. So 1.5 gives 1, 0.5
    // stays 0.5, and 0.1 or a negative scale gives 0.25.
    if (!(scale < 1.0f)) return 1.0f;  // 1 or more, or not a number
    return scale < kMinRenderScale ? kMinRenderScale : scale;
}

TargetSize WorldTargetSize(int screenWidth, int screenHeight, float renderScale) {
    const float scale = EffectiveRenderScale(renderScale);
    if (scale >= 1.0f) return TargetSize{screenWidth, screenHeight};
    auto side = [scale](int screen) {
        // Rounds to the nearest pixel, halves upwards: 1366x768 at 0.75 is 1024.5x576 and becomes
        // 1025x576. The floor of 1 keeps a tiny screen from asking for a side of 0.
        return std::max(1, static_cast<int>(lroundf(static_cast<float>(screen) * scale)));
    };
    return TargetSize{side(screenWidth), side(screenHeight)};
}

void EnsureWorldTarget(RenderState& state) {
    if (!state.offscreenScene) return;
    const int screenWidth = GetScreenWidth();
    const int screenHeight = GetScreenHeight();
    if (screenWidth <= 0 || screenHeight <= 0) return;
    const float scale = EffectiveRenderScale(state.quality.renderScale);
    const TargetSize size = WorldTargetSize(screenWidth, screenHeight, scale);
    if (state.worldTargetValid && state.worldTargetWidth == size.width && state.worldTargetHeight == size.height) {
        return;
    }
    // A valid target of another size, or what a failed attempt left.
    ReleaseWorldTarget(state.worldTarget);
    state.worldTargetValid = false;
    state.worldTarget = LoadColorTarget(size.width, size.height);
    state.worldTargetValid = ColourValid(state.worldTarget);
    state.worldTargetWidth = size.width;
    state.worldTargetHeight = size.height;
    // A smaller target is stretched over the screen, so it is filtered, and clamped so that
    // samples at an edge do not wrap round to the opposite side.
    if (state.worldTargetValid && scale < 1.0f) {
        SetTextureFilter(state.worldTarget.texture, TEXTURE_FILTER_BILINEAR);
        SetTextureWrap(state.worldTarget.texture, TEXTURE_WRAP_CLAMP);
    }
}

void BeginScenePass(RenderState& state, bool drawDefaultBackground) {
    if (state.offscreenScene && state.worldTargetValid) {
        BeginTextureMode(state.worldTarget);
        const int screenWidth = GetScreenWidth();
        const int screenHeight = GetScreenHeight();
        // BeginTextureMode sets a projection of the target's own size. With a 960x540 target on a
        // 1920x1080 screen only the top left quarter of the world would show, so the projection is
        // set back to screen units while the viewport stays small.
        if (state.worldTargetWidth != screenWidth || state.worldTargetHeight != screenHeight) {
            // World drawing stays in screen coordinates and lands scaled on the smaller target.
            rlMatrixMode(RL_PROJECTION);
            rlLoadIdentity();
            rlOrtho(0.0, screenWidth, screenHeight, 0.0, 0.0, 1.0);
            rlMatrixMode(RL_MODELVIEW);
            rlLoadIdentity();
        }
        ClearBackground(kTargetTransparent);
    }
    // Outside the target test, so the background is also drawn when the frame goes straight to the
    // back buffer.
    if (drawDefaultBackground) {
        if (!state.vectorMap) state.vectorMap = std::make_shared<VectorMapRenderState>();
        DrawDefaultWorldBackground(state.vectorMap->visualState);
    }
}

void EndScenePass(RenderState& state) {
    // Must mirror the test in BeginScenePass, or a texture mode would be left open or closed
    // without having been begun.
    if (state.offscreenScene && state.worldTargetValid) EndTextureMode();
}

void CompositeScenePass(RenderState& state, bool allowCrt) {
    if (!state.offscreenScene || !state.worldTargetValid) return;
    const Texture& world = state.worldTarget.texture;
    const bool glow = state.compositeActive && state.compositeShader.ready;
    if (glow) PrepareSceneGlow(state);
    const bool aberration = state.quality.chromaticAberrationEnabled && state.chromaticShader.ready &&
                            state.explosionAberration > kAberrationThreshold;
    const bool speed =
        state.quality.motionBlurEnabled && state.radialShader.ready && state.speedBlurStrength > kSpeedBlurThreshold;
    const bool crt = allowCrt && state.quality.crtEnabled && state.chromaticShader.ready;

    if (!aberration && !speed && !crt) {
        DrawWorldTexture(state, world, glow);
        return;
    }
    // CRT alone needs one draw: the chromatic program with zero intensity reads the world target
    // directly.
    if (!aberration && !speed && !state.compositeActive) {
        DrawChromatic(state, world, 0.0f, 1.0f);
        return;
    }
    // Without the pair the world is still shown, only without glow or other effects.
    if (!EnsurePingPong(state)) {
        DrawWhole(world);
        return;
    }
    BeginCleared(state.ping);
    DrawWorldTexture(state, world, glow);
    EndTextureMode();

    const RenderTexture* source = &state.ping;
    if (aberration) {
        // CRT comes last in the chain. With no blur to follow, the aberration draw is the last one
        // and can do both; with blur, CRT has to wait for its own draw.
        const float folded = crt && !speed ? 1.0f : 0.0f;
        if (!speed) {
            DrawChromatic(state, state.ping.texture, state.explosionAberration, folded);
            return;
        }
        BeginCleared(state.pong);
        DrawChromatic(state, state.ping.texture, state.explosionAberration, folded);
        EndTextureMode();
        source = &state.pong;
    } else if (!speed) {
        if (crt) {
            DrawChromatic(state, state.ping.texture, 0.0f, 1.0f);
        } else {
            DrawWhole(state.ping.texture);
        }
        return;
    }

    if (!crt) {
        DrawRadial(state, source->texture);
        return;
    }
    // A target cannot be read while it is being drawn into, so the blur goes to whichever of the
    // pair is not its source: ping after aberration, pong without it.
    const RenderTexture& other = source == &state.ping ? state.pong : state.ping;
    BeginCleared(other);
    DrawRadial(state, source->texture);
    EndTextureMode();
    DrawChromatic(state, other.texture, 0.0f, 1.0f);
}


}  // namespace infra::render_internal

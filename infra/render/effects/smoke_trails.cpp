/*
 * Draws the trail each projectile slot leaves, from the sample ring kept in RenderState, which is
 * read and not changed here. With the smoke program ready, each live sample in view becomes one
 * rotated quad: ShapeSmokePuff gives its size and hash, and vertex colour and texture coordinates
 * carry its age, hash bytes and skin, so all puffs share one set of uniforms. Without the program
 * the samples are joined by additive lines. Both paths read a trail through Oldest, from its
 * oldest sample to its newest.
 */
#include "infra/render/effects/smoke_trails.h"

#include <algorithm>
#include <cmath>

#include "core/game_state.h"
#include "infra/render/effects/effect_hash.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// This is 4 pi, the period of the sine and cosine of half the clock in the smoke program; a value
// that is not a multiple of it would make the drift jump at each wrap.
constexpr float kSmokeAnimationWrap = 12.566371f;
constexpr float kSmokeDegrees = 57.2957764f;
constexpr float kFreshSize = 7.0f;
constexpr float kSizeGrowth = 13.0f;

// The mask falls to zero at the quad's border, so no square edge shows, and the fade holds full
// strength until age 0.5 and reaches nothing at 1. Skins from 1 up call cosmeticAccent, so the
// palette marker must be replaced by its definition before this text compiles.
constexpr const char* kSmokeSource = R"(#version 330
#define FRAGOUT finalColor
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform float u_time;
// ZELMORAN_COLORWAY_PALETTE

float hash(vec2 p) {
    vec3 h = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    h += dot(h, h.yzx + 19.19);
    h = fract(h);
    return fract((h.x + h.y) * h.z * 13.13);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

void main() {
    float skin = floor(fragTexCoord.x);
    vec2 p = vec2(fract(fragTexCoord.x), fragTexCoord.y) * 2.0 - 1.0;
    float age = fragColor.r;
    vec2 seed = vec2(fragColor.g, fragColor.b) * vec2(37.0, 53.0);
    float phase = fragColor.g * 6.28318531;
    float clock = u_time + phase;
    // Half-integral rates keep the drift continuous where the clock wraps at 4 pi.
    vec2 drift = vec2(0.82 * sin(clock / 2.0), 0.52 * cos(clock / 2.0));
    float coarse = noise(p * vec2(2.1, 2.7) + seed + drift);
    float fine = noise(p * vec2(4.3, 5.1) + seed.yx + 1.7 * drift);
    vec2 warped = p;
    warped.y += (coarse - 0.5) * 0.38 + (fine - 0.5) * 0.11;
    warped.x += (fine - 0.5) * 0.16;
    float radius = length(warped * vec2(1.02, 1.10));
    float side = 0.88 + 0.08 * sin(5.0 * warped.x + phase);
    float mask = (1.0 - smoothstep(0.24, side, radius)) * (1.0 - smoothstep(0.84, 1.0, max(abs(p.x), abs(p.y))));
    float threads = noise(vec2(3.2 * p.x, 7.5 * p.y) + seed + 2.1 * drift);
    float folds = clamp(0.40 + 0.46 * coarse + 0.20 * fine + 0.18 * threads, 0.0, 1.0);
    float density = mix(folds, folds * folds, smoothstep(0.30, 0.90, radius));
    float fade = 1.0 - smoothstep(0.50, 1.0, age);
    float alpha = mask * density * fade * mix(0.16, 0.29, smoothstep(0.0, 0.35, age));
    if (alpha < 0.002) discard;
    vec3 accent = skin < 0.5 ? vec3(0.18, 0.77, 0.94) : cosmeticAccent(skin);
    vec3 colour = mix(accent, mix(accent, vec3(0.92, 0.95, 0.98), 0.78), smoothstep(0.04, 0.62, age)) +
                  vec3(0.035, 0.04, 0.04) * folds;
    FRAGOUT = vec4(colour, alpha);
}
)";

// k 0 is the oldest sample and count - 1 the newest, just before head. The second modulo repairs
// negative indices: in a ring of 16, head 2 and count 5 give -3 for k 0, which becomes 13.
const TrailSample& Oldest(const ProjectileTrail& trail, int k) {
    const int n = static_cast<int>(kTrailSamples);
    return trail.samples[static_cast<size_t>(((trail.head - trail.count + k) % n + n) % n)];
}

Color WithAlpha(Color c, int a) {
    c.a = static_cast<unsigned char>(std::clamp(a, 0, 255));
    return c;
}

Vector2 SmokeAt(core::Vec2 p) { return Vector2{p.x, p.y}; }

// Tests the segment's bounding box, so a diagonal that merely passes near a corner of the view may
// still be drawn.
bool BoxInView(const Rectangle& view, core::Vec2 a, core::Vec2 b, float grow) {
    const float x0 = std::min(a.x, b.x) - grow, x1 = std::max(a.x, b.x) + grow;
    const float y0 = std::min(a.y, b.y) - grow, y1 = std::max(a.y, b.y) + grow;
    return x1 >= view.x && x0 <= view.x + view.width && y1 >= view.y && y0 <= view.y + view.height;
}

void DrawPuffs(const core::GameState& game, const RenderState& state, const Rectangle& view) {
    const EffectShaderBlock& block = state.effectShaders;
    for (size_t i = 0; i < kProjectileSlots; ++i) {
        const ProjectileTrail& trail = state.projectileEffects.trails[i];
        const int skin = trail.colorway;
        for (int j = 0; j < trail.count; ++j) {
            const TrailSample& sample = Oldest(trail, j);
            if (!(sample.life > 0.0f)) continue;
            const core::Vec2 at = sample.position;
            const SmokePuff puff = ShapeSmokePuff(at.x, at.y, sample.life, static_cast<uint32_t>(i));
            // Half the diagonal bounds the quad at any rotation: 40 by 30 gives 25.
            const float r = 0.5f * std::sqrt(puff.width * puff.width + puff.height * puff.height);
            if (!(at.x + r >= view.x && view.x + view.width >= at.x - r && at.y + r >= view.y &&
                  view.y + view.height >= at.y - r)) {
                continue;
            }
            core::Vec2 d{};
            if (trail.count == 1) {
                d = game.projectiles[i].velocity;
            } else {
                // The heading runs between the two neighbouring samples, one-sided at the ends:
                // with 4 samples, j 0 uses 1 minus 0 and j 2 uses 3 minus 1. A lone sample has no
                // neighbour and takes the projectile's velocity.
                d = Oldest(trail, std::min(j + 1, trail.count - 1)).position - Oldest(trail, std::max(j - 1, 0)).position;
            }
            const float angle = d.x * d.x + d.y * d.y < 0.0001f ? 0.0f : std::atan2(d.y, d.x) * kSmokeDegrees;
            // Red carries the age in 255ths, so 0.5 becomes 127; a life above zero and the clamp
            // in ShapeSmokePuff keep it within a byte. Green also sets the shader's phase.
            const Color data{static_cast<unsigned char>(std::trunc(255.0f * puff.age)),
                             static_cast<unsigned char>(puff.hash & 0xFFu),
                             static_cast<unsigned char>(puff.hash >> 24), 255};
            // raylib divides the source rectangle by the texture size, so on a 2 x 2 texture skin
            // 3 spans u 3 to 4; the shader reads the whole part as the skin and the fraction as
            // the place across the quad.
            DrawTexturePro(block.whiteTexture, Rectangle{2.0f * static_cast<float>(skin), 0.0f, 2.0f, 2.0f},
                           Rectangle{at.x, at.y, puff.width, puff.height},
                           Vector2{puff.width * 0.5f, puff.height * 0.5f}, angle, data);
        }
    }
}

void DrawLineTrails(const core::GameState& game, const RenderState& state, const Rectangle& view) {
    for (size_t i = 0; i < kProjectileSlots; ++i) {
        const ProjectileTrail& trail = state.projectileEffects.trails[i];
        const Color c = ColorwayAccent(trail.colorway);
        for (int k = 1; k < trail.count; ++k) {
            const TrailSample& a = Oldest(trail, k - 1);
            const TrailSample& p = Oldest(trail, k);
            // The newer end's life sets the segment's look: f 0.5 gives a 3 unit core of alpha 100
            // inside a 13 unit halo of alpha 20.
            const float f = p.life / kTrailSampleLife;
            if (!(f > 0.0f)) continue;
            const float width = 1.0f + 4.0f * f;
            if (!BoxInView(view, a.position, p.position, width + 5.0f)) continue;
            const int strong = static_cast<int>(200.0f * f);
            DrawLineEx(SmokeAt(a.position), SmokeAt(p.position), width + 10.0f, WithAlpha(c, static_cast<int>(40.0f * f)));
            DrawLineEx(SmokeAt(a.position), SmokeAt(p.position), width,
                       ColorLerp(WithAlpha(c, strong), WithAlpha(WHITE, strong), 0.65f));
        }
        const core::ProjectileSnapshot& projectile = game.projectiles[i];
        // A trail whose projectile is no longer active fades without a connector.
        if (!projectile.active || trail.count <= 0) continue;
        // Joins the newest sample to the rocket's rear, which moves on between samples.
        const core::Vec2 rear = projectile.position - ProjectileDirection(projectile, state.projectileEffects.rockets[i]) * kTrailBehind;
        const core::Vec2 newest = Oldest(trail, trail.count - 1).position;
        if (!BoxInView(view, newest, rear, 10.0f)) continue;
        // Widths 15 and 5 and alphas 40 and 200 equal those of a segment at f 1, so the connector
        // continues a fresh trail without a step.
        DrawLineEx(SmokeAt(newest), SmokeAt(rear), 15.0f, WithAlpha(c, 40));
        DrawLineEx(SmokeAt(newest), SmokeAt(rear), 5.0f, ColorLerp(WithAlpha(c, 200), WithAlpha(WHITE, 200), 0.65f));
    }
}

}  // namespace

const char* SmokeProgramSource() { return kSmokeSource; }

// The hash depends on place and slot but not on life, so a puff grows from 7 to 20 base units as
// it ages while keeping its proportions.
SmokePuff ShapeSmokePuff(float x, float y, float life, uint32_t trailSlot) {
    SmokePuff puff;
    float age = 1.0f - life / kTrailSampleLife;
    float base = kFreshSize + kSizeGrowth * age;
    // A life above kTrailSampleLife would give a negative age and a base below the fresh size, so
    // both are pinned to fresh.
    if (age < 0.0f) {
        age = 0.0f;
        base = kFreshSize;
    }
    puff.age = age;
    // Cells are 1/16 unit wide. Going through int32_t keeps negative coordinates defined, as a
    // negative float cannot be converted straight to unsigned: -0.1 floors to cell -2 and then
    // wraps.
    const uint32_t cx = static_cast<uint32_t>(static_cast<int32_t>(std::floor(16.0f * x)));
    const uint32_t cy = static_cast<uint32_t>(static_cast<int32_t>(std::floor(16.0f * y)));
    puff.hash = EffectHash((cx * 0x9E3779B9u) ^ (cy * 0x85EBCA6Bu) ^ (trailSlot * 0xC2B2AE35u));
    const uint32_t h = puff.hash;
    // Three separate hash bytes scale the size by 0.82 to 1.18, the width by 2.8 to 3.8 and the
    // height by 1.7 to 2.2, so a puff is wider than tall. With all three at 0, a fresh puff is
    // about 16.1 by 9.8.
    const float size = base * (0.82f + 0.36f * static_cast<float>(h & 0xFFu) / 255.0f);
    puff.width = size * (2.8f + static_cast<float>((h >> 8) & 0xFFu) / 255.0f);
    puff.height = size * (1.7f + static_cast<float>((h >> 16) & 0xFFu) / 510.0f);
    return puff;
}

void DrawProjectileTrails(const core::GameState& game, int /*localPlayer*/, const core::Position* /*positions*/,
                          const RenderState& state, const Rectangle& view, float time) {
    const EffectShaderBlock& block = state.effectShaders;
    if (!block.smokeReady) {
        BeginBlendMode(BLEND_ADDITIVE);
        DrawLineTrails(game, state, view);
        EndBlendMode();
        return;
    }
    const float t = std::fmod(time, kSmokeAnimationWrap);
    // The factors must be set before BeginBlendMode, which applies them. Colour blends as usual,
    // while source alpha is added at full weight so that the target's own alpha builds up
    // correctly.
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                              RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    SetShaderValue(block.smokeShader, block.smokeTimeLocation, &t, SHADER_UNIFORM_FLOAT);
    BeginShaderMode(block.smokeShader);
    DrawPuffs(game, state, view);
    EndShaderMode();
    EndBlendMode();
}

}  // namespace infra::render_internal

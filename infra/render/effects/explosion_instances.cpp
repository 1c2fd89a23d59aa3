/*
 * Turns each active explosion near the view into quads, one for the flash and up to one per
 * particle, and draws them all in one additive pass. No particle is stored between frames: its
 * place, size and colour follow from the explosion's state and the particle's index, so the same
 * inputs rebuild the same burst. The quads go through the shape program, or become plain shapes
 * when that is not ready.
 */
#include "infra/render/effects/explosion_instances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "infra/render/effects/effect_hash.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kPi = 3.14159265359f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kDegrees = 57.2957764f;
constexpr float kFlashRise = 0.09f;
constexpr float kAlphaByte = 235.0f;

struct BurstClass {
    float delay, life, lifeSpread;
    float speedBase, speedSpread, drag;
};
// A: fast sparks, B: slower embers, C: drifting motes.
constexpr BurstClass kSparks{0.018f, 0.27f, 0.34f, 2.0f, 5.0f, 4.2f};
constexpr BurstClass kEmbers{0.11f, 0.65f, 0.5f, 0.7f, 2.1f, 3.1f};
constexpr BurstClass kMotes{0.16f, 0.32f, 0.28f, 0.1f, 0.24f, 3.1f};
// Indices 0 to 79 are sparks, 80 to 103 embers, and 104 upward motes.
constexpr int kEmberStart = 80;
constexpr int kMoteStart = 104;
constexpr float kSpeedUnit = 150.0f;

bool InsideGrown(const Rectangle& view, core::Vec2 p, float margin) {
    return p.x >= view.x - margin && p.x <= view.x + view.width + margin && p.y >= view.y - margin &&
           p.y <= view.y + view.height + margin;
}

Color WithAlpha(Color c, unsigned char a) {
    c.a = a;
    return c;
}

void AppendFlash(const ExplosionRenderState& e, Color base, std::vector<ExplosionQuad>& out) {
    const float t = e.age;
    if (!std::isfinite(t) || t < 0.0f || t >= kFlashLife) return;
    const float fade = 1.0f - t / kFlashLife;
    const float alpha = fade * fade * 0.82f;
    float size = 0.0f;
    // The size swells over the first 0.09 s and decays after; the sine reaches 1 just there, so
    // both formulas meet without a jump. At age 0 the size is 4 and the quad 8 wide.
    if (t < kFlashRise) {
        size = 4.0f + 9.0f * std::sin((t / kFlashRise) * kPi * 0.5f) * std::exp(-4.0f * t);
    } else {
        size = 4.0f + 9.0f * std::exp(-4.0f * t);
        if (alpha <= 0.005f) return;
    }
    ExplosionQuad q;
    q.shape = kFlash;
    q.centre = e.position;
    q.width = q.height = 2.0f * size;
    q.rotation = e.seed * 37.0f;
    q.color = WithAlpha(ColorLerp(base, WHITE, 0.3f), static_cast<unsigned char>(alpha * kAlphaByte));
    out.push_back(q);
}

void AppendParticle(const ExplosionRenderState& e, Color base, uint32_t seedKey, int i, const Rectangle& view,
                    std::vector<ExplosionQuad>& out) {
    const uint32_t h = EffectHash(static_cast<uint32_t>(i + 1) * 0x9E3779B9u ^ seedKey);
    // Each k gives the particle a fixed number from 0 up to but not including 1; the 24 bits kept
    // fit a float exactly. Reusing a k repeats the number, so traits that should vary separately
    // need different ones.
    const auto R = [h](uint32_t k) { return static_cast<float>(EffectHash(h + k) >> 8) / 16777216.0f; };
    const bool sparks = i < kEmberStart;
    const BurstClass& c = sparks ? kSparks : (i < kMoteStart ? kEmbers : kMotes);
    const float local = e.age - R(7) * c.delay;
    const float life = c.life + R(11) * c.lifeSpread;
    if (!(local > 0.0f && local < life)) return;

    const float angle = R(1) * kTwoPi;
    core::Vec2 u{std::cos(angle), std::sin(angle)};
    const float openLength = std::hypot(e.openSide.x, e.openSide.y);
    const bool surface = openLength > 0.001f;
    core::Vec2 n{};
    if (surface) {
        n = {e.openSide.x / openLength, e.openSide.y / openLength};
        const float along = u.x * n.x + u.y * n.y;
        if (along < 0.0f) u = u - n * (2.0f * along);  // thrown back out of the surface
    }
    const float s0 = (c.speedBase + c.speedSpread * R(2)) * kSpeedUnit;
    const float slowing = std::exp(-c.drag * local);
    // The distance is the integral of an exponentially decaying speed, so it depends on age and
    // not on frame rate. A spark starting at 300 covers less than 300 / 4.2, about 71 units.
    const float travelled = s0 * (1.0f - slowing) / c.drag;
    const bool motes = i >= kMoteStart;
    float rise = motes ? -1.5f * local - 4.0f * local * local : -14.0f * local - 6.0f * local * local;
    const float riseSpeed = motes ? -1.5f - 8.0f * local : -14.0f - 12.0f * local;
    float sideways = 0.0f;
    if (surface) {
        // q is the part of the rise along the surface normal. When it points into the surface it
        // is taken out, leaving the slide along it: under a ceiling with n = (0, 1), a rise of -10
        // becomes 0.
        const float q = rise * n.y;
        if (q < 0.0f) {
            sideways = -n.x * q;
            rise -= q * n.y;
        }
    }
    const core::Vec2 position{e.position.x + u.x * travelled + sideways, e.position.y + u.y * travelled + rise};
    const core::Vec2 velocity{u.x * s0 * slowing, riseSpeed + u.y * s0 * slowing};

    const float f = std::max(0.0f, 1.0f - local / life);
    const float flicker = sparks ? 1.0f : 0.68f + 0.32f * std::sin(R(9) * kTwoPi + 19.0f * local);
    const float alpha = std::min(1.0f, local / 0.018f) * f * f * flicker;
    if (alpha < 0.005f) return;

    float size = 0.7f + 1.8f * R(4);
    float stretch = 1.0f;
    if (sparks) {
        stretch = std::min(1.0f + s0 * slowing * 0.004f, 4.0f);
        size *= 0.78f;
    }
    const float height = 6.0f * size;
    const float width = stretch * height;
    // The width is at least the height, so as a margin it covers the quad at any rotation.
    if (!InsideGrown(view, position, width)) return;

    ExplosionQuad q;
    q.particle = i;
    // Both tests read the same number: about 12 in 100 become stars, the next 20 diamonds and the
    // rest round.
    q.shape = R(6) < 0.12f ? kStarMote : (R(6) < 0.32f ? kDiamondMote : kRoundMote);
    q.centre = position;
    q.width = width;
    q.height = height;
    q.rotation = std::atan2(velocity.y, velocity.x) * kDegrees;
    const unsigned char a = alpha > 1.0f ? 235 : static_cast<unsigned char>(alpha * kAlphaByte);
    q.color = WithAlpha(ColorLerp(base, WHITE, R(5) < 0.16f ? 0.66f : 0.12f), a);
    out.push_back(q);
}

void DrawQuadWithProgram(const Texture2D& white, const ExplosionQuad& q) {
    // On a texture 2 pixels wide this rectangle gives u from shape to shape + 1, so the program
    // reads the shape from the whole part and the position from the fraction.
    const Rectangle source{2.0f * static_cast<float>(q.shape), 0.0f, 2.0f, 2.0f};
    DrawTexturePro(white, source, Rectangle{q.centre.x, q.centre.y, q.width, q.height},
                   Vector2{q.width * 0.5f, q.height * 0.5f}, q.rotation, q.color);
}

// Without the program: the flash as a tinted disc with a white heart, each
// particle as a small bar along its flight.
void DrawPlainQuad(const ExplosionQuad& q) {
    const Vector2 centre{q.centre.x, q.centre.y};
    if (q.shape == kFlash) {
        DrawCircleV(centre, q.width * 0.3f, q.color);
        DrawCircleV(centre, q.width * 0.15f, WithAlpha(WHITE, q.color.a));
        return;
    }
    const float w = q.width * 0.5f;
    const float h = q.height * 0.35f;
    DrawRectanglePro(Rectangle{centre.x, centre.y, w, h}, Vector2{w * 0.5f, h * 0.5f}, q.rotation, q.color);
}

}  // namespace

void BuildExplosionQuads(const ExplosionRenderState& e, int budget, const Rectangle& view,
                         std::vector<ExplosionQuad>& out) {
    const Color base = ColorwayAccent(e.colorway);
    AppendFlash(e, base, out);
    const float t = e.age;
    if (!std::isfinite(t) || t < 0.0f || t >= kExplosionInstanceLife) return;
    const int n = std::clamp(budget, 0, kBurstParticles);
    // The sign is dropped and steps finer than 1/4096 are lost: 0.5 and -0.5 both give 2048.
    const uint32_t seedKey = static_cast<uint32_t>(static_cast<int64_t>(std::fabs(e.seed) * 4096.0f));
    // A smaller budget spreads its picks over the full index range, so the particle classes thin
    // out together; at half the full count every second index is used. A budget of 0 never reaches
    // the division.
    for (int k = 0; k < n; ++k) AppendParticle(e, base, seedKey, k * kBurstParticles / n, view, out);
}

void DrawExplosionInstances(RenderState& state, const Rectangle& view,
                            const std::array<ExplosionRenderState, kExplosionInstances>& instances) {
    const EffectShaderBlock& block = state.effectShaders;
    const int budget = state.quality.particlesEnabled ? kBurstParticles : kReducedBurstParticles;
    // Kept between calls to reuse its memory; being shared, it allows one caller at a time.
    static std::vector<ExplosionQuad> quads;
    quads.clear();
    for (const ExplosionRenderState& e : instances) {
        if (e.active && InsideGrown(view, e.position, kExplosionCullMargin)) BuildExplosionQuads(e, budget, view, quads);
    }
    if (quads.empty()) return;
    BeginBlendMode(BLEND_ADDITIVE);
    // Like every effect whose program did not build, the burst falls back to plain shapes rather than vanishing.
    if (block.explosionReady) {
        BeginShaderMode(block.explosionShader);
        for (const ExplosionQuad& q : quads) DrawQuadWithProgram(block.whiteTexture, q);
        EndShaderMode();
    } else {
        for (const ExplosionQuad& q : quads) DrawPlainQuad(q);
    }
    EndBlendMode();
}

}  // namespace infra::render_internal

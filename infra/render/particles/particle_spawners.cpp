/*
 * Fills the debris pool with bursts of particles for game events. Each spawner draws random
 * values, sets up a particle at the given position and hands it to AppendDebris, whose result is
 * ignored: once the pool is full, the rest of a burst is dropped. Later motion, fading and removal
 * follow from the fields set here. World y grows downwards, so a negative vertical velocity throws
 * a particle up.
 */
#include "infra/render/particles/particle_spawners.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "infra/render/particles/debris_pool.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kDegreesToRadians = 0.0174532924f;
constexpr size_t kDeathRoomNeeded = 10;

// Whole numbers, both ends included. Finer values come from scaling: 0.01f * Random(0, 20) gives 0
// to 0.2 in steps of 0.01.
float Random(int low, int high) { return static_cast<float>(GetRandomValue(low, high)); }

// 0 degrees points right and 90 points down, so angles between 180 and 360 lead upwards.
core::Vec2 Direction(float degrees) {
    const float a = degrees * kDegreesToRadians;
    return {std::cos(a), std::sin(a)};
}

// The count of a burst: the quotient truncated towards zero, then clamped.
int BurstCount(float speed, float per, int low, int high) {
    // For landing dust (50 per particle, 8 to 14), a speed of 620 gives 12, 300 gives 6 and is
    // raised to 8, and 1000 gives 20 and is cut to 14.
    const float quotient = std::trunc(speed / per);
    if (!(quotient >= static_cast<float>(low))) return low;  // NaN too
    // Compared as a float first, so a huge or infinite quotient never reaches the cast to int.
    return quotient > static_cast<float>(high) ? high : static_cast<int>(quotient);
}

// Fields that a spawner leaves alone keep the defaults of DebrisParticle.
DebrisParticle Spawned(core::Vec2 position) {
    DebrisParticle p;
    p.position = position;
    return p;
}

// Both values start equal because drawing fades by life / maxLife: a new particle begins at its
// full alpha.
void SetLife(DebrisParticle& p, float life) {
    p.life = life;
    p.maxLife = life;
}

struct SparkType {
    Color color;
    float sizeMin, sizeMax;
    float lifeMin, lifeMax;
    int threshold;  // cumulative weight out of 100
};

// The thresholds give chances of 40, 30, 20 and 10 percent. They must ascend and end at 100,
// because the search in SpawnWallSparks has no other bound. SpawnGroundFrictionSparks picks the
// colours by index with the same limits written out, so a change of order or weight has to be made
// there too.
constexpr std::array<SparkType, 4> kWallSparkTypes{{
    {{255, 255, 240, 255}, 0.8f, 1.2f, 0.08f, 0.15f, 40},
    {{255, 180, 60, 255}, 1.0f, 1.8f, 0.10f, 0.18f, 70},
    {{255, 80, 20, 255}, 1.4f, 2.2f, 0.12f, 0.20f, 90},
    {{200, 40, 10, 180}, 2.0f, 3.0f, 0.30f, 0.50f, 100},
}};

constexpr std::array<Color, 3> kLandingSparkPalette{{{255, 240, 220, 255}, {255, 214, 128, 255}, {150, 228, 255, 255}}};
constexpr std::array<Color, 3> kDeathSparkPalette{{{255, 255, 240, 255}, {255, 220, 100, 255}, {255, 160, 50, 255}}};
constexpr std::array<Color, 4> kDebrisPalette{
    {{255, 178, 92, 255}, {255, 110, 78, 255}, {214, 228, 255, 255}, {140, 170, 255, 255}}};

constexpr Color kJumpDust{255, 255, 255, 120};
constexpr Color kLandingDust{220, 220, 225, 100};
constexpr Color kDeathSmoke{80, 75, 70, 80};

}  // namespace

void SpawnJumpDust(RenderState& state, core::Vec2 position) {
    for (int i = 0; i < 6; ++i) {
        DebrisParticle p = Spawned(position);
        p.velocity = {Random(-40, 40), Random(-70, -20)};
        // Ten to eighteen steps of 1/60 s, about 0.17 to 0.3 s.
        SetLife(p, Random(10, 18) / 60.0f);
        p.size = Random(3, 6);
        p.gravityScale = 0.55f;
        p.elasticity = 0.12f;
        p.rounded = true;
        p.color = kJumpDust;
        AppendDebris(state, p);
    }
}

void SpawnLandingDust(RenderState& state, core::Vec2 position, float fallSpeed) {
    const int count = BurstCount(fallSpeed, 50.0f, 8, 14);
    for (int i = 0; i < count; ++i) {
        // Alternating sides split the dust evenly whenever the count is even.
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        DebrisParticle p = Spawned(position);
        const float outward = Random(20, 80) * side;
        // The jitter of 15 is smaller than the least outward speed of 20, so a mote keeps to its
        // side with at least 5 units per second.
        p.velocity = {outward + Random(-15, 15), Random(-35, -8)};
        SetLife(p, 0.2f + 0.01f * Random(0, 20));
        p.size = 4.0f + 0.1f * Random(0, 40);
        p.gravityScale = 0.15f;
        p.rounded = true;
        p.color = kLandingDust;
        AppendDebris(state, p);
    }
}

void SpawnLandingSparks(RenderState& state, core::Vec2 position, float fallSpeed) {
    const int count = BurstCount(fallSpeed, 70.0f, 4, 10);
    for (int i = 0; i < count; ++i) {
        DebrisParticle p = Spawned(position);
        // The upper fan, leaving out the 20 degrees nearest the ground on each side.
        const core::Vec2 dir = Direction(Random(200, 340));
        // A fall at 500 adds 90, for speeds of 150 to 260.
        const float speed = Random(60, 170) + 0.18f * fallSpeed;
        p.velocity = {dir.x * speed, dir.y * speed};
        SetLife(p, 0.12f + 0.01f * Random(0, 6));
        p.size = 1.4f + 0.1f * Random(0, 8);
        p.rotation = Random(0, 359);
        p.spin = Random(-900, 900);
        p.gravityScale = 0.75f;
        p.elasticity = 0.18f;
        // The upper bound is the palette's last index and must follow its size.
        p.color = kLandingSparkPalette[static_cast<size_t>(GetRandomValue(0, 2))];
        AppendDebris(state, p);
    }
}

void SpawnWallSparks(RenderState& state, core::Vec2 position, bool wallOnLeft, float slideSpeed) {
    const int count = BurstCount(slideSpeed, 55.0f, 6, 12);
    for (int i = 0; i < count; ++i) {
        DebrisParticle p = Spawned(position);
        // The two fans mirror each other (180 - 60 = 120, 180 + 50 = 230) and both point away from
        // the wall. The push below has the same sign, so it widens the distance further.
        const core::Vec2 dir = Direction(wallOnLeft ? Random(-50, 60) : Random(120, 230));
        const float speed = Random(80, 220) + 0.2f * slideSpeed;
        const float push = wallOnLeft ? 25.0f : -25.0f;
        p.velocity = {dir.x * speed + push, dir.y * speed};
        // A roll of 75 passes the thresholds 40 and 70 and stops at 90, which is kind 2.
        const int roll = GetRandomValue(1, 100);
        size_t kind = 0;
        while (roll > kWallSparkTypes[kind].threshold) ++kind;
        const SparkType& type = kWallSparkTypes[kind];
        // Picks one of eleven even steps within the type's range: for kind 0, a draw of 5 gives
        // 0.8 + 0.4 * 0.5 = 1.0.
        p.size = type.sizeMin + (type.sizeMax - type.sizeMin) * 0.1f * Random(0, 10);
        SetLife(p, type.lifeMin + (type.lifeMax - type.lifeMin) * 0.1f * Random(0, 10));
        p.rotation = Random(0, 359);
        p.spin = Random(-1200, 1200);
        p.gravityScale = 0.8f;
        p.elasticity = kind == 3 ? 0.18f : 0.12f;
        p.color = type.color;
        AppendDebris(state, p);
    }
}

void SpawnDeathExplosion(RenderState& state, core::Vec2 position, core::Vec2 velocity, Color color) {
    // The whole burst is 23 particles, but 10 free places are enough to start. The order of the
    // loops then decides what is lost: with 15 places, all ten chips and five of the eight glowing
    // motes appear, and no smoke.
    if (DebrisRoom(state) < kDeathRoomNeeded) return;
    const Color dark{static_cast<unsigned char>(color.r / 2), static_cast<unsigned char>(color.g / 2),
                     static_cast<unsigned char>(color.b / 2), 255};
    for (int i = 0; i < 10; ++i) {
        DebrisParticle p = Spawned(position);
        const core::Vec2 dir = Direction(Random(0, 359));
        const float speed = Random(120, 300);
        // The pieces carry on with 40 percent of the given velocity, plus a constant upward kick.
        p.velocity = {dir.x * speed + 0.4f * velocity.x, dir.y * speed + 0.4f * velocity.y - 50.0f};
        SetLife(p, 0.4f + 0.01f * Random(0, 30));
        p.size = Random(2, 5);
        p.rotation = Random(0, 359);
        p.spin = Random(-800, 800);
        p.gravityScale = 1.0f;
        p.elasticity = 0.35f;
        // Five chips in the darkened colour and five in the given one, which keeps its own alpha.
        p.color = i % 2 == 0 ? dark : color;
        AppendDebris(state, p);
    }
    for (int i = 0; i < 8; ++i) {
        DebrisParticle p = Spawned(position);
        const core::Vec2 dir = Direction(Random(0, 359));
        const float speed = Random(60, 200);
        p.velocity = {dir.x * speed + 0.4f * velocity.x, dir.y * speed + 0.4f * velocity.y - 30.0f};
        SetLife(p, 0.15f + 0.01f * Random(0, 15));
        p.size = Random(1, 2);
        p.gravityScale = 0.6f;
        p.elasticity = 0.15f;
        p.rounded = true;
        p.color = kDeathSparkPalette[static_cast<size_t>(GetRandomValue(0, 2))];
        AppendDebris(state, p);
    }
    for (int i = 0; i < 5; ++i) {
        DebrisParticle p = Spawned(position);
        const core::Vec2 dir = Direction(Random(0, 359));
        const float speed = Random(15, 50);
        // Smoke always rises, whichever way its angle points.
        p.velocity = {dir.x * speed, -std::fabs(dir.y * speed) - 40.0f};
        SetLife(p, 0.5f + 0.01f * Random(0, 30));
        p.size = 5.0f + 0.1f * Random(0, 30);
        // A negative scale turns gravity round: -0.1 * 420 speeds the smoke upwards by 42 units
        // per second squared.
        p.gravityScale = -0.1f;
        p.rounded = true;
        p.color = kDeathSmoke;
        AppendDebris(state, p);
    }
}

void SpawnDebris(RenderState& state, core::Vec2 position) {
    for (int i = 0; i < 12; ++i) {
        DebrisParticle p = Spawned(position);
        const core::Vec2 dir = Direction(Random(0, 359));
        const float speed = Random(50, 220);
        // The constant 40 shifts an otherwise even ring of directions upwards.
        p.velocity = {dir.x * speed, dir.y * speed - 40.0f};
        SetLife(p, Random(18, 34) / 60.0f);
        p.size = Random(2, 4);
        p.rotation = Random(0, 359);
        p.spin = Random(-540, 540);
        p.gravityScale = 0.85f;
        p.elasticity = 0.35f;
        p.color = kDebrisPalette[static_cast<size_t>(GetRandomValue(0, 3))];
        AppendDebris(state, p);
    }
}

void SpawnGroundFrictionSparks(RenderState& state, core::Vec2 position, float speed, bool movingRight) {
    const int count = BurstCount(speed, 80.0f, 3, 8);
    // Sparks fly back, against the direction of travel.
    const float sign = movingRight ? -1.0f : 1.0f;
    for (int i = 0; i < count; ++i) {
        DebrisParticle p = Spawned(position);
        const float a = Random(60, 180);
        // At a speed of 400 the backward part is 120 to 240. For any speed from zero up it is at
        // least 60, so the jitter of 30 cannot turn a spark forwards.
        p.velocity.x = (a + 0.15f * speed) * sign + Random(-30, 30);
        p.velocity.y = Random(-140, -40);
        p.rotation = Random(0, 359);
        p.spin = Random(-1200, 1200);
        const int roll = GetRandomValue(1, 100);
        p.size = 0.8f + 0.1f * Random(0, 15);
        // Nine in ten are short flashes of 0.08 to 0.2 s; the rest glow for 0.3 to 0.5 s in the
        // last colour of the table. The size is drawn independently of the colour, unlike in
        // SpawnWallSparks.
        if (roll <= 90) {
            SetLife(p, 0.08f + 0.01f * Random(0, 12));
            p.color = roll <= 40 ? kWallSparkTypes[0].color : roll <= 70 ? kWallSparkTypes[1].color : kWallSparkTypes[2].color;
        } else {
            SetLife(p, 0.30f + 0.01f * Random(0, 20));
            p.color = kWallSparkTypes[3].color;
        }
        p.gravityScale = 0.8f;
        p.elasticity = 0.12f;
        AppendDebris(state, p);
    }
}

}  // namespace infra::render_internal

// The debris pool headless: its limit, the burst sizes, the 60 Hz step over a
// real tile map and the randoms a full pool still draws.
#include <gtest/gtest.h>

#include <memory>

#include "core/game_map.h"
#include "infra/render/particles/debris_pool.h"
#include "infra/render/particles/particle_spawners.h"
#include "infra/render/state/render_state.h"

namespace {

using infra::render_internal::DebrisParticle;
using infra::render_internal::RenderState;
namespace ri = infra::render_internal;

constexpr int kFloorRow = 10;                  // tiles y 320..352
constexpr float kFloorTop = kFloorRow * 32.0f;

std::unique_ptr<RenderState> FreshState() { return std::make_unique<RenderState>(); }

// One solid row spans the whole map width, so a particle over any column meets the same floor at y
// = 320. The other rows stay as GameMap creates them.
core::GameMap FloorMap() {
    core::GameMap map;
    for (int x = 0; x < map.width; ++x) map.SetTile(x, kFloorRow, core::TileType::Solid, 0);
    return map;
}

// Sets life and maxLife to the same value, so the particle starts with its full life. Velocity,
// gravityScale and the flags keep the struct's defaults, and a test sets just those it exercises.
// The default of 5 seconds outlasts the few steps run here.
DebrisParticle Still(core::Vec2 position, float life = 5.0f) {
    DebrisParticle p;
    p.position = position;
    p.life = life;
    p.maxLife = life;
    p.size = 1.0f;
    return p;
}

// assign replaces what the pool held, so a case starts with exactly this many particles whatever
// the one before it left. They sit at (100, 100), apart from the spawn points used below, which
// lets a position tell old from new.
void FillPool(RenderState& state, size_t count) {
    state.debris.assign(count, Still({100.0f, 100.0f}));
}

TEST(DebrisPoolLimit, SpawnersAppendUpTo1024AndTheDeathBurstNeedsRoomForTen) {
    auto state = FreshState();
    // Room for four: the first dust burst is cut short at the limit instead of being refused, and
    // the second finds no room.
    FillPool(*state, 1020);
    ri::SpawnJumpDust(*state, {50.0f, 50.0f});
    EXPECT_EQ(state->debris.size(), 1024u);
    ri::SpawnJumpDust(*state, {50.0f, 50.0f});
    EXPECT_EQ(state->debris.size(), 1024u);
    // The dust that made it in comes after the older particles.
    EXPECT_EQ(state->debris[1020].position.x, 50.0f);
    EXPECT_TRUE(state->debris[1023].rounded);

    struct Case {
        size_t before;
        size_t after;
    };
    // 1015 leaves nine places, one too few, and nothing is added. 1014 leaves ten, which are
    // filled. An empty pool takes the whole burst of 23.
    for (const Case c : {Case{1015, 1015}, Case{1014, 1024}, Case{0, 23}}) {
        FillPool(*state, c.before);
        ri::SpawnDeathExplosion(*state, {10.0f, 10.0f}, {0.0f, 0.0f}, Color{200, 100, 50, 255});
        EXPECT_EQ(state->debris.size(), c.after) << "room " << 1024 - c.before;
    }
    // Room 10 takes exactly the ten armour chips, dark and plain by turns.
    FillPool(*state, 1014);
    // The odd blue of 51 shows that halving truncates: 25.5 becomes 25. The alpha of 128 tells the
    // chips apart, since a dark one is forced to 255 and a plain one keeps 128.
    ri::SpawnDeathExplosion(*state, {10.0f, 10.0f}, {0.0f, 0.0f}, Color{200, 100, 51, 128});
    EXPECT_FALSE(state->debris[1014].rounded);
    EXPECT_EQ(state->debris[1014].color.b, 25);
    EXPECT_EQ(state->debris[1014].color.a, 255);
    EXPECT_EQ(state->debris[1015].color.a, 128);
}

TEST(DebrisPoolBursts, CountsFollowTheSpeedWithinTheirLimits) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, which gives spawners
        // with different parameters one signature.
        void (*spawn)(RenderState&, float);
        float speed;
        size_t count;
    };
    const Case cases[] = {
        {"landing dust", [](RenderState& s, float v) { ri::SpawnLandingDust(s, {0, 0}, v); }, 300.0f, 8},
        {"landing dust", [](RenderState& s, float v) { ri::SpawnLandingDust(s, {0, 0}, v); }, 549.0f, 10},
        {"landing dust", [](RenderState& s, float v) { ri::SpawnLandingDust(s, {0, 0}, v); }, 1000.0f, 14},
        {"landing sparks", [](RenderState& s, float v) { ri::SpawnLandingSparks(s, {0, 0}, v); }, 100.0f, 4},
        {"landing sparks", [](RenderState& s, float v) { ri::SpawnLandingSparks(s, {0, 0}, v); }, 1000.0f, 10},
        {"wall sparks", [](RenderState& s, float v) { ri::SpawnWallSparks(s, {0, 0}, true, v); }, 100.0f, 6},
        {"wall sparks", [](RenderState& s, float v) { ri::SpawnWallSparks(s, {0, 0}, false, v); }, 1000.0f, 12},
        {"friction sparks", [](RenderState& s, float v) { ri::SpawnGroundFrictionSparks(s, {0, 0}, v, true); }, 100.0f, 3},
        {"friction sparks", [](RenderState& s, float v) { ri::SpawnGroundFrictionSparks(s, {0, 0}, v, true); }, 500.0f, 6},
        {"friction sparks", [](RenderState& s, float v) { ri::SpawnGroundFrictionSparks(s, {0, 0}, v, true); }, 2000.0f, 8},
    };
    for (const Case& c : cases) {
        // A new state for each case, so the pool's size is the count of this burst alone.
        auto state = FreshState();
        c.spawn(*state, c.speed);
        EXPECT_EQ(state->debris.size(), c.count) << c.name << " at " << c.speed;
        for (const DebrisParticle& p : state->debris) {
            EXPECT_EQ(p.life, p.maxLife);
            EXPECT_FALSE(p.hasPrevious);
            // Even the bursts named sparks leave this flag unset, so their particles are not the
            // kind that dies on touching the floor.
            EXPECT_FALSE(p.spark);
        }
    }
    // Sparks off a wall on the robot's left fly towards +x; friction sparks of
    // a robot moving right fly back towards -x.
    auto state = FreshState();
    SetRandomSeed(7);
    ri::SpawnWallSparks(*state, {0, 0}, true, 400.0f);
    for (const DebrisParticle& p : state->debris) EXPECT_GT(p.velocity.x, 0.0f);
    // The wall sparks fly towards +x and would fail the loop below if they stayed.
    state->debris.clear();
    ri::SpawnGroundFrictionSparks(*state, {0, 0}, 400.0f, true);
    for (const DebrisParticle& p : state->debris) {
        EXPECT_LT(p.velocity.x, 0.0f);
        EXPECT_LT(p.velocity.y, 0.0f);
    }
}

TEST(DebrisPoolStep, ATenthOfASecondRunsThreeStepsAndTheRestWaits) {
    auto state = FreshState();
    const core::GameMap map = FloorMap();
    DebrisParticle p = Still({100.0f, 100.0f});
    p.velocity = {60.0f, 0.0f};  // one unit a step, no gravity
    state->debris.push_back(p);
    // 0.1 s holds six steps of 1/60 s, yet x moves by three units and debrisStepTime ends at 0:
    // the surplus 0.05 s is dropped, not carried over.
    ri::StepDebrisPool(*state, 0.1f, map);
    EXPECT_NEAR(state->debris[0].position.x, 103.0f, 1e-3f);
    EXPECT_NEAR(state->debris[0].previousPosition.x, 102.0f, 1e-3f);
    EXPECT_TRUE(state->debris[0].hasPrevious);
    EXPECT_NEAR(state->debrisStepTime, 0.0f, 1e-6f);
    // Less than a step is kept for the next frame; a negative step adds nothing.
    ri::StepDebrisPool(*state, 0.01f, map);
    ri::StepDebrisPool(*state, -1.0f, map);
    EXPECT_NEAR(state->debris[0].position.x, 103.0f, 1e-3f);
    EXPECT_NEAR(state->debrisStepTime, 0.01f, 1e-6f);
    // 0.01 kept plus 0.01 new makes 0.02, enough for one step of 0.01667, and about 0.00333
    // remains.
    ri::StepDebrisPool(*state, 0.01f, map);
    EXPECT_NEAR(state->debris[0].position.x, 104.0f, 1e-3f);
    EXPECT_NEAR(state->debrisStepTime, 0.02f - 1.0f / 60.0f, 1e-6f);

    ri::ClearDebrisPool(*state);
    EXPECT_TRUE(state->debris.empty());
    EXPECT_EQ(state->debrisStepTime, 0.0f);
}

TEST(DebrisPoolStep, DeadParticlesLeaveInTheirStepAndTheOthersKeepTheirOrder) {
    auto state = FreshState();
    const core::GameMap map = FloorMap();
    // The middle particle's 0.01 s of life is shorter than one step of about 0.0167 s, so it runs
    // out during the single step below.
    for (float x : {10.0f, 20.0f, 30.0f}) state->debris.push_back(Still({x, 100.0f}, x == 20.0f ? 0.01f : 1.0f));
    ri::StepDebrisPool(*state, 1.0f / 60.0f, map);
    ASSERT_EQ(state->debris.size(), 2u);
    EXPECT_EQ(state->debris[0].position.x, 10.0f);
    EXPECT_EQ(state->debris[1].position.x, 30.0f);
}

TEST(DebrisPoolStep, ASparkDiesOnTheFloorWhereAChipBounces) {
    auto state = FreshState();
    const core::GameMap map = FloorMap();
    DebrisParticle spark = Still({100.0f, kFloorTop - 2.0f});
    spark.spark = true;
    spark.velocity = {0.0f, 600.0f};  // ten units into the floor this step
    // Copied before the flag is cleared, so both start with the same position and velocity and
    // differ in just spark and elasticity.
    DebrisParticle chip = spark;
    chip.spark = false;
    chip.elasticity = 0.5f;
    state->debris = {spark, chip};
    ri::StepDebrisPool(*state, 1.0f / 60.0f, map);
    ASSERT_EQ(state->debris.size(), 1u);
    EXPECT_FALSE(state->debris[0].spark);
    EXPECT_LT(state->debris[0].position.y, kFloorTop);
    EXPECT_LT(state->debris[0].velocity.y, 0.0f);  // thrown back up
    // The step's time comes off first, then the bounce costs 4 %: 4.9833 * 0.96 = 4.784. The other
    // order would give 4.7833, which the tolerance rejects.
    EXPECT_NEAR(state->debris[0].life, (5.0f - 1.0f / 60.0f) * 0.96f, 1e-4f);
}

TEST(DebrisPoolStep, AParticleRestingOnTheFloorKeepsNoFallSpeedAndSlidesToAStop) {
    auto state = FreshState();
    const core::GameMap map = FloorMap();
    DebrisParticle p = Still({100.0f, kFloorTop - 0.05f});
    p.velocity = {120.0f, 0.0f};
    // With gravity on, each step would build up fall speed unless the contact with the floor
    // removed it again.
    p.gravityScale = 1.0f;
    p.spin = 100.0f;
    state->debris.push_back(p);
    float vx = p.velocity.x;
    float spin = p.spin;
    for (int step = 0; step < 5; ++step) {
        ri::StepDebrisPool(*state, 1.0f / 60.0f, map);
        ASSERT_EQ(state->debris.size(), 1u);
        const DebrisParticle& now = state->debris[0];
        EXPECT_EQ(now.velocity.y, 0.0f) << "step " << step;
        EXPECT_NEAR(now.velocity.x, vx * 0.82f, vx * 1e-4f) << "step " << step;
        EXPECT_NEAR(now.spin, spin * 0.78f, 1e-3f);
        // The next step is compared with the values just measured, so rounding does not add up: x
        // speed goes 120, 98.4, 80.69 and spin 100, 78, 60.84.
        vx = now.velocity.x;
        spin = now.spin;
    }
}

TEST(DebrisPoolRandoms, AFullPoolStillDrawsEveryRandomOfAFrictionBurst) {
    // The value GetRandomValue gives after a burst, from the same seed.
    const auto nextAfterBurst = [](RenderState& state) {
        // Both runs start from the same seed, so the number drawn after the burst shows whether
        // they used up the same stretch of the sequence. A full pool that skipped draws would
        // shift later random values.
        SetRandomSeed(1234);
        ri::SpawnGroundFrictionSparks(state, {0.0f, 0.0f}, 400.0f, false);
        return GetRandomValue(0, 1 << 30);
    };
    auto empty = FreshState();
    auto full = FreshState();
    FillPool(*full, 1024);
    const int afterAdding = nextAfterBurst(*empty);
    const int afterDropping = nextAfterBurst(*full);
    EXPECT_EQ(empty->debris.size(), 5u);
    EXPECT_EQ(full->debris.size(), 1024u);
    EXPECT_EQ(afterDropping, afterAdding);
    // Without any burst the sequence would be elsewhere.
    SetRandomSeed(1234);
    // The control: if the burst drew no randoms at all, the two values above would match for no
    // good reason.
    EXPECT_NE(GetRandomValue(0, 1 << 30), afterAdding);
}

}  // namespace

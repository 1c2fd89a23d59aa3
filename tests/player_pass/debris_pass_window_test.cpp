// The debris pass in a real window: where a particle is drawn between its
// last two steps, how its fading, streak and culling margin look, and the
// additive pass of the sparks.
#include <gtest/gtest.h>

#include "infra/render/particles/debris_drawing.h"
#include "infra/render/particles/debris_pool.h"
#include "tests/player_pass/player_pass_fixture.h"

namespace player_pass_test {
namespace {

using infra::render_internal::DebrisParticle;

constexpr Color kGround{20, 24, 32, 255};
constexpr Color kWhite{250, 250, 250, 255};

DebrisParticle Particle(core::Vec2 at, float size, Color color) {
    DebrisParticle p;
    p.position = at;
    p.size = size;
    p.color = color;
    p.life = 1.0f;
    p.maxLife = 1.0f;
    return p;
}

class DebrisPoolPass : public PlayerPassWindow {
protected:
    Image Draw(const Rectangle& view) {
        BeginDrawing();
        ClearBackground(kGround);
        BeginMode2D(state->camera);
        infra::render_internal::DrawDebrisParticles(*state, view);
        EndMode2D();
        Image image = Capture();
        EndDrawing();
        return image;
    }
};

TEST_F(DebrisPoolPass, ParticlesAreDrawnBetweenTheirStepsFadedStreakedAndCulledByFourSizes) {
    DebrisParticle fresh = Particle({360.0f, 280.0f}, 4.0f, kWhite);  // no step yet
    DebrisParticle stepped = Particle({440.0f, 280.0f}, 3.0f, kWhite);
    stepped.hasPrevious = true;
    stepped.previousPosition = {420.0f, 280.0f};
    DebrisParticle fading = Particle({360.0f, 320.0f}, 4.0f, kWhite);
    fading.life = 0.5f;
    DebrisParticle fast = Particle({440.0f, 330.0f}, 2.0f, kWhite);
    fast.rounded = true;
    fast.velocity = {1000.0f, 0.0f};  // 12 units of streak, held at 8
    DebrisParticle slow = Particle({400.0f, 360.0f}, 3.0f, kWhite);
    slow.rounded = true;
    slow.velocity = {50.0f, 0.0f};
    DebrisParticle spark = Particle({480.0f, 360.0f}, 3.0f, Color{100, 0, 0, 255});
    spark.spark = true;
    // The view starts at x = 309: a chip of size 2 at 300 lies beyond its
    // margin of 8, one at 302 just inside.
    DebrisParticle culled = Particle({300.0f, 380.0f}, 2.0f, kWhite);
    DebrisParticle kept = Particle({302.0f, 400.0f}, 2.0f, kWhite);
    state->debris = {fresh, stepped, fading, fast, slow, spark, culled, kept};
    state->debrisStepTime = 0.5f * infra::render_internal::kDebrisStep;

    const Rectangle visible = View();
    const Rectangle view{309.0f, visible.y, visible.x + visible.width - 309.0f, visible.height};
    const Image shot = Draw(view);
    const auto lit = [](Color c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    struct Probe {
        const char* what;
        core::Vec2 at;
        bool lit;
    };
    const Probe probes[] = {
        {"a fresh particle at its spawn point", {360.0f, 280.0f}, true},
        {"a stepped one half-way between its steps", {430.0f, 280.0f}, true},
        {"not at its last position", {440.0f, 280.0f}, false},
        {"nor at its previous one", {420.0f, 280.0f}, false},
        {"a fast mote's streak behind it", {434.0f, 330.0f}, true},
        {"no streak beyond 8 units", {430.0f, 330.0f}, false},
        {"a slow mote's disc", {400.0f, 360.0f}, true},
        {"and no streak behind it", {395.0f, 360.0f}, false},
        {"a chip beyond four sizes of the view", {300.0f, 380.0f}, false},
        {"a chip within them", {302.0f, 400.0f}, true},
    };
    for (const Probe& p : probes) EXPECT_EQ(lit(At(shot, p.at)), p.lit) << p.what;
    // Half its life gone, half its alpha; a spark adds its colour to the ground.
    EXPECT_TRUE(zm_test::ColorNear(At(shot, {360.0f, 320.0f}), Color{135, 137, 141, 255}, 6));
    EXPECT_TRUE(zm_test::ColorNear(At(shot, {480.0f, 360.0f}), Color{120, 24, 32, 255}, 4));
    UnloadImage(shot);
}

}  // namespace
}  // namespace player_pass_test

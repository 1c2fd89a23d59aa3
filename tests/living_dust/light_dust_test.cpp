/*
 * Draws light dust for one layer plane at a time through the fixture and checks the draw lists,
 * the particle pools and, in the later tests, the pixels. A test sets the lights and rules, draws
 * at a chosen scene time, then reads the result. Particles outlive a draw: with a state passed
 * they sit in its dust member, with a null one in the state that LivingWorldDustState(nullptr)
 * returns. A test therefore clears that store when a new setup must start empty, and keeps it when
 * it follows particles over time. In pools, index 0 is the background, 1 the terrain and 2 the
 * foreground.
 */
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

#include "tests/living_dust/dust_fixture.h"

namespace dust_test {
namespace {

using application::LayerPlane;

uint32_t Total(const ri::DustPlaneDraw& draw) { return draw.moteCount; }

// Probes both sides of each limit: radii 16 and 2048 still give dust, 15 and 2049 do not. The low
// byte of the colour is its alpha, so 0xFFFFFFFE is one step short of opaque and gives none.
TEST_F(DustTest, LightsOutsideTheirRangeOrNotOpaqueGiveNoDust) {
    struct Case {
        float radius;
        uint32_t color;
        bool dust;
    };
    const Case cases[] = {{15.0f, 0xFFFFFFFFu, false}, {2049.0f, 0xFFFFFFFFu, false}, {100.0f, 0xFFFFFFFEu, false},
                          {16.0f, 0xFFFFFFFFu, true},  {2048.0f, 0xFFFFFFFFu, true},  {100.0f, 0xFFFFFFFFu, true}};
    for (const Case& c : cases) {
        ForgetFallback();
        visual.lights = {Light(-40.0f, 0.0f, c.radius, 0, c.color)};
        const uint32_t motes = Total(Plane(LayerPlane::Terrain, 1.0f, &state));
        EXPECT_EQ(motes > 0, c.dust) << c.radius << " " << std::hex << c.color;
        // The next case draws at the same time with the same state, so particles left from this
        // one could be counted as its dust.
        state.dust.reset();
    }
}

TEST_F(DustTest, LayerLightsLightOnlyTheirPlaneAndStaticLightsOnlyTheTerrain) {
    visual.lights = {Light(-40.0f, 0.0f, 120.0f)};
    EXPECT_EQ(Total(Plane(LayerPlane::Background, 1.0f, nullptr)), 0u);
    EXPECT_EQ(Total(Plane(LayerPlane::Foreground, 1.0f, nullptr)), 0u);
    EXPECT_GT(Total(Plane(LayerPlane::Terrain, 1.0f, nullptr)), 0u);

    // The draws above used a null state, so their particles are in the fallback state and must go
    // before the light moves to another layer.
    ForgetFallback();
    visual.lights = {Light(-40.0f, 0.0f, 120.0f, kBackgroundLayer)};
    EXPECT_GT(Total(Plane(LayerPlane::Background, 1.0f, nullptr)), 0u);
    EXPECT_EQ(Total(Plane(LayerPlane::Terrain, 1.0f, nullptr)), 0u);
    EXPECT_EQ(Total(Plane(LayerPlane::Foreground, 1.0f, nullptr)), 0u);
    // A hidden layer lights nothing.
    ForgetFallback();
    visual.layers[0].hiddenInGame = true;
    EXPECT_EQ(Total(Plane(LayerPlane::Background, 1.0f, nullptr)), 0u);
}

TEST_F(DustTest, PointLightsReachTheTerrainOnlyAndNeedARadius) {
    const ri::PointLightData lit = PointLights({{-60.0f, 0.0f, 90.0f, 1.0f}});
    EXPECT_GT(Total(Plane(LayerPlane::Terrain, 1.0f, &state, lit)), 0u);
    EXPECT_EQ(Total(Plane(LayerPlane::Background, 1.0f, &state, lit)), 0u);
    // Without the reset, motes of the light with a radius could still be there when the one with
    // radius 0 is tested.
    state.dust.reset();
    const ri::PointLightData none = PointLights({{-60.0f, 0.0f, 0.0f, 1.0f}});
    EXPECT_EQ(Total(Plane(LayerPlane::Terrain, 1.0f, &state, none)), 0u);
}

// One state is kept for ten frames 0.1 s apart, so the cap is tested against particles carried
// over as well as new ones.
TEST_F(DustTest, PerLightCapHoldsForEveryLightOverFrames) {
    rules.dustPerLight = 2;
    visual.lights = {Light(-100.0f, -20.0f, 80.0f), Light(0.0f, -40.0f, 80.0f), Light(110.0f, 0.0f, 60.0f)};
    for (int frame = 0; frame < 10; ++frame) {
        const ri::DustPlaneDraw& draw = Plane(LayerPlane::Terrain, 0.1f * frame, &state);
        std::map<int32_t, uint32_t> perSource;
        // Counted from the motes themselves, which makes it an independent check on the
        // sourceMotes totals read below.
        for (uint32_t i = 0; i < draw.moteCount; ++i) ++perSource[draw.motes[i].source];
        for (const auto& [source, motes] : perSource) EXPECT_LE(motes, 2u) << "frame " << frame;
        for (uint32_t s = 0; s < draw.sourceCount; ++s) EXPECT_LE(draw.sourceMotes[s], 2u);
        if (frame == 0) {
            // Three lights at 2 motes each fill up at once to 6. Later frames are held only to the
            // upper limit.
            EXPECT_EQ(draw.moteCount, 6u);
        }
    }
}

// A maximum of 8 splits into 2 for the background, 5 for the terrain and 1 for the foreground.
// Spores take their share from the terrain alone: a spore maximum of 2 leaves 5 - 2 = 3, and one
// of 20 leaves 0 rather than a negative count.
TEST_F(DustTest, PlaneCapsFollowTheVisibleMaximum) {
    rules.dustMaxVisible = 8;
    visual.lights = {Light(-40.0f, 0.0f, 120.0f), Light(-40.0f, 0.0f, 120.0f, kBackgroundLayer),
                     Light(-40.0f, 0.0f, 120.0f, kForegroundLayer)};
    // (sporesEnabled, sporesMaxVisible) -> terrain cap: 5 less the spore share.
    const std::tuple<bool, int, uint32_t> cases[] = {{false, 20, 5}, {true, 2, 3}, {true, 20, 0}, {true, 0, 5}};
    for (const auto& [spores, sporeMax, terrain] : cases) {
        rules.sporesEnabled = spores;
        rules.sporesMaxVisible = sporeMax;
        Plane(LayerPlane::Background, 1.0f, nullptr);
        Plane(LayerPlane::Terrain, 1.0f, nullptr);
        Plane(LayerPlane::Foreground, 1.0f, nullptr);
        // The fallback state is not cleared between cases, so the terrain target has to follow the
        // rules down from 5 to 3 to 0 and back up to 5.
        const ri::DustRenderState& dust = ri::LivingWorldDustState(nullptr);
        EXPECT_EQ(dust.pools[0].target, 2u);
        EXPECT_EQ(dust.pools[1].target, terrain) << spores << " " << sporeMax;
        EXPECT_EQ(dust.pools[2].target, 1u);
        // Lowering the cap must also hold back motes of particles that the previous case left
        // alive.
        EXPECT_LE(dust.planeDraws[1].moteCount, terrain);
    }
}

TEST_F(DustTest, FaintMotesAreNotDrawnButTheirParticlesSurvive) {
    visual.lights = {Light(-40.0f, 0.0f, 120.0f)};
    ASSERT_GT(Total(Plane(LayerPlane::Terrain, 1.0f, &state)), 0u);
    const uint32_t live = state.dust->pools[1].count;
    rules.dustOpacity = 0.01f;  // every mote's alpha falls below 0.018
    EXPECT_EQ(Total(Plane(LayerPlane::Terrain, 1.02f, &state)), 0u);
    // The pool may grow but not shrink, which shows that faintness drops the mote from the draw
    // list and not the particle from the pool.
    EXPECT_GE(state.dust->pools[1].count, live);
}

// Particles matched by identity across two times.
std::map<std::tuple<int32_t, int32_t, int32_t>, core::Vec2> Positions(const ri::DustPool& pool) {
    std::map<std::tuple<int32_t, int32_t, int32_t>, core::Vec2> out;
    for (uint32_t i = 0; i < pool.count; ++i) {
        const ri::DustParticle& p = pool.particles[i];
        // Cell and slot name a particle, whereas its index in the pool may differ between two
        // frames. Should two particles share a key, the later one would replace the earlier.
        out[{p.cellX, p.cellY, p.slot}] = p.position;
    }
    return out;
}

TEST_F(DustTest, WithoutWindMotesOnlyBobVertically) {
    visual.lights = {Light(-40.0f, 0.0f, 120.0f, 0, 0xFFFFFFFFu, 3.0f)};
    for (const bool wind : {false, true}) {
        rules.wind.enabled = wind;
        // Both runs start from an empty pool, so the windless positions do not leak into the run
        // with wind.
        state.dust.reset();
        Plane(LayerPlane::Terrain, 10.0f, &state);
        const auto before = Positions(state.dust->pools[1]);
        Plane(LayerPlane::Terrain, 12.0f, &state);
        const auto after = Positions(state.dust->pools[1]);
        int matched = 0;
        float largestDx = 0.0f;
        for (const auto& [id, p] : after) {
            const auto it = before.find(id);
            // A particle that was not there at both times has no movement to compare.
            if (it == before.end()) continue;
            ++matched;
            largestDx = std::max(largestDx, std::fabs(p.x - it->second.x));
            // The factor 2 covers a swing from one extreme to the other: with a drift of 2 units
            // the limit is 2 x 0.65 x 2 = 2.6. It holds with wind too, which may push motes
            // sideways only.
            EXPECT_LE(std::fabs(p.y - it->second.y), 2.0f * 0.65f * rules.dustDriftWorld + 1e-3f);
        }
        // Guards against passing on nothing: with no matches, largestDx would stay 0 and the
        // windless check would succeed.
        ASSERT_GT(matched, 5);
        if (wind) {
            EXPECT_GT(largestDx, 0.5f);
        } else {
            // Exact equality is intended: without wind x must come out bit for bit the same at
            // both times.
            EXPECT_EQ(largestDx, 0.0f);
        }
    }
}

TEST_F(DustTest, TerrainHidesDustBehindItAndInsideIt) {
    // The pillar at x 40..60 shadows the right of a light on its left.
    visual.lights = {Light(0.0f, -10.0f, 150.0f, 0, 0xFFFFFFFFu, 2.0f)};
    for (int frame = 0; frame < 5; ++frame) {
        const ri::DustPlaneDraw& draw = Plane(LayerPlane::Terrain, 1.0f + frame * 0.1f, &state);
        // An empty draw list would pass the loop below without checking a single mote.
        ASSERT_GT(draw.moteCount, 0u);
        for (uint32_t i = 0; i < draw.moteCount; ++i) {
            const Vector2 p = draw.motes[i].position;
            EXPECT_FALSE(map.CheckPoint({p.x, p.y})) << p.x << "," << p.y;
            // Straight behind the pillar, well clear of its edges.
            const bool shadowed = p.x > 64.0f && p.y > -20.0f && p.y < 50.0f;
            // The region starts at x 64, 4 units past the pillar's right side, so motes near the
            // shadow's edge do not decide the result.
            EXPECT_FALSE(shadowed) << p.x << "," << p.y;
        }
    }
    // Shows that rays were really spent, so the empty shadow is not explained by the test having
    // been skipped.
    EXPECT_GT(stats.occlusionRays, 0u);
}

TEST_F(DustTest, CompactSwitchReturnsThePreviousValue) {
    // The first call expects true, so compact drawing must be on when this test starts. The last
    // call leaves it on again for the tests that follow.
    EXPECT_TRUE(ri::SetCompactDustForTesting(false));
    EXPECT_FALSE(ri::SetCompactDustForTesting(true));
    EXPECT_TRUE(ri::SetCompactDustForTesting(true));
}

TEST_F(DustTest, ZeroBudgetRunsFourEmptyStages) {
    visual.lights = {Light(-40.0f, 0.0f, 120.0f)};
    const std::vector<ri::BotanicalAccent> accents;
    ri::LaunchLivingWorldDust(map, visual, accents, camera, 1.0f, {}, 0, state);
    ri::FinishLivingWorldDust(state);
    const ri::DustRenderState& dust = *state.dust;
    EXPECT_EQ(dust.job.stage.load(), 4);
    // Finishing must work without a launched job too: the stage still ends at 4 and every draw
    // list is empty.
    EXPECT_FALSE(dust.job.launched);
    for (const ri::DustPlaneDraw& draw : dust.planeDraws) EXPECT_EQ(draw.moteCount, 0u);
    EXPECT_FALSE(dust.sporeDraw.active);
}

TEST_F(DustTest, StagesAfterTheFinishDrawNothingAndAnExceptionStillJoins) {
    visual.lights = {Light(-40.0f, 0.0f, 120.0f)};
    // Declared outside the try block, so the accents are still alive while the frame guard is
    // destroyed during unwinding.
    const std::vector<ri::BotanicalAccent> accents;
    try {
        // The guard has to exist before the launch. Nothing else in this test finishes the job, so
        // its destructor is what joins the task when the exception leaves the block.
        ri::LivingWorldDustFrame frame(state);
        ri::LaunchLivingWorldDust(map, visual, accents, camera, 1.0f, {}, 384, state);
        throw std::runtime_error("scene failed");
    } catch (const std::runtime_error&) {
    }
    const ri::DustRenderState& dust = *state.dust;
    EXPECT_FALSE(dust.job.launched);
    EXPECT_EQ(dust.job.stage.load(), 4);  // the task ran to its end before the unwinding went on
    // There are motes that could have been drawn, so the black frame below comes from the finish
    // and not from a lack of dust.
    EXPECT_GT(dust.planeDraws[1].moteCount, 0u);
    // A stage after the finish neither waits nor draws.
    BeginDrawing();
    ClearBackground(BLACK);
    ri::SubmitLightDustStage(state, LayerPlane::Terrain);
    const Image frame = Capture();
    EndDrawing();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) lit += zm_test::PixelAt(frame, x, y).r > 0 ? 1 : 0;
    UnloadImage(frame);
    EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace dust_test

namespace dust_test {
namespace {

TEST_F(DustTest, AMoteShowsItsColourAtItsScreenPosition) {
    // A single mote at zoom 4 is large enough on screen to sample one pixel at its centre.
    rules.dustPerLight = 1;
    camera.zoom = 4.0f;
    camera.target = {-40.0f, 0.0f};
    visual.lights = {Light(-40.0f, 0.0f, 60.0f, 0, 0x60A0FFFFu, 3.0f)};
    for (const bool compact : {true, false}) {
        ri::SetCompactDustForTesting(compact);
        state.dust.reset();
        uint32_t budget = 384;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawLightDust(map, visual, camera, 1.0f, application::LayerPlane::Terrain, {}, budget, stats, &state);
        const Image frame = Capture();
        EndDrawing();
        const ri::DustPlaneDraw& draw = state.dust->planeDraws[1];
        ASSERT_EQ(draw.moteCount, 1u);
        const ri::DustMote& mote = draw.motes[0];
        // With more than 3 pixels of radius, cutting the position down to whole pixels still lands
        // inside the mote.
        EXPECT_GT(mote.radius * camera.zoom, 3.0f);
        const Vector2 at = GetWorldToScreen2D(mote.position, camera);
        const Color seen = zm_test::PixelAt(frame, static_cast<int>(at.x), static_cast<int>(at.y));
        // Blending over black leaves colour times alpha: a channel of 200 at alpha 128 shows as
        // about 100.
        const float a = mote.color.a / 255.0f;
        const Color expected{static_cast<unsigned char>(mote.color.r * a), static_cast<unsigned char>(mote.color.g * a),
                             static_cast<unsigned char>(mote.color.b * a), seen.a};  // colour only
        EXPECT_TRUE(zm_test::ColorNear(seen, expected, 6)) << compact;
        // Tinted by the light: more blue than red, and lighter than the floor of the palette.
        EXPECT_GT(mote.color.b, mote.color.r);
        EXPECT_GE(mote.color.r, 120);
        // Far from the mote the frame stays black.
        const Color away = zm_test::PixelAt(frame, static_cast<int>(at.x + 12 * camera.zoom), static_cast<int>(at.y));
        // The sample lies 12 world units to the right, 48 pixels at this zoom. The small allowance
        // is for all three channels together.
        EXPECT_LE(away.r + away.g + away.b, 3);
        UnloadImage(frame);
    }
    // The switch is global and outlasts the test, and the loop ended with it off.
    ri::SetCompactDustForTesting(true);
}

// A light bound to a lit decor layer: no dust before the layer has its baked
// light map, motes through the visibility shader once it has, and the same
// motes hidden where the light map turns dark.
TEST_F(DustTest, DecorLightDustShowsOnlyWhereItsLayerReceivesTheLight) {
    rules.dustPerLight = 1;
    camera.zoom = 4.0f;
    camera.target = {-40.0f, 0.0f};
    visual.layers[0].receivesLight = true;
    visual.lights = {Light(-40.0f, 0.0f, 60.0f, kBackgroundLayer, 0x60A0FFFFu, 3.0f)};
    EXPECT_EQ(Total(Plane(LayerPlane::Background, 1.0f, &state)), 0u);

    // Preparing is repeated because completeness is required next; three calls must be enough for
    // this single lit layer.
    for (int call = 0; call < 3; ++call) ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_TRUE(ri::GetDecorLightingStats(state).complete);
    ASSERT_EQ(state.decorLighting->planes.size(), 1u);
    // This copies only the handles, so clearing it later darkens the same texture that the dust
    // shader reads.
    const RenderTexture2D lightMap = state.decorLighting->planes.begin()->second.light;

    // The layer moves at 0.7 of the camera, so its motes are projected with a target of x -28
    // instead of -40. The main camera would sample the wrong pixel.
    const Camera2D layerCamera{camera.offset, {camera.target.x * 0.7f, camera.target.y * 0.7f}, 0.0f, camera.zoom};
    auto drawn = [&](ri::DustMote* mote) {
        uint32_t budget = 384;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawLightDust(map, visual, camera, 1.0f, LayerPlane::Background, {}, budget, stats, &state);
        const Image frame = Capture();
        EndDrawing();
        const ri::DustPlaneDraw& draw = state.dust->planeDraws[0];
        // A lambda that returns a value cannot use the ASSERT macros, so the mote count is
        // asserted again in the test body after the first call.
        EXPECT_EQ(draw.moteCount, 1u);
        EXPECT_TRUE(draw.sources[0].useShader);
        EXPECT_EQ(draw.sources[0].receiver.lightTexture.id, lightMap.texture.id);
        *mote = draw.motes[0];
        const Vector2 at = GetWorldToScreen2D(mote->position, layerCamera);
        const Color seen = zm_test::PixelAt(frame, static_cast<int>(at.x), static_cast<int>(at.y));
        UnloadImage(frame);
        return seen;
    };
    ri::DustMote lit;
    const Color seen = drawn(&lit);
    ASSERT_EQ(state.dust->planeDraws[0].moteCount, 1u);
    const float a = lit.color.a / 255.0f;
    const Color expected{static_cast<unsigned char>(lit.color.r * a), static_cast<unsigned char>(lit.color.g * a),
                         static_cast<unsigned char>(lit.color.b * a), seen.a};
    EXPECT_TRUE(zm_test::ColorNear(seen, expected, 8));
    // The mote must be clearly visible here, or the dark reading at the end would prove nothing.
    EXPECT_GT(expected.b, 60);

    // The light map goes dark: the particle lives on, its mote no longer shows.
    BeginTextureMode(lightMap);
    ClearBackground(BLACK);
    EndTextureMode();
    ri::DustMote shadowed;
    const Color hidden = drawn(&shadowed);
    // Both draws use time 1.0, so an unchanged position means the same spot is sampled and only
    // the light map can have hidden the mote.
    EXPECT_FLOAT_EQ(shadowed.position.x, lit.position.x);
    EXPECT_FLOAT_EQ(shadowed.position.y, lit.position.y);
    EXPECT_LE(hidden.r + hidden.g + hidden.b, 3);
}

}  // namespace
}  // namespace dust_test

#include <cmath>
#include <string>

#include "infra/render/cpu_profiler.h"

#include "tests/living_dust/dust_fixture.h"

namespace dust_test {
namespace {

float Frac(uint32_t v) { return static_cast<float>(Lowbias32(v) & 0xFFFFFFu) / 16777216.0f; }

uint32_t RootHash(core::Vec2 p) {
    return Lowbias32(static_cast<uint32_t>(static_cast<int32_t>(p.x * 4.0f)) * 73856093u ^
                     static_cast<uint32_t>(static_cast<int32_t>(p.y * 4.0f)) * 19349663u);
}

// The first plant position from x along y 50 that releases spores.
core::Vec2 SporeRoot(float x) {
    for (;; x += 0.25f) {
        if (RootHash({x, 50.0f}) % 7 == 0) return {x, 50.0f};
    }
}

ri::BotanicalAccent Accent(core::Vec2 at, uint32_t layer = kTerrainLayer) {
    ri::BotanicalAccent accent;
    accent.layer = layer;
    accent.position = at;
    return accent;
}

class SporeTest : public DustTest {
protected:
    void SetUp() override {
        DustTest::SetUp();
        rules.wind.enabled = false;
        visual.lights = {Light(0.0f, -60.0f, 300.0f, 0, 0xFFFFFFFFu, 2.0f)};
    }

    const ri::SporeDraw& Spores(float time) {
        uint32_t budget = 384;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawVegetationSpores(map, visual, accents, camera, time, {}, budget, stats, &state);
        EndDrawing();
        return state.dust->sporeDraw;
    }

    // The scene time at which a spore of this seed is at the given point of its 24 s life.
    static float TimeAtPhase(uint32_t seed, float phase) {
        float t = 24.0f * (phase - Frac(seed + 3));
        while (t < 0.0f) t += 24.0f;
        return t;
    }

    std::vector<ri::BotanicalAccent> accents;
};

TEST_F(SporeTest, ASporeRisesFromItsPlantAndFadesOutAtTheEndOfItsCycle) {
    const core::Vec2 root = SporeRoot(-80.0f);
    accents = {Accent(root)};
    const uint32_t seed = RootHash(root);
    const float t = TimeAtPhase(seed, 0.5f);
    const ri::SporeDraw& draw = Spores(t);
    ASSERT_TRUE(draw.active);
    ASSERT_EQ(draw.moteCount, 1u);
    const ri::SporeMote& mote = draw.motes[0];
    // Halfway through its life: 6 + 13 units up, swung sideways by its seed only.
    EXPECT_NEAR(mote.position.y, root.y - 19.0f, 0.05f);
    EXPECT_NEAR(mote.position.x, root.x + 11.0f * std::sin(Frac(seed + 7) * 6.28f), 0.05f);
    EXPECT_GE(mote.color.r, 140);
    EXPECT_LE(mote.color.r, 211);
    EXPECT_GE(mote.color.g, 156);
    EXPECT_GE(mote.color.b, 128);
    EXPECT_EQ(stats.sporeMotes, 1u);

    // Right at the end of the cycle its fade is below 0.05: dropped.
    EXPECT_EQ(Spores(TimeAtPhase(seed, 0.995f)).moteCount, 0u);
    EXPECT_EQ(state.dust->pools[3].count, 0u);
    // And released again later in the next cycle.
    EXPECT_EQ(Spores(TimeAtPhase(seed, 0.3f) + 24.0f).moteCount, 1u);
}

TEST_F(SporeTest, PlantsOnOnePointGiveOneSporeAndOnlyTerrainPlantsRelease) {
    const core::Vec2 root = SporeRoot(-80.0f);
    const float t = TimeAtPhase(RootHash(root), 0.5f);
    accents = {Accent(root), Accent({root.x + 0.1f, root.y + 0.1f})};  // same quarter-unit point
    EXPECT_EQ(Spores(t).moteCount, 1u);
    state.dust.reset();
    accents = {Accent(root, kBackgroundLayer)};
    EXPECT_EQ(Spores(t).moteCount, 0u);
    // Spores off in the rules: nothing, and the draw list is closed.
    state.dust.reset();
    accents = {Accent(root)};
    rules.sporesMaxVisible = 0;
    EXPECT_FALSE(Spores(t).active);
}

TEST_F(SporeTest, LightsOfDecorLayersDoNotLightSpores) {
    const core::Vec2 root = SporeRoot(-80.0f);
    accents = {Accent(root)};
    visual.lights = {Light(0.0f, -60.0f, 300.0f, kTerrainLayer)};
    EXPECT_EQ(Spores(TimeAtPhase(RootHash(root), 0.5f)).moteCount, 0u);
}

// The dust of each timed plane and the spores report their gathering of
// lights and their making of motes under sites of their own; the foreground
// plane is not timed.
TEST_F(SporeTest, DustAndSporeStepsReportUnderTheirProfilerSites) {
    const core::Vec2 root = SporeRoot(-80.0f);
    accents = {Accent(root)};
    visual.lights = {Light(-40.0f, 0.0f, 120.0f), Light(-40.0f, 0.0f, 120.0f, kBackgroundLayer),
                     Light(-40.0f, 0.0f, 120.0f, kForegroundLayer)};
    const auto count = [](const std::string& name) {
        for (int32_t row = 0; row < ri::gCpuScopes.siteCount; ++row) {
            if (name == ri::gCpuScopes.names[row]) return ri::gCpuScopes.counts[row];
        }
        return 0;
    };
    const char* const names[] = {"dust.bg.collect",       "dust.bg.generate", "dust.terrain.collect",
                                 "dust.terrain.generate", "spores.collect",   "spores.generate"};
    int before[6] = {};
    for (int i = 0; i < 6; ++i) before[i] = count(names[i]);
    const int32_t sitesBefore = ri::gCpuScopes.siteCount;
    ri::gCpuScopes.enabled = 1;
    ri::gCpuScopesThread = 1;
    const float t = TimeAtPhase(RootHash(root), 0.5f);
    EXPECT_GT(Plane(application::LayerPlane::Background, t, nullptr).moteCount, 0u);
    EXPECT_GT(Plane(application::LayerPlane::Terrain, t, nullptr).moteCount, 0u);
    const int32_t sitesWithoutForeground = ri::gCpuScopes.siteCount;
    EXPECT_GT(Plane(application::LayerPlane::Foreground, t, nullptr).moteCount, 0u);
    const int32_t sitesWithForeground = ri::gCpuScopes.siteCount;
    EXPECT_EQ(Spores(t).moteCount, 1u);
    ri::gCpuScopes.enabled = 0;
    ri::gCpuScopesThread = 0;
    EXPECT_EQ(ri::gCpuScopes.current, -1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(count(names[i]) - before[i], 1) << names[i];
    EXPECT_GE(sitesWithoutForeground, sitesBefore);
    EXPECT_EQ(sitesWithForeground, sitesWithoutForeground) << "the foreground dust registered a site";
}

}  // namespace
}  // namespace dust_test

#include <cmath>

#include "tests/level_liquids/liquid_fixture.h"

namespace {

using namespace liquid_fixture;
using infra::render_internal::Basin;
using infra::render_internal::kLiquidStep;
using infra::render_internal::LiquidDrop;
using infra::render_internal::PrepareLevelLiquids;

class LevelLiquidStep : public LiquidTest {
protected:
    // Frames of one step each until `done` holds; false when it never did. Each frame is a
    // hair longer than a step so that the float scene time never makes it come out short.
    template <typename Done>
    bool StepUntil(const core::GameMap& map, const application::MapVisual& visual, Done done, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            time_ += static_cast<double>(kLiquidStep) * 1.00002;
            PrepareLevelLiquids(map, visual, static_cast<float>(time_), nullptr);
            if (done()) return true;
        }
        return false;
    }
    void Start(const core::GameMap& map, const application::MapVisual& visual) {
        time_ = 1.0;
        PrepareLevelLiquids(map, visual, static_cast<float>(time_), nullptr);
    }
    static float Volume(const Basin& basin) {
        float volume = 0.0f;
        for (const auto& column : basin.columns) volume += column.depth * basin.columnWidth;
        return volume;
    }
    static const LiquidDrop* FirstDroplet() {
        for (const LiquidDrop& drop : Scene().drops) {
            if (drop.life > 0.0f && drop.volume == 0.0f) return &drop;
        }
        return nullptr;
    }
    double time_ = 1.0;
};

TEST_F(LevelLiquidStep, DropsOnBareStoneMakeOneStainAndFeedIt) {
    const core::GameMap map = Floor();
    application::MapVisual visual;
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 100));
    Start(map, visual);
    // The first drop: volume 48, released after 0.15 s at 3.75 units per second to the left.
    ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().drops[0].life > 0.0f && Scene().drops[0].volume > 0.0f; }));
    EXPECT_FLOAT_EQ(Scene().drops[0].volume, 48.0f);
    EXPECT_FLOAT_EQ(Scene().drops[0].vx, -3.75f);
    ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().basinCount > 0; }));
    const Basin& stain = Scene().basins[0];
    EXPECT_TRUE(stain.stain);
    EXPECT_FLOAT_EQ(stain.columnWidth, 8.0f);
    // 768 wide, centred on the landing point; all the drop's volume (an eighth of it as depth in one column).
    EXPECT_NEAR(stain.left + 384.0f, 500.0f, 3.0f);
    EXPECT_NEAR(stain.columns[48].floorY, 200.0f, 0.01f);
    EXPECT_NEAR(Volume(stain), 48.0f, 0.01f);
    EXPECT_TRUE(stain.runoffs.empty());  // a flat floor wider than the stain: no lip

    // The second drop (volume 65) lands within the stain: fed, not a new stain.
    ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().drips[0].released == 2; }));
    ASSERT_TRUE(StepUntil(map, visual, [] { return !(Scene().drops[0].life > 0.0f && Scene().drops[0].volume > 0.0f); }));
    EXPECT_EQ(Scene().basinCount, 1u);
    EXPECT_NEAR(Volume(Scene().basins[0]), 48.0f + 65.0f, 0.02f);
}

TEST_F(LevelLiquidStep, FallingIsHeldAt720) {
    const core::GameMap map = Floor();
    application::MapVisual visual;
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, -3000));
    Start(map, visual);
    ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().drops[0].life > 0.0f; }));
    float fastest = 0.0f;
    StepUntil(map, visual, [&] {
        fastest = std::max(fastest, Scene().drops[0].vy);
        return Scene().drops[0].life < 1.0f;
    });
    EXPECT_EQ(fastest, 720.0f);
}

TEST_F(LevelLiquidStep, LandingSpeedDecidesTheSplash) {
    struct Case {
        const char* what;
        float height;  // of the released drop's centre above the floor
        bool droplets;
        float firstVx;  // of droplet 0: -16 x min(speed / 440, 1)
    };
    // The drop lands on the 11th step at 53.4 units per second or the 12th at 57.5;
    // from 2000 above it lands at the cap of 720, which throws like 440.
    const Case cases[] = {
        {"53.4", 2.9f, false, 0.0f},
        {"57.5", 3.3f, true, -16.0f * 57.5f / 440.0f},
        {"720", 2000.0f, true, -16.0f},
    };
    const core::GameMap map = Floor();
    for (const Case& c : cases) {
        infra::render_internal::ResetLevelLiquids();
        // The drip's drop starts 1.03 radii (1.88) below the marker.
        application::MapVisual visual;
        visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 200.0f - c.height - 1.03f * 1.88f));
        Start(map, visual);
        ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().drips[0].released == 1; })) << c.what;
        ASSERT_TRUE(StepUntil(map, visual, [] { return !(Scene().drops[0].life > 0.0f && Scene().drops[0].volume > 0.0f); }))
            << c.what;
        const LiquidDrop* droplet = FirstDroplet();
        EXPECT_EQ(droplet != nullptr, c.droplets) << c.what;
        if (droplet) { EXPECT_NEAR(droplet->vx, c.firstVx, 0.2f) << c.what; }
    }
}

TEST_F(LevelLiquidStep, DrainsTakeTwoPercentOfTheExcessAStep) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 500, 180));
    visual.decor.push_back(Marker("zelmoran-liquid-drain-water-v1", 500, 190, 40, 40));
    Start(map, visual);
    const Basin& basin = Scene().basins[0];
    ASSERT_NEAR(basin.columns[48].depth, 20.0f, 0.01f);
    ASSERT_NEAR(basin.columns[48].cap, 10.0f, 0.01f);
    int steps = 0;
    StepUntil(map, visual, [&] { return ++steps == 1; });
    // A level pool has no head: only the drain acts in the capped columns.
    EXPECT_NEAR(basin.columns[48].depth, 20.0f - 10.0f * 0.02f, 0.02f);
    EXPECT_NEAR(basin.columns[20].depth, 20.0f, 0.01f);
    // The neighbours refill it, but the drain never takes it below its cap.
    StepUntil(map, visual, [&] { return ++steps == 400; });
    EXPECT_GT(basin.columns[48].depth, 10.0f);
    EXPECT_LT(basin.columns[48].depth, 19.0f);
}

TEST_F(LevelLiquidStep, LiquidFlowsDownhillAndSpillsOverTheLip) {
    // A ledge over open space: liquid at the right end leaves over the lip at x 1000.
    const core::GameMap map = VectorMap({Box(0, 200, 1000, 40)});
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-film-water-v1", 950, 190, 16, 6));
    Start(map, visual);
    const Basin& basin = Scene().basins[0];
    const float start = Volume(basin);
    ASSERT_GT(start, 0.0f);
    ASSERT_EQ(basin.runoffs.size(), 2u);
    int steps = 0;
    StepUntil(map, visual, [&] { return ++steps == 120; });
    // Liquid left the basin over the right lip and falls as the lip's stream.
    EXPECT_LT(Volume(basin), start);
    const auto& right = basin.runoffs[1];
    EXPECT_GT(right.packetCount, 0u);
    EXPECT_GT(basin.columns[70].depth, 0.0f);
}

}  // namespace

namespace {

class LevelLiquidStain : public LevelLiquidStep {};

TEST_F(LevelLiquidStain, StainPoolsDripOffTheirLipAtMost18EveryInterval) {
    // Drops land 10 from the end of a ledge: the stain has a lip there and its spill pools at the lip.
    const core::GameMap map = VectorMap({Box(0, 200, 1000, 40)});
    application::MapVisual visual;
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 990, 150, 8, 8, 2, 0.5f));
    Start(map, visual);
    ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().basinCount == 1; }));
    const Basin& stain = Scene().basins[0];
    ASSERT_TRUE(stain.stain);
    ASSERT_EQ(stain.runoffs.size(), 1u);
    const auto& lip = stain.runoffs[0];
    EXPECT_NEAR(lip.lipX, 1000.0f, 0.05f);
    int releases = 0;
    int sinceRelease = 1000;
    for (int step = 0; step < 1200; ++step) {
        const float pool = lip.stainPool;
        const float timer = lip.stainDripTimer;
        StepUntil(map, visual, [] { return true; });
        ++sinceRelease;
        // The spill only adds to the pool; a release takes a drop of at most 18 from a pool of 4 or more.
        const float taken = pool - lip.stainPool;
        if (taken <= 0.0f) continue;
        ++releases;
        EXPECT_LE(taken, 18.0f + 0.05f);
        // The drop hangs at the lip; what the step's spill added in between makes up the difference.
        const LiquidDrop* released = nullptr;
        for (const LiquidDrop& drop : Scene().drops) {
            if (drop.life > 0.0f && drop.x == lip.lipX + 1.5f && drop.y == lip.lipY + 0.5f) released = &drop;
        }
        ASSERT_NE(released, nullptr);
        EXPECT_LE(released->volume, 18.0f);
        EXPECT_GE(lip.stainPool + released->volume, 4.0f);  // the pool it was taken from
        EXPECT_GE(released->volume, taken - 1e-3f);
        EXPECT_FLOAT_EQ(released->vx, 12.0f);
        EXPECT_LE(timer, kLiquidStep + 1e-6f);
        EXPECT_GE(sinceRelease, 102);
        EXPECT_FLOAT_EQ(lip.stainDripTimer, 0.85f);
        sinceRelease = 0;
    }
    EXPECT_GE(releases, 3);
    // Stains do not stream.
    EXPECT_EQ(lip.packetCount, 0u);
}

}  // namespace

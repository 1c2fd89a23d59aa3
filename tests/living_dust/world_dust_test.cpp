#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/game_state.h"
#include "infra/frame/draw_world.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/world/living_world_effects.h"
#include "infra/render/world/world_frame.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace dust_test {
namespace {

namespace ri = infra::render_internal;
using render_fixtures::KnownMap;

// The living-world dust of a whole world frame: spores from the vegetation
// cache's accents, and dust of lights bound to lit decor layers.
class WorldDustTest : public world_frame_test::WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        previous = ri::SetDustRulesForTesting(&rules);
        rules.wind.enabled = false;
        known = render_fixtures::BuildKnownMap();
        core::InstallMap(game, known.doc.map);
        game.world->SpawnPlayerEntity(0, "local", {160.0f, 120.0f});
        visual = known.doc.visual;
        application::MapLight light;
        light.position = {100.0f, 130.0f};
        light.radius = 400.0f;
        light.intensity = 2.0f;
        light.color = 0xFFFFFFFFu;
        visual.lights = {light};
        state->quality.particlesEnabled = true;
    }

    void TearDown() override {
        ri::SetDustRulesForTesting(previous);
        WorldWindowTest::TearDown();
    }

    const ri::SporeDraw& Frame() {
        ri::DrawWorld(game, visual, 0, hud, nullptr, *state);
        return ri::LivingWorldDustState(&state->vectorMap->visualState).sporeDraw;
    }

    ri::LivingWorldRules rules;
    const ri::LivingWorldRules* previous = nullptr;
    KnownMap known;
    application::MapVisual visual;
};

TEST_F(WorldDustTest, AccentsOfTheVegetationCacheReleaseSporesInTheWorldFrame) {
    EXPECT_EQ(Frame().moteCount, 0u);  // no accents grown on this map
    ASSERT_TRUE(state->vectorMap);
    ri::MapVisualRenderState& visualState = state->vectorMap->visualState;
    ASSERT_TRUE(visualState.vegetationCache);
    // Plants along the floor's top, on the terrain decor layer, every quarter unit.
    for (int i = 0; i < 800; ++i) {
        ri::BotanicalAccent accent;
        accent.layer = 2;
        accent.position = {20.0f + 0.25f * static_cast<float>(i), KnownMap::kFloor.minY - 1.0f};
        visualState.vegetationCache->accents.push_back(accent);
    }
    uint32_t spores = 0;
    for (int frame = 0; frame < 4; ++frame) {
        const ri::SporeDraw& draw = Frame();
        ASSERT_TRUE(visualState.vegetationCache);
        ASSERT_FALSE(visualState.vegetationCache->accents.empty()) << "the cache was planned anew";
        spores += draw.moteCount;
        for (uint32_t i = 0; i < draw.moteCount; ++i) {
            // Each rises from a plant of the row: between 6 and 32 units above it, at most 11 aside.
            const Vector2 p = draw.motes[i].position;
            EXPECT_GE(p.x, 20.0f - 11.0f);
            EXPECT_LE(p.x, 220.0f + 11.0f);
            EXPECT_LE(p.y, KnownMap::kFloor.minY - 1.0f - 6.0f + 0.01f);
            EXPECT_GE(p.y, KnownMap::kFloor.minY - 1.0f - 32.0f - 0.01f);
        }
    }
    EXPECT_GT(spores, 0u);

    // The brightest spore of the last frame clear of the robot shows on the
    // presented frame, against the same pixel once the plants are gone.
    const ri::SporeDraw& last = ri::LivingWorldDustState(&visualState).sporeDraw;
    const ri::SporeMote* brightest = nullptr;
    Vector2 at{};
    for (uint32_t i = 0; i < last.moteCount; ++i) {
        const Vector2 q = GetWorldToScreen2D(last.motes[i].position, last.camera);
        if (std::fabs(q.x - kWidth * 0.5f) < 30.0f) continue;
        if (brightest == nullptr || last.motes[i].color.a > brightest->color.a) {
            brightest = &last.motes[i];
            at = q;
        }
    }
    ASSERT_NE(brightest, nullptr);
    const int alpha = brightest->color.a;
    const Color with = zm_test::PixelAt(world_frame_test::PresentedFrame(), static_cast<int>(at.x), static_cast<int>(at.y));
    visualState.vegetationCache->accents.clear();
    EXPECT_EQ(Frame().moteCount, 0u);
    const Color without =
        zm_test::PixelAt(world_frame_test::PresentedFrame(), static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_GT(with.r + with.g + with.b, without.r + without.g + without.b + 20)
        << "alpha " << alpha << " at " << at.x << "," << at.y;
}

// A light bound to a lit background layer gives dust in the world frame once
// the layer's light map is baked, drawn through the visibility shader.
TEST_F(WorldDustTest, ALitDecorLayersLightGivesDustInTheWorldFrame) {
    for (application::DecorLayer& layer : visual.layers) {
        if (layer.plane == application::LayerPlane::Background) layer.receivesLight = true;
    }
    application::MapLight light = visual.lights[0];
    light.layer = visual.layers[0].id;
    ASSERT_EQ(visual.layers[0].plane, application::LayerPlane::Background);
    visual.lights = {light};
    uint32_t motes = 0;
    bool shaded = true;
    for (int frame = 0; frame < 6; ++frame) {
        ri::DrawWorld(game, visual, 0, hud, nullptr, *state);
        const ri::DustPlaneDraw& background =
            ri::LivingWorldDustState(&state->vectorMap->visualState).planeDraws[0];
        motes += background.moteCount;
        for (uint32_t s = 0; s < background.sourceCount; ++s) shaded = shaded && background.sources[s].useShader;
    }
    ASSERT_TRUE(state->vectorMap->visualState.decorLighting);
    EXPECT_GT(motes, 0u);
    EXPECT_TRUE(shaded);
}

}  // namespace
}  // namespace dust_test

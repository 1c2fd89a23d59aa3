#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "infra/render/living/vegetation_influence.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/living/wind_sampling.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace map_decor_test {
namespace {

using infra::render_internal::DrawMapDecor;
using infra::render_internal::MapVisualRenderState;
using infra::render_internal::SampleWindDecorPoint;
using WindDecorScreen = world_frame_test::WorldWindowTest;

constexpr Color kWindDecorRed{230, 30, 20, 255};

// A swaying decor on the terrain plane under the living world's own wind: two
// frames at two times of the scene clock show its lower end where the wind
// sampler says it is, and in two different places; a decor that does not
// sway stays where it stands.
TEST_F(WindDecorScreen, AWindBoundDecorSwaysOnScreenWhereTheSamplerPutsIt) {
    application::MapVisual visual;
    visual.assets.push_back(render_fixtures::ImageAsset("red", 8, 8, kWindDecorRed));
    application::DecorLayer layer;
    layer.id = 4;
    layer.name = "Layer";
    layer.plane = application::LayerPlane::Terrain;
    application::MapDecor swaying;
    swaying.layer = 4;
    swaying.surface.asset = "red";
    swaying.position = {80.0f, 120.0f};
    swaying.size = {40.0f, 140.0f};
    swaying.sway = 30.0f;
    application::MapDecor mirrored = swaying;  // recorded beside the first one
    mirrored.position.x = 160.0f;
    mirrored.flipX = true;
    application::MapDecor upright = swaying;
    upright.position.x = 250.0f;
    upright.sway = 0.0f;
    visual.layers = {layer};
    visual.decor = {swaying, mirrored, upright};
    ASSERT_TRUE(infra::render_internal::DecorIsWindBound(swaying));
    ASSERT_FALSE(infra::render_internal::DecorIsWindBound(upright));

    // The lower left corner's place at a time (texture u 1 on the mirrored
    // one), and two times far enough apart.
    const auto edge = [&](const application::MapDecor& d, float t) {
        return SampleWindDecorPoint(d, {d.flipX ? 1.0f : 0.0f, 0.96f}, t);
    };
    float later = 0.1f;
    for (float t = 0.1f; t < 8.0f; t += 0.1f) {
        if (std::fabs(edge(swaying, t).x - edge(swaying, 0.0f).x) >
            std::fabs(edge(swaying, later).x - edge(swaying, 0.0f).x)) {
            later = t;
        }
    }
    ASSERT_GT(std::fabs(edge(swaying, later).x - edge(swaying, 0.0f).x), 4.0f);

    MapVisualRenderState state;
    Camera2D camera{};
    camera.zoom = 1.0f;
    for (const float t : {0.0f, later}) {
        BeginDrawing();
        ClearBackground(BLACK);
        DrawMapDecor(state, visual, camera, application::LayerPlane::Terrain, t, false);
        Image shot = Capture();
        EndDrawing();
        for (const application::MapDecor* d : {&swaying, &mirrored}) {
            const core::Vec2 p = edge(*d, t);
            const int x = static_cast<int>(std::lround(p.x));
            const int y = static_cast<int>(std::lround(p.y));
            SCOPED_TRACE(testing::Message() << "decor at " << d->position.x << ", time " << t);
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, x + 2, y), kWindDecorRed));
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, x - 2, y), BLACK));
            // The anchored top does not move.
            const int left = static_cast<int>(d->position.x - 20.0f);
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, left + 2, 55), kWindDecorRed));
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, left - 2, 55), BLACK));
        }
        // Nor does the upright decor.
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 232, 180), kWindDecorRed)) << "at " << t;
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 228, 180), BLACK)) << "at " << t;
        UnloadImage(shot);
    }
    ASSERT_NE(state.decorWind, nullptr);
    EXPECT_EQ(state.decorWind->windItems.size(), 2u);
    EXPECT_FALSE(state.decorWind->windRecords[1].vertices.empty());
    infra::render_internal::UnloadMapImages(state);
}

// A player brushing past the top of a swaying decor bends it only where its
// layer moves with the world: a layer at another parallax, an atmosphere
// layer or an on-request one draws it as if nobody were there.
TEST_F(WindDecorScreen, PlayersBendFoliageOnlyOnLayersMovingWithTheWorld) {
    application::MapVisual visual;
    visual.assets.push_back(render_fixtures::ImageAsset("red", 8, 8, kWindDecorRed));
    application::MapDecor swaying;
    swaying.layer = 4;
    swaying.surface.asset = "red";
    swaying.position = {160.0f, 120.0f};
    swaying.size = {40.0f, 140.0f};
    swaying.sway = 30.0f;
    visual.decor = {swaying};
    infra::render_internal::VegetationInteractionFrame push;
    infra::render_internal::VegetationInfluence& brush = push.influences[0];
    brush.start = {140.0f, 50.0f};
    brush.end = {180.0f, 50.0f};
    brush.direction = {1.0f, 0.0f};
    brush.reach = 60.0f;
    brush.strength = 12.0f;
    push.count = 1;

    struct Case {
        float parallax;
        const char* name;
        bool onRequest;
        bool bent;
    };
    const Case cases[] = {
        {1.0f, "Layer", false, true},
        {0.99995f, "Layer", false, true},  // the player's reach is not exact
        {0.5f, "Layer", false, false},
        {1.0f, "ZIV5 - Atmosphere - mist", false, false},
        {1.0f, "Layer", true, false},
    };
    Camera2D camera{};
    camera.zoom = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at parallax " << c.parallax
                                        << (c.onRequest ? " on request" : ""));
        application::DecorLayer layer;
        layer.id = 4;
        layer.name = c.name;
        layer.plane = application::LayerPlane::Terrain;
        layer.parallax = c.parallax;
        layer.hiddenInGame = c.onRequest;
        visual.layers = {layer};
        MapVisualRenderState state;
        const auto record = [&](const infra::render_internal::VegetationInteractionFrame* frame) {
            const infra::render_internal::ScopedVegetationInteraction installed(frame);
            BeginDrawing();
            ClearBackground(BLACK);
            DrawMapDecor(state, visual, camera, application::LayerPlane::Terrain, 0.0f, c.onRequest);
            EndDrawing();
            EXPECT_EQ(infra::render_internal::VegetationInteraction(), frame) << "the frame comes back";
            EXPECT_TRUE(state.decorWind && !state.decorWind->windRecords.empty());
            return state.decorWind ? state.decorWind->windRecords[0].vertices : std::vector<float>{};
        };
        const auto alone = record(nullptr);
        const auto pushed = record(&push);
        ASSERT_FALSE(alone.empty());
        ASSERT_EQ(alone.size(), pushed.size());
        float moved = 0.0f;
        for (size_t i = 0; i < alone.size(); ++i) moved = std::max(moved, std::fabs(alone[i] - pushed[i]));
        if (c.bent) {
            EXPECT_GT(moved, 1.0f);
        } else {
            EXPECT_EQ(moved, 0.0f);
        }
        infra::render_internal::UnloadMapImages(state);
    }
}

}  // namespace
}  // namespace map_decor_test

// A brazier map drawn whole under a private Xvfb: the fire burns inside its
// rectangle and the sky shows around it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>

#include "infra/frame/draw_world.h"
#include "infra/render/brazier/brazier_fire.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/world/world_frame.h"
#include "tests/build_paths.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace brazier_test {
namespace {

namespace ri = infra::render_internal;
using BrazierWindow = world_frame_test::WorldWindowTest;

constexpr Vector2 kTarget{160.0f, -400.0f};  // the sky above the known map

Color Backdrop(int y) {
    const Color top = ri::kDefaultBackgroundTop, bottom = ri::kDefaultBackgroundBottom;
    const float t = (static_cast<float>(y) + 0.5f) / 240.0f;
    auto mix = [t](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(static_cast<float>(a) + (static_cast<float>(b) - a) * t + 0.5f);
    };
    return Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

TEST_F(BrazierWindow, ABrazierMapShowsWarmFireInsideItsRectangleAndTheSkyAroundIt) {
    // The fire reads its shader and textures from the working folder.
    ASSERT_EQ(::chdir(ZM_SOURCE_DIR), 0);
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    application::MapVisual& visual = known.doc.visual;
    // The artwork itself is clear, so only the fire covers the sky.
    visual.assets.push_back(render_fixtures::ImageAsset(ri::kBrazierAssetName, 8, 8, Color{0, 0, 0, 0}));
    application::DecorLayer layer;
    layer.id = 2;
    layer.name = "Props";
    layer.plane = application::LayerPlane::Terrain;
    visual.layers = {layer};
    application::MapDecor brazier;
    brazier.layer = 2;
    brazier.surface.asset = ri::kBrazierAssetName;
    brazier.position = {160.0f, -380.0f};
    brazier.size = {60.0f, 60.0f};
    visual.decor = {brazier};

    core::InstallMap(game, known.doc.map);
    state->camera.target = kTarget;
    state->quality.bloomEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    state->sceneTimeOverride = 2.25;
    DrawWorld(game, visual, 0, hud, nullptr, *state);
    const Image& shot = world_frame_test::PresentedFrame();
    ASSERT_NE(shot.data, nullptr);

    const ri::MapVisualRenderState& visualState = state->vectorMap->visualState;
    ASSERT_EQ(ri::BrazierAnchorsView(visualState).size(), 1u);
    EXPECT_TRUE(ri::ReadBrazierFireResourceStats(visualState).ready);
    const ri::BrazierAnchor& a = ri::BrazierAnchorsView(visualState)[0];
    // The fire rectangle on screen (zoom 1, the target at the screen centre).
    const float left = a.bowlPoint.x - 0.75f * a.flameWidth - kTarget.x + 160.0f;
    const float top = a.bowlPoint.y - 1.35f * a.flameHeight - kTarget.y + 120.0f;
    const float width = 1.5f * a.flameWidth;
    const float height = 1.35f * a.flameHeight + a.baseDepth;

    // The flame's body, low in the rectangle on its centre line.
    int warm = 0;
    for (const float v : {0.6f, 0.7f, 0.8f}) {
        const Color c = zm_test::PixelAt(shot, static_cast<int>(left + 0.5f * width),
                                         static_cast<int>(top + v * height));
        if (c.r > c.b && c.r >= 200) ++warm;  // the sky is blue above red
    }
    EXPECT_EQ(warm, 3) << "warm fire inside the rectangle";

    // Beyond the hearth lights' reach on both sides and above the fragments' rise.
    const float reach = a.lightRadius + 8.0f;
    const Vector2 outside[] = {
        {left - reach, top + 0.5f * height},
        {left + width + reach, top + 0.5f * height},
    };
    for (const Vector2& p : outside) {
        ASSERT_GE(p.x, 0.0f);
        ASSERT_LT(p.x, 320.0f);
        const int y = static_cast<int>(p.y);
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, static_cast<int>(p.x), y), Backdrop(y), 2))
            << "sky at " << p.x << ", " << p.y;
    }

    // The flying flame fragments follow the particle-effects switch from frame to frame.
    ASSERT_NE(visualState.brazierScene, nullptr);
    EXPECT_TRUE(visualState.brazierScene->fragmentsEnabled);
    state->quality.particlesEnabled = false;
    DrawWorld(game, visual, 0, hud, nullptr, *state);
    EXPECT_FALSE(visualState.brazierScene->fragmentsEnabled);
    state->quality.particlesEnabled = true;
    DrawWorld(game, visual, 0, hud, nullptr, *state);
    EXPECT_TRUE(visualState.brazierScene->fragmentsEnabled);
}

}  // namespace
}  // namespace brazier_test

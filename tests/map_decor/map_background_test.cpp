#include <gtest/gtest.h>

#include "infra/frame/draw_world.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/world/world_frame.h"
#include "tests/map_decor/gradient_row.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace map_decor_test {
namespace {

using infra::render_internal::DrawMapBackground;
using infra::render_internal::DrawSmoothBackground;
using infra::render_internal::DrawWorld;
using infra::render_internal::MapVisualRenderState;
using world_frame_test::PresentedFrame;
using DecorPlanesBackground = world_frame_test::WorldWindowTest;

// A map without a background of its own shows the default backdrop under
// the world; the world is a floor at the bottom, so the top rows and the
// sky between the shapes are the gradient (dithered by one level at most).
TEST_F(DecorPlanesBackground, TheDefaultBackdropFillsTheScreenUnderTheWorld) {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    state->camera.target = {160.0f, -400.0f};  // sky only
    state->quality.bloomEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    for (const bool offscreen : {false, true}) {
        state->quality.chromaticAberrationEnabled = offscreen;  // the one switch that asks for the world target
        DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
        const Image& shot = PresentedFrame();
        ASSERT_NE(shot.data, nullptr);
        using infra::render_internal::kDefaultBackgroundBottom;
        using infra::render_internal::kDefaultBackgroundTop;
        for (const int y : {0, kHeight / 2, kHeight - 1}) {
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 10, y),
                                           GradientRow(kDefaultBackgroundTop, kDefaultBackgroundBottom, y, kHeight), 1))
                << "row " << y << (offscreen ? " through the world target" : " on the back buffer");
        }
    }
}

// The map's own gradient with its image over it; an image that does not load
// leaves the gradient; the gradient without its program is the same picture.
TEST_F(DecorPlanesBackground, TheMapsGradientAndStretchedImageWithAndWithoutTheProgram) {
    application::MapVisual visual;
    visual.customBackground = true;
    visual.backgroundTop = 0x204060FFu;
    visual.backgroundBottom = 0x80A0C0FFu;
    const Color top{0x20, 0x40, 0x60, 255};
    const Color bottom{0x80, 0xA0, 0xC0, 255};
    struct Case {
        const char* name;
        bool program;
        const char* image;
        bool imageShows;
    };
    const Case cases[] = {
        {"gradient program", true, "", false},
        {"plain gradient rectangle", false, "", false},
        {"image stretched", true, "sky", true},
        {"image missing", true, "absent", false},
    };
    visual.assets.push_back(render_fixtures::ImageAsset("sky", 4, 2, Color{250, 40, 10, 255}));
    for (const Case& c : cases) {
        MapVisualRenderState background;
        if (!c.program) background.smoothBackgroundTried = true;  // as if it had failed to build
        visual.backgroundImage = c.image;
        BeginDrawing();
        ClearBackground(BLACK);
        DrawMapBackground(background, visual);
        Image shot = Capture();
        EndDrawing();
        for (const int y : {0, kHeight - 1}) {
            const Color expected = c.imageShows ? Color{250, 40, 10, 255} : GradientRow(top, bottom, y, kHeight);
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, kWidth - 1, y), expected, 1)) << c.name << " row " << y;
        }
        UnloadImage(shot);
        infra::render_internal::UnloadMapImages(background);
        infra::render_internal::UnloadMapBackground(background);
    }

    // Switched off, the map's background draws nothing.
    visual.customBackground = false;
    MapVisualRenderState background;
    BeginDrawing();
    ClearBackground(BLACK);
    DrawMapBackground(background, visual);
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 5, 5), BLACK, 0));
    EXPECT_FALSE(background.smoothBackgroundTried);
    UnloadImage(shot);
}

}  // namespace
}  // namespace map_decor_test

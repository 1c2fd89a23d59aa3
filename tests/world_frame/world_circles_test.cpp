#include <gtest/gtest.h>

#include "infra/render/robot/render_helpers.h"
#include "infra/render/state/render_assets.h"
#include "infra/render/state/render_state.h"
#include "tests/raylib/display.h"

namespace world_frame_test {
namespace {

using infra::render_internal::WorldCircleSegments;

TEST(WorldCircles, SegmentsKeepTheChordWithinAQuarterPixel) {
    struct Case {
        float radius;
        float zoom;
        int segments;
    } cases[] = {
        {10.0f, 0.001f, 6},  // the zoom floor of 0.01: 0.1 pixel on screen
        {0.5f, 1.0f, 6},     // at most half a pixel
        {1.0f, 1.0f, 6},     // ceil(pi / acos(0.75)) = 5, raised to 6
        {10.0f, 1.0f, 15},   // ceil(pi / acos(0.975))
        {5.0f, 2.0f, 15},    // the same circle on screen
        {100.0f, 1.0f, 36},  // the cap
        {10.0f, 0.0f, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorldCircleSegments(c.radius, c.zoom), c.segments) << c.radius << " at " << c.zoom;
    }
}

class WorldCirclesText : public zm_test::WindowTest {};

TEST_F(WorldCirclesText, WithoutAUiFontTextUsesTheDefaultFontSpacedBySixHundredths) {
    const infra::render_internal::RenderAssets assets{};
    const Font font = infra::render_internal::UiFont(assets);
    EXPECT_EQ(font.texture.id, GetFontDefault().texture.id);
    const Vector2 measured = infra::render_internal::MeasureUiText(assets, "PORTAILS", 15.0f);
    const Vector2 expected = MeasureTextEx(GetFontDefault(), "PORTAILS", 15.0f, 0.9f);
    EXPECT_FLOAT_EQ(measured.x, expected.x);
    EXPECT_FLOAT_EQ(measured.y, expected.y);
    // Seven gaps of 0.9 between the eight letters.
    EXPECT_NEAR(measured.x - MeasureTextEx(GetFontDefault(), "PORTAILS", 15.0f, 0.0f).x, 7 * 0.9f, 1e-3f);

    // Drawn where measured; nothing for an empty text or a size that is not positive.
    BeginDrawing();
    ClearBackground(BLACK);
    infra::render_internal::DrawUiText(assets, "", {10, 10}, 20.0f, WHITE);
    infra::render_internal::DrawUiText(assets, "MMMM", {10, 10}, -3.0f, WHITE);
    infra::render_internal::DrawUiText(assets, "MMMM", {10, 100}, 20.0f, WHITE);
    Image frame = Capture();
    EndDrawing();
    int top = 0, bottom = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < kWidth; ++x) top += zm_test::PixelAt(frame, x, y).r > 0 ? 1 : 0;
    }
    for (int y = 100; y < 120; ++y) {
        for (int x = 10; x < 10 + static_cast<int>(infra::render_internal::MeasureUiText(assets, "MMMM", 20.0f).x); ++x) {
            bottom += zm_test::PixelAt(frame, x, y).r > 0 ? 1 : 0;
        }
    }
    UnloadImage(frame);
    EXPECT_EQ(top, 0);
    EXPECT_GT(bottom, 20);
}

TEST_F(WorldCirclesText, ACircleOutlineFollowsItsRadiusAtTheCameraZoom) {
    infra::render_internal::RenderState& state = infra::render_internal::GetRenderState();
    const float zoom = state.camera.zoom;
    state.camera.zoom = 1.0f;  // 40 pixels across: 29 segments
    BeginDrawing();
    ClearBackground(BLACK);
    infra::render_internal::DrawWorldCircleLines({160.0f, 120.0f}, 40.0f, WHITE);
    Image frame = Capture();
    EndDrawing();
    state.camera.zoom = zoom;
    // Lit within a pixel of the circle between the corners a hexagon would
    // have; the inside stays dark.
    bool lit = false;
    const int x = 160 + static_cast<int>(40.0f * 0.8660254f);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) lit = lit || zm_test::PixelAt(frame, x + dx, 140 + dy).r > 100;
    }
    EXPECT_TRUE(lit);
    EXPECT_EQ(zm_test::PixelAt(frame, 160, 120).r, 0);
    EXPECT_EQ(zm_test::PixelAt(frame, 175, 125).r, 0);
    UnloadImage(frame);
}

}  // namespace
}  // namespace world_frame_test

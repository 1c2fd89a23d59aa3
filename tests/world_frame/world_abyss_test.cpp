/*
 * Checks where the black fade below a map begins and ends, how opaque it is at a given row, and
 * what it leaves on the screen. The range test asks for heights without drawing, while the
 * fixture's tests draw over white and read the pixels back, with AbyssAlpha giving the expected
 * shade. AbyssAlpha is itself held to worked values at the end. A measured range can outlive the
 * query, so ResetWorldAbyss comes first: by hand in the range test, through the fixture's SetUp in
 * the window tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/game_map.h"
#include "infra/render/world/world_abyss.h"
#include "tests/maps/map_fixtures.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

using infra::render_internal::AbyssAlpha;
using infra::render_internal::DrawWorldAbyss;
using infra::render_internal::GetWorldAbyssRange;
using infra::render_internal::ResetWorldAbyss;

// A 20 x 20 tile map whose lowest solid row is `row`.
core::GameMap TileMapWithFloorAt(int row) {
    core::GameMap map;
    map.width = 20;
    map.height = 20;
    map.tiles.assign(400, core::MapTile{});
    for (int x = 0; x < 20; ++x) EXPECT_TRUE(map.SetTile(x, row, core::TileType::Solid, 0));
    // This tile sits four rows higher, so a range measured from the topmost terrain would start
    // too high. `row` has to be from 4 to 19 to keep both rows on the map.
    EXPECT_TRUE(map.SetTile(3, row - 4, core::TileType::NoHook, 0));
    return map;
}

TEST(WorldAbyssRange, StartsBelowTheLowestSolidTerrainAndSpansAtMost1280) {
    ResetWorldAbyss();
    core::GameMap map = TileMapWithFloorAt(9);
    auto range = GetWorldAbyssRange(map);
    EXPECT_FLOAT_EQ(range.start, 352.0f);  // (9 + 1) x 32 + 32
    EXPECT_FLOAT_EQ(range.end, 352.0f + 1280.0f);

    // A change of the map is seen at the next query.
    ASSERT_TRUE(map.SetTile(0, 12, core::TileType::Solid, 0));
    // The lone tile in row 12 is now the lowest: 13 x 32 + 32 = 448. No reset comes before this
    // query, so a range kept from the first one would still read 352.
    EXPECT_FLOAT_EQ(GetWorldAbyssRange(map).start, 13.0f * 32.0f + 32.0f);

    // A vector map: the lowest solid shape's bottom, within the playable area.
    core::GameMap vector;
    vector.vectorMode = true;
    // This box ends at 100 + 50 = 150, and 32 more give the 182 expected below. If the second box
    // counted, its bottom at 540 would give 572.
    vector.shapes.push_back(map_fixtures::Box(0.0f, 100.0f, 400.0f, 50.0f, 1));
    vector.shapes.push_back(map_fixtures::Box(0.0f, 500.0f, 40.0f, 40.0f, 3));  // death does not count
    for (core::MapShape& shape : vector.shapes) ASSERT_TRUE(core::PrepareShape(shape));
    range = GetWorldAbyssRange(vector);
    EXPECT_FLOAT_EQ(range.start, 182.0f);
    EXPECT_FLOAT_EQ(range.end, 182.0f + 1280.0f);
    // Forgotten on request: the same map is measured again.
    ResetWorldAbyss();
    EXPECT_FLOAT_EQ(GetWorldAbyssRange(vector).start, 182.0f);
}

class WorldAbyss : public WorldWindowTest {
protected:
    // The abyss of `map` over a white screen, read back.
    Image Draw(const core::GameMap& map, const Camera2D& camera) {
        BeginDrawing();
        ClearBackground(WHITE);
        DrawWorldAbyss(map, camera);
        // The pixels are read before EndDrawing, while the frame just drawn is still there. The
        // caller owns the image and unloads it.
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    static Camera2D CameraAt(float targetY, float zoom, float rotation = 0.0f) {
        Camera2D camera{};
        // The target appears at the middle of the window, so with no rotation a world height y
        // lands on row 120 + (y - targetY) x zoom.
        camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera.target = {0.0f, targetY};
        camera.zoom = zoom;
        camera.rotation = rotation;
        return camera;
    }
};

TEST_F(WorldAbyss, FadesBySmoothstepThenTurnsBlack) {
    const core::GameMap map = TileMapWithFloorAt(9);
    // Zoom 0.05: the 1280-unit fade covers rows 120 to 184, black below.
    const Camera2D camera = CameraAt(352.0f, 0.05f);
    Image shot = Draw(map, camera);
    const float top = 120.0f;
    const float bottom = 120.0f + 1280.0f * 0.05f;
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 50, 100), WHITE, 0));
    for (const int row : {130, 150, 170}) {
        // A pixel is shaded for its centre: row 130 counts as 130.5, which is 10.5 / 64, about
        // 0.16 of the way down the fade.
        const float centre = static_cast<float>(row) + 0.5f;
        const unsigned char alpha = AbyssAlpha(centre, top, bottom);
        // Black at this opacity over white leaves 255 - alpha in each channel; the tolerance of 3
        // below takes up rounding.
        const unsigned char shade = static_cast<unsigned char>(255 - alpha);
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 200, row), Color{shade, shade, shade, 255}, 3))
            << "row " << row;
    }
    for (const int row : {185, 200, 239}) {
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 10, row), Color{0, 0, 0, 255}, 0)) << "row " << row;
    }
    UnloadImage(shot);
}

TEST_F(WorldAbyss, SkipsRotatedCamerasAndFillsWhenTheFadeIsAbove) {
    const core::GameMap map = TileMapWithFloorAt(9);
    // Without the rotation row 230 would be black, since the fade ends at row 184. A hundredth of
    // a degree is enough for nothing to be drawn.
    Image rotated = Draw(map, CameraAt(352.0f, 0.05f, 0.01f));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(rotated, 10, 230), WHITE, 0));
    UnloadImage(rotated);
    // The fade's top below the screen: nothing.
    Image above = Draw(map, CameraAt(0.0f, 1.0f));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(above, 10, 230), WHITE, 0));
    UnloadImage(above);
    // The fade's bottom above the screen: all black.
    Image below = Draw(map, CameraAt(352.0f + 1280.0f + 500.0f, 1.0f));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(below, 10, 0), Color{0, 0, 0, 255}, 0));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(below, 300, 239), Color{0, 0, 0, 255}, 0));
    UnloadImage(below);
}

TEST(WorldAbyssAlpha, SmoothstepOfTheRowWithinTheFade) {
    EXPECT_EQ(AbyssAlpha(10.0f, 10.0f, 20.0f), 0);
    EXPECT_EQ(AbyssAlpha(15.0f, 10.0f, 20.0f), 128);  // 255 x 0.5 rounded
    EXPECT_EQ(AbyssAlpha(20.0f, 10.0f, 20.0f), 255);
    EXPECT_EQ(AbyssAlpha(40.0f, 10.0f, 20.0f), 255);
    // A fifth of the way down, t x t x (3 - 2t) is 0.04 x 2.6 = 0.104, and 255 times that is
    // 26.52, rounded to 27.
    EXPECT_EQ(AbyssAlpha(12.0f, 10.0f, 20.0f), static_cast<unsigned char>(std::lround(255.0 * 0.04 * 2.6)));
}

}  // namespace
}  // namespace world_frame_test

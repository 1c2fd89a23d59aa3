// The vector picture of a map and its cached pictures: a small map written to
// disk and read back is drawn into a window and its terrain colours are found
// at the points the preview maps its shapes to; the large preview is redrawn
// only for another map or revision, and the thumbnails reuse their least
// recently used slot.

#include "infra/ui/menus/map_preview.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_setup_test {
namespace {

namespace ui = infra::ui;
namespace ri = infra::render_internal;

class MapPreview : public SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        Open(640, 360);
    }
    // One frame over a backdrop no map colour uses, read back.
    template <typename Draw>
    Image Shot(Draw draw) {
        BeginDrawing();
        ClearBackground(Color{200, 30, 200, 255});
        draw();
        rlDrawRenderBatchActive();
        Image image = LoadImageFromScreen();
        EndDrawing();
        return image;
    }
    static Vector2 At(const ui::detail::MenuMapTransform& t, float x, float y) {
        return Vector2{t.origin.x + t.k * x, t.origin.y + t.k * y};
    }
};

TEST(MapPreviewRules, ShapesTakeTheColourOfTheirTileType) {
    struct Case {
        uint8_t type;
        Color color;
    };
    const Case cases[] = {{0, {0, 0, 0, 0}},         {1, {75, 103, 121, 255}}, {2, {138, 144, 167, 255}},
                          {3, {183, 68, 100, 255}},   {4, {119, 225, 234, 255}}, {5, {119, 225, 234, 255}},
                          {6, {0, 0, 0, 0}},          {9, {75, 103, 121, 255}}};
    for (const Case& c : cases) {
        const Color got = ui::detail::MenuMapShapeColor(c.type);
        EXPECT_EQ((int)got.r, c.color.r) << (int)c.type;
        EXPECT_EQ((int)got.g, c.color.g) << (int)c.type;
        EXPECT_EQ((int)got.b, c.color.b) << (int)c.type;
        EXPECT_EQ((int)got.a, c.color.a) << (int)c.type;
    }
}

TEST(MapPreviewRules, ArtworkCoversTheDestinationWithACentredCrop) {
    const Rectangle square = ri::CoverSource(1600, 900, Rectangle{0, 0, 400, 400});
    EXPECT_FLOAT_EQ(square.x, 350.0f);
    EXPECT_FLOAT_EQ(square.y, 0.0f);
    EXPECT_FLOAT_EQ(square.width, 900.0f);
    const Rectangle band = ri::CoverSource(1600, 900, Rectangle{0, 0, 800, 200});
    EXPECT_FLOAT_EQ(band.y, 250.0f);
    EXPECT_FLOAT_EQ(band.height, 400.0f);
    EXPECT_FALSE(ri::HasMapArtwork("Varuzod")) << "no artwork is loaded";
    EXPECT_FALSE(ri::DrawMapArtwork("Varuzod", Rectangle{0, 0, 10, 10}));
}

TEST_F(MapPreview, ASmallRealMapDrawsItsSolidAndDeathColoursAtTheMappedPoints) {
    const auto map = WrittenMap("preview", 40, 20);  // 1280 × 640 units
    const Rectangle rect{20, 30, 600, 300};
    const ui::detail::MenuMapTransform t = ui::detail::ResolveMenuMapTransform(rect, *map);
    // The height limits: (300 - 24) / 640, centred across.
    EXPECT_FLOAT_EQ(t.k, 276.0f / 640.0f);
    EXPECT_FLOAT_EQ(t.origin.y, 42.0f);
    EXPECT_FLOAT_EQ(t.origin.x, 20.0f + (600.0f - t.k * 1280.0f) * 0.5f);
    Image shot = Shot([&] { ui::DrawMenuMapPreview(rect, map.get(), false); });
    const Vector2 solid = At(t, 900.0f, 640.0f - 64.0f);
    const Vector2 death = At(t, 160.0f, 640.0f - 48.0f);
    const Vector2 air = At(t, 640.0f, 200.0f);
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)solid.x, (int)solid.y), Color{75, 103, 121, 255}));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)death.x, (int)death.y), Color{183, 68, 100, 255}));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)air.x, (int)air.y), Color{200, 30, 200, 255}));
    UnloadImage(shot);

    // The panel underneath; a null map draws the panel alone.
    shot = Shot([&] { ui::DrawMenuMapPreview(rect, nullptr, true); });
    const Color panel = GetImageColor(shot, (int)air.x, (int)air.y);
    EXPECT_FALSE(zm_test::ColorNear(panel, Color{200, 30, 200, 255}, 10));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)solid.x, (int)solid.y), panel));
    UnloadImage(shot);
}

TEST_F(MapPreview, TheCachedPreviewIsRedrawnForAnotherMapOrRevisionOnly) {
    auto map = std::make_shared<core::GameMap>(*WrittenMap("cached", 40, 20));
    std::shared_ptr<const core::GameMap> shown = map;
    EXPECT_FALSE(ri::MenuMapPreviewReady());
    ri::PrepareMenuMapPreview(nullptr);
    EXPECT_FALSE(ri::MenuMapPreviewReady()) << "nothing for a null map";
    ri::PrepareMenuMapPreview(shown);
    ASSERT_TRUE(ri::MenuMapPreviewReady());
    const Rectangle dest{0, 0, 640, 360};
    // The floor sits in the lower part of the 2:1 preview: 600 × 290 at zoom 2.
    const ui::detail::MenuMapTransform t = ui::detail::ResolveMenuMapTransform(Rectangle{0, 0, 600, 290}, *map);
    const Vector2 solid{(t.origin.x + t.k * 900.0f) * 640.0f / 600.0f, (t.origin.y + t.k * 576.0f) * 360.0f / 290.0f};
    Image shot = Shot([&] { ri::DrawCachedMenuMapPreview(dest); });
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)solid.x, (int)solid.y), Color{75, 103, 121, 255}, 12));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 320, 20), Color{13, 23, 43, 255}, 4)) << "cleared ground";
    UnloadImage(shot);

    // The same object with a changed shape but the same revision keeps the old
    // picture; a new revision redraws it.
    map->shapes[0].type = 3;
    ri::PrepareMenuMapPreview(shown);
    shot = Shot([&] { ri::DrawCachedMenuMapPreview(dest); });
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)solid.x, (int)solid.y), Color{75, 103, 121, 255}, 12));
    UnloadImage(shot);
    map->revision += 1;
    ri::PrepareMenuMapPreview(shown);
    shot = Shot([&] { ri::DrawCachedMenuMapPreview(dest); });
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, (int)solid.x, (int)solid.y), Color{183, 68, 100, 255}, 12));
    UnloadImage(shot);
}

TEST_F(MapPreview, AThirteenthThumbnailReusesTheLeastRecentlyUsedSlot) {
    const auto base = WrittenMap("thumbnail", 40, 20);
    std::vector<std::shared_ptr<const core::GameMap>> maps;
    for (int i = 0; i < 13; ++i) maps.push_back(std::make_shared<const core::GameMap>(*base));
    for (int i = 0; i < 12; ++i) ri::PrepareCatalogThumbnail(maps[(size_t)i]);
    auto& thumbnails = ri::GetRenderState().assets.mainMenu.thumbnails;
    ASSERT_EQ(thumbnails.size(), 12u);
    ri::PrepareCatalogThumbnail(maps[0]);  // used again: map 1 is now the oldest
    ri::PrepareCatalogThumbnail(maps[12]);
    ASSERT_EQ(thumbnails.size(), 12u);
    EXPECT_EQ(thumbnails[0].map, maps[0]);
    EXPECT_EQ(thumbnails[1].map, maps[12]) << "identical content, another key";
    // A thumbnail draws for its own map object only.
    Image shot = Shot([&] {
        ri::DrawCatalogThumbnail(maps[12], Rectangle{0, 0, 320, 180});
        ri::DrawCatalogThumbnail(maps[1], Rectangle{320, 0, 320, 180});
    });
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 160, 10), Color{11, 23, 42, 255}, 4));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 480, 10), Color{200, 30, 200, 255}));
    UnloadImage(shot);
}

}  // namespace
}  // namespace zm_setup_test

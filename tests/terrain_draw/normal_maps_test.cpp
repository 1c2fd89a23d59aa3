/*
 * Checks how a normal map is derived from a colour image and which materials cause one to be made.
 * The first two tests call the size and pixel functions directly and need no window. The window
 * tests build a document of shapes with relief materials, run Prepare on it, and then read the
 * derived count and the cached texture from the shared visual state.
 */
#include <vector>

#include "infra/render/terrain/normal_maps.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::DeriveNormalPixels;
using NormalMaps = TerrainWindowTest;

TEST(NormalMapsSize, TheLongerSideBecomes256AndSmallImagesStay) {
    struct Case {
        int w, h, ew, eh;
    };
    // 2048 x 3 shrinks by 8, which would leave 3 / 8 of a row, so the short side is held at 1
    // pixel.
    for (const Case c : {Case{512, 256, 256, 128}, Case{200, 100, 200, 100}, Case{2048, 3, 256, 1},
                         Case{256, 256, 256, 256}}) {
        int w = 0;
        int h = 0;
        infra::render_internal::NormalMapSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(NormalMapsPixels, OneColourIsFlatAndTheLeftColumnWrapsToTheRight) {
    const std::vector<Color> grey(4 * 3, Color{90, 90, 90, 255});
    for (const Color n : DeriveNormalPixels(grey.data(), 4, 3)) {
        // A zero slope gives 0.5 * 255 = 127.5, cut to 127; full blue is a normal pointing
        // straight out of the image.
        EXPECT_EQ(n.r, 127);
        EXPECT_EQ(n.g, 127);
        EXPECT_EQ(n.b, 255);
        EXPECT_EQ(n.a, 255);
    }
    // A white right column: the left column's left neighbour is white, so its
    // slope points toward -x; the middle columns see no white on their left.
    std::vector<Color> image(4 * 3, BLACK);
    for (int y = 0; y < 3; ++y) image[y * 4 + 3] = WHITE;
    const std::vector<Color> n = DeriveNormalPixels(image.data(), 4, 3);
    // dx = 3 (L(left) - L(right)) = 3 at x = 0: red = (3 / sqrt(10) * 0.5 + 0.5) * 255.
    EXPECT_EQ(n[0].r, 248);
    EXPECT_EQ(n[0].g, 127);
    EXPECT_EQ(n[0].b, static_cast<unsigned char>((1.0f / std::sqrt(10.0f) * 0.5f + 0.5f) * 255.0f));
    EXPECT_EQ(n[1].r, 127);
    // At x = 2 the left neighbour is black and the right one white, so dx = -3 and red = (-0.949 *
    // 0.5 + 0.5) * 255 = 6.5, cut to 6.
    EXPECT_EQ(n[2].r, 6);
}

// A material that gets a derived normal map: enabled, kind 0, toneC at 0.4 and no secondary asset.
// The last test takes these conditions away one at a time.
application::ShapeAppearance Relief(const std::string& surface) {
    application::ShapeAppearance look;
    look.surface.asset = surface;
    look.material.enabled = true;
    look.material.kind = 0;
    look.material.toneC = 0.4f;
    return look;
}

TEST_F(NormalMaps, AnImageUsedTwiceIsDerivedOnceAtItsReducedSize) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.AddShape(map_fixtures::Box(0, 0, 100, 100, 1), Relief("wide"));
    doc.AddShape(map_fixtures::Box(200, 0, 100, 100, 2), Relief("wide"));
    doc.visual.assets.push_back(render_fixtures::ImageAsset("wide", 512, 256, Color{10, 200, 30, 255}));
    Prepare(doc);
    ASSERT_EQ(state.visualState.derivedNormalMaps, 1);
    const Texture2D normal = state.visualState.images.at("wide").normalMap;
    ASSERT_NE(normal.id, 0u);
    EXPECT_EQ(normal.width, 256);
    EXPECT_EQ(normal.height, 128);
    Image read = LoadImageFromTexture(normal);
    ASSERT_NE(read.data, nullptr);
    // An image of one colour has no slopes, so the texture read back holds the flat normal
    // exactly, at any pixel.
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(read, 3, 5), Color{127, 127, 255, 255}, 0));
    UnloadImage(read);
    // A new revision alone passes over the image again without deriving it twice.
    ++doc.map.revision;
    Prepare(doc);
    EXPECT_EQ(state.visualState.derivedNormalMaps, 1);
}

TEST_F(NormalMaps, NoneForMaterialsWithTheirOwnNormalMapOrNoReliefOrAnOversizedHeader) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance own = Relief("a");
    own.material.secondaryAsset = "a-normal";
    application::ShapeAppearance flat = Relief("b");
    flat.material.toneC = 0.0f;
    doc.AddShape(map_fixtures::Box(0, 0, 100, 100, 1), own);
    doc.AddShape(map_fixtures::Box(200, 0, 100, 100, 1), flat);
    doc.AddShape(map_fixtures::Box(400, 0, 100, 100, 1), Relief("huge"));
    doc.visual.assets.push_back(render_fixtures::ImageAsset("a", 8, 8, RED));
    doc.visual.assets.push_back(render_fixtures::ImageAsset("b", 8, 8, RED));
    // Bytes that claim 4096 x 4096 in their header are never decoded.
    application::MapAsset huge = render_fixtures::ImageAsset("huge", 8, 8, RED);
    // The bytes sit behind a shared pointer, so a copy is patched. Offsets 16 to 19 hold the PNG's
    // width, high byte first: 0, 0, 0x10, 0 reads as 4096.
    auto bytes = std::make_shared<std::vector<uint8_t>>(*huge.data);
    (*bytes)[16] = 0;
    (*bytes)[17] = 0;
    (*bytes)[18] = 0x10;
    (*bytes)[19] = 0;
    huge.data = bytes;
    doc.visual.assets.push_back(huge);
    Prepare(doc);
    EXPECT_EQ(state.visualState.derivedNormalMaps, 0);
}

}  // namespace
}  // namespace terrain_draw

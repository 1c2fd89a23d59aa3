#include <memory>
#include <vector>

#include "infra/render/terrain/map_image.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::MapImage;
using VectorMapImages = TerrainWindowTest;

TEST_F(VectorMapImages, OnlyAssetsWithinTheLimitsThatDecodeToTheirRecordedSizeGiveATexture) {
    struct Case {
        const char* name;
        uint32_t recordedWidth;
        uint32_t recordedHeight;
        bool bytes;
        bool expectTexture;
    };
    const Case cases[] = {
        {"as recorded", 16, 8, true, true},
        {"recorded size differs from the image", 16, 9, true, false},
        {"recorded wider than 2048", 2049, 8, true, false},
        {"recorded as 0 wide", 0, 8, true, false},
        {"no bytes", 16, 8, false, false},
    };
    for (const Case& c : cases) {
        application::MapVisual visual;
        application::MapAsset asset = render_fixtures::ImageAsset("img", 16, 8, RED);
        asset.width = c.recordedWidth;
        asset.height = c.recordedHeight;
        if (!c.bytes) asset.data = std::make_shared<std::vector<uint8_t>>();
        visual.assets.push_back(asset);
        infra::render_internal::MapVisualRenderState images;
        const Texture2D texture = MapImage(images, visual, "img");
        EXPECT_EQ(texture.id != 0, c.expectTexture) << c.name;
        EXPECT_EQ(MapImage(images, visual, "missing").id, 0u) << c.name;
        infra::render_internal::UnloadMapImages(images);
    }
}

// A derived normal map belongs to the bytes it came from: new content for the
// asset drops it with the colour texture, and the next pass derives it anew.
TEST_F(VectorMapImages, NewBytesForAnAssetDropItsDerivedNormalMap) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance look;
    look.surface.asset = "rock";
    look.material.enabled = true;
    look.material.kind = 0;
    look.material.toneC = 0.4f;
    doc.AddShape(map_fixtures::Box(0, 0, 100, 100, 1), look);
    doc.visual.assets.push_back(render_fixtures::ImageAsset("rock", 8, 8, RED));
    Prepare(doc);
    ASSERT_NE(state.visualState.images.at("rock").normalMap.id, 0u);
    const unsigned int first = state.visualState.images.at("rock").texture.id;

    // An identical copy of the bytes keeps both textures.
    doc.visual.assets[0].data = std::make_shared<std::vector<uint8_t>>(*doc.visual.assets[0].data);
    EXPECT_EQ(MapImage(state.visualState, doc.visual, "rock").id, first);
    EXPECT_NE(state.visualState.images.at("rock").normalMap.id, 0u);

    doc.visual.assets[0] = render_fixtures::ImageAsset("rock", 8, 8, BLUE);
    MapImage(state.visualState, doc.visual, "rock");
    EXPECT_EQ(state.visualState.images.at("rock").normalMap.id, 0u);
    ++doc.map.revision;
    Prepare(doc);
    EXPECT_NE(state.visualState.images.at("rock").normalMap.id, 0u);
    EXPECT_EQ(state.visualState.derivedNormalMaps, 2);
}

}  // namespace
}  // namespace terrain_draw

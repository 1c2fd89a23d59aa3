#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "infra/render/terrain/map_image.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::MapImage;
using VectorMapImages = TerrainWindowTest;

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// The PNG's IHDR claims another width, with a valid checksum, over the
// original pixels.
std::shared_ptr<std::vector<uint8_t>> WithHeaderWidth(const std::vector<uint8_t>& png, uint32_t width) {
    auto out = std::make_shared<std::vector<uint8_t>>(png);
    constexpr size_t kIhdrType = 12;  // after the signature and the chunk length
    PutBigEndian32(out->data() + kIhdrType + 4, width);
    PutBigEndian32(out->data() + kIhdrType + 4 + 13, Crc32(out->data() + kIhdrType, 4 + 13));
    return out;
}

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
        {"recorded higher than 2048", 16, 2049, true, false},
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

// The PNG grown to `total` bytes by an ancillary chunk of zeros before its end.
std::shared_ptr<std::vector<uint8_t>> PaddedTo(const std::vector<uint8_t>& png, size_t total) {
    constexpr std::ptrdiff_t kIend = 12;
    constexpr size_t kChunkFrame = 12;
    const size_t length = total - png.size() - kChunkFrame;
    std::vector<uint8_t> chunk(kChunkFrame + length, 0);
    PutBigEndian32(chunk.data(), static_cast<uint32_t>(length));
    std::memcpy(chunk.data() + 4, "zmPd", 4);
    PutBigEndian32(chunk.data() + 8 + length, Crc32(chunk.data() + 4, 4 + length));
    auto out = std::make_shared<std::vector<uint8_t>>(png.begin(), png.end() - kIend);
    out->insert(out->end(), chunk.begin(), chunk.end());
    out->insert(out->end(), png.end() - kIend, png.end());
    return out;
}

TEST_F(VectorMapImages, ByteAndSideLimitsAreInclusive) {
    infra::render_internal::MapVisualRenderState images;
    application::MapVisual visual;
    visual.assets.push_back(render_fixtures::ImageAsset("largest", 2048, 2048, RED));
    EXPECT_NE(MapImage(images, visual, "largest").id, 0u);

    // An unknown ancillary chunk pads the image to the byte limit exactly.
    struct Case {
        size_t bytes;
        bool expectTexture;
    };
    for (const Case c : {Case{application::kMaxMapAssetBytes, true}, Case{application::kMaxMapAssetBytes + 1, false}}) {
        application::MapAsset asset = render_fixtures::ImageAsset("padded", 16, 8, RED);
        asset.data = PaddedTo(*asset.data, c.bytes);
        visual.assets.assign(1, asset);
        EXPECT_EQ(MapImage(images, visual, "padded").id != 0, c.expectTexture) << c.bytes;
    }
    infra::render_internal::UnloadMapImages(images);
}

// A header that disagrees with the recorded size is refused before the
// decoder sees the bytes, and the refusal stands until the bytes change.
TEST_F(VectorMapImages, AHeaderUnlikeTheRecordedSizeIsRefusedUndecoded) {
    infra::render_internal::MapVisualRenderState images;
    application::MapVisual visual;
    application::MapAsset asset = render_fixtures::ImageAsset("liar", 16, 8, RED);
    asset.data = WithHeaderWidth(*asset.data, 32);
    visual.assets.push_back(asset);
    EXPECT_EQ(MapImage(images, visual, "liar").id, 0u);
    EXPECT_EQ(MapImage(images, visual, "liar").id, 0u);
    EXPECT_EQ(images.imageDecodes, 0);

    visual.assets[0].data = WithHeaderWidth(*asset.data, 4096);
    EXPECT_EQ(MapImage(images, visual, "liar").id, 0u);
    EXPECT_EQ(images.imageDecodes, 0);
    infra::render_internal::UnloadMapImages(images);
}

// A reloaded map hands over new buffers: only the asset whose bytes changed
// is decoded again, an undecodable one is not retried for an equal copy.
TEST_F(VectorMapImages, AReloadDecodesOnlyTheChangedBytes) {
    infra::render_internal::MapVisualRenderState images;
    application::MapVisual visual;
    visual.assets.push_back(render_fixtures::ImageAsset("kept", 16, 8, RED));
    visual.assets.push_back(render_fixtures::ImageAsset("edited", 16, 8, RED));
    application::MapAsset broken = render_fixtures::ImageAsset("broken", 16, 8, RED);
    auto truncated = std::make_shared<std::vector<uint8_t>>(*broken.data);
    truncated->resize(truncated->size() - 20);
    broken.data = truncated;
    visual.assets.push_back(broken);
    const unsigned int kept = MapImage(images, visual, "kept").id;
    const unsigned int edited = MapImage(images, visual, "edited").id;
    EXPECT_EQ(MapImage(images, visual, "broken").id, 0u);
    ASSERT_NE(kept, 0u);
    ASSERT_NE(edited, 0u);
    const int32_t decodes = images.imageDecodes;

    application::MapVisual reloaded;
    for (const application::MapAsset& a : visual.assets) {
        reloaded.assets.push_back(a);
        reloaded.assets.back().data = std::make_shared<std::vector<uint8_t>>(*a.data);
    }
    reloaded.assets[1] = render_fixtures::ImageAsset("edited", 16, 8, BLUE);
    EXPECT_EQ(MapImage(images, reloaded, "kept").id, kept);
    EXPECT_NE(MapImage(images, reloaded, "edited").id, 0u);
    EXPECT_EQ(MapImage(images, reloaded, "broken").id, 0u);
    EXPECT_EQ(images.imageDecodes, decodes + 1);
    infra::render_internal::UnloadMapImages(images);
}

// A row of an opaque pixel and two clear ones: the clear neighbour gains
// black coverage by the strength, min(opacity, 1); the far pixel sees only
// the alpha before the pass and stays clear; the opaque one never changes.
TEST_F(VectorMapImages, TheOutlineFringesClearNeighboursOfOpaquePixels) {
    struct Case {
        float opacity;
        uint8_t fringeAlpha;
        uint8_t fringeRed;
    };
    const Case cases[] = {{0.0f, 0, 90}, {0.5f, 128, 0}, {2.0f, 255, 0}};
    for (const Case& c : cases) {
        Image image = GenImageColor(3, 1, Color{90, 90, 90, 0});
        ImageDrawPixel(&image, 0, 0, Color{200, 100, 50, 255});
        infra::render_internal::OutlineImage(image, c.opacity);
        const Color opaque = GetImageColor(image, 0, 0);
        const Color fringe = GetImageColor(image, 1, 0);
        const Color far = GetImageColor(image, 2, 0);
        EXPECT_EQ(opaque.r, 200) << c.opacity;
        EXPECT_EQ(opaque.a, 255) << c.opacity;
        EXPECT_EQ(fringe.a, c.fringeAlpha) << c.opacity;
        EXPECT_EQ(fringe.r, c.fringeRed) << c.opacity;
        EXPECT_EQ(far.a, 0) << c.opacity;
        UnloadImage(image);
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

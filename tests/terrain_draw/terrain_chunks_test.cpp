#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/render/terrain_surfaces.h"
#include "raylib_core/rlgl.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::DrawVectorGeometry;
using infra::render_internal::PointLightData;
using render_fixtures::KnownMap;

class TerrainChunks : public TerrainWindowTest {
protected:
    void SetUp() override {
        TerrainWindowTest::SetUp();
        known = render_fixtures::BuildKnownMap();
        Prepare(known.doc);
        ASSERT_NE(state.terrainShader.id, 0u);
    }

    // The world point `focus` at the window centre.
    Image Draw(Vector2 focus, float zoom, bool coverage = false, const PointLightData& lights = PointLightData{}) {
        Camera2D camera{};
        camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera.target = focus;
        camera.zoom = zoom;
        const Rectangle view{focus.x - kWidth * 0.5f / zoom, focus.y - kHeight * 0.5f / zoom, kWidth / zoom,
                             kHeight / zoom};
        BeginDrawing();
        ClearBackground(BLACK);
        DrawVectorGeometry(state, camera, view, lights, nullptr, nullptr, true, false, true, coverage);
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    // The pixel whose centre is nearest to world point p under Draw(focus, zoom).
    static Color At(const Image& shot, Vector2 focus, float zoom, Vector2 p) {
        const int x = static_cast<int>(std::floor((p.x - focus.x) * zoom + kWidth * 0.5f));
        const int y = static_cast<int>(std::floor((p.y - focus.y) * zoom + kHeight * 0.5f));
        return zm_test::PixelAt(shot, x, y);
    }

    enum class Path { Batch, Chunks, TerrainProgram };

    // The terrain pass of the whole window around (160, 120) at zoom 1.
    Image DrawPass(Path path, const PointLightData& lights) {
        Camera2D camera{};
        camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera.target = {160.0f, 120.0f};
        camera.zoom = 1.0f;
        const Rectangle view{160.0f - kWidth * 0.5f, 120.0f - kHeight * 0.5f, static_cast<float>(kWidth),
                             static_cast<float>(kHeight)};
        state.useTerrainBatch = path == Path::Batch;
        infra::render_internal::UseTerrainPassVariants(path != Path::TerrainProgram);
        BeginDrawing();
        ClearBackground(BLACK);
        infra::render_internal::DrawVectorMap(state, camera, view, lights, nullptr, nullptr, true);
        Image shot = Capture();
        EndDrawing();
        infra::render_internal::UseTerrainPassVariants(true);
        state.useTerrainBatch = true;
        return shot;
    }

    static bool Same(const Image& a, const Image& b) {
        return std::memcmp(a.data, b.data, static_cast<size_t>(a.width) * a.height * 4) == 0;
    }

    // The frame through the terrain program itself; the batch and the
    // per-chunk pass programs must draw its bytes.
    Image Reference(const PointLightData& lights, const char* what) {
        Image plain = DrawPass(Path::TerrainProgram, lights);
        for (const Path path : {Path::Batch, Path::Chunks}) {
            Image shot = DrawPass(path, lights);
            EXPECT_TRUE(Same(shot, plain)) << what << (path == Path::Batch ? ", batch" : ", per chunk");
            UnloadImage(shot);
        }
        return plain;
    }

    Color RimColour(uint32_t base, float shade) const {
        const Color c = RgbaColor(base);
        return Color{Shaded(c.r, shade), Shaded(c.g, shade), Shaded(c.b, shade), 255};
    }

    KnownMap known;
};

TEST_F(TerrainChunks, FillsAndBandsShowTheirSurfaceTimesTheirImage) {
    // The surfaces' own colours, without the daylight that shades them (its
    // texels have tests of their own).
    UnloadTexture(state.daylightTexture);
    state.daylightTexture = Texture{};
    const Vector2 focus{160.0f, 120.0f};
    Image shot = Draw(focus, 1.0f);
    const core::MapShape& floor = known.doc.map.shapes[known.floor];
    const Color floorColour = RgbaColor(
        infra::terrain_surfaces::SurfaceColor(floor, known.doc.visual.appearances[known.floor]));
    EXPECT_TRUE(zm_test::ColorNear(At(shot, focus, 1.0f, {100.5f, 200.5f}), Times(floorColour, KnownMap::kStoneColour), 1));
    EXPECT_TRUE(zm_test::ColorNear(At(shot, focus, 1.0f, {240.5f, 70.5f}), RgbaColor(0x58304EFFu), 1));
    // 8.5 units under the platform's top, inside the band that starts under the rim.
    const Color materialColour = RgbaColor(known.doc.visual.appearances[known.platform].material.color);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, focus, 1.0f, {100.5f, KnownMap::kPlatform.minY + 8.5f}),
                                   Times(materialColour, KnownMap::kBandColour), 1));
    UnloadImage(shot);
}

// A band without an image of its own goes on with the surface image under
// it: along the top of a stretched red | green image, the band over the
// right half is green, as the fill there is, through the batch and per chunk.
TEST_F(TerrainChunks, ABandWithoutItsOwnImageContinuesTheSurfaceImage) {
    Image halves = GenImageColor(64, 64, RED);
    ImageDrawRectangle(&halves, 32, 0, 32, 64, GREEN);
    int size = 0;
    unsigned char* png = ExportImageToMemory(halves, ".png", &size);
    UnloadImage(halves);
    application::MapAsset asset;
    asset.id = asset.name = "halves";
    asset.width = asset.height = 64;
    asset.data = std::make_shared<std::vector<uint8_t>>(png, png + size);
    MemFree(png);

    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.rimStyle.enabled = false;
    doc.visual.assets.push_back(asset);
    application::ShapeAppearance look;
    look.surface.asset = "halves";
    look.surface.enabled = false;
    look.material.enabled = true;
    look.material.kind = 0;
    look.material.edgeDepth = 12.0f;
    look.material.toneA = look.material.toneB = look.material.toneC = look.material.spikeJitter = 0.0f;
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(40.0f, 60.0f, 256.0f, 64.0f, 1), look));
    infra::render_internal::UnloadVectorMap(state);
    Prepare(doc);
    ASSERT_FALSE(state.materialDrawChunks.empty());
    UnloadTexture(state.daylightTexture);
    state.daylightTexture = Texture{};

    const Vector2 focus{160.0f, 120.0f};
    for (const bool batch : {true, false}) {
        state.useTerrainBatch = batch;
        Image shot = Draw(focus, 1.0f);
        const char* path = batch ? "batch" : "per chunk";
        // 6 units under the top edge, a quarter and three quarters across.
        const Color left = At(shot, focus, 1.0f, {104.5f, 66.5f});
        const Color right = At(shot, focus, 1.0f, {232.5f, 66.5f});
        EXPECT_GT(left.r, left.g + 100) << path;
        EXPECT_GT(right.g, right.r + 100) << path;
        EXPECT_TRUE(zm_test::ColorNear(left, At(shot, focus, 1.0f, {104.5f, 100.5f}), 8)) << path;
        EXPECT_TRUE(zm_test::ColorNear(right, At(shot, focus, 1.0f, {232.5f, 100.5f}), 8)) << path;
        UnloadImage(shot);
    }
    state.useTerrainBatch = true;
}

TEST_F(TerrainChunks, RimsShowTheirColourShadedByFacingOverTheBackingBand) {
    const application::TerrainRimStyle& style = known.doc.visual.rimStyle;
    const float zoom = 4.0f;
    // A top edge: the rim at full brightness, the backing band below it.
    const Vector2 top{100.0f, KnownMap::kFloor.minY};
    Image shot = Draw(top, zoom);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, top, zoom, {100.1f, top.y + 0.75f}),
                                   RimColour(style.solidColor, KnownMap::kBrightness), 1));
    EXPECT_TRUE(zm_test::ColorNear(At(shot, top, zoom, {100.1f, top.y + 2.8f}), RgbaColor(0x18243EFFu), 1));
    UnloadImage(shot);
    // An underside: darkened by the shade, drawn over the platform's band.
    const Vector2 under{100.0f, KnownMap::kPlatform.maxY};
    shot = Draw(under, zoom);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, under, zoom, {100.1f, under.y - 0.75f}),
                                   RimColour(style.solidColor, KnownMap::kBrightness * style.minimumShade), 1));
    UnloadImage(shot);
    // The unhookable block's rim takes the other colour.
    const Vector2 block{240.0f, KnownMap::kBlock.minY};
    shot = Draw(block, zoom);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, block, zoom, {240.1f, block.y + 0.75f}),
                                   RimColour(style.noHookColor, KnownMap::kBrightness), 1));
    UnloadImage(shot);
}

// Each pass draws with a copy of the terrain program whose pass-wide
// uniforms are constants; the terrain program itself must give the same
// pixels, with and without a point light.
TEST_F(TerrainChunks, FoldedPassProgramsDrawTheSamePixelsAsTheTerrainProgram) {
    state.useTerrainBatch = false;  // the batch would draw both pictures
    // Patterned images, so that a wrong texture coordinate shows.
    for (application::MapAsset& asset : known.doc.visual.assets) {
        Image checks = GenImageChecked(static_cast<int>(asset.width), static_cast<int>(asset.height), 4, 4, RED,
                                       Color{20, 200, 240, 255});
        int size = 0;
        unsigned char* bytes = ExportImageToMemory(checks, ".png", &size);
        asset.data = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
        MemFree(bytes);
        UnloadImage(checks);
    }
    infra::render_internal::UnloadVectorMap(state);
    Prepare(known.doc);
    PointLightData none;
    PointLightData far;
    far.count = 1;
    far.positions[0] = {-5000.0f, -5000.0f};
    far.radii[0] = 16.0f;
    far.intensities[0] = 1.0f;
    far.colors[0] = {1.0f, 1.0f, 1.0f};
    for (const PointLightData* lights : {&none, &far}) {
        for (const float zoom : {1.0f, 4.0f}) {
            const Vector2 focus{100.0f, 100.0f};
            Image folded = Draw(focus, zoom, false, *lights);
            infra::render_internal::UseTerrainPassVariants(false);
            Image plain = Draw(focus, zoom, false, *lights);
            infra::render_internal::UseTerrainPassVariants(true);
            int differing = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    differing += zm_test::ColorNear(zm_test::PixelAt(folded, x, y), zm_test::PixelAt(plain, x, y), 1)
                                     ? 0
                                     : 1;
                }
            }
            EXPECT_EQ(differing, 0) << "lights " << lights->count << ", zoom " << zoom;
            UnloadImage(folded);
            UnloadImage(plain);
        }
    }
}

// The programs of both paths fold out only the inputs a frame goes without:
// with a near light, a scorch on the floor and the daylight map, each present
// or not, the batch and the per-chunk pass programs draw the bytes of the
// terrain program itself; each input shows in the picture, so folding one out
// while present would not go unseen.
TEST_F(TerrainChunks, PassProgramsKeepEveryInputTheFrameHas) {
    ASSERT_NE(state.daylightTexture.id, 0u);
    PointLightData near;
    near.count = 1;
    near.positions[0] = {100.0f, 140.0f};
    near.radii[0] = 200.0f;
    near.intensities[0] = 2.0f;
    near.colors[0] = {1.0f, 0.8f, 0.6f};
    const auto setScorch = [&](bool on) {
        state.scorchCount = on ? 1 : 0;
        state.scorches.data[0] = {100.0f, 180.0f, 40.0f, 1.0f};
        state.scorches.details[0] = {0.0f, -1.0f, static_cast<float>(known.floor), 7.0f};
    };
    setScorch(true);
    Image all = Reference(near, "light, scorch and daylight");
    Image withoutLight = Reference(PointLightData{}, "no light");
    EXPECT_FALSE(Same(withoutLight, all)) << "the light shows";
    setScorch(false);
    Image withoutScorch = Reference(near, "no scorch");
    EXPECT_FALSE(Same(withoutScorch, all)) << "the scorch shows";
    const Texture daylight = state.daylightTexture;
    state.daylightTexture = Texture{};
    Image withoutDaylight = Reference(near, "no daylight");
    state.daylightTexture = daylight;
    EXPECT_FALSE(Same(withoutDaylight, withoutScorch)) << "the daylight shows";
    for (Image* image : {&all, &withoutLight, &withoutScorch, &withoutDaylight}) UnloadImage(*image);
}

// The programs also leave out the material code no chunk of a draw uses, and
// keep what one does: normal maps of patterned images bending the light on
// the floor and the band, and the block's procedural spikes.
TEST_F(TerrainChunks, PassProgramsKeepTheMaterialCodeTheirChunksUse) {
    for (application::MapAsset& asset : known.doc.visual.assets) {
        Image checks = GenImageChecked(static_cast<int>(asset.width), static_cast<int>(asset.height), 4, 4, RED,
                                       Color{20, 200, 240, 255});
        int size = 0;
        unsigned char* bytes = ExportImageToMemory(checks, ".png", &size);
        asset.data = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
        MemFree(bytes);
        UnloadImage(checks);
    }
    for (const size_t shape : {known.floor, known.platform}) {
        application::TerrainMaterial& m = known.doc.visual.appearances[shape].material;
        m.enabled = true;
        m.toneC = 0.8f;
    }
    application::TerrainMaterial& block = known.doc.visual.appearances[known.block].material;
    block.enabled = true;
    block.kind = 2;
    const auto rebuild = [&] {
        infra::render_internal::UnloadVectorMap(state);
        Prepare(known.doc);
    };
    rebuild();
    Image bent = Reference(PointLightData{}, "normal maps and spikes");
    for (const size_t shape : {known.floor, known.platform}) known.doc.visual.appearances[shape].material.toneC = 0.0f;
    rebuild();
    Image flat = Reference(PointLightData{}, "spikes");
    EXPECT_FALSE(Same(flat, bent)) << "the normal maps show";
    block.kind = 0;
    rebuild();
    Image plain = Reference(PointLightData{}, "neither");
    EXPECT_FALSE(Same(plain, flat)) << "the spikes show";
    for (Image* image : {&bent, &flat, &plain}) UnloadImage(*image);
}

TEST_F(TerrainChunks, CoveragePassIsWhiteWithTheTerrainsOpacity) {
    const Vector2 focus{160.0f, 120.0f};
    Image shot = Draw(focus, 1.0f, true);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, focus, 1.0f, {100.5f, 200.5f}), WHITE, 1));
    EXPECT_TRUE(zm_test::ColorNear(At(shot, focus, 1.0f, {20.5f, 20.5f}), BLACK, 0));
    UnloadImage(shot);
}

TEST_F(TerrainChunks, ChunksOfOneMaterialDrawAsOneCallAndACulledChunkSplitsThem) {
    // Three fill chunks of one material laid end to end in the fill mesh.
    ASSERT_FALSE(state.fillChunks.empty());
    const infra::render_internal::VectorMapChunk whole = *std::max_element(
        state.fillChunks.begin(), state.fillChunks.end(), [](const auto& x, const auto& y) { return x.count < y.count; });
    ASSERT_GE(whole.count, 9);
    infra::render_internal::VectorMapChunk a = whole;
    infra::render_internal::VectorMapChunk b = whole;
    infra::render_internal::VectorMapChunk c = whole;
    a.count = 3;
    b.first = whole.first + 3;
    b.count = 3;
    c.first = whole.first + 6;
    c.count = whole.count - 6;
    const core::MapBounds far{5000.0f, 5000.0f, 5001.0f, 5001.0f};
    const Vector2 focus{160.0f, 120.0f};
    auto drawsFor = [&](bool cullMiddle) {
        b.bounds = cullMiddle ? far : whole.bounds;
        state.fillChunks = {a, b, c};
        unsigned long long before[5] = {};
        unsigned long long after[5] = {};
        ZelmoranReadRenderCounters(before, 5);
        Image shot = Draw(focus, 1.0f);
        ZelmoranReadRenderCounters(after, 5);
        UnloadImage(shot);
        return after[0] - before[0];
    };
    const unsigned long long merged = drawsFor(false);
    const unsigned long long split = drawsFor(true);
    EXPECT_EQ(split, merged + 1);
}

// The spike profile's socket overlap is sized from the material's repeat
// along the outline, not from its band depth.
TEST(TerrainChunkMaterial, ASpikeMaterialCarriesItsRepeatAsTheDepthScalar) {
    infra::render_internal::VectorMapRenderState state;
    application::ShapeAppearance look;
    look.material.enabled = true;
    look.material.kind = 2;
    look.material.cellSize = 40.0f;
    look.material.edgeDepth = 12.0f;
    look.material.spikeSpacing = 96.0f;
    look.material.seed = 7;
    state.visual.appearances.push_back(look);
    infra::render_internal::VectorMapChunk chunk;
    chunk.shape = 0;
    const infra::render_internal::TerrainChunkMaterial m =
        infra::render_internal::ChunkMaterialValues(state, state.visualState, chunk);
    EXPECT_EQ(m.recipe, 2);
    EXPECT_FLOAT_EQ(m.scale, 40.0f);
    EXPECT_FLOAT_EQ(m.depth, 96.0f);
    EXPECT_EQ(m.seed, 7);
}

TEST(TerrainChunksFeather, ThreeQuartersOfAScreenPixel) {
    EXPECT_FLOAT_EQ(infra::render_internal::RimFeather(2.0f), 0.375f);
    EXPECT_FLOAT_EQ(infra::render_internal::RimFeather(0.005f), 75.0f);
}

using TerrainChunksWithoutProgram = TerrainWindowTest;

TEST_F(TerrainChunksWithoutProgram, NothingIsDrawn) {
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    ZelmoranReadRenderCounters(before, 5);
    DrawVectorGeometry(state, Camera2D{{0, 0}, {0, 0}, 0.0f, 1.0f}, Rectangle{0, 0, 320, 240}, PointLightData{},
                       nullptr, nullptr, true, false, true, false);
    ZelmoranReadRenderCounters(after, 5);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[3], before[3]);
}

}  // namespace
}  // namespace terrain_draw

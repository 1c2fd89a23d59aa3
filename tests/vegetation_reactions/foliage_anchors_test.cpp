/*
 * Checks how foliage anchors come out of a map's decor, botanical accents and moss, and how the
 * grid index over them is sorted and queried. The small helpers build maps, images and accents in
 * memory, and each test passes them to the render code and compares the anchors with values worked
 * out by hand. Accents also need an atlas on disk, so their tests first move the process into a
 * temporary folder and write one there. Anchors are matched by their place in the result, so the
 * order of the input lists matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/render/vegetation/botanical_accents.h"
#include "tests/render/known_map.h"
#include "tests/server/temp_dir.h"

namespace vegetation_reaction_test {
namespace {

namespace ri = infra::render_internal;

constexpr Color kLeaf{60, 170, 80, 255};

// The default name and parallax make a layer whose plants give anchors. Tests change one of the
// two to get a layer that is left out.
application::DecorLayer Layer(uint32_t id, const char* name = "Plants", float parallax = 1.0f) {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = name;
    layer.parallax = parallax;
    return layer;
}

// A swaying vegetation item over a one-colour image: no wind rule names it,
// so the whole image is its one region.
application::MapDecor Plant(uint32_t layer, float x, float y, float w, float h) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = "ziv5-growth-fern";
    decor.position = {x, y};
    decor.size = {w, h};
    decor.sway = 3.0f;
    return decor;
}

// Decor and accents choose a layer by id: 1 is the plain one, 2 is left out by its name and 3 by
// its parallax of 0.7. An id outside this list, such as 9, stands for a missing layer.
application::MapVisual PlantVisual(int imageWidth = 16, int imageHeight = 16) {
    application::MapVisual visual;
    visual.layers = {Layer(1), Layer(2, "ZIV5 - Atmosphere - Mist"), Layer(3, "Far", 0.7f)};
    visual.assets = {render_fixtures::ImageAsset("ziv5-growth-fern", imageWidth, imageHeight, kLeaf)};
    return visual;
}

// The sampling test writes an alpha byte at a computed offset, so the pixels must be four 8-bit
// channels each. The caller owns the image and has to unload it.
Image Pixels(int w, int h, Color c) {
    Image image = GenImageColor(w, h, c);
    ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    return image;
}

// A returned alpha of 0 means that no pixel in the rectangle counted. The image starts clear and
// gains pixels step by step, so the order of the drawing calls is part of the test.
TEST(VegetationReactionAnchors, SamplesAverageVisiblePixelsAndSkipClearOrDarkOnes) {
    Image image = Pixels(8, 4, Color{0, 0, 0, 0});
    const ri::FoliageColor white{255, 255, 255, 255};
    EXPECT_EQ(ri::SampleFoliagePixels(image, {0, 0, 8, 4}, white).color.a, 0) << "all clear";
    ImageDrawPixel(&image, 1, 1, Color{40, 44, 30, 255});   // near black
    ImageDrawPixel(&image, 2, 2, Color{200, 200, 200, 23}); // nearly clear
    EXPECT_EQ(ri::SampleFoliagePixels(image, {0, 0, 8, 4}, white).color.a, 0) << "dark and faint pixels";

    // Two pixels, one of them half as opaque: the centre leans to the opaque one.
    ImageDrawPixel(&image, 6, 0, Color{100, 50, 200, 255});
    ImageDrawPixel(&image, 7, 3, Color{250, 50, 200, 255});
    // Overwrites just the alpha of pixel (7, 3): (3 * 8 + 7) * 4 + 3 = 127, the last byte of the
    // 128. 51 / 255 = 0.2 is then this pixel's weight against 1.0 for the opaque one, while its
    // red stays 250.
    std::memset(static_cast<uint8_t*>(image.data) + (3 * 8 + 7) * 4 + 3, 51, 1);  // alpha 0.2
    // The rectangle runs from x = 5.5 to 7.6, so it takes in columns 6 and 7 with fractional edges
    // and leaves out the dark and faint pixels at x = 1 and 2. The result takes its alpha from the
    // tint, 90, and not from the weighted pixels.
    const ri::FoliageSample s = ri::SampleFoliagePixels(image, {5.5f, 0, 2.1f, 4}, ri::FoliageColor{255, 128, 255, 90});
    ASSERT_EQ(s.color.a, 90);
    // red (100 + 250 * 0.2) / 1.2 = 125, green 50 * 128 / 255 = 25.
    EXPECT_EQ(s.color.r, 125);
    EXPECT_EQ(s.color.g, 25);
    // The place is the weighted mean of pixel centres as a share of the whole image, not of the
    // rectangle: u = 8.0 / 1.2 / 8 = 0.833 and v = 1.2 / 1.2 / 4 = 0.25.
    EXPECT_FLOAT_EQ(s.u, static_cast<float>((6.5 + 7.5 * 0.2) / 1.2 / 8.0));
    EXPECT_FLOAT_EQ(s.v, static_cast<float>((0.5 + 3.5 * 0.2) / 1.2 / 4.0));
    UnloadImage(image);
}

TEST(VegetationReactionAnchors, ADecorGetsOneAnchorPerCellOfItsRegionCappedAtSixAcross) {
    application::MapVisual visual = PlantVisual();
    visual.decor = {Plant(1, 100, 50, 500, 30)};
    const std::vector<ri::FoliageAnchor> anchors = ri::BuildFoliageAnchors(visual);
    ASSERT_EQ(anchors.size(), 6u) << "ceil(500 / 48) = 11 columns capped at 6, one row";
    for (size_t i = 0; i < anchors.size(); ++i) {
        // A decor's position is its centre, so its left edge is 100 - 250 = -150. Six cells of
        // 83.3 units put the first centre at -108.3 and the next at -25.
        const float cellCentre = 100.0f - 250.0f + (static_cast<float>(i) + 0.5f) * 500.0f / 6.0f;
        // Sixteen image pixels over six columns is 2.67 pixels a cell, so a mean of whole pixels
        // can miss the cell's centre. One pixel covers 500 / 16 = 31.25 units here.
        EXPECT_NEAR(anchors[i].position.x, cellCentre, 500.0f / 16.0f) << i;  // within one image pixel
        EXPECT_NEAR(anchors[i].position.y, 50.0f, 1e-3f) << i;
        EXPECT_EQ(anchors[i].color.g, kLeaf.g);
        EXPECT_FALSE(anchors[i].moss);
        EXPECT_TRUE(anchors[i].hanging) << "hangs from its top edge without a wind rule";
    }
    EXPECT_NE(anchors[0].seed, anchors[1].seed);
}

// Every case starts from a fern that would give one anchor and spoils a single condition, so an
// empty result can be put down to that condition. A new case should keep the rest of the map
// valid.
TEST(VegetationReactionAnchors, OnlyVisibleSwayingFoliageOnPlainLayersGivesAnchors) {
    struct Case {
        const char* name;
        void (*edit)(application::MapVisual&);
    };
    const Case cases[] = {
        {"atmosphere layer", [](application::MapVisual& v) { v.decor[0].layer = 2; }},
        {"parallax 0.7", [](application::MapVisual& v) { v.decor[0].layer = 3; }},
        {"still", [](application::MapVisual& v) { v.decor[0].sway = 0.0f; }},
        {"not vegetation", [](application::MapVisual& v) {
             // The asset and the decor's reference are renamed together. With one of them left as
             // it was, the lookup would fail and the case would no longer be about vegetation.
             v.assets[0].id = "rock";
             v.decor[0].surface.asset = "rock";
         }},
        {"tint alpha times opacity truncates to 0", [](application::MapVisual& v) {
             // The tint's lowest byte is its alpha, here 1. Times the opacity that is 0.9, which
             // becomes 0 as a whole number, so the plant counts as invisible although neither
             // factor is 0.
             v.decor[0].surface.tint = 0xFFFFFF01u;
             v.decor[0].surface.opacity = 0.9f;
         }},
        {"bytes that do not decode", [](application::MapVisual& v) {
             v.assets[0].data = std::make_shared<const std::vector<uint8_t>>(64, uint8_t{7});
         }},
    };
    for (const Case& c : cases) {
        application::MapVisual visual = PlantVisual();
        visual.decor = {Plant(1, 0, 0, 40, 40)};
        c.edit(visual);
        EXPECT_TRUE(ri::BuildFoliageAnchors(visual).empty()) << c.name;
    }
    // The other way in: the id no longer says what the plant is, and the category alone has to
    // qualify it. The decor's reference must follow the new id.
    application::MapVisual sorted = PlantVisual();
    sorted.assets[0].id = "leafy";
    sorted.assets[0].category = "ZIV5 - Vegetation";
    sorted.decor = {Plant(1, 0, 0, 40, 40)};
    sorted.decor[0].surface.asset = "leafy";
    EXPECT_EQ(ri::BuildFoliageAnchors(sorted).size(), 1u) << "vegetation by its collection";
}

// A map image wider than any map may hold is never decoded, whatever its
// bytes would give.
TEST(VegetationReactionAnchors, AnImageWithASideAbove2048IsSkippedBeforeDecoding) {
    // The two images differ by one column, 2049 against 2048, which pins the limit from both
    // sides.
    application::MapVisual visual = PlantVisual(2049, 2);
    visual.decor = {Plant(1, 0, 0, 40, 40)};
    EXPECT_TRUE(ri::BuildFoliageAnchors(visual).empty());
    visual = PlantVisual(2048, 2);
    visual.decor = {Plant(1, 0, 0, 40, 40)};
    EXPECT_EQ(ri::BuildFoliageAnchors(visual).size(), 1u) << "2048 itself is allowed";
}

TEST(VegetationReactionAnchors, AFlippedDecorMirrorsItsAnchorsAndEachImageServesEveryItem) {
    application::MapVisual visual = PlantVisual(8, 8);
    // Only the left half of the image shows leaves.
    Image image = GenImageColor(8, 8, Color{0, 0, 0, 0});
    ImageDrawRectangle(&image, 0, 0, 4, 8, kLeaf);
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    // The vector takes its own copy of the PNG bytes, so raylib's buffer can be released right
    // after. It came from raylib's allocator and therefore goes back through MemFree.
    visual.assets[0].data = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    UnloadImage(image);
    visual.decor = {Plant(1, 0, 0, 40, 40), Plant(1, 200, 0, 40, 40)};
    visual.decor[1].flipX = true;
    const std::vector<ri::FoliageAnchor> anchors = ri::BuildFoliageAnchors(visual);
    ASSERT_EQ(anchors.size(), 2u);
    // The leaves' centre is a quarter of the way across: (0.25 - 0.5) * 40 = -10 from the decor's
    // centre at 0. Flipped, the quarter becomes three quarters, which is 10 to the right of 200.
    EXPECT_NEAR(anchors[0].position.x, -10.0f, 1e-3f) << "the centre of the left half";
    EXPECT_NEAR(anchors[1].position.x, 210.0f, 1e-3f) << "mirrored";
    EXPECT_NE(anchors[0].seed, anchors[1].seed) << "each decor seeds its own";
}

// An empty working folder for the object's life.
class WorkingFolder {
public:
    // The working folder belongs to the whole process, so relative paths in any other code running
    // meanwhile change too. The old path is saved before the switch.
    WorkingFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time dir_ goes. The error_code overload reports a failure without throwing out of the
    // destructor.
    ~WorkingFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    // An accent atlas where only the right half of the broad fern's cell and
    // the whole round trail's cell show leaves.
    void WriteAccentAtlas() const {
        // The folders must exist before the export, which writes the file but does not create its
        // directories. The object has to be alive during the call, since the atlas path is
        // resolved against the working folder.
        std::filesystem::create_directories(dir_.path() / "assets/vegetation");
        const auto& palette = ri::AccentPalette();
        Image atlas = GenImageColor(1536, 1024, Color{0, 0, 0, 0});
        const Rectangle fern = palette[0].rectangle;
        ImageDrawRectangle(&atlas, static_cast<int>(fern.x + fern.width / 2), static_cast<int>(fern.y),
                           static_cast<int>(fern.width / 2), static_cast<int>(fern.height), kLeaf);
        const Rectangle trail = palette[6].rectangle;
        ImageDrawRectangle(&atlas, static_cast<int>(trail.x), static_cast<int>(trail.y),
                           static_cast<int>(trail.width), static_cast<int>(trail.height), kLeaf);
        // A failed ASSERT returns from this function alone; the calling test carries on without an
        // atlas.
        ASSERT_TRUE(ExportImage(atlas, ri::kAccentAtlasPath));
        UnloadImage(atlas);
    }

private:
    zm_test::TempDir dir_;
    std::filesystem::path previous_;
};

// The clamp to 7 affects the size lookup and nothing else. An accent of kind 8 keeps that kind,
// with a valid size, so a test can pass a kind past the palette without reading outside it here.
ri::BotanicalAccent Accent(uint32_t layer, uint32_t kind, core::Vec2 at) {
    ri::BotanicalAccent accent;
    accent.layer = layer;
    accent.kind = kind;
    accent.position = at;
    // A tenth of the cell's size, so a cell pixel is 0.1 units.
    accent.width = ri::AccentPalette()[std::min(kind, 7u)].rectangle.width / 10.0f;
    accent.height = ri::AccentPalette()[std::min(kind, 7u)].rectangle.height / 10.0f;
    return accent;
}

TEST(VegetationReactionAnchors, AnAccentAnchorsWhereItsSpriteShowsTurnedAndMirroredAboutItsPivot) {
    const WorkingFolder folder;
    folder.WriteAccentAtlas();
    application::MapVisual visual = PlantVisual();
    const ri::AccentSprite& fern = ri::AccentPalette()[0];
    // The leaves' centre in the cell (0.75, 0.5) less the pivot, in drawn units.
    const float px = (fern.pivot.x - fern.rectangle.x) / fern.rectangle.width;
    const float py = (fern.pivot.y - fern.rectangle.y) / fern.rectangle.height;
    const float lx = (0.75f - px) * fern.rectangle.width / 10.0f;
    const float ly = (0.5f - py) * fern.rectangle.height / 10.0f;
    // Mirroring moves the leaves' centre from 0.75 to 0.25 and the pivot from px to 1 - px. The
    // difference is px - 0.75, exactly the negative of the unmirrored offset.
    const float mirroredX = (0.25f - (1.0f - px)) * fern.rectangle.width / 10.0f;

    // The first three share a place and kind, so flip, angle and tint are what sets them apart.
    // The fourth is the trailing plant, and the last five must give nothing, which is why anchors
    // 0 to 3 match accents 0 to 3.
    std::vector<ri::BotanicalAccent> accents = {
        Accent(1, 0, {1000, 500}), Accent(1, 0, {1000, 500}), Accent(1, 0, {1000, 500}),
        Accent(1, 6, {0, 0}),      Accent(1, 1, {0, 0}),      Accent(1, 8, {0, 0}),
        Accent(2, 0, {0, 0}),      Accent(3, 0, {0, 0}),      Accent(9, 0, {0, 0})};
    accents[1].flipped = true;
    accents[2].angle = 90.0f;
    accents[0].tint = 0x80FF40C8u;
    const std::vector<ri::FoliageAnchor> anchors = ri::BuildFoliageAnchors(visual, accents);
    // The unpainted fine fern, a kind past the palette, the atmosphere and
    // far layers and a missing layer give nothing.
    ASSERT_EQ(anchors.size(), 4u);
    const float pixel = 0.1f * 9.0f;  // the sampling step over a fern cell
    EXPECT_NEAR(anchors[0].position.x, 1000.0f + lx, pixel);
    EXPECT_NEAR(anchors[0].position.y, 500.0f + ly, pixel);
    EXPECT_NEAR(anchors[1].position.x, 1000.0f + mirroredX, pixel) << "mirrored about the mirrored pivot";
    EXPECT_NEAR(anchors[1].position.x - 1000.0f, -(anchors[0].position.x - 1000.0f), 1e-3f);
    // With y pointing down, a turn of 90 degrees takes the offset (lx, ly) to (-ly, lx).
    EXPECT_NEAR(anchors[2].position.x, 1000.0f - ly, pixel) << "turned a quarter";
    EXPECT_NEAR(anchors[2].position.y, 500.0f + lx, pixel);
    // (60, 170, 80) under the tint (128, 255, 64, 200).
    EXPECT_EQ(anchors[0].color.r, 30);
    // Each channel is multiplied by the tint and divided by 255: red 60 * 128 / 255 = 30, green
    // 170 * 255 / 255 = 170, blue 80 * 64 / 255 = 20. The alpha 200 is the tint's, over opaque
    // leaves.
    EXPECT_EQ(anchors[0].color.g, 170);
    EXPECT_EQ(anchors[0].color.b, 20);
    EXPECT_EQ(anchors[0].color.a, 200);
    EXPECT_EQ(anchors[1].color.a, 255);
    EXPECT_FALSE(anchors[0].hanging);
    EXPECT_TRUE(anchors[3].hanging) << "a trailing plant";
    EXPECT_NE(anchors[0].seed, anchors[1].seed) << "each accent seeds its own";

    // Accents come before the decor's anchors.
    visual.decor = {Plant(1, 0, 0, 40, 40)};
    const std::vector<ri::FoliageAnchor> both = ri::BuildFoliageAnchors(visual, accents);
    ASSERT_EQ(both.size(), 5u);
    EXPECT_EQ(both[0].position.x, anchors[0].position.x);
    EXPECT_NEAR(both[4].position.x, 0.0f, 1e-3f);
}

TEST(VegetationReactionAnchors, WithoutAnAtlasAccentsGiveNothingAndANewAccentListRebuildsTheState) {
    const WorkingFolder folder;
    application::MapVisual visual = PlantVisual();
    std::vector<ri::BotanicalAccent> accents = {Accent(1, 0, {0, 0})};
    EXPECT_TRUE(ri::BuildFoliageAnchors(visual, accents).empty()) << "no atlas in the working folder";

    // The atlas appears after a call that found none, so this also shows that a missing atlas is
    // not remembered for the next build.
    folder.WriteAccentAtlas();
    core::GameState game;
    game.map.vectorMode = true;
    std::shared_ptr<ri::VegetationReactionState> state;
    ri::PrepareVegetationReactions(state, game, visual, accents, 1.0f, 0.016f, true, 7, nullptr);
    ASSERT_TRUE(state);
    // Preparing the state builds the anchors and their index together; one accent gives one entry
    // in both.
    EXPECT_EQ(state->foliageAnchors.size(), 1u);
    ASSERT_EQ(state->foliageIndex.entries.size(), 1u);
    const ri::VegetationReactionState* first = state.get();
    ri::PrepareVegetationReactions(state, game, visual, accents, 1.1f, 0.016f, true, 7, nullptr);
    EXPECT_EQ(state.get(), first) << "the same list keeps the state";
    const std::vector<ri::BotanicalAccent> more = {accents[0], Accent(1, 6, {50, 0})};
    ri::PrepareVegetationReactions(state, game, visual, more, 1.2f, 0.016f, true, 7, nullptr);
    EXPECT_NE(state.get(), first);
    EXPECT_EQ(state->foliageAnchors.size(), 2u);
}

TEST(VegetationReactionAnchors, MossAnchorsKeepTheirPlaceColourAndHashBitForBit) {
    ri::VegetationMossAnchor m;
    m.x = -3.5f;
    m.y = 7.25f;
    const uint8_t rgba[4] = {11, 22, 33, 44};
    // Copying the bytes puts red first in memory whatever the machine's byte order. The position
    // is exact in binary and the hash has its top bit set, so a detour through another number type
    // would show up in the comparisons.
    std::memcpy(&m.colour, rgba, 4);
    m.hash = 0xdeadbeefu;
    const std::vector<ri::FoliageAnchor> moss = ri::MossFoliageAnchors({m});
    ASSERT_EQ(moss.size(), 1u);
    EXPECT_EQ(moss[0].position.x, -3.5f);
    EXPECT_EQ(moss[0].position.y, 7.25f);
    EXPECT_EQ(moss[0].color.r, 11);
    EXPECT_EQ(moss[0].color.a, 44);
    EXPECT_EQ(moss[0].seed, 0xdeadbeefu);
    EXPECT_TRUE(moss[0].moss);
    EXPECT_FALSE(moss[0].hanging);
}

// An anchor's index equals its point's place in the argument, which the index tests rely on.
// Everything but the position keeps its default.
std::vector<ri::FoliageAnchor> At(std::vector<core::Vec2> points) {
    std::vector<ri::FoliageAnchor> anchors;
    for (const core::Vec2 p : points) {
        ri::FoliageAnchor a;
        a.position = p;
        anchors.push_back(a);
    }
    return anchors;
}

TEST(VegetationReactionIndex, EntriesSortByRowThenColumnThenAnchor) {
    // Cells are 64 units wide and coordinates round down, not towards zero: -0.5 falls in column
    // -1 and -900 / 64 = -14.06 in column -15. y = 64 already belongs to row 1, while 127.9 is
    // still in it. Anchors 4 and 5 share a cell, so their own numbers decide.
    const std::vector<ri::FoliageAnchor> anchors = At({{0.5f, 130.0f}, {-0.5f, 0.0f}, {500.0f, 64.0f},
                                                       {-900.0f, 127.9f}, {0.5f, 0.0f}, {10.0f, 20.0f}});
    ri::FoliageSpatialIndex index;
    ri::BuildFoliageIndex(anchors, index);
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> got;
    for (const auto& e : index.entries) got.emplace_back(e.cellY, e.cellX, e.anchorIndex);
    const std::vector<std::tuple<int32_t, int32_t, uint32_t>> want = {
        {0, -1, 1}, {0, 0, 4}, {0, 0, 5}, {1, -15, 3}, {1, 7, 2}, {2, 0, 0}};
    EXPECT_EQ(got, want);
}

TEST(VegetationReactionIndex, QueriesStopAtTheirLimitsAndAfter256Cells) {
    // One anchor in every cell of a 20 × 20 block.
    std::vector<core::Vec2> points;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) points.push_back({x * 64.0f + 1.0f, y * 64.0f + 1.0f});
    }
    const std::vector<ri::FoliageAnchor> anchors = At(points);
    ri::FoliageSpatialIndex index;
    ri::BuildFoliageIndex(anchors, index);
    std::vector<uint32_t> seen;
    auto all = [&](uint32_t i, const ri::FoliageAnchor&) {
        seen.push_back(i);
        return true;
    };
    // The arguments are first and last column, first and last row, both inclusive, then the limits
    // on scanned anchors and on hits. 256 cells are twelve full rows of 20 and 16 cells of the
    // next, so the last anchor seen is 12 * 20 + 15 = 255.
    ri::FoliageQueryCounts counts = ri::QueryFoliageIndex(index, anchors, 0, 19, 0, 19, 1000, 1000, all);
    EXPECT_EQ(counts.cells, 256);
    ASSERT_EQ(seen.size(), 256u) << "the first 256 cells, row by row";
    EXPECT_EQ(seen.back(), 255u);

    seen.clear();
    // Columns 2 to 4 of row 1 are anchors 22 to 24, and row 2 starts at 42. The fourth hit ends
    // the query there, before 43 and 44.
    counts = ri::QueryFoliageIndex(index, anchors, 2, 4, 1, 2, 1000, 4, all);
    EXPECT_EQ(counts.hits, 4);
    EXPECT_EQ(seen, (std::vector<uint32_t>{22, 23, 24, 42}));

    seen.clear();
    int tested = 0;
    // The callback refuses its first ten anchors, so the scan limit of 3 has to stop the query by
    // itself.
    counts = ri::QueryFoliageIndex(index, anchors, 0, 9, 0, 0, 3, 1000,
                                   [&](uint32_t, const ri::FoliageAnchor&) { return ++tested > 10; });
    EXPECT_EQ(counts.scanned, 3);
    EXPECT_EQ(counts.hits, 0) << "misses count as scanned only";

    const ri::FoliageSpatialIndex empty;
    EXPECT_EQ(ri::QueryFoliageIndex(empty, anchors, 0, 3, 0, 3, 10, 10, all).cells, 0);
}

}  // namespace
}  // namespace vegetation_reaction_test

/*
 * Exercises the step that turns the pack's large sheets into compact textures, and the dandelion
 * cells into a separate stem and heads. Some tests load the generated pack as it is; others first
 * write a small synthetic sheet into the pack, so that the expected slot, label or error can be
 * worked out by hand. Results are read from the render state's cells, counters and error text, and
 * from textures copied back into images. The catalogue is loaded into a state before its sheets,
 * and the lower-level classifying, rooting and packing functions are also called directly.
 */
#include <string>
#include <vector>

#include "infra/render/flora/gl/flora_atlas.h"
#include "tests/flora_window/flora_window_fixture.h"

namespace {

namespace ri = infra::render_internal;
using flora_window::FloraWindowTest;

class FloraAtlas : public FloraWindowTest {
protected:
    // A failed ASSERT in a helper returns from the helper alone, so the calling test records the
    // failure and carries on.
    void LoadCatalog(ri::FloraRenderState& state) {
        ri::LoadFloraCatalog(std::string(ri::kFloraArtPackDirectory) + "catalog.json", state.catalog, state.error);
        ASSERT_EQ(state.error, "");
    }
    // Starts fully transparent, so that the blocks painted later are the sheet's entire content.
    // The caller unloads the image.
    static Image Sheet(int width, int height) { return GenImageColor(width, height, BLANK); }
    static void Block(Image& image, int x, int y, int w, int h, Color colour) {
        ImageDrawRectangle(&image, x, y, w, h, colour);
    }
};

TEST_F(FloraAtlas, GeneratedPackLoadsEverySheetWithinTheTextureBudget) {
    ri::FloraRenderState state;
    LoadCatalog(state);
    for (uint32_t sheet = 0; sheet < ri::kFloraAtlasCount; ++sheet) {
        EXPECT_TRUE(ri::LoadCompactAtlas(state, sheet)) << "sheet " << sheet;
        EXPECT_NE(state.atlases[sheet].id, 0u);
    }
    EXPECT_EQ(state.counters.atlasesLoaded, 5u);
    EXPECT_TRUE(state.counters.glyphsLoaded);
    // The three terms are four sheets of equal size, the larger last sheet, and the seed atlas
    // that comes with sheet 0. For the last sheet, 1248 × 1280 × 4 bytes is 6,389,760, and a third
    // more, the share of a mip chain, makes 8,519,680. The sum is 16,733,525 bytes, 43,691 short
    // of 16 MiB.
    EXPECT_EQ(state.counters.gpuBytes, 4u * 1966080u + 8519680u + 349525u);
    EXPECT_LE(state.counters.gpuBytes, ri::kFloraTextureBudget);
    EXPECT_EQ(state.atlases[4].width, 1248);
    EXPECT_EQ(state.atlases[4].height, 1280);
    // Every family's variants now carry the measured aspect and body of their cells.
    EXPECT_TRUE(ri::ValidateFloraCatalog(state.catalog, state.error)) << state.error;
    for (const ri::FloraFamily& family : state.catalog.families) {
        // Column 1 stands in for the three variants: its aspect in the family must be the one
        // measured from the cell.
        const ri::FloraSpriteCell& cell = state.cells[ri::FloraCellIndex(family.atlas, family.row, 1)];
        EXPECT_FLOAT_EQ(family.aspect[1], cell.aspect) << family.id;
        EXPECT_GT(cell.atlas.height, 0.0f) << family.id;
    }
    for (const Rectangle& glyph : state.glyphs) {
        EXPECT_GT(glyph.width, 0.0f);
        EXPECT_LE(glyph.width, 8.0f);
        EXPECT_LE(glyph.height, 12.0f);
    }
}

TEST_F(FloraAtlas, ASheetPastTheSixteenMebibyteBudgetIsRefusedButStaysLoaded) {
    ri::FloraRenderState state;
    LoadCatalog(state);
    // The first value leaves room for exactly one more sheet, the second is one byte short of
    // that, so the pair pins the limit as inclusive.
    for (const uint64_t spent : {ri::kFloraTextureBudget - 1966080u, ri::kFloraTextureBudget - 1966080u + 1u}) {
        state.counters.gpuBytes = spent;
        const bool within = spent + 1966080u <= ri::kFloraTextureBudget;
        // The two passes use different sheets, 1 and then 2, so that neither finds its texture
        // loaded by the other.
        EXPECT_EQ(ri::LoadCompactAtlas(state, within ? 1 : 2), within);
        EXPECT_NE(state.atlases[within ? 1 : 2].id, 0u);
        // The refused sheet is counted in the bytes as well, since its texture exists; the total
        // then stands one byte above the budget.
        EXPECT_EQ(state.counters.gpuBytes, spent + 1966080u);
    }
    EXPECT_EQ(state.counters.atlasesLoaded, 2u);
}

TEST_F(FloraAtlas, DandelionCellsSplitIntoABareStemAndTheirHeads) {
    ri::FloraRenderState state;
    LoadCatalog(state);
    ASSERT_TRUE(ri::LoadCompactAtlas(state, 0));
    Image seeds = LoadImageFromTexture(state.seedAtlas);
    ASSERT_NE(seeds.data, nullptr);
    for (int row = 0; row <= 1; ++row) {
        for (int column = 0; column < 3; ++column) {
            const ri::FloraSpriteCell& cell = state.cells[ri::FloraCellIndex(0, row, column)];
            SCOPED_TRACE(testing::Message() << "cell " << row << ", " << column);
            ASSERT_GT(cell.stemPaint.width, 0.0f);
            ASSERT_FALSE(cell.heads.empty());
            // A cell may end up with fewer heads than the table has ellipses, but never with more.
            EXPECT_LE(cell.heads.size(), ri::FloraSeedHeadEllipses(row, column).size());
            const ri::FloraSeedHeadRecord& head = cell.heads[0];
            // The head's middle is seed: gone from the stem, present in the head's paint.
            const int sx = static_cast<int>(cell.stemPaint.x + head.centre.x * cell.stemPaint.width);
            const int sy = static_cast<int>(cell.stemPaint.y + head.centre.y * cell.stemPaint.height);
            EXPECT_EQ(GetImageColor(seeds, sx, sy).a, 0);
            const int hx = static_cast<int>(head.paint.x + head.paint.width * 0.5f);
            const int hy = static_cast<int>(head.paint.y + head.paint.height * 0.5f);
            EXPECT_GT(GetImageColor(seeds, hx, hy).a, 200);
            EXPECT_GE(head.attach.y, head.min.y);
            // The attachment point may lie up to one texel below the head's lower bound; 1 /
            // height is one texel in cell units.
            EXPECT_LE(head.attach.y, head.max.y + 1.0f / cell.atlas.height);
        }
    }
    // The stem of a cell keeps its foot: the bottom row under the root pivot is opaque.
    const ri::FloraSpriteCell& first = state.cells[ri::FloraCellIndex(0, 0, 0)];
    bool foot = false;
    // Looks at the third row from the bottom of the stem's paint, and one nearly opaque texel
    // anywhere along it is enough.
    const int fy = static_cast<int>(first.stemPaint.y + first.stemPaint.height) - 3;
    for (int x = static_cast<int>(first.stemPaint.x); x < first.stemPaint.x + first.stemPaint.width; ++x) {
        foot = foot || GetImageColor(seeds, x, fy).a > 200;
    }
    EXPECT_TRUE(foot);
    UnloadImage(seeds);
}

TEST_F(FloraAtlas, SheetSidesBelowThirtyBySixtyAreRefused) {
    struct Case {
        int width;
        int height;
        bool loads;
    };
    // Three columns and six rows make 30 by 60 the smallest sheet with cells of 10 by 10. The
    // other two cases each miss one side by a single pixel.
    for (const Case c : {Case{30, 60, true}, Case{29, 60, false}, Case{30, 59, false}}) {
        Image sheet = Sheet(c.width, c.height);
        Block(sheet, 2, 1, 6, 8, Color{60, 140, 80, 255});  // one sprite in the first 10 x 10 cell
        WritePackImage("flora-sheet-1.png", sheet);
        UnloadImage(sheet);
        // A fresh state per case keeps the counter at 0 or 1, free of the case before.
        ri::FloraRenderState state;
        LoadCatalog(state);
        EXPECT_EQ(ri::LoadCompactAtlas(state, 1), c.loads) << c.width << " x " << c.height;
        EXPECT_EQ(state.counters.atlasesLoaded, c.loads ? 1u : 0u);
    }
}

TEST_F(FloraAtlas, ABodyThatFitsItsSlotKeepsItsSizeAndStands32PixelsAboveTheSlotBottom) {
    Image sheet = Sheet(720, 2160);
    // Cells here are 240 by 360 pixels, so row 2, column 1 starts at (240, 720), and the block
    // sits well inside it.
    Block(sheet, 240 + 72, 720 + 100, 96, 64, Color{60, 140, 80, 255});  // row 2, column 1
    WritePackImage("flora-sheet-0.png", sheet);
    UnloadImage(sheet);
    ri::FloraRenderState state;
    LoadCatalog(state);
    ASSERT_TRUE(ri::LoadCompactAtlas(state, 0));
    const ri::FloraSpriteCell& cell = state.cells[ri::FloraCellIndex(0, 2, 1)];
    // Compact slots are 160 by 128 pixels. The body of 96 by 64 is centred in the second slot, at
    // x = 160 + 32 = 192. Its bottom is at 256 + 128 - 32 = 352 and its top therefore at 288.
    const float slotTop = 2 * 128.0f;
    EXPECT_FLOAT_EQ(cell.atlas.width, 96.0f);
    EXPECT_FLOAT_EQ(cell.atlas.height, 64.0f);
    EXPECT_FLOAT_EQ(cell.atlas.x, 160.0f + (160.0f - 96.0f) / 2.0f);
    EXPECT_FLOAT_EQ(cell.atlas.y + cell.atlas.height, slotTop + 128.0f - 32.0f);
    EXPECT_FLOAT_EQ(cell.aspect, 1.5f);
    EXPECT_TRUE(state.cells[ri::FloraCellIndex(0, 0, 0)].heads.empty());  // empty cells keep their defaults
    Image compact = LoadImageFromTexture(state.atlases[0]);
    // The body's middle must be opaque, and the second row below its bottom edge empty, which
    // shows that the paint ends where the cell says it does.
    EXPECT_EQ(GetImageColor(compact, static_cast<int>(cell.atlas.x) + 48, static_cast<int>(cell.atlas.y) + 32).a, 255);
    EXPECT_EQ(GetImageColor(compact, static_cast<int>(cell.atlas.x) + 48,
                            static_cast<int>(cell.atlas.y + cell.atlas.height) + 1).a,
              0);
    UnloadImage(compact);
}

// A label is the index of a head, and -1 means the pixel stays with the stem or belongs to
// nothing. Pale pixels inside a head are seed even on a stem guide, dark ones only away from the
// guides, and green ones not at all.
TEST_F(FloraAtlas, DandelionPixelsAreSeedOrStemByColourAndGuide) {
    const core::Vec2 headMiddle{0.292f, 0.533f};                    // centre of head 0 of cell 0, 0
    // Pixel (79, 227) of a cell of 240 by 360, about (0.329, 0.631) as fractions.
    const core::Vec2 onGuide{79.0f / 240.0f, 227.0f / 360.0f};      // a stem guide's first point, inside head 0
    const core::Vec2 outside{0.05f, 0.95f};
    const Color white{242, 248, 245, 255};
    const Color green{70, 150, 80, 255};
    const Color dark{30, 64, 50, 255};
    struct Case {
        const char* what;
        core::Vec2 uv;
        Color colour;
        int label;
    };
    for (const Case c : {Case{"white in a head", headMiddle, white, 0}, Case{"green in a head", headMiddle, green, -1},
                         Case{"dark off the guides", headMiddle, dark, 0}, Case{"dark on a guide", onGuide, dark, -1},
                         Case{"white on a guide", onGuide, white, 0}, Case{"white outside", outside, white, -1},
                         Case{"transparent", headMiddle, Color{255, 255, 255, 0}, -1}}) {
        EXPECT_EQ(ri::ClassifyFloraSeedPixel(0, 0, c.uv, c.colour), c.label) << c.what;
    }
    EXPECT_EQ(ri::ClassifyFloraSeedPixel(2, 0, headMiddle, white), -1);  // rows past 1 hold no dandelions
}

TEST_F(FloraAtlas, StrayFluffJoinsTheNearestHeadAndTheRootComponentStaysStem) {
    // A 10 x 10 sprite mapped onto cell 0, 0: a stem column from the root, and a speck far from it.
    const int w = 10, h = 10;
    // All pixels start as stem, so a speck that ends with a head's index can only have been
    // relabelled by the call.
    std::vector<int32_t> labels(w * h, -1);
    std::vector<uint8_t> alpha(w * h, 0);
    // The column fills x = 5 from row 2 down to row 9 and so reaches the root at the bottom
    // middle. The speck at (0, 0) does not touch it, not even diagonally, and forms a component of
    // its own.
    for (int y = 2; y < h; ++y) alpha[y * w + 5] = 255;
    alpha[0 * w + 0] = 200;
    // Pixel centres times this scale give cell coordinates: 0.5 × 0.1 puts the speck at 0.05.
    const core::Vec2 scale{0.1f, 0.1f};
    ri::RootFloraSeedStemMask(labels, alpha, w, h, {0.5f, 1.0f}, 0, 0, scale, {0.0f, 0.0f});
    for (int y = 2; y < h; ++y) EXPECT_EQ(labels[y * w + 5], -1) << y;
    // The speck at (0.05, 0.05) is nearest, by the ellipse measure, to head 1 at (0.588, 0.386).
    EXPECT_EQ(labels[0], 1);
}

TEST_F(FloraAtlas, GlyphDrawingsMustKeepTwoPixelsFromTheirCellEdges) {
    struct Case {
        int left;   // first column of glyph 0 inside its 32-pixel cell
        int right;  // one past its last column
        std::string error;
    };
    const std::string gutter = "Dandelion seed glyph drawings cross their transparent cell gutters";
    // A drawing over columns 2 to 29 leaves two clear columns on both sides. Starting at 1 or
    // ending past column 30 takes one column from the left or the right border.
    for (const Case& c : {Case{2, 30, ""}, Case{1, 30, gutter}, Case{2, 31, gutter}}) {
        Image sheet = Sheet(128, 64);
        for (int g = 0; g < 8; ++g) {
            const int x = g % 4 * 32;
            const int y = g / 4 * 32;
            // Glyphs 1 to 7 stay at columns 4 to 23, far from their borders, so glyph 0 alone
            // decides the result.
            Block(sheet, x + (g == 0 ? c.left : 4), y + 4, (g == 0 ? c.right - c.left : 20), 20,
                  Color{240, 245, 240, 255});
        }
        WritePackImage("dandelion-seeds-v7.png", sheet);
        UnloadImage(sheet);
        ri::FloraRenderState state;
        ri::SeedAtlasPacking packing;
        packing.image = GenImageColor(256, 256, BLANK);
        EXPECT_EQ(ri::PreparePappusGlyphs(state, packing), c.error.empty()) << c.left << ".." << c.right;
        // The success case expects an empty string, so this also checks that a good sheet leaves
        // no message.
        EXPECT_EQ(state.error, c.error);
        UnloadImage(packing.image);
    }
}

TEST_F(FloraAtlas, GlyphSheetFaultsNameThemselves) {
    // One state goes through all three faults, so each failure has to replace the message left by
    // the one before.
    ri::FloraRenderState state;
    ri::SeedAtlasPacking packing;
    Image small = Sheet(31, 16);
    WritePackImage("dandelion-seeds-v7.png", small);
    UnloadImage(small);
    EXPECT_FALSE(ri::PreparePappusGlyphs(state, packing));
    EXPECT_EQ(state.error, "Dandelion seed glyph atlas dimensions are invalid");
    Image blank = Sheet(128, 64);
    WritePackImage("dandelion-seeds-v7.png", blank);
    UnloadImage(blank);
    EXPECT_FALSE(ri::PreparePappusGlyphs(state, packing));
    EXPECT_EQ(state.error, "Dandelion seed glyph atlas must contain eight opaque pappus drawings");
    std::filesystem::remove(Pack() / "dandelion-seeds-v7.png");
    EXPECT_FALSE(ri::PreparePappusGlyphs(state, packing));
    EXPECT_EQ(state.error, "Dandelion seed glyph atlas could not be loaded");
}

TEST_F(FloraAtlas, SeedPaintPacksOnTheLowestFloorThenLeftmost) {
    ri::SeedAtlasPacking packing;
    packing.image = GenImageColor(256, 256, BLANK);
    Image wide = Sheet(252, 4);
    Image wider = Sheet(253, 4);
    Image square = Sheet(20, 20);
    ri::SeedAtlasPacking empty;
    // Paint keeps 2 pixels clear on either side, so 253 + 4 = 257 is too wide for the 256-pixel
    // atlas, while 252 + 4 fits exactly. The refused image must not use up space either: the next
    // one goes into the same packing and still lands at x = 2.
    EXPECT_EQ(ri::PackSeedPaint(empty, wider, 2).width, 0.0f);
    const Rectangle fits = ri::PackSeedPaint(empty, wide, 2);
    EXPECT_EQ(fits.x, 2.0f);
    EXPECT_EQ(fits.width, 252.0f);
    const Rectangle a = ri::PackSeedPaint(packing, square, 2);
    const Rectangle b = ri::PackSeedPaint(packing, square, 2);
    EXPECT_EQ(a.x, 2.0f);
    EXPECT_EQ(a.y, 2.0f);
    // The first square takes 2 + 20 + 2 = 24 columns, and the second starts after its own margin
    // at 24 + 2 = 26.
    EXPECT_EQ(b.x, 26.0f);
    EXPECT_EQ(b.y, 2.0f);
    // A full atlas refuses with zeros.
    Image tall = Sheet(200, 230);
    // With margins the tall paint needs 204 by 234. Above the squares it would reach 24 + 234 =
    // 258, past the atlas, so it goes into the 208 columns to their right. After that no stretch
    // is left for a second one.
    EXPECT_GT(ri::PackSeedPaint(packing, tall, 2).width, 0.0f);
    const Rectangle none = ri::PackSeedPaint(packing, tall, 2);
    EXPECT_EQ(none.x + none.y + none.width + none.height, 0.0f);
    for (Image* image : {&wide, &wider, &square, &tall, &packing.image}) UnloadImage(*image);
}

}  // namespace

/*
 * Tests stone generation from the request to the finished images. Several tests stop at the
 * intermediate input: Build lays the outline out in cells, picks a page and fills grid lines, a
 * cell mask and pixel planes, which are compared with values worked out by hand. GenerateStone
 * runs the full bake where errors, page size, alpha and repeatability matter. The interior tests
 * call the darkening step directly on a blank bake and check the normal image's alpha against a
 * distance formula. Outlines are in world units, grid lines in cells and planes in pixels, so read
 * the numbers with the cell size in mind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "application/stone/stone_generation.h"
#include "application/stone/stone_interior.h"

namespace {

using application::GenerateStone;
using application::StoneBake;
using application::StoneBoundary;
using application::StoneRequest;

// With 32-unit cells, a 320 x 128 rectangle is 10 x 4 cells. pageIndex and level keep their
// defaults unless a test sets them.
StoneRequest StoneRect(float width, float height) {
    StoneRequest request;
    request.outline = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    request.material.kind = 1;
    request.material.enabled = true;
    request.material.cellSize = 32.0f;
    return request;
}

// The same corners as StoneRect's outline, but as four segments: each starts where the one before
// ends, and the last returns to (0, 0).
std::vector<StoneBoundary> RectEdges(float width, float height) {
    return {{0, 0, width, 0}, {width, 0, width, height}, {width, height, 0, height}, {0, height, 0, 0}};
}

// Carries a failure out instead of asserting on it, so a test can compare ok and error as well as
// the input.
struct Built {
    bool ok = false;
    std::string error;
    material_lab::Input input;
};

// Runs the steps in the order of their data: the layout comes from outline and material, the page
// is cut from the layout, and both go into the input. No image is rendered, so a wrong value
// points to these stages.
Built Build(const StoneRequest& request) {
    Built built;
    const application::StoneLayout layout = application::LayoutStone(request.outline, request.material);
    const application::StonePage page = application::PageStone(layout, request.pageIndex, request.level);
    built.ok = application::stone_detail::BuildStoneInput(request, layout, page, built.input, built.error);
    return built;
}

// Row-major lookup without a range check; c and r have to lie inside the mask. The tests expect 0
// for a cell outside the shape, 1 for one wholly inside and 2 for one that an edge crosses.
uint8_t Cell(const material_lab::Mask& mask, int c, int r) { return mask.cells[size_t(r * mask.width + c)]; }

TEST(StoneGeneration, ChecksFailInOrderWithTheirMessages) {
    const std::string outOfRange = "Plateforme, page ou taille du materiau hors limites.";
    const std::string badOutline = "Contour invalide.";
    struct Case {
        const char* what;
        // A plain function pointer is enough because no edit captures anything.
        void (*edit)(StoneRequest&);
        std::string error;  // empty: every check passes
    };
    // Ring breaks are the end indices of the rings. On five points, {3, 5} leaves the second ring
    // 5 - 3 = 2 points, too few for a polygon, and {6} runs past the end.
    const Case cases[] = {
        {"kind 0", [](StoneRequest& r) { r.material.kind = 0; }, outOfRange},
        {"kind 2", [](StoneRequest& r) { r.material.kind = 2; }, outOfRange},
        {"page past the layout", [](StoneRequest& r) { r.pageIndex = 1; }, outOfRange},
        {"kind 2 before bad ring breaks",
         [](StoneRequest& r) {
             // Two faults at once; the message shows which check runs first.
             r.material.kind = 2;
             r.ringBreaks = {2};
         },
         outOfRange},
        {"breaks [3, 5] on five points",
         [](StoneRequest& r) {
             r.outline.push_back({10, 10});
             r.ringBreaks = {3, 5};
         },
         badOutline},
        {"break [6] on five points",
         [](StoneRequest& r) {
             r.outline.push_back({10, 10});
             r.ringBreaks = {6};
         },
         badOutline},
        {"breaks [3, 6] on six points",
         [](StoneRequest& r) {
             // Two triangles, points 0 to 2 and 3 to 5, so both breaks are valid.
             r.outline = {{0, 0}, {64, 0}, {0, 64}, {100, 100}, {160, 100}, {160, 160}};
             r.ringBreaks = {3, 6};
         },
         ""},
        {"seams without an outline",
         [](StoneRequest& r) {
             auto footprint = std::make_shared<application::StoneFootprint>();
             footprint->seams = {{32, 0, 32, 64}};
             footprint->bounds = {0, 0, 64, 64};
             r.footprint = footprint;
         },
         "Contour de liaison invalide."},
        {"footprint point beyond 100,000",
         [](StoneRequest& r) {
             auto footprint = std::make_shared<application::StoneFootprint>();
             footprint->outline = {{0, 0, 100001, 0}};
             r.footprint = footprint;
         },
         "Contour de liaison invalide."},
        {"interior range 4",
         [](StoneRequest& r) {
             auto field = std::make_shared<application::StoneInteriorField>();
             // A usable segment, which leaves the range as the reason for the refusal.
             field->segments = {{0, 0, 64, 0}};
             field->range = 4.0f;
             r.interiorField = field;
         },
         "Contour d'assombrissement invalide."},
        {"interior field without segments",
         [](StoneRequest& r) { r.interiorField = std::make_shared<application::StoneInteriorField>(); },
         "Contour d'assombrissement invalide."},
        {"2 x 2 source with 15 bytes",
         [](StoneRequest& r) { r.sourceImage = {2, 2, std::vector<uint8_t>(15, 200)}; }, "Texture source invalide ou trop grande."},
        {"shared source 4097 wide",
         [](StoneRequest& r) {
             // The buffer has its full 4097 * 4 bytes, so the width is at fault and not the byte
             // count.
             r.sharedSourceImage = std::make_shared<application::StoneImage>(
                 application::StoneImage{4097, 1, std::vector<uint8_t>(4097 * 4, 1)});
         },
         "Texture source invalide ou trop grande."},
        {"2 x 2 source with 16 bytes", [](StoneRequest& r) { r.sourceImage = {2, 2, std::vector<uint8_t>(16, 9)}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh request for each case. It has four points, so one push_back in an edit makes
        // five.
        StoneRequest request = StoneRect(64, 64);
        c.edit(request);
        const Built built = Build(request);
        EXPECT_EQ(built.ok, c.error.empty());
        EXPECT_EQ(built.error, c.error);
        // Passing cases stop here, without a full bake.
        if (c.error.empty()) continue;
        // The full bake has to pass the same message on and return no partial images, blocks or
        // count.
        const StoneBake bake = GenerateStone(request);
        EXPECT_FALSE(bake.ok);
        EXPECT_EQ(bake.error, c.error);
        EXPECT_TRUE(bake.color.pixels.empty() && bake.normal.pixels.empty() && bake.blocks.empty());
        EXPECT_EQ(bake.blockCount, 0);
    }
}

TEST(StoneGeneration, RectangleOnGridLinesIsAllStone) {
    const Built built = Build(StoneRect(320, 128));
    ASSERT_TRUE(built.ok) << built.error;
    const material_lab::Input& input = built.input;
    // Edges are in cells: 320 / 32 = 10 cells need 11 lines, and 128 / 32 = 4 need 5.
    EXPECT_EQ(input.columnEdges, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(input.rowEdges, (std::vector<float>{0, 1, 2, 3, 4}));
    ASSERT_EQ(input.mask.width, 10);
    ASSERT_EQ(input.mask.height, 4);
    EXPECT_TRUE(std::all_of(input.mask.cells.begin(), input.mask.cells.end(), [](uint8_t v) { return v == 1; }));
    // Without seams, the seam bits and the joint plane stay empty instead of being filled with
    // zeros, so code that reads them has to check for that.
    EXPECT_TRUE(input.mask.seams.empty());
    EXPECT_TRUE(input.jointPlane.empty());
    // Pixels per cell: 32 over 10 x 4 cells gives the 320 x 128 window checked next.
    EXPECT_EQ(input.resolution, 32.0f);
    EXPECT_EQ(input.windowWidth, 320);
    EXPECT_EQ(input.windowHeight, 128);
    ASSERT_EQ(input.coveragePlane.size(), 320u * 128u);
    EXPECT_TRUE(std::all_of(input.coveragePlane.begin(), input.coveragePlane.end(), [](uint8_t v) { return v == 1; }));
    EXPECT_EQ(input.formats.size(), 10u);
    EXPECT_EQ(input.paving.sizePreference, 0.65f);
    EXPECT_FALSE(input.keepStages);
    // The request has no picture, so the texture is a single pixel. Pointer and count are asserted
    // before pixels[0] is read.
    ASSERT_TRUE(input.sourceTexture);
    ASSERT_EQ(input.sourceTexture->pixels.size(), 1u);
    EXPECT_EQ(input.sourceTexture->pixels[0], (material_lab::Pixel{22, 30, 58, 255}));
}

TEST(StoneGeneration, NotchEdgesBecomeGridLines) {
    // An L: the notch's edges at x = 100 and y = 64 are not on the unit grid.
    StoneRequest request = StoneRect(320, 128);
    request.outline = {{0, 0}, {320, 0}, {320, 128}, {100, 128}, {100, 64}, {0, 64}};
    const Built built = Build(request);
    ASSERT_TRUE(built.ok) << built.error;
    const material_lab::Input& input = built.input;
    const auto has = [](const std::vector<float>& edges, float v) {
        return std::find(edges.begin(), edges.end(), v) != edges.end();
    };
    // 100 / 32 = 3.125 and 64 / 32 = 2 are exact as floats, so plain equality works. The extra
    // line at 3.125 lets cells end right at the notch.
    EXPECT_TRUE(has(input.columnEdges, 100.0f / 32.0f));
    EXPECT_TRUE(has(input.rowEdges, 2.0f));
    EXPECT_EQ(input.columnEdges.back(), 10.0f);
    const material_lab::Mask& mask = input.mask;
    ASSERT_EQ(mask.width + 1, int(input.columnEdges.size()));
    for (int r = 0; r < mask.height; ++r) {
        for (int c = 0; c < mask.width; ++c) {
            // Judging a cell by its left and top edge works because the notch's sides lie on grid
            // lines: no cell is half in and half out, so the value 2 does not appear.
            const bool notch = input.columnEdges[size_t(c)] < 100.0f / 32.0f && input.rowEdges[size_t(r)] >= 2.0f;
            EXPECT_EQ(Cell(mask, c, r), notch ? 0 : 1) << c << "," << r;
        }
    }
    // A pixel in the notch is uncovered, one beside it covered.
    EXPECT_EQ(input.coveragePlane[size_t(100 * 320 + 50)], 0);
    EXPECT_EQ(input.coveragePlane[size_t(100 * 320 + 150)], 1);
}

TEST(StoneGeneration, SeamsOnGridLinesCutWithoutBoundaryCells) {
    StoneRequest request = StoneRect(320, 128);
    auto footprint = std::make_shared<application::StoneFootprint>();
    footprint->outline = RectEdges(320, 128);
    // In cells, one seam runs at x = 5 over the full height, the other at y = 2 from x = 0 to 5.
    footprint->seams = {{160, 0, 160, 128}, {0, 64, 160, 64}};
    footprint->bounds = {0, 0, 320, 128};
    application::ApplyStoneFootprint(request, footprint);
    const Built built = Build(request);
    ASSERT_TRUE(built.ok) << built.error;
    const material_lab::Mask& mask = built.input.mask;
    ASSERT_EQ(mask.width, 10);
    ASSERT_EQ(mask.height, 4);
    ASSERT_EQ(mask.seams.size(), mask.cells.size());
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 10; ++c) {
            // A seam is stored once, on the cell to its left or above it; the cell on the other
            // side gets no bit for it. Cell (4, 1) touches both seams and carries both bits.
            uint8_t bits = 0;
            if (c == 4) bits |= material_lab::kSeamRight;              // left of x = 5 cells
            if (r == 1 && c < 5) bits |= material_lab::kSeamDown;      // above y = 2 cells
            EXPECT_EQ(mask.seams[size_t(r * 10 + c)], bits) << c << "," << r;
            EXPECT_EQ(Cell(mask, c, r), 1) << c << "," << r;
        }
    }
    // Joint pixels hug the seams, inside the coverage only.
    const std::vector<uint8_t>& joints = built.input.jointPlane;
    ASSERT_EQ(joints.size(), 320u * 128u);
    // The plane is indexed y * 320 + x. Pixels 159 and 160 lie on either side of the seam at x =
    // 160, while pixel 150 is too far away.
    EXPECT_EQ(joints[size_t(100 * 320 + 159)], 1);
    EXPECT_EQ(joints[size_t(100 * 320 + 160)], 1);
    EXPECT_EQ(joints[size_t(100 * 320 + 150)], 0);
    // Row 63 touches the seam at y = 64. At x = 200 that seam has already ended, at 160.
    EXPECT_EQ(joints[size_t(63 * 320 + 20)], 1);
    EXPECT_EQ(joints[size_t(63 * 320 + 200)], 0);

    // A seam through the middle of cells makes them boundary cells.
    auto crossing = std::make_shared<application::StoneFootprint>(*footprint);
    // 176 / 32 = 5.5, halfway through the sixth column and exact as a float.
    crossing->seams = {{176, 0, 176, 128}};
    application::ApplyStoneFootprint(request, crossing);
    const Built cut = Build(request);
    ASSERT_TRUE(cut.ok);
    // x = 5.5 cells is a cut now, so it lies on a grid line again.
    EXPECT_NE(std::find(cut.input.columnEdges.begin(), cut.input.columnEdges.end(), 5.5f), cut.input.columnEdges.end());
}

TEST(StoneGeneration, DiagonalEdgeCellsOnlyTakeSingleBlocks) {
    StoneRequest request = StoneRect(256, 128);
    request.outline = {{0, 0}, {256, 0}, {0, 128}};
    const Built built = Build(request);
    ASSERT_TRUE(built.ok);
    const material_lab::Mask& mask = built.input.mask;
    ASSERT_EQ(mask.width, 8);
    ASSERT_EQ(mask.height, 4);
    // The hypotenuse y = 128 - x / 2 crosses cell (1, 3) and leaves (0, 0) and (7, 3) alone.
    EXPECT_EQ(Cell(mask, 0, 0), 1);
    // Column 1 spans x = 32 to 64, where the hypotenuse falls from y = 112 to 96, inside row 3.
    EXPECT_EQ(Cell(mask, 1, 3), 2);
    EXPECT_EQ(Cell(mask, 7, 3), 0);
    // Over x = 192 to 224 the hypotenuse falls from y = 32 to 16, so it cuts row 0 here.
    EXPECT_EQ(Cell(mask, 6, 0), 2);
}

TEST(StoneGeneration, GridStepDoublesUntilTheLinesFit) {
    // 2048 x 32 cells of 8 units with a notch edge at 3.5 cells: at step 1
    // that is 2050 column lines, one too many, so both axes take step 2.
    StoneRequest request = StoneRect(16384, 256);
    request.material.cellSize = 8.0f;
    // The notch's inner corner in cells: 28 / 8 = 3.5 and 128 / 8 = 16.
    request.outline = {{0, 0}, {16384, 0}, {16384, 256}, {28, 256}, {28, 128}, {0, 128}};
    request.pageIndex = 0;  // the whole raster is too large for one page
    const Built built = Build(request);
    ASSERT_TRUE(built.ok) << built.error;
    const material_lab::Input& input = built.input;
    // Step 2 gives 2048 / 2 + 1 = 1025 lines, and the notch does not raise the count: the lines
    // start 0, 2, 3.5, so 3.5 takes the place of 4. Rows give 32 / 2 + 1 = 17.
    EXPECT_EQ(input.columnEdges.size(), 1025u);
    EXPECT_EQ(input.rowEdges.size(), 17u);
    EXPECT_EQ(input.columnEdges[2], 3.5f);
    EXPECT_EQ(input.columnEdges.back(), 2048.0f);
    EXPECT_EQ(input.rowEdges[8], 16.0f);
    EXPECT_EQ(input.mask.width, 1024);
    EXPECT_EQ(input.mask.height, 16);
}

TEST(StoneGeneration, MaterialTunedByReliefWearAndVariation) {
    // The three values differ from one another, so a rule fed from the wrong field shows up.
    application::TerrainMaterial shape;
    shape.toneA = 0.7f;
    shape.toneB = 0.3f;
    shape.spikeJitter = 0.45f;
    const material_lab::Material tuned = application::stone_detail::TunedStoneMaterial(shape);
    ASSERT_EQ(tuned.rules.size(), 12u);
    // Finds rules by kind, not by position, so the test does not depend on their order. A failed
    // lookup is recorded and the first rule returned, because a reference must come back; the size
    // check above guarantees that one exists.
    const auto rule = [&](material_lab::RuleKind kind) -> const material_lab::Rule& {
        for (const material_lab::Rule& r : tuned.rules) {
            if (r.kind == kind) return r;
        }
        ADD_FAILURE() << "no rule of kind " << int(kind);
        return tuned.rules.front();
    };
    using material_lab::RuleKind;
    // The two amounts grow in proportion to wear: 0.3 / 0.4 = 0.75 gives 0.075 for imperfections
    // and 0.18 for chipping. The comparison is exact, so even a different order of the operations
    // could fail it by a rounding step.
    const float wear = 0.3f;
    EXPECT_EQ(rule(RuleKind::Imperfections).parameters[0], (wear / 0.4f) * 0.1f);
    EXPECT_EQ(rule(RuleKind::Imperfections).parameters[10], 0.4f);
    EXPECT_EQ(rule(RuleKind::Imperfections).parameters[11], 0.8f);  // keeps its default
    EXPECT_EQ(rule(RuleKind::Chipping).parameters[0], (wear / 0.4f) * 0.24f);
    EXPECT_EQ(rule(RuleKind::Relief).parameters[0], 0.7f);
    EXPECT_EQ(rule(RuleKind::Relief).parameters[9], 0.8f);
    EXPECT_EQ(rule(RuleKind::Relief).parameters[10], 0.45f);  // keeps its default
    EXPECT_EQ(rule(RuleKind::PaintedSurface).parameters[0], 0.45f);
    EXPECT_EQ(rule(RuleKind::PaintedSurface).parameters[7], -12.0f);
    EXPECT_EQ(rule(RuleKind::BaseColor).parameters[1], 0.98f);
    EXPECT_EQ(rule(RuleKind::StoneShapes).parameters[6], 0.008f);
    EXPECT_EQ(rule(RuleKind::MicroSurface).parameters[7], 1.0f);
    EXPECT_EQ(rule(RuleKind::LightData).parameters[1], 0.42f);
    EXPECT_FALSE(rule(RuleKind::Lighting).enabled);
    EXPECT_FALSE(rule(RuleKind::PointLighting).enabled);
    EXPECT_TRUE(rule(RuleKind::Edges).enabled);
    // Every value stays within the rule table's range.
    for (const material_lab::Rule& r : tuned.rules) {
        const material_lab::RuleDefinition& definition = material_lab::definition(r.kind);
        // Asserted because the loop indexes both lists with the same i.
        ASSERT_EQ(r.parameters.size(), definition.parameters.size());
        for (size_t i = 0; i < r.parameters.size(); ++i) {
            EXPECT_GE(r.parameters[i], definition.parameters[i].minimum) << definition.parameters[i].label;
            EXPECT_LE(r.parameters[i], definition.parameters[i].maximum) << definition.parameters[i].label;
        }
    }
}

// The colour's alpha outside the shape, and the page's size, over a triangle.
TEST(StoneGenerationImages, PagesFollowTheShapeAndTheSeed) {
    StoneRequest request = StoneRect(256, 128);
    // Half of the 256 x 128 page is stone, about 16,384 pixels on either side of the hypotenuse.
    request.outline = {{0, 0}, {256, 0}, {0, 128}};
    const StoneBake bake = GenerateStone(request);
    ASSERT_TRUE(bake.ok) << bake.error;
    EXPECT_TRUE(bake.error.empty());
    EXPECT_EQ(bake.color.width, 256);
    EXPECT_EQ(bake.color.height, 128);
    EXPECT_EQ(bake.normal.width, 256);
    EXPECT_EQ(bake.normal.height, 128);
    ASSERT_EQ(bake.color.pixels.size(), 256u * 128u * 4u);
    ASSERT_EQ(bake.normal.pixels.size(), bake.color.pixels.size());
    EXPECT_GT(bake.blockCount, 0);
    EXPECT_EQ(size_t(bake.blockCount), bake.blocks.size());
    // Reads a block as left, top, right, bottom: right and bottom must lie beyond left and top.
    for (const auto& block : bake.blocks) {
        EXPECT_LT(block[0], block[2]);
        EXPECT_LT(block[1], block[3]);
        EXPECT_GE(block[0], 0.0f);
        EXPECT_LE(block[3], 128.0f);
    }
    // Signed distance to the hypotenuse x + 2y = 256, in pixels (one unit each).
    int outside = 0, inside = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Measured from pixel centres. Dividing by sqrt(5), the length of the normal (1, 2),
            // turns the value into pixels. Pixel (0, 0) gives (0.5 + 1 - 256) / 2.236, about -114,
            // deep inside.
            const float distance = ((x + 0.5f) + 2.0f * (y + 0.5f) - 256.0f) / std::sqrt(5.0f);
            const uint8_t alpha = bake.color.pixels[size_t(y * 256 + x) * 4 + 3];
            if (distance > 2.0f) {
                ++outside;
                EXPECT_EQ(alpha, 0) << x << "," << y;
            } else if (distance < -8.0f) {
                // Inside, opaque pixels are counted, not demanded one by one, and the band from -8
                // to 2 is not judged, which leaves room for an uneven stone edge.
                inside += alpha > 0;
            }
        }
    }
    // About 15,800 pixels lie beyond the outer limit and 14,100 within the inner one. The floors
    // prove that the loop really met both sides.
    EXPECT_GT(outside, 10000);
    EXPECT_GT(inside, 10000);

    // The same request must give the same bytes; a bake that used time or leftover state would
    // fail here.
    const StoneBake again = GenerateStone(request);
    EXPECT_EQ(again.color.pixels, bake.color.pixels);
    EXPECT_EQ(again.normal.pixels, bake.normal.pixels);
    EXPECT_EQ(again.blockCount, bake.blockCount);

    request.material.seed = 77;
    const StoneBake reseeded = GenerateStone(request);
    ASSERT_TRUE(reseeded.ok);
    EXPECT_NE(reseeded.color.pixels, bake.color.pixels);
}

// Has the shape of the StoneRect(64, 128) requests below. The two must agree, because the
// darkening step takes both the request and the layout.
application::StoneLayout InteriorLayout() {
    application::TerrainMaterial material;
    material.cellSize = 32.0f;
    return application::LayoutStone({{0, 0}, {64, 0}, {64, 128}, {0, 128}}, material);
}

// Sets every byte to 7, alpha included, so the tests can tell written channels from untouched
// ones.
StoneBake BlankBake(int width, int height) {
    StoneBake bake;
    bake.ok = true;
    bake.normal = {width, height, std::vector<uint8_t>(size_t(width * height) * 4, 7)};
    bake.color = bake.normal;
    return bake;
}

uint8_t Alpha(const StoneBake& bake, int x, int y) { return bake.normal.pixels[size_t(y * bake.normal.width + x) * 4 + 3]; }

// Smoothstep from 0 at the contour to 255 at the range, and flat beyond it. Distance 16 with range
// 64 gives t = 0.25, then 0.0625 * 2.5 = 0.15625, times 255 is 39.8, rounded to 40.
float Weight(float distance, float range) {
    const float t = std::min(distance, range) / range;
    return std::round(t * t * (3.0f - 2.0f * t) * 255.0f);
}

TEST(StoneInterior, WeightRisesFromTheContourToTheRange) {
    const application::StoneLayout layout = InteriorLayout();
    const application::StonePage page = application::PageStone(layout, -1, 0);
    ASSERT_EQ(page.width, 64);
    ASSERT_EQ(page.height, 128);
    StoneRequest request = StoneRect(64, 128);
    auto field = std::make_shared<application::StoneInteriorField>();
    field->segments = {{-1000, 0.5f, 1000, 0.5f}};  // through the first row's centres
    field->range = 64.0f;
    request.interiorField = field;
    request.material.detailEnabled = true;  // the field wins over the outline
    request.material.detailSize = 8.0f;
    StoneBake bake = BlankBake(64, 128);
    application::stone_detail::ApplyStoneInterior(request, layout, page, bake);
    EXPECT_EQ(Alpha(bake, 10, 0), 0);
    // Row 32's centre lies 32 from the segment: t = 0.5, and 127.5 rounds to 128. The outline's
    // left side is 10.5 away, beyond its range of 8, and would give 255, so 128 proves that the
    // field was used.
    EXPECT_EQ(Alpha(bake, 10, 32), 128);
    EXPECT_EQ(Alpha(bake, 10, 64), 255);
    EXPECT_EQ(Alpha(bake, 10, 127), 255);
    EXPECT_EQ(Alpha(bake, 10, 16), Weight(16, 64));
    EXPECT_EQ(bake.normal.pixels[0], 7);  // the other channels stay
    EXPECT_TRUE(std::all_of(bake.color.pixels.begin(), bake.color.pixels.end(), [](uint8_t v) { return v == 7; }));

    // Neither a field nor the outline darkening: nothing changes.
    request.interiorField = nullptr;
    request.material.detailEnabled = false;
    StoneBake untouched = BlankBake(64, 128);
    application::stone_detail::ApplyStoneInterior(request, layout, page, untouched);
    EXPECT_EQ(untouched.normal.pixels, BlankBake(64, 128).normal.pixels);

    // The outline's own edges with the material's range.
    request.material.detailEnabled = true;
    request.material.detailSize = 40.0f;
    StoneBake outline = BlankBake(64, 128);
    application::stone_detail::ApplyStoneInterior(request, layout, page, outline);
    // From the centre (31.5, 60.5) the left side is 31.5 away and the right side 32.5. Range 40
    // gives t = 0.7875 and a weight of 225.
    EXPECT_EQ(Alpha(outline, 31, 60), Weight(31.5f, 40));
    EXPECT_EQ(Alpha(outline, 0, 60), Weight(0.5f, 40));
    // Here the top edge is nearest, 2.5 away against 23.5 for the right side, which gives a weight
    // of 3.
    EXPECT_EQ(Alpha(outline, 40, 2), Weight(2.5f, 40));
}

TEST(StoneInterior, HierarchyFindsTheNearestOfManySegments) {
    const application::StoneLayout layout = InteriorLayout();
    const application::StonePage page = application::PageStone(layout, -1, 0);
    // A 37-sided polygon around the page's centre with a zero-length segment.
    std::vector<StoneBoundary> segments;
    // The ring reaches from about x = -8 to 72, past both sides of the page, so segments off the
    // page have to count too.
    for (int i = 0; i < 37; ++i) {
        const float a0 = float(i) * 6.2831853f / 37.0f, a1 = float(i + 1) * 6.2831853f / 37.0f;
        segments.push_back({32 + 40 * std::cos(a0), 64 + 50 * std::sin(a0), 32 + 40 * std::cos(a1),
                            64 + 50 * std::sin(a1)});
    }
    segments.push_back({30, 60, 30, 60});
    auto field = std::make_shared<application::StoneInteriorField>();
    field->segments = segments;
    field->range = 24.0f;
    StoneRequest request = StoneRect(64, 128);
    request.interiorField = field;
    StoneBake bake = BlankBake(64, 128);
    application::stone_detail::ApplyStoneInterior(request, layout, page, bake);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Starting at the squared range caps the distance, so t below cannot exceed 1.
            float best = 24.0f * 24.0f;
            for (const StoneBoundary& s : segments) {
                const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
                const float length2 = dx * dx + dy * dy;
                // A zero-length segment would divide 0 by 0; t = 0 reduces it to its start point.
                float t = length2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / length2 : 0.0f;
                t = std::clamp(t, 0.0f, 1.0f);
                const float ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
                best = std::min(best, ex * ex + ey * ey);
            }
            const float t = std::sqrt(best) / 24.0f;
            const int expected = int(std::lround(t * t * (3.0f - 2.0f * t) * 255.0f));
            // One step of tolerance allows for rounding that differs between the two calculations.
            // The assertion ends the test at the first bad pixel instead of reporting up to 8192.
            ASSERT_NEAR(Alpha(bake, x, y), expected, 1) << x << "," << y;
        }
    }
    // The centre (29.5, 59.5) is sqrt(0.5) from the zero-length segment, which gives a weight of
    // 1. The polygon is more than 24 away, so if that segment were dropped the result would be
    // 255.
    EXPECT_EQ(Alpha(bake, 29, 59), Weight(std::sqrt(0.5f), 24.0f));
}

}  // namespace

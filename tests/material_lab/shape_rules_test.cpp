/*
 * Runs the material shape rules one at a time on small synthetic block surfaces and checks the
 * planes and geometry they leave behind. A run fixture turns an input into geometry and then into
 * a starting state, and a helper builds a rule from a few slot values; each test applies a rule to
 * that state and compares the result with a copy taken earlier. Copying a state copies handles to
 * shared planes, so comparing handles shows whether a rule touched a plane, while comparing
 * dereferenced planes shows whether its values changed. Rules that reshape blocks leave the run's
 * geometry alone and publish theirs through the state's geometry override. Expected numbers are
 * mostly worked out by hand from pixel centres, measured in cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"
#include "surface_fixtures.h"

namespace material_lab {
namespace {

using detail::Geometry;
using detail::State;

// Slots that are not listed keep the values makeRule gave them. Pairs are applied in order, so
// when a slot appears twice the last value wins; the micro-relief test relies on this to override
// its base list.
Rule shapeRuleWith(RuleKind kind, std::vector<std::pair<int, float>> const& values) {
    Rule rule = makeRule(kind, 1);
    for (auto const& [slot, value] : values) rule.parameters[slot] = value;
    return rule;
}

// The working state of a fresh pipeline run over the Input's geometry.
struct RuleRun {
    // Must stay declared before geometry: members are initialised in declaration order, and
    // geometry is computed from this one.
    Input input;
    Geometry geometry;
    State state;

    // Takes the input by value so a test can go on changing its own copy. Geometry reads the
    // member, not the parameter, which has already been moved from.
    explicit RuleRun(Input in) : input(std::move(in)), geometry(testing::geometryOf(input)) {
        state = detail::initialState(input, geometry);
    }
};

TEST(MaterialLabEdges, WidthIntensityAndJointDarkening) {
    RuleRun run(testing::unitBlockInput(2, 1, 16.0f));
    // Copies the handles, not the pixels. Holding them also keeps the planes shared, so a rule has
    // to detach a plane before writing to it and this copy keeps the old values.
    const State before = run.state;
    struct Case {
        char const* name;
        std::vector<std::pair<int, float>> values;
        bool coloursChange;
        bool edgesZero;
    };
    // Only a zero width empties the edge plane. With zero intensity or opacity the edges are still
    // computed and stored, but the colours stay as they were.
    const std::vector<Case> cases = {
        {"no width", {{0, 0.0f}}, false, true},
        {"no intensity", {{1, 0.0f}}, false, false},
        {"no opacity", {{2, 0.0f}}, false, false},
        {"defaults", {}, true, false},
    };
    for (Case const& c : cases) {
        // Each case starts from the untouched state, so darkening from one case cannot carry over
        // into the next.
        State state = before;
        detail::applyEdges(state, shapeRuleWith(RuleKind::Edges, c.values), run.geometry);
        EXPECT_EQ(*state.color != *before.color, c.coloursChange) << c.name;
        bool allZero = true;
        for (std::size_t i = 0; i < run.geometry.pixels.size(); ++i) allZero = allZero && (*state.edge)[i] == 0.0f;
        EXPECT_EQ(allZero, c.edgesZero) << c.name;
        EXPECT_EQ(*before.edge, *run.state.edge) << c.name;  // the shared plane was detached first
    }

    // Two blocks at 4 pixels per cell: the last pixel of block 0 sits 1/8 cell from
    // the joint. Without wobble, per-block variation or outer darkening, a joint
    // width of 0.25 cells darkens it by J = 1 - smoothstep(0.5) = 0.5.
    RuleRun coarse(testing::unitBlockInput(2, 1, 4.0f));
    State state = coarse.state;
    const Rule flat = shapeRuleWith(RuleKind::Edges, {{0, 0.25f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 0.0f}, {5, 1.0f},
                                                      {6, 0.0f}, {7, 0.0f}});
    detail::applyEdges(state, flat, coarse.geometry);
    // The window is 8 pixels wide, so index 3 has its centre at 3.5 / 4 = 0.875 cells, which is
    // 0.125 from the joint at x = 1.
    const std::size_t nextToJoint = 3;  // row 0, last pixel of block 0
    ASSERT_EQ(coarse.geometry.pixels[nextToJoint].block, 0);
    ASSERT_FLOAT_EQ(coarse.geometry.pixels[nextToJoint].jointDistance, 0.125f);
    EXPECT_FLOAT_EQ((*state.edge)[nextToJoint], 0.5f);
    Pixel const& original = (*coarse.state.color)[nextToJoint];
    // The colour is scaled by 1 - J = 0.5. The expected byte goes through the same channel
    // conversions as the rule, so both sides round alike.
    EXPECT_EQ((*state.color)[nextToJoint].g, detail::channelByte(detail::channelValue(original.g) * 0.5f));
}

TEST(MaterialLabChipping, NothingChipsWithoutDepthOrCandidates) {
    RuleRun run(testing::unitBlockInput(3, 3, 16.0f));
    const State before = run.state;
    // The first rule asks for chips of zero depth, the second for no chips at all. Either must
    // return before detaching, so the checks compare plane handles rather than contents.
    for (Rule const& rule : {shapeRuleWith(RuleKind::Chipping, {{0, 1.0f}, {2, 0.0f}}),
                             shapeRuleWith(RuleKind::Chipping, {{0, 0.0f}, {3, 0.0f}})}) {
        detail::applyChipping(run.state, rule, run.geometry);
        EXPECT_EQ(run.state.height, before.height);  // not even detached
        EXPECT_EQ(run.state.color, before.color);
    }
}

TEST(MaterialLabChipping, FullFrequencyGivesEightSideChipsAndNoPits) {
    // One stone at 64 pixels per cell with the smallest chips, so that each chip
    // carves its own patch of pixels.
    RuleRun run(testing::unitBlockInput(1, 1, 64.0f));
    // Block pixels all start at the same height, so one sample serves as the threshold for the
    // whole window: anything lower has been carved.
    const float initial = (*run.state.height)[0];
    detail::applyChipping(run.state, shapeRuleWith(RuleKind::Chipping, {{0, 1.0f}, {1, 0.04f}, {2, 1.0f}, {3, 0.0f}}),
                          run.geometry);
    const int side = run.geometry.windowWidth;
    // Holds the patch number of each pixel. The value -1 means not reached yet, so the same array
    // serves as the visited marker of the flood fill.
    std::vector<int> patch(run.geometry.pixels.size(), -1);
    int patches = 0;
    // Counts connected carved regions. Each unvisited carved pixel starts a new patch, and the
    // inner loop then claims everything reachable from it, so later starts skip those pixels.
    for (std::size_t start = 0; start < patch.size(); ++start) {
        if (patch[start] >= 0 || (*run.state.height)[start] >= initial) continue;
        std::vector<std::size_t> open = {start};
        // A pixel is labelled when it is pushed, not when it is popped, so it cannot enter the
        // stack twice.
        patch[start] = patches;
        while (!open.empty()) {
            const std::size_t i = open.back();
            open.pop_back();
            // The window is square, so its width serves for both coordinates and for both bounds.
            const int x = static_cast<int>(i) % side;
            const int y = static_cast<int>(i) / side;
            // Carved patches of chips sit against a side of the box.
            EXPECT_TRUE(x < 5 || y < 5 || x >= side - 5 || y >= side - 5) << x << ", " << y;
            // Only direct neighbours connect. Two chips that touch at a corner still count as two
            // patches, but chips sharing a pixel side would merge and lower the count.
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (auto const& step : steps) {
                const int nx = x + step[0];
                const int ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
                const std::size_t n = static_cast<std::size_t>(ny) * side + nx;
                if (patch[n] >= 0 || (*run.state.height)[n] >= initial) continue;
                patch[n] = patches;
                open.push_back(n);
            }
        }
        ++patches;
    }
    // Fewer patches would mean that chips were missing or had merged; more would mean extra
    // carving, such as pits, although slot 3 is 0.
    EXPECT_EQ(patches, 8);
}

TEST(MaterialLabChipping, SideChipsStayOnTheSidesOfTheirOwnBlock) {
    RuleRun run(testing::unitBlockInput(2, 1, 32.0f));
    const Rule rule = shapeRuleWith(RuleKind::Chipping, {{0, 1.0f}, {1, 0.2f}, {2, 1.0f}, {3, 0.0f}});
    State both = run.state;
    detail::applyChipping(both, rule, run.geometry);

    // The same run with block 1 taken away: block 0 must come out the same.
    Geometry alone = run.geometry;
    // Only the pixel ownership changes. The boxes, the block numbers and the distances stored for
    // block 0 stay as they were, so any difference in block 0 must come from chips of block 1
    // spilling over.
    for (auto& pixel : alone.pixels) {
        if (pixel.block == 1) pixel.block = detail::kOutsidePixel;
    }
    // Built again from the changed geometry, so that the pixels taken from block 1 start as
    // outside pixels instead of keeping a block's colour and height.
    State single = detail::initialState(run.input, alone);
    detail::applyChipping(single, rule, alone);

    // Counts carved pixels near the left, right, top and bottom side, in that order. A pixel in a
    // corner counts for two sides.
    int carvedNearSide[4] = {0, 0, 0, 0};
    for (int row = 0; row < run.geometry.windowHeight; ++row) {
        for (int column = 0; column < run.geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * run.geometry.windowWidth + column;
            if (run.geometry.pixels[i].block != 0) continue;
            EXPECT_EQ((*both.height)[i], (*single.height)[i]) << i;
            EXPECT_EQ((*both.color)[i], (*single.color)[i]) << i;
            // Block pixels start at 0.5, so a pixel still at that height was not carved and has
            // nothing to say about where chips lie.
            if ((*both.height)[i] >= 0.5f) continue;
            const float x = detail::pixelCentreX(run.geometry, column);
            const float y = detail::pixelCentreY(run.geometry, row);
            // Chips reach at most 1.65 x 0.2 cells from the side they sit on, and with
            // no pits the middle of the block stays whole.
            EXPECT_FALSE(x > 0.34f && x < 0.66f && y > 0.34f && y < 0.66f) << x << ", " << y;
            if (x < 0.34f) ++carvedNearSide[0];
            if (x > 0.66f) ++carvedNearSide[1];
            if (y < 0.34f) ++carvedNearSide[2];
            if (y > 0.66f) ++carvedNearSide[3];
            // Bounds the depth of the carving: even at full depth, with chips overlapping, the
            // stone keeps a height of at least 0.06.
            EXPECT_GE((*both.height)[i], 0.5f - 0.44f);
        }
    }
    // Without this the position checks above would also pass if nothing had been carved.
    for (int side : carvedNearSide) EXPECT_GT(side, 0);
}

TEST(MaterialLabStoneShapes, ZeroIntensityInstallsNoGeometry) {
    RuleRun run(testing::unitBlockInput(3, 3, 8.0f));
    const State before = run.state;
    // At zero intensity the rule must not even publish an unchanged geometry, because an override
    // that is set replaces the run's geometry for whoever reads it.
    detail::applyStoneShapes(run.state, shapeRuleWith(RuleKind::StoneShapes, {{0, 0.0f}}), run.geometry);
    EXPECT_FALSE(run.state.geometryOverride);
    EXPECT_EQ(run.state.color, before.color);
}

TEST(MaterialLabStoneShapes, CutPixelsBecomeJointsOrTransparent) {
    // The flag decides what a pixel cut from a stone turns into: joint material when it is off,
    // nothing at all when it is on.
    for (bool cutOut : {false, true}) {
        Input input = testing::unitBlockInput(4, 3, 16.0f);
        input.cutOut = cutOut;
        RuleRun run(input);
        const Rule rule = shapeRuleWith(RuleKind::StoneShapes, {{0, 1.0f}, {3, 0.0f}, {6, 0.12f}});
        detail::applyStoneShapes(run.state, rule, run.geometry);
        ASSERT_TRUE(run.state.geometryOverride);
        Geometry const& shaped = *run.state.geometryOverride;
        // Outlines are indexed by block number, so there has to be one for each box, in the same
        // order.
        ASSERT_EQ(shaped.outlines.size(), run.geometry.blockBoxes.size());
        int joints = 0;
        int cut = 0;
        for (std::size_t i = 0; i < shaped.pixels.size(); ++i) {
            const int before = run.geometry.pixels[i].block;
            const int after = shaped.pixels[i].block;
            // Skips pixels that were not stone and pixels that kept their stone. A pixel that
            // moved to a different block does get through, and then fails the check for an outside
            // pixel below.
            if (before < 0 || after == before) continue;
            ++cut;
            Pixel const& colour = (*run.state.color)[i];
            if (after == detail::kJointPixel) {
                ++joints;
                // A cut pixel must look exactly like a joint that was there from the start, hence
                // the fixed joint colour and height.
                EXPECT_EQ(colour, (Pixel{2, 3, 5, 255}));
                EXPECT_FLOAT_EQ((*run.state.height)[i], 0.02f);
            } else {
                EXPECT_EQ(after, detail::kOutsidePixel);
                EXPECT_EQ(colour, (Pixel{0, 0, 0, 0}));
                EXPECT_EQ((*run.state.height)[i], 0.0f);
            }
        }
        EXPECT_GT(cut, 0);
        if (cutOut) {
            EXPECT_EQ(joints, 0);
        } else {
            EXPECT_GT(joints, 0);
        }
        // Every box centre pixel keeps its block.
        for (std::size_t b = 0; b < run.geometry.blockBoxes.size(); ++b) {
            auto const& box = run.geometry.blockBoxes[b];
            // Converts cells to pixels at 16 per cell. A unit box at x = 0 gives (0 + 0.5) * 16 =
            // 8, the pixel just right of the centre.
            const int column = static_cast<int>((box.x + box.width / 2) * 16.0f);
            const int row = static_cast<int>((box.y + box.height / 2) * 16.0f);
            EXPECT_EQ(shaped.pixels[static_cast<std::size_t>(row) * shaped.windowWidth + column].block,
                      static_cast<int>(b));
        }
    }
}

TEST(MaterialLabStoneShapes, BoxShapedOutlinesKeepEveryPixel) {
    RuleRun run(testing::unitBlockInput(3, 2, 8.0f));
    // Intensity is full but the listed deformations are zero, so the rule runs all the way and
    // installs a geometry whose outlines are plain boxes.
    const Rule rule = shapeRuleWith(RuleKind::StoneShapes, {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {6, 0.0f}});
    detail::applyStoneShapes(run.state, rule, run.geometry);
    ASSERT_TRUE(run.state.geometryOverride);
    Geometry const& shaped = *run.state.geometryOverride;
    // An outline that follows its box exactly must not lose border pixels to rounding, so
    // ownership is compared for the whole window.
    for (std::size_t i = 0; i < shaped.pixels.size(); ++i) EXPECT_EQ(shaped.pixels[i].block, run.geometry.pixels[i].block);
    // Blocks are numbered row by row, so in a 3 by 2 layout this is the middle stone of the second
    // row. Its x and y are both non-zero, which a missing box offset would not survive.
    auto const& box = run.geometry.blockBoxes[4];
    auto const& polygon = shaped.outlines[4].polygon;
    // An unbroken outline has eight points running round the box. Point 0 is the top left corner
    // and point 4, halfway round, is the bottom right one.
    ASSERT_EQ(polygon.size(), 8u);
    EXPECT_EQ(polygon[0].x, box.x);
    EXPECT_EQ(polygon[0].y, box.y);
    EXPECT_EQ(polygon[4].x, box.x + box.width);
    EXPECT_EQ(polygon[4].y, box.y + box.height);
}

TEST(MaterialLabStoneShapes, HangingBlocksGetABrokenUnderside) {
    // Column 0 has two stones; the lower one hangs under the upper one, over nothing.
    Input input = testing::unitBlockInput(2, 3, 8.0f);
    // Two columns by three rows, row by row. Blocks 0 and 1 fill the top row, block 2 lies under
    // block 0, and the bottom row is empty.
    input.mask.cells = {1, 1, 1, 0, 0, 0};
    RuleRun run(input);
    detail::applyStoneShapes(run.state, shapeRuleWith(RuleKind::StoneShapes, {{0, 1.0f}, {3, 1.0f}}), run.geometry);
    ASSERT_TRUE(run.state.geometryOverride);
    auto const& outlines = run.state.geometryOverride->outlines;
    ASSERT_EQ(outlines.size(), 3u);
    // Block 0 rests on block 2, so its underside is not exposed.
    EXPECT_FALSE(outlines[0].brokenUnderside);
    EXPECT_EQ(outlines[0].polygon.size(), 8u);
    EXPECT_FALSE(outlines[1].brokenUnderside);  // nothing above it
    // A broken underside needs a stone above and nothing below. Block 1 also has nothing below,
    // yet it stays whole because it does not hang from another stone.
    EXPECT_TRUE(outlines[2].brokenUnderside);
    // The broken outline has one point fewer than a whole one, so code that walks a polygon must
    // use its size and not assume eight.
    ASSERT_EQ(outlines[2].polygon.size(), 7u);
    EXPECT_EQ(outlines[2].polygon[0].y, 1.0f);  // flush with the top of its box
    EXPECT_LT(outlines[2].heightFactor, 1.0f);
}

TEST(MaterialLabRelief, ZeroHeightAndJointDepthFlattenToZero) {
    RuleRun run(testing::unitBlockInput(3, 3, 8.0f));
    detail::applyRelief(run.state, shapeRuleWith(RuleKind::Relief, {{0, 0.0f}, {2, 0.0f}}), run.geometry);
    for (std::size_t i = 0; i < run.geometry.pixels.size(); ++i) {
        if (run.geometry.pixels[i].block >= 0) {
            EXPECT_EQ((*run.state.height)[i], 0.0f) << i;
        }
    }
}

TEST(MaterialLabRelief, DomeRaisesTheBoxCentre) {
    // Nine pixels per cell put pixel 4 exactly on the box centre. Only Hauteur 0.5
    // and Bombé 1: a flat face at 0.5 plus 0.5 x 0.2 (1 - u^2)(1 - v^2).
    RuleRun run(testing::unitBlockInput(1, 1, 9.0f));
    // Slots that could add slope, noise or variation are set to zero, so that the height follows
    // the dome formula alone.
    const Rule rule = shapeRuleWith(RuleKind::Relief, {{0, 0.5f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 0.0f}, {5, 0.0f},
                                                       {7, 1.0f}, {8, 0.0f}, {10, 0.0f}, {11, 0.0f}});
    detail::applyRelief(run.state, rule, run.geometry);
    // Row 4, column 4 has its centre at 4.5 / 9 = 0.5, so u = v = 0 and the dome adds its full 0.5
    // * 0.2 = 0.1.
    EXPECT_NEAR((*run.state.height)[4 * 9 + 4], 0.6f, 1e-5f);
    // Maps the centre of pixel 0 from 0..1 to -1..1, which gives about -0.889. The pixel lies on
    // the diagonal, so v is the same, and the dome adds only about 0.0044 there.
    const float u = 0.5f / 9.0f * 2.0f - 1.0f;
    EXPECT_NEAR((*run.state.height)[0], 0.5f + 0.1f * (1.0f - u * u) * (1.0f - u * u), 1e-5f);
}

TEST(MaterialLabImperfections, WithoutErosionAndCracksOnlyStainsChangeColours) {
    RuleRun run(testing::unitBlockInput(3, 3, 8.0f));
    const State before = run.state;
    detail::applyImperfections(run.state, shapeRuleWith(RuleKind::Imperfections, {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}}),
                               run.geometry);
    // Contents are compared, not handles, so the rule is free to detach the height plane as long
    // as it leaves the values alone.
    EXPECT_EQ(*run.state.height, *before.height);
    EXPECT_NE(*run.state.color, *before.color);
    // Accepts both ways of handling normals: marking them as pending for later, or replacing the
    // plane at once.
    EXPECT_TRUE(run.state.normalsPending || run.state.normal != before.normal);
}

TEST(MaterialLabFractures, CracksStayInTheirBoxAndTaper) {
    Input input = testing::unitBlockInput(4, 4, 8.0f);
    // Formats larger than one cell, so that the bounds below are tested against each box's own
    // width and height and not just against unit boxes.
    const std::vector<Format> wide = {Format{2, 1, 1.0f, true}, Format{1, 2, 1.0f, true}, Format{2, 2, 1.0f, true}};
    input.formats = wide;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        input.seed = seed;
        // Has to be rebuilt for each seed, since it is derived from the input that was just
        // changed.
        const Geometry geometry = testing::geometryOf(input);
        for (float anchoring : {0.0f, 1.0f}) {
            const Rule rule = shapeRuleWith(RuleKind::Imperfections, {{2, 1.0f}, {4, 1.0f}, {6, 1.0f}, {11, anchoring}});
            const auto fractures = detail::makeFractures(geometry, rule);
            ASSERT_EQ(fractures.size(), geometry.blockBoxes.size());
            for (std::size_t b = 0; b < fractures.size(); ++b) {
                auto const& box = geometry.blockBoxes[b];
                auto const& segments = fractures[b];
                // The total is one main crack of 4 to 16 segments plus branches of two segments
                // each. A main crack of 16 therefore leaves room for at most three branches.
                ASSERT_GE(segments.size(), 4u);
                ASSERT_LE(segments.size(), 22u);
                for (auto const& s : segments) {
                    for (auto [x, y] : {std::pair{s.startX, s.startY}, std::pair{s.endX, s.endY}}) {
                        EXPECT_GE(x, box.x);
                        EXPECT_LE(x, box.x + box.width);
                        EXPECT_GE(y, box.y);
                        EXPECT_LE(y, box.y + box.height);
                    }
                }
                // The main crack is a chain ending in width 0; each branch ends in width 0 too.
                std::size_t main = 1;
                // Follows the main crack from the first segment while each one starts exactly
                // where the last ended. The width test stops the walk at the tip, so a branch that
                // happens to start there is not taken for a continuation.
                while (main < segments.size() && segments[main].startX == segments[main - 1].endX &&
                       segments[main].startY == segments[main - 1].endY && segments[main - 1].endWidth != 0.0f) {
                    ++main;
                }
                EXPECT_GE(main, 4u);
                EXPECT_LE(main, 16u);
                EXPECT_EQ(segments[main - 1].endWidth, 0.0f);
                // What follows the main crack must split evenly into branches of two segments.
                EXPECT_EQ((segments.size() - main) % 2, 0u);
                // Visits the second segment of each branch. With a main crack of 5 and 9 segments
                // in all, the branches are 5-6 and 7-8, and the loop checks 6 and 8.
                for (std::size_t k = main + 1; k < segments.size(); k += 2) EXPECT_EQ(segments[k].endWidth, 0.0f);
            }
        }
    }
    const Geometry geometry = testing::geometryOf(input);
    // A zero in slot 2 or in slot 4 is enough on its own to leave a box without cracks, even when
    // the other is at full strength.
    for (auto values : {std::vector<std::pair<int, float>>{{2, 0.0f}, {4, 1.0f}}, {{2, 1.0f}, {4, 0.0f}}}) {
        for (auto const& list : detail::makeFractures(geometry, shapeRuleWith(RuleKind::Imperfections, values))) {
            EXPECT_TRUE(list.empty());
        }
    }
}

TEST(MaterialLabFractures, AnchoredCracksStartNearACornerAndNoBranchesWithoutRamifications) {
    Input input = testing::unitBlockInput(3, 3, 8.0f);
    const Geometry geometry = testing::geometryOf(input);
    const Rule rule = shapeRuleWith(RuleKind::Imperfections, {{2, 1.0f}, {4, 1.0f}, {6, 0.0f}, {11, 1.0f}});
    const auto fractures = detail::makeFractures(geometry, rule);
    for (std::size_t b = 0; b < fractures.size(); ++b) {
        auto const& box = geometry.blockBoxes[b];
        auto const& segments = fractures[b];
        ASSERT_FALSE(segments.empty());
        // Distance to the nearer vertical side, and below to the nearer horizontal one, so a start
        // near any of the four corners is accepted. The small tolerance absorbs the rounding of
        // these subtractions.
        const float insetX = std::min(segments[0].startX - box.x, box.x + box.width - segments[0].startX);
        const float insetY = std::min(segments[0].startY - box.y, box.y + box.height - segments[0].startY);
        for (float inset : {insetX, insetY}) {
            EXPECT_GE(inset, 0.04f - 1e-5f) << b;
            EXPECT_LE(inset, 0.16f + 1e-5f) << b;
        }
        // Without branches the list is one chain that ends at width 0.
        EXPECT_EQ(segments.back().endWidth, 0.0f);
        // Only the last segment may reach width 0; an earlier zero would end the crack too soon
        // and split the chain.
        for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
            EXPECT_GT(segments[k].endWidth, 0.0f);
            EXPECT_EQ(segments[k].endX, segments[k + 1].startX);
        }
    }
}

TEST(MaterialLabFractures, SamplingOnAndBesideACrack) {
    // One segment along the x axis from 0 to 1, with a relative width of 0.5 at both ends.
    // Multiplied by the 0.1 passed to the sampler, that gives 0.05.
    const std::vector<detail::FractureSegment> crack = {{0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f}};
    // On the centre line, well inside a crack 0.05 wide against pixels 0.01 wide.
    auto on = detail::sampleFractures(0.5f, 0.0f, crack, 0.1f, 0.01f);
    EXPECT_EQ(on.crack, 1.0f);
    EXPECT_EQ(on.lip, 0.0f);
    // Just beyond the border: no crack, a lip.
    auto beside = detail::sampleFractures(0.5f, 0.06f, crack, 0.1f, 0.01f);
    EXPECT_EQ(beside.crack, 0.0f);
    EXPECT_GT(beside.lip, 0.0f);
    auto far = detail::sampleFractures(0.5f, 0.5f, crack, 0.1f, 0.01f);
    EXPECT_EQ(far.crack, 0.0f);
    EXPECT_EQ(far.lip, 0.0f);
    // A box without cracks has an empty list, and sampling it must give zeros rather than read a
    // first segment.
    auto none = detail::sampleFractures(0.5f, 0.0f, {}, 0.1f, 0.01f);
    EXPECT_EQ(none.crack, 0.0f);
    EXPECT_EQ(none.lip, 0.0f);
}

TEST(MaterialLabSurfaceRules, ZeroIntensitiesLeaveThePlanesShared) {
    RuleRun run(testing::unitBlockInput(2, 2, 8.0f));
    // Must outlive the calls below. It keeps the planes shared, so a rule that detached one
    // needlessly would be left with a different handle.
    const State before = run.state;
    detail::applyMicroSurface(run.state, shapeRuleWith(RuleKind::MicroSurface, {{4, 0.0f}, {5, 0.0f}, {6, 0.0f}}),
                              run.geometry);
    detail::applyMicroSurface(run.state, shapeRuleWith(RuleKind::MicroSurface, {{0, 0.0f}}), run.geometry);
    detail::applyPaintedSurface(run.state, shapeRuleWith(RuleKind::PaintedSurface, {{0, 0.0f}}), run.geometry);
    detail::applyRoughContours(run.state, shapeRuleWith(RuleKind::RoughContours, {{0, 0.0f}}), run.geometry);
    detail::applyRoughContours(run.state, shapeRuleWith(RuleKind::RoughContours, {{1, 0.0f}, {4, 0.0f}}), run.geometry);
    // One check after all five calls is enough: once a plane has been detached, its handle can
    // never equal the old one again.
    EXPECT_EQ(run.state.height, before.height);
    EXPECT_EQ(run.state.color, before.color);
    EXPECT_FALSE(run.state.geometryOverride);
}

TEST(MaterialLabSurfaceRules, PaintSparesBordersAndBlackWhenAsked) {
    Input input = testing::unitBlockInput(2, 2, 8.0f);
    // Copied before it is changed, because the input holds the texture through a shared pointer.
    auto black = std::make_shared<Image>(*input.sourceTexture);
    black->pixels[0] = Pixel{0, 0, 0, 255};
    input.sourceTexture = black;
    RuleRun run(input);
    const State before = run.state;
    // With slot 9 on, black pixels are left as they are, so even full-strength paint changes
    // nothing on an all-black surface.
    detail::applyPaintedSurface(run.state, shapeRuleWith(RuleKind::PaintedSurface, {{0, 1.0f}, {8, 0.0f}, {9, 1.0f}}),
                                run.geometry);
    EXPECT_EQ(*run.state.color, *before.color);
    // The same state with slot 9 off now takes paint, which shows that the first result came from
    // the black test and not from paint that does nothing.
    detail::applyPaintedSurface(run.state, shapeRuleWith(RuleKind::PaintedSurface, {{0, 1.0f}, {2, 1.0f}, {9, 0.0f}}),
                                run.geometry);
    EXPECT_NE(*run.state.color, *before.color);
}

// Height change of every pixel under one micro-relief rule, from a state at mid height.
std::vector<float> microRelief(RuleRun const& base, std::vector<std::pair<int, float>> const& values) {
    State state = base.state;
    const std::vector<float> before = *state.height;
    detail::applyMicroSurface(state, shapeRuleWith(RuleKind::MicroSurface, values), base.geometry);
    std::vector<float> change(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) change[i] = (*state.height)[i] - before[i];
    return change;
}

TEST(MaterialLabSurfaceRules, MicroReliefRaisesGrainsDigsPitsAndSparesBorders) {
    const RuleRun run(testing::unitBlockInput(2, 2, 16.0f));
    // Every feature cell holds a feature, with a uniform density and no border fade.
    const std::vector<std::pair<int, float>> base{{0, 1.0f}, {1, 0.2f}, {2, 1.0f}, {3, 0.3f}, {7, 0.0f}, {8, 0.0f}};
    // Appends the extra pairs after a copy of the base list. Since the last value for a slot wins,
    // an extra such as {1, 0.05} replaces the base size of 0.2.
    const auto with = [&](std::vector<std::pair<int, float>> extra) {
        std::vector<std::pair<int, float>> values = base;
        values.insert(values.end(), extra.begin(), extra.end());
        return values;
    };

    // Slot 5 alone produces grains and slot 4 alone produces pits. The pairs of checks below show
    // that each has a visible effect and never works in the other direction.
    const std::vector<float> grains = microRelief(run, with({{4, 0.0f}, {5, 1.0f}, {6, 0.0f}}));
    const std::vector<float> pits = microRelief(run, with({{4, 1.0f}, {5, 0.0f}, {6, 0.0f}}));
    EXPECT_GT(*std::max_element(grains.begin(), grains.end()), 0.01f);
    EXPECT_GE(*std::min_element(grains.begin(), grains.end()), 0.0f);
    EXPECT_LT(*std::min_element(pits.begin(), pits.end()), -0.01f);
    EXPECT_LE(*std::max_element(pits.begin(), pits.end()), 0.0f);

    // Preserving the borders fades the effect over 0.8 s + 0.06 cells from a joint or the contour.
    const std::vector<float> full = microRelief(run, with({{4, 1.0f}, {5, 1.0f}, {6, 1.0f}}));
    const std::vector<float> spared = microRelief(run, with({{4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {7, 1.0f}}));
    // 0.16 + 0.06 = 0.22 cells. At 16 pixels per cell the centres lie 1/32, 3/32, 5/32 and 7/32
    // from a border, so the four outermost pixels fade and the fifth, at 9/32, does not.
    const float fade = 0.8f * 0.2f + 0.06f;
    int inner = 0;
    int faded = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        detail::SurfacePixel const& pixel = run.geometry.pixels[i];
        ASSERT_GE(pixel.block, 0);
        // Whichever border is nearer decides, be it a joint or the outer contour. A value above 1
        // lies beyond the fade.
        const float e = std::min(pixel.outerDistance, pixel.jointDistance) / fade;
        if (e > 1.0f) {
            EXPECT_FLOAT_EQ(spared[i], full[i]) << i;
            ++inner;
        } else {
            EXPECT_NEAR(spared[i], full[i] * detail::smoothstep(e), 1e-5f) << i;
            // Counts only pixels that had a real effect and lost at least a tenth of it. Where the
            // relief is near zero, the comparison above would pass without any fading.
            if (std::fabs(full[i]) > 1e-3f && std::fabs(spared[i]) < 0.9f * std::fabs(full[i])) ++faded;
        }
    }
    EXPECT_GT(inner, 0);
    EXPECT_GT(faded, 0);

    // Below one and a half pixels the feature size stops shrinking.
    EXPECT_EQ(microRelief(run, with({{1, 0.05f}, {4, 1.0f}, {5, 1.0f}})),
              microRelief(run, with({{1, 0.01f}, {4, 1.0f}, {5, 1.0f}})));
    EXPECT_NE(microRelief(run, with({{1, 0.2f}, {4, 1.0f}, {5, 1.0f}})),
              microRelief(run, with({{1, 0.3f}, {4, 1.0f}, {5, 1.0f}})));
}

TEST(MaterialLabSurfaceRules, PaintHueShiftMovesRedAndBlueAgainstGreen) {
    Input input = testing::unitBlockInput(2, 2, 8.0f);
    auto grey = std::make_shared<Image>(*input.sourceTexture);
    // Equal channels in mid range leave room to move both ways without clamping, so the sign of
    // each change is that of the hue shift.
    grey->pixels[0] = Pixel{128, 128, 128, 255};
    input.sourceTexture = grey;
    RuleRun run(input);
    const std::vector<Pixel> before = *run.state.color;
    // Hue only: no light or dark tone, no grain, no border protection.
    detail::applyPaintedSurface(
        run.state, shapeRuleWith(RuleKind::PaintedSurface, {{0, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, 1.0f}, {8, 0.0f}, {9, 0.0f}}),
        run.geometry);
    int shifted = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The bytes are promoted to int before the subtraction, so the differences keep their
        // sign.
        const int dr = (*run.state.color)[i].r - before[i].r;
        const int dg = (*run.state.color)[i].g - before[i].g;
        const int db = (*run.state.color)[i].b - before[i].b;
        // A blue change of one step may be nothing but rounding, which would make the signs below
        // meaningless.
        if (std::abs(db) < 2) continue;
        ++shifted;
        // Red must move the same way as blue and no further, and green the other way or not at
        // all. If blue gains 5, red has to gain 1 to 5 and green may not rise.
        EXPECT_GT(dr * db, 0) << i;
        EXPECT_LE(dg * db, 0) << i;
        EXPECT_LE(std::abs(dr), std::abs(db)) << i;
    }
    EXPECT_GT(shifted, 0);
}

TEST(MaterialLabRoughContours, AnEatenPixelIsLoweredAndDarkened) {
    // One cell at 2.5 pixels per cell: pixel (0, 0) has its centre at (0.2, 0.2),
    // 0.2 cells from the outer contour. A corner chamfer of size s, with no noisy
    // depth, leaves it sqrt(2) (0.2 - s / 2) = 0.05 from the new contour.
    Input input = testing::unitBlockInput(1, 1, 2.5f);
    RuleRun run(input);
    ASSERT_FLOAT_EQ(run.geometry.pixels[0].outerDistance, 0.2f);
    // Solves the distance formula above for the chamfer size, giving s of about 0.329, just under
    // the 0.4 at which the cut would reach the pixel centre.
    const float s = 2.0f * (0.2f - 0.05f / std::sqrt(2.0f));
    const Rule rule = shapeRuleWith(RuleKind::RoughContours, {{0, 1.0f}, {1, 0.0f}, {4, s}, {5, 0.0f}});
    const float height = (*run.state.height)[0];
    const Pixel colour = (*run.state.color)[0];
    detail::applyRoughContours(run.state, rule, run.geometry);
    ASSERT_TRUE(run.state.geometryOverride);
    EXPECT_NEAR(run.state.geometryOverride->pixels[0].outerDistance, 0.05f, 1e-5f);
    // smoothstep(0.3125) is about 0.232, so k is about 0.092. The height drops from 0.5 to about
    // 0.408, and the colour is scaled by about 0.926.
    const float k = 0.12f * (1.0f - detail::smoothstep(0.3125f));
    EXPECT_NEAR((*run.state.height)[0], height - k, 1e-4f);
    EXPECT_EQ((*run.state.color)[0].r, detail::channelByte(detail::channelValue(colour.r) * (1.0f - 0.8f * k)));
}

TEST(MaterialLabRoughContours, DeepEatingCutsToTransparent) {
    RuleRun run(testing::unitBlockInput(3, 3, 16.0f));
    detail::applyRoughContours(run.state, shapeRuleWith(RuleKind::RoughContours, {{0, 1.0f}, {1, 0.3f}, {4, 0.6f}}),
                               run.geometry);
    ASSERT_TRUE(run.state.geometryOverride);
    Geometry const& rough = *run.state.geometryOverride;
    int cut = 0;
    // Sorts pixels into three cases: those that were not stone must keep their marker, those still
    // stone must keep a positive distance to the contour, and the rest were cut.
    for (std::size_t i = 0; i < rough.pixels.size(); ++i) {
        if (run.geometry.pixels[i].block < 0) {
            EXPECT_EQ(rough.pixels[i].block, run.geometry.pixels[i].block);
            continue;
        }
        if (rough.pixels[i].block >= 0) {
            // Surviving pixels have a distance of at least 0.001, so a later rule never finds a
            // stone pixel lying exactly on the contour or beyond it.
            EXPECT_GE(rough.pixels[i].outerDistance, 0.001f);
            continue;
        }
        ++cut;
        EXPECT_EQ((*run.state.color)[i], (Pixel{0, 0, 0, 0}));
        // Only pixels near the outer contour are eaten.
        EXPECT_LT(run.geometry.pixels[i].outerDistance, 0.6f);
    }
    EXPECT_GT(cut, 0);
}

}  // namespace
}  // namespace material_lab

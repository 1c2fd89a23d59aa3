/*
 * Tests pave(), which fills the stone cells of a mask with rectangular blocks by a seeded search
 * under a step budget, and the sample masks and line tool that supply such masks. Successful
 * tilings go through isSoundPaving, which rebuilds the cover from the blocks and compares the cell
 * map and edge list with it. Failed ones must keep the shape of a new Tiling, which
 * expectDefaultShape checks. In a mask, 0 means no stone, 1 means stone for blocks of any format,
 * and other values mean stone for a 1 x 1 block. Cells are indexed as x + y * width, and seams are
 * either empty or hold one entry per cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "material_lab/paving.h"

namespace material_lab {
namespace {

// The cell count matches the given size, which pave() insists on. Seams stay empty, so blocks are
// limited only by the cells and the formats.
Mask filledMask(int width, int height, std::uint8_t value) {
    Mask mask;
    mask.width = width;
    mask.height = height;
    mask.cells.assign(static_cast<std::size_t>(width) * height, value);
    return mask;
}

std::vector<Format> onlyFormat(int width, int height) { return {Format{width, height, 1.0f, true}}; }

// Every stone cell lies in exactly one block of an enabled, positive format,
// no block covers a cell without stone, and the edge list is every boundary side once.
::testing::AssertionResult isSoundPaving(Mask const& mask, std::vector<Format> const& formats, Tiling const& tiling) {
    // Checked first, because a failed tiling keeps its default 20 x 20 shape and would otherwise
    // be reported as a wrong size.
    if (!tiling.ok) return ::testing::AssertionFailure() << "failed: " << tiling.message;
    // The cell map is read below with the mask's indices, so its length has to be settled before
    // that.
    if (tiling.width != mask.width || tiling.height != mask.height || tiling.cellBlocks.size() != mask.cells.size()) {
        return ::testing::AssertionFailure() << "shape differs from the mask";
    }
    // Filled from the block list alone, so that the tiling's own cell map can be compared with an
    // independent result.
    std::vector<int> covered(mask.cells.size(), -1);
    for (std::size_t b = 0; b < tiling.blocks.size(); ++b) {
        Block const& block = tiling.blocks[b];
        bool known = false;
        for (Format const& f : formats) {
            // Width and height must match in this order. A 1 x 2 block isn't accepted for a 2 x 1
            // format, because formats aren't turned.
            known = known || (f.enabled && f.weight > 0 && f.width == block.width && f.height == block.height);
        }
        if (!known) return ::testing::AssertionFailure() << "block " << b << " has no enabled format";
        for (int y = block.y; y < block.y + block.height; ++y) {
            for (int x = block.x; x < block.x + block.width; ++x) {
                // Must come before the index is computed: x = width would otherwise point to the
                // first cell of the next row and go unnoticed.
                if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) {
                    return ::testing::AssertionFailure() << "block " << b << " leaves the grid";
                }
                const std::size_t i = x + static_cast<std::size_t>(y) * mask.width;
                if (mask.cells[i] == 0) return ::testing::AssertionFailure() << "block " << b << " covers no stone";
                if (mask.cells[i] != 1 && (block.width != 1 || block.height != 1)) {
                    return ::testing::AssertionFailure() << "block " << b << " covers a single-block cell";
                }
                // A cell that already has a block number was claimed by an earlier block in the
                // list.
                if (covered[i] != -1) return ::testing::AssertionFailure() << "blocks overlap at cell " << i;
                covered[i] = static_cast<int>(b);
            }
        }
    }
    for (std::size_t i = 0; i < mask.cells.size(); ++i) {
        // Two rules at once: a cell has a block exactly when it has stone, and the cell map names
        // the same block as the rebuilt cover. Empty cells must hold -1 in both.
        if ((mask.cells[i] != 0) != (covered[i] != -1) || covered[i] != tiling.cellBlocks[i]) {
            return ::testing::AssertionFailure() << "cell " << i << " is not covered by its listed block";
        }
    }
    // Count boundary sides from the cells and compare with the list.
    std::size_t sides = 0;
    // Places outside the grid look like cells without stone, so the loops below need no special
    // case at the border.
    auto blockAt = [&](int x, int y) {
        return x < 0 || y < 0 || x >= mask.width || y >= mask.height ? -1 : covered[x + y * mask.width];
    };
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            const int b = blockAt(x, y);
            if (b < 0) continue;
            // Right and bottom sides count whenever the neighbour differs, left and top sides only
            // next to an empty place. A side between two blocks is thus counted once, from the
            // earlier cell. Two single blocks in a row give 4 + 3 = 7 sides.
            sides += (blockAt(x - 1, y) != b && blockAt(x - 1, y) < 0) + (blockAt(x, y - 1) != b && blockAt(x, y - 1) < 0) +
                     (blockAt(x + 1, y) != b) + (blockAt(x, y + 1) != b);
        }
    }
    if (sides != tiling.edges.size()) {
        return ::testing::AssertionFailure() << tiling.edges.size() << " edges listed, " << sides << " expected";
    }
    for (Edge const& e : tiling.edges) {
        const bool vertical = e.x0 == e.x1;
        // The coordinates name a grid line, not a cell, so the owner may lie on either side of it.
        // For the line x = 1 between blocks 0 and 1, owned by block 0, the cell at x = 1 holds
        // block 1, so the inside cell is x = 0.
        const int insideX = vertical ? (blockAt(e.x0, e.y0) == e.block ? e.x0 : e.x0 - 1) : e.x0;
        const int insideY = vertical ? e.y0 : (blockAt(e.x0, e.y0) == e.block ? e.y0 : e.y0 - 1);
        // The cell on the opposite side of the same line. In that example it is x = 1, and the
        // edge must name block 1 as the other one.
        const int acrossX = vertical ? (insideX == e.x0 ? e.x0 - 1 : e.x0) : e.x0;
        const int acrossY = vertical ? e.y0 : (insideY == e.y0 ? e.y0 - 1 : e.y0);
        if (blockAt(insideX, insideY) != e.block || blockAt(acrossX, acrossY) != e.other || e.block == e.other) {
            return ::testing::AssertionFailure() << "edge (" << e.x0 << "," << e.y0 << ")-(" << e.x1 << "," << e.y1
                                                 << ") names the wrong blocks";
        }
    }
    return ::testing::AssertionSuccess();
}

// Holds for a mask of any size: a failed call on a 4 x 4 mask still returns the 20 x 20 default,
// so callers can't take the mask's size from it.
void expectDefaultShape(Tiling const& tiling) {
    EXPECT_FALSE(tiling.ok);
    EXPECT_EQ(tiling.width, 20);
    EXPECT_EQ(tiling.height, 20);
    EXPECT_EQ(tiling.cellBlocks, std::vector<int>(400, -1));
    EXPECT_TRUE(tiling.blocks.empty());
    EXPECT_TRUE(tiling.edges.empty());
}

TEST(MaterialLabPaving, InputsAreCheckedInOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const char* settings = "Pavage : préférence de taille -1..1 et diversité 0..1 requises";
    const char* count = "Il faut entre 1 et 64 formats de blocs";
    const char* format = "Format invalide : dimensions 1..20 et poids fini positif ou nul requis";
    const char* usable = "Aucun format activé de poids positif";
    const char* grid = "Stone grid exceeds budget";
    Mask unevenSeams = filledMask(4, 4, 1);
    // 15 entries for 16 cells. An empty list would be accepted as having no seams.
    unevenSeams.seams.assign(15, 0);
    Mask shortCells = filledMask(4, 4, 1);
    shortCells.cells.pop_back();
    struct Case {
        char const* name;
        Mask mask;
        std::vector<Format> formats;
        PavingSettings settings;
        char const* message;
    };
    // The rows follow the order of the checks: settings, number of formats, each format, a usable
    // format, then the grid. The row with both bad settings and no formats shows that the earlier
    // check wins. The grid rows separate two limits: 2049 x 1 is small but too long, while 257 x
    // 256 = 65792 has short sides but too many cells. Its mask has no stone, which would otherwise
    // pave at once, so the failure must come from the size.
    const std::vector<Case> cases = {
        {"NaN size preference", filledMask(4, 4, 1), defaultFormats(), {nan, 0.7f}, settings},
        {"size preference above 1", filledMask(4, 4, 1), defaultFormats(), {1.01f, 0.7f}, settings},
        {"negative diversity", filledMask(4, 4, 1), defaultFormats(), {0.2f, -0.1f}, settings},
        {"bad settings before bad formats", filledMask(4, 4, 1), {}, {2.0f, 0.7f}, settings},
        {"no formats", filledMask(4, 4, 1), {}, {}, count},
        {"65 formats", filledMask(4, 4, 1), std::vector<Format>(65, Format{}), {}, count},
        {"format 21 wide", filledMask(4, 4, 1), {Format{1, 1, 1.0f, true}, Format{21, 1, 1.0f, true}}, {}, format},
        {"format 0 tall", filledMask(4, 4, 1), onlyFormat(1, 0), {}, format},
        {"negative weight", filledMask(4, 4, 1), {Format{1, 1, -0.5f, true}}, {}, format},
        {"infinite weight", filledMask(4, 4, 1), {Format{1, 1, std::numeric_limits<float>::infinity(), true}}, {}, format},
        {"only disabled formats", filledMask(4, 4, 1), {Format{1, 1, 1.0f, false}}, {}, usable},
        {"only zero weights", filledMask(4, 4, 1), {Format{1, 1, 0.0f, true}}, {}, usable},
        {"2049 x 1 grid", filledMask(2049, 1, 0), onlyFormat(1, 1), {}, grid},
        {"0 x 4 grid", filledMask(0, 4, 0), onlyFormat(1, 1), {}, grid},
        {"257 x 256 grid", filledMask(257, 256, 0), onlyFormat(1, 1), {}, grid},
        {"cells short of the grid", shortCells, onlyFormat(1, 1), {}, grid},
        {"seams of another length", unevenSeams, onlyFormat(1, 1), {}, grid},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const Tiling tiling = pave(c.mask, c.formats, 1, 1000, c.settings);
        EXPECT_EQ(tiling.message, c.message);
        EXPECT_FALSE(tiling.budgetExhausted);
        // Zero steps and an unspent budget show that the input was turned down before the search
        // began, which tells this failure apart from an unsuccessful search.
        EXPECT_EQ(tiling.searchSteps, 0);
        expectDefaultShape(tiling);
    }
}

TEST(MaterialLabPaving, LargestGridsWithinBudgetArePaved) {
    // Both grids have 2048 * 32 = 65536 cells and one side of 2048, so they touch both size
    // limits, once in each direction.
    for (auto [width, height] : {std::pair{2048, 32}, std::pair{32, 2048}}) {
        const Mask mask = filledMask(width, height, 1);
        // The budget of 200000 steps lies well above the number of cells, so even a paving with
        // many small blocks has room to finish.
        const Tiling tiling = pave(mask, defaultFormats(), 3, 200000, {});
        EXPECT_TRUE(isSoundPaving(mask, defaultFormats(), tiling));
    }
}

// Two failures are kept apart: an impossible paving means the search tried everything, while a
// spent budget says nothing about whether a solution exists. The row of 3 shows both, since it
// needs two steps to be proved impossible and is cut off after one.
TEST(MaterialLabPaving, SearchOutcomesAndStepCounts) {
    const char* spent = "Budget de recherche du pavage épuisé";
    const char* impossible = "Pavage impossible avec les formats activés";
    struct Case {
        char const* name;
        Mask mask;
        std::vector<Format> formats;
        unsigned budget;
        bool ok;
        bool exhausted;
        char const* message;
        int steps;
    };
    // A step is spent on a cell even if no format fits there, as the value-2 row shows with its
    // single step. A mask without stone needs none and succeeds, while budget 0 fails as soon as
    // there is a cell to fill. The last budget is larger than a signed 32-bit number can hold.
    const std::vector<Case> cases = {
        {"no stone cell", filledMask(5, 5, 0), defaultFormats(), 100, true, false, "", 0},
        {"budget 0", filledMask(2, 2, 1), defaultFormats(), 0, false, true, spent, 0},
        // Cell 0 takes the 2 x 1 block, cell 2 has no room and the search runs out.
        {"a row of 3 under 2 x 1 blocks", filledMask(3, 1, 1), onlyFormat(2, 1), 100, false, false, impossible, 2},
        {"the same with one step", filledMask(3, 1, 1), onlyFormat(2, 1), 1, false, true, spent, 1},
        {"a value-2 cell without a 1 x 1 format", filledMask(2, 2, 2), onlyFormat(2, 2), 100, false, false, impossible, 1},
        {"budgets above the cap are capped", filledMask(1, 1, 1), onlyFormat(1, 1), 4000000000u, true, false, "", 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const Tiling tiling = pave(c.mask, c.formats, 7, c.budget, {});
        EXPECT_EQ(tiling.ok, c.ok);
        EXPECT_EQ(tiling.budgetExhausted, c.exhausted);
        EXPECT_EQ(tiling.message, c.message);
        EXPECT_EQ(tiling.searchSteps, c.steps);
        // The result is checked as a whole in both cases, so a failed search can't leave some of
        // its blocks behind.
        if (c.ok) {
            EXPECT_TRUE(isSoundPaving(c.mask, c.formats, tiling));
        } else {
            expectDefaultShape(tiling);
        }
    }
}

TEST(MaterialLabPaving, OneCellGetsOneBlockAndFourOuterEdgesInOrder) {
    const Tiling tiling = pave(filledMask(1, 1, 1), onlyFormat(1, 1), 0, 10, {});
    ASSERT_TRUE(tiling.ok);
    ASSERT_EQ(tiling.blocks.size(), 1u);
    EXPECT_EQ(tiling.cellBlocks, std::vector<int>{0});
    struct Side {
        int x0, y0, x1, y1;
    };
    // Coordinates run from the smaller to the larger end on each side, so an edge's direction
    // doesn't tell where its block lies.
    const Side order[] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 1, 1}, {0, 1, 1, 1}};  // left, top, right, bottom
    ASSERT_EQ(tiling.edges.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Edge const& e = tiling.edges[i];
        EXPECT_EQ(e.x0, order[i].x0);
        EXPECT_EQ(e.y0, order[i].y0);
        EXPECT_EQ(e.x1, order[i].x1);
        EXPECT_EQ(e.y1, order[i].y1);
        EXPECT_EQ(e.block, 0);
        // -1 stands for the outside, the same number that marks a cell without a block.
        EXPECT_EQ(e.other, -1);
    }
}

TEST(MaterialLabPaving, InnerSidesAreListedOnceFromTheEarlierCell) {
    // Two 1 x 1 blocks side by side: the shared side is block 0's right side.
    const Tiling tiling = pave(filledMask(2, 1, 1), onlyFormat(1, 1), 0, 10, {});
    ASSERT_TRUE(tiling.ok);
    // Block 0 lists its four sides and block 1 three, as its left side is already in the list.
    ASSERT_EQ(tiling.edges.size(), 7u);
    // Index 2 is the right side of the first cell, after its left and top sides.
    Edge const& shared = tiling.edges[2];
    EXPECT_EQ(shared.x0, 1);
    EXPECT_EQ(shared.x1, 1);
    EXPECT_EQ(shared.block, 0);
    EXPECT_EQ(shared.other, 1);
    // Looks for the same line listed a second time, as the left side of block 1.
    for (Edge const& e : tiling.edges) EXPECT_FALSE(e.block == 1 && e.x0 == 1 && e.x1 == 1);
}

TEST(MaterialLabPaving, CellsOtherThanOneTakeOnlySingleBlocks) {
    Mask mask = filledMask(4, 4, 1);
    // Cells 5 and 10 are (1, 1) and (2, 2) in this 4 x 4 grid. The values 2 and 7 differ but must
    // have the same effect.
    mask.cells[5] = 2;
    mask.cells[10] = 7;
    for (unsigned seed = 0; seed < 20; ++seed) {
        const Tiling tiling = pave(mask, defaultFormats(), seed, 200000, {});
        // Stops at the first unsound tiling, so the block lookup below never uses a missing entry.
        ASSERT_TRUE(isSoundPaving(mask, defaultFormats(), tiling));
        for (int cell : {5, 10}) {
            Block const& block = tiling.blocks[tiling.cellBlocks[cell]];
            EXPECT_EQ(block.width * block.height, 1);
        }
    }
}

TEST(MaterialLabPaving, SeamsConfineBlocks) {
    // Every cell gets the same seam bits. A right seam everywhere leaves blocks no way to grow
    // sideways, a down seam none to grow downwards, and the third value does both, leaving single
    // cells.
    for (std::uint8_t seam : {kSeamRight, kSeamDown, std::uint8_t(3)}) {
        Mask mask = filledMask(6, 6, 1);
        mask.seams.assign(36, seam);
        const Tiling tiling = pave(mask, defaultFormats(), 11, 200000, {});
        ASSERT_TRUE(isSoundPaving(mask, defaultFormats(), tiling));
        for (Block const& block : tiling.blocks) {
            if (seam & kSeamRight) {
                EXPECT_EQ(block.width, 1);
            }
            if (seam & kSeamDown) {
                EXPECT_EQ(block.height, 1);
            }
        }
    }
    // A seam only on the right of one cell splits the grid there and nowhere else.
    Mask mask = filledMask(2, 1, 1);
    mask.seams = {kSeamRight, 0};
    // The 2 x 1 format outweighs the other by 1000 to 1, so two single blocks here are the work of
    // the seam and hardly of chance.
    const Tiling split = pave(mask, {Format{2, 1, 1.0f, true}, Format{1, 1, 0.001f, true}}, 0, 100, {});
    ASSERT_TRUE(split.ok);
    EXPECT_EQ(split.blocks.size(), 2u);
}

TEST(MaterialLabPaving, DisabledAndWeightlessFormatsAreNeverPlaced) {
    std::vector<Format> formats = defaultFormats();
    // The two formats are taken out in different ways, one by its flag and one by its weight. Both
    // ways must have the same effect.
    formats[3].enabled = false;  // 2 x 2
    formats[8].weight = 0.0f;    // 3 x 3
    const Mask mask = exampleMask();
    for (unsigned seed = 0; seed < 50; ++seed) {
        const Tiling tiling = pave(mask, formats, seed, 200000, {});
        // No separate check is needed, since a block whose format is disabled or has no weight
        // already counts as unsound.
        ASSERT_TRUE(isSoundPaving(mask, formats, tiling));
    }
}

// With two formats fitting an empty 2 x 2 grid, the first two draws of the
// generator decide: the 2 x 2 block wins when its key is the smaller one.
TEST(MaterialLabPaving, FirstBlockFollowsTheWeightedKeys) {
    const std::vector<Format> formats = {Format{1, 1, 0.7f, true}, Format{2, 2, 0.4f, true}};
    const PavingSettings settings{0.6f, 0.5f};
    int bigFirst = 0;
    for (unsigned seed = 0; seed < 200; ++seed) {
        // The same generator and seed as the search, so the test can predict its draws. It breaks
        // if pave() draws a number before choosing the first block.
        std::mt19937 generator(seed);
        // An exponential variate. The divisor is 2^32 + 1, and adding 1 to the draw keeps the
        // fraction strictly between 0 and 1, so the logarithm is finite and the result positive.
        auto variate = [&] { return -std::log((static_cast<double>(generator()) + 1.0) / 4294967297.0); };
        // The key is the variate divided by weight * area^(1.7 * preference), so a larger weight
        // tends to give a smaller key. Here the rates are 0.7 for the small block and about 0.4 *
        // 4.11 = 1.65 for the big one, which wins about 70 percent of the time. The two draws must
        // stay in the order of the format list. Diversity plays no part, as there is no neighbour
        // yet.
        const double small = variate() / (0.7f * std::pow(1.0, 1.7 * 0.6f));
        const double big = variate() / (0.4f * std::pow(4.0, 1.7 * 0.6f));
        const Tiling tiling = pave(filledMask(2, 2, 1), formats, seed, 100, settings);
        ASSERT_TRUE(tiling.ok);
        // One block means the 2 x 2 format came first. If the single block did, the big one no
        // longer fits and four blocks result.
        EXPECT_EQ(tiling.blocks.size() == 1, big < small) << "seed " << seed;
        bigFirst += big < small;
    }
    // Both outcomes must occur among the seeds, or the comparison above would have tested just one
    // of them.
    EXPECT_GT(bigFirst, 0);
    EXPECT_LT(bigFirst, 200);
}

TEST(MaterialLabPaving, SizePreferenceAndDiversityShapeTheResult) {
    // Total area over total blocks for the 30 seeds together, so a tiling with many blocks weighs
    // more than it would in a mean of means.
    auto meanArea = [](PavingSettings settings) {
        double area = 0;
        std::size_t blocks = 0;
        for (unsigned seed = 0; seed < 30; ++seed) {
            const Tiling tiling = pave(filledMask(20, 20, 1), defaultFormats(), seed, 200000, settings);
            for (Block const& b : tiling.blocks) area += b.width * b.height;
            blocks += tiling.blocks.size();
        }
        return area / static_cast<double>(blocks);
    };
    // Asks for a gap of more than one cell between the two extremes, so a slight random difference
    // isn't enough.
    EXPECT_GT(meanArea({1.0f, 0.7f}), meanArea({-1.0f, 0.7f}) + 1.0);

    // Without diversity a lone heavy format repeats; with it, neighbours of the
    // same format are avoided more often.
    const std::vector<Format> formats = {Format{2, 2, 1.0f, true}, Format{1, 1, 0.2f, true}, Format{2, 1, 0.3f, true}};
    // Counts sides between blocks of equal size. Edges are one cell long, so two 2 x 2 blocks
    // lying flush add 2. The size preference is 0, which makes the area factor 1 and leaves
    // diversity as the one thing that varies.
    auto sameNeighbours = [&](float diversity) {
        int same = 0;
        for (unsigned seed = 0; seed < 30; ++seed) {
            const Tiling tiling = pave(filledMask(12, 12, 1), formats, seed, 200000, {0.0f, diversity});
            for (Edge const& e : tiling.edges) {
                // Sides facing the outside carry -1, which must not be used as a block index.
                if (e.other < 0) continue;
                Block const& a = tiling.blocks[e.block];
                Block const& b = tiling.blocks[e.other];
                same += a.width == b.width && a.height == b.height;
            }
        }
        return same;
    };
    EXPECT_LT(sameNeighbours(1.0f), sameNeighbours(0.0f));
}

TEST(MaterialLabPaving, SampleMasksPaveSoundlyForEverySeed) {
    const std::vector<Format> formats = defaultFormats();
    for (Mask const& mask : {exampleMask(), platformMask()}) {
        // These seeds also guard the budget: one that used up its 200000 steps would return a
        // failed tiling and stop the test.
        for (unsigned seed = 0; seed < 500; ++seed) {
            const Tiling tiling = pave(mask, formats, seed, 200000, {});
            ASSERT_TRUE(isSoundPaving(mask, formats, tiling)) << "seed " << seed;
        }
    }
}

TEST(MaterialLabPaving, SameInputsGiveTheSameTiling) {
    // A seamed, partly single-block grid makes the search backtrack.
    Mask mask = exampleMask();
    // The sample mask comes without seams, so the list is first sized to its 400 cells and then
    // marked at every seventh one.
    mask.seams.assign(400, 0);
    for (int i = 0; i < 400; i += 7) mask.seams[i] = kSeamRight;
    mask.cells[120] = 2;
    // Includes seed 0 and one beyond the signed 32-bit range.
    for (unsigned seed : {0u, 1u, 99u, 4000000000u}) {
        const Tiling a = pave(mask, defaultFormats(), seed, 200000, {0.5f, 0.3f});
        const Tiling b = pave(mask, defaultFormats(), seed, 200000, {0.5f, 0.3f});
        ASSERT_TRUE(a.ok);
        // Equal step counts show that both runs searched alike, which equal results alone would
        // not.
        EXPECT_EQ(a.searchSteps, b.searchSteps);
        EXPECT_EQ(a.cellBlocks, b.cellBlocks);
        ASSERT_EQ(a.blocks.size(), b.blocks.size());
        ASSERT_EQ(a.edges.size(), b.edges.size());
        for (std::size_t i = 0; i < a.edges.size(); ++i) {
            EXPECT_EQ(a.edges[i].block, b.edges[i].block);
            EXPECT_EQ(a.edges[i].other, b.edges[i].other);
        }
    }
    // The other half of the rule: the seed must matter. These two seeds are known to give
    // different tilings for this mask.
    const Tiling first = pave(mask, defaultFormats(), 1, 200000, {});
    const Tiling second = pave(mask, defaultFormats(), 2, 200000, {});
    EXPECT_NE(first.cellBlocks, second.cellBlocks);
}

TEST(MaterialLabMasks, SampleMasksHaveTheirShapes) {
    // Counts cells with the value 1, so a sample mask that marked cells for single blocks would
    // come out short.
    auto count = [](Mask const& m) {
        int n = 0;
        for (auto c : m.cells) n += c == 1;
        return n;
    };
    const Mask example = exampleMask();
    // 238 cells in three bands of rows: 3 rows of 13, 10 of 16 and 3 of 13. The probes below fix
    // the left end of an upper row between x = 4 and x = 5.
    EXPECT_EQ(count(example), 3 * 13 + 10 * 16 + 3 * 13);
    EXPECT_EQ(example.cells[5 + 20 * 2], 1);
    EXPECT_EQ(example.cells[4 + 20 * 2], 0);
    EXPECT_EQ(example.cells[2 + 20 * 17], 1);
    EXPECT_EQ(example.cells[15 + 20 * 17], 0);
    const Mask platform = platformMask();
    EXPECT_EQ(count(platform), 4 * 16 + 3 + 3 + 2 + 3);
    EXPECT_EQ(platform.cells[14 + 20 * 15], 1);
    EXPECT_EQ(platform.cells[13 + 20 * 15], 0);
    EXPECT_TRUE(example.seams.empty());
    EXPECT_TRUE(platform.seams.empty());
}

TEST(MaterialLabMasks, PaintLineClipsToTheSampleGrid) {
    auto painted = [](int x0, int y0, int x1, int y1) {
        Mask mask;
        paintLine(mask, x0, y0, x1, y1, true);
        // Cells are collected by rising index, so the drawing direction can't be seen in the
        // result. That is why a line and its reverse are compared with the same list.
        std::vector<int> cells;
        for (int i = 0; i < 400; ++i) {
            if (mask.cells[i]) cells.push_back(i);
        }
        return cells;
    };
    // Row 3 starts at 3 * 20 = 60, so x = 2 to 5 gives 62 to 65.
    EXPECT_EQ(painted(2, 3, 5, 3), (std::vector<int>{62, 63, 64, 65}));
    EXPECT_EQ(painted(5, 3, 2, 3), (std::vector<int>{62, 63, 64, 65}));
    EXPECT_EQ(painted(0, 0, 3, 3), (std::vector<int>{0, 21, 42, 63}));
    // The line rises by a third of a cell per column and goes to the nearest row: 0.33 stays in
    // row 0, 0.67 moves to row 1, which gives cell 2 + 20 = 22.
    EXPECT_EQ(painted(0, 0, 3, 1), (std::vector<int>{0, 1, 22, 23}));
    // A line without length still paints its one cell, 7 + 7 * 20 = 147.
    EXPECT_EQ(painted(7, 7, 7, 7), (std::vector<int>{147}));
    // Clipped at the borders: only the part inside is drawn.
    EXPECT_EQ(painted(-5, 0, 2, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(painted(18, 19, 40, 19), (std::vector<int>{398, 399}));
    EXPECT_EQ(painted(10, -100, 10, -1), std::vector<int>{});
    // Stays at negative x all the way, though it spans the full height of the grid. A negative x
    // must not wrap into the row above.
    EXPECT_EQ(painted(-3, -3, -1, 25), std::vector<int>{});

    Mask mask = exampleMask();
    // With false the line removes stone. Both ends are included, and the cell after the end keeps
    // its value.
    paintLine(mask, 5, 10, 8, 10, false);
    for (int x = 5; x <= 8; ++x) EXPECT_EQ(mask.cells[x + 200], 0);
    EXPECT_EQ(mask.cells[9 + 200], 1);

    // A smaller mask keeps its cells and never grows.
    Mask small;
    small.width = small.height = 2;
    small.cells.assign(4, 0);
    // The diagonal starts at index 0. Its next cell is 1 + 20 = 21 on the sample grid, beyond the
    // four cells here, so it is dropped and not moved to index 3.
    paintLine(small, 0, 0, 19, 19, true);
    EXPECT_EQ(small.cells, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace material_lab

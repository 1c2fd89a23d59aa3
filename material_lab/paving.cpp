/*
 * Fills the stone cells of a mask with rectangular blocks by randomised backtracking, and draws
 * small sample masks. pave validates first, then loops over the frames held in Search: openCell
 * ranks the formats that fit at the first uncovered cell, placeBlock tries the best one, and
 * removeLastBlock takes it back when the cells after it cannot be filled. The blocks and the
 * cell-to-block map change together, and blocks leave in reverse order of placing. Edges are built
 * once, after the last cell is covered. The seeded generator is the one source of chance.
 */
#include "material_lab/paving.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace material_lab {

namespace {

// These texts reach the caller as Tiling::message, and Pipeline::generate copies them to its error
// field.
constexpr char kBadSettings[] = "Pavage : préférence de taille -1..1 et diversité 0..1 requises";
constexpr char kBadFormatCount[] = "Il faut entre 1 et 64 formats de blocs";
constexpr char kBadFormat[] = "Format invalide : dimensions 1..20 et poids fini positif ou nul requis";
constexpr char kNoUsableFormat[] = "Aucun format activé de poids positif";
constexpr char kGridTooLarge[] = "Stone grid exceeds budget";
constexpr char kBudgetSpent[] = "Budget de recherche du pavage épuisé";
constexpr char kImpossible[] = "Pavage impossible avec les formats activés";

constexpr std::size_t kMaxFormats = 64;
constexpr int kMaxFormatSide = 20;
constexpr int kMaxGridSide = 2048;
// This also bounds the search stack: each frame below the top holds a block of at least one cell,
// so there are never more frames than cells.
constexpr std::int64_t kMaxGridCells = 65536;

// Each identical neighbour above or left divides a format's chance by this
// factor raised to the diversity; a same-area neighbour counts for 0.3 of one.
constexpr double kSameFormatPenalty = 0.08;
constexpr float kSameAreaShare = 0.3f;
// Exponent on a format's area at full size preference. At 1 a block of area 4 weighs 4^1.7, about
// 10.6 times a single cell; at -1 about 0.095 times; at 0 area has no effect.
constexpr double kSizeExponent = 1.7;

// The mask helpers draw on 20 x 20 sample grids.
constexpr double kLastSampleCell = 19.0;

// A format that fits at a frame's cell; format is an index into the caller's list.
struct Candidate {
    double key = 0.0;
    std::size_t format = 0;
};

// One decision of the search. next counts the candidates already tried, and placed says that the
// block of candidates[next - 1] is in the tiling and must come out before another goes in.
struct Frame {
    int cell = 0;
    std::vector<Candidate> candidates;  // sorted by key, smallest first
    std::size_t next = 0;
    bool placed = false;
};

// Refers to the caller's mask and formats, so it must not outlive the pave call. pave initialises
// it by position, so the order of the fields matters.
struct Search {
    Mask const& mask;
    std::vector<Format> const& formats;
    std::mt19937 generator;
    Tiling tiling;
    unsigned budget = 0;
    PavingSettings settings;
    // Frames above `depth` are popped but keep their candidate buffers for reuse.
    std::vector<Frame> stack;
    std::size_t depth = 0;
    // Scratch list of candidateKey, kept here so that its buffer is reused.
    std::vector<int> neighbours;
};

// Starts from a fresh Tiling, so a failed paving returns none of the blocks it had tried.
Tiling failedTiling(std::string message, bool budgetExhausted = false, int searchSteps = 0) {
    Tiling tiling;
    tiling.ok = false;
    tiling.budgetExhausted = budgetExhausted;
    tiling.message = std::move(message);
    tiling.searchSteps = searchSteps;
    return tiling;
}

bool inRange(float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; }

// The first failure message of the inputs, or nullptr when they can be paved.
char const* validationFailure(Mask const& mask, std::vector<Format> const& formats, PavingSettings settings) {
    if (!inRange(settings.sizePreference, -1.0f, 1.0f) || !inRange(settings.diversity, 0.0f, 1.0f)) {
        return kBadSettings;
    }
    if (formats.empty() || formats.size() > kMaxFormats) return kBadFormatCount;
    bool usable = false;
    for (Format const& format : formats) {
        // Disabled formats must be well formed too. A zero weight is valid but keeps a format out
        // of the search.
        if (format.width < 1 || format.width > kMaxFormatSide || format.height < 1 || format.height > kMaxFormatSide ||
            !std::isfinite(format.weight) || format.weight < 0.0f) {
            return kBadFormat;
        }
        if (format.enabled && format.weight > 0.0f) usable = true;
    }
    if (!usable) return kNoUsableFormat;
    if (mask.width < 1 || mask.width > kMaxGridSide || mask.height < 1 || mask.height > kMaxGridSide) {
        return kGridTooLarge;
    }
    const std::int64_t cells = std::int64_t{mask.width} * mask.height;
    // The search indexes cells and seams by x + y * width without further checks, so their sizes
    // must match the grid exactly. Empty seams mean that there are none.
    if (cells > kMaxGridCells || mask.cells.size() != static_cast<std::size_t>(cells) ||
        (!mask.seams.empty() && mask.seams.size() != mask.cells.size())) {
        return kGridTooLarge;
    }
    return nullptr;
}

// Scans row by row. The block that covers the returned cell must have it as its top left corner,
// because any other position would also cover an earlier cell, which is either filled or not
// stone. Trying that corner alone therefore misses no tiling.
int nextOpenCell(Search const& search, int from) {
    const int count = static_cast<int>(search.mask.cells.size());
    for (int i = from; i < count; ++i) {
        if (search.mask.cells[i] != 0 && search.tiling.cellBlocks[i] == -1) return i;
    }
    return -1;
}

// The caller must already know that the format stays inside the grid; a block past the right edge
// would read cells of the next row. Formats are not rotated.
bool formatFits(Search const& search, Format const& format, int cx, int cy) {
    Mask const& mask = search.mask;
    const bool single = format.width == 1 && format.height == 1;
    const int lastX = cx + format.width - 1;
    const int lastY = cy + format.height - 1;
    for (int y = cy; y <= lastY; ++y) {
        for (int x = cx; x <= lastX; ++x) {
            const int i = x + y * mask.width;
            const std::uint8_t value = mask.cells[i];
            if (value == 0 || search.tiling.cellBlocks[i] != -1) return false;
            // A nonzero value other than 1 marks a stone cell that accepts only a 1 x 1 block.
            if (value != 1 && !single) return false;
            if (!mask.seams.empty()) {
                // Only seams between two cells of the block count, not those on its outer border:
                // a 2 x 1 block is refused for a right seam on its first cell, but not on its
                // second.
                if (x < lastX && (mask.seams[i] & kSeamRight) != 0) return false;
                if (y < lastY && (mask.seams[i] & kSeamDown) != 0) return false;
            }
        }
    }
    return true;
}

void collectNeighbour(Search& search, int cell) {
    const int block = search.tiling.cellBlocks[cell];
    if (block < 0) return;
    // A long block can touch several border cells, yet it must count once.
    if (std::find(search.neighbours.begin(), search.neighbours.end(), block) == search.neighbours.end()) {
        search.neighbours.push_back(block);
    }
}

// Divides an exponential variate by the format's effective weight. Sorting by this key gives a
// weighted random order: twice the weight means twice the chance to come first against one rival,
// and the rest stay available for backtracking.
double candidateKey(Search& search, Format const& format, int cx, int cy) {
    const std::uint32_t u = search.generator();
    // The shifted quotient lies strictly between 0 and 1, so the variate is finite and positive:
    // about 22.2 for u = 0, about 2.3e-10 for the largest u.
    const double variate = -std::log((static_cast<double>(u) + 1.0) / 4294967297.0);

    const int width = search.mask.width;
    search.neighbours.clear();
    if (cy > 0) {
        for (int x = cx; x < cx + format.width; ++x) collectNeighbour(search, x + (cy - 1) * width);
    }
    if (cx > 0) {
        // Lower cells on the left may still be open; collectNeighbour skips them.
        for (int y = cy; y < cy + format.height; ++y) collectNeighbour(search, cx - 1 + y * width);
    }
    const int area = format.width * format.height;
    float likeness = 0.0f;
    for (int index : search.neighbours) {
        Block const& block = search.tiling.blocks[index];
        if (block.width == format.width && block.height == format.height) {
            likeness += 1.0f;
        } else if (block.width * block.height == area) {
            likeness += kSameAreaShare;
        }
    }
    const float exponent = likeness * search.settings.diversity;
    // With diversity 1, one identical neighbour makes the last factor 0.08 and the key 12.5 times
    // larger. With diversity 0 that factor is 1.
    const double denominator = static_cast<double>(format.weight) *
                               std::pow(static_cast<double>(area),
                                        kSizeExponent * static_cast<double>(search.settings.sizePreference)) *
                               std::pow(kSameFormatPenalty, static_cast<double>(exponent));
    return variate / denominator;
}

// Spends one step of the budget and pushes the cell's frame, even when no
// format fits (the loop then backtracks at once). False only when the budget is spent.
bool openCell(Search& search, int cell) {
    // Steps are never given back on backtracking, so a cell opened again costs again.
    if (search.tiling.searchSteps >= 0 && static_cast<unsigned>(search.tiling.searchSteps) < search.budget) {
        ++search.tiling.searchSteps;
    } else {
        search.tiling.budgetExhausted = true;
        return false;
    }
    if (search.depth == search.stack.size()) search.stack.emplace_back();
    Frame& frame = search.stack[search.depth++];
    frame.cell = cell;
    frame.next = 0;
    frame.placed = false;
    frame.candidates.clear();

    const int cx = cell % search.mask.width;
    const int cy = cell / search.mask.width;
    for (std::size_t f = 0; f < search.formats.size(); ++f) {
        Format const& format = search.formats[f];
        if (!format.enabled || !(format.weight > 0.0f)) continue;
        if (cx + format.width > search.mask.width || cy + format.height > search.mask.height) continue;
        if (!formatFits(search, format, cx, cy)) continue;
        // Each fitting format draws one number in list order, so reordering the formats can change
        // the tiling of a given seed.
        frame.candidates.push_back({candidateKey(search, format, cx, cy), f});
    }
    std::stable_sort(frame.candidates.begin(), frame.candidates.end(),
                     [](Candidate const& a, Candidate const& b) { return a.key < b.key; });
    return true;
}

void setBlockCells(Search& search, Block const& block, int value) {
    for (int y = block.y; y < block.y + block.height; ++y) {
        for (int x = block.x; x < block.x + block.width; ++x) search.tiling.cellBlocks[x + y * search.mask.width] = value;
    }
}

void placeBlock(Search& search, int cell, Format const& format) {
    const Block block{cell % search.mask.width, cell / search.mask.width, format.width, format.height};
    // The index is the size before push_back, so the cells are written first.
    setBlockCells(search, block, static_cast<int>(search.tiling.blocks.size()));
    search.tiling.blocks.push_back(block);
}

// Works for the newest block only: its index is the last one, so no other block needs renumbering.
void removeLastBlock(Search& search) {
    setBlockCells(search, search.tiling.blocks.back(), -1);
    search.tiling.blocks.pop_back();
}

// Emits unit-length edges, each border once: one between two blocks comes from the cell on its
// left or upper side, and left or top edges are added only where no block lies beyond. The last
// value is the block across, or -1. Two 1 x 1 blocks side by side give 4 + 3 = 7 edges.
void buildEdges(Tiling& tiling) {
    const int width = tiling.width;
    const int height = tiling.height;
    auto blockAt = [&](int x, int y) { return tiling.cellBlocks[x + y * width]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int b = blockAt(x, y);
            if (b < 0) continue;
            if (x == 0 || blockAt(x - 1, y) < 0) tiling.edges.push_back({x, y, x, y + 1, b, -1});
            if (y == 0 || blockAt(x, y - 1) < 0) tiling.edges.push_back({x, y, x + 1, y, b, -1});
            const int right = x + 1 < width ? blockAt(x + 1, y) : -1;
            if (right != b) tiling.edges.push_back({x + 1, y, x + 1, y + 1, b, right});
            const int below = y + 1 < height ? blockAt(x, y + 1) : -1;
            if (below != b) tiling.edges.push_back({x, y + 1, x + 1, y + 1, b, below});
        }
    }
}

Tiling succeed(Search& search) {
    search.tiling.ok = true;
    buildEdges(search.tiling);
    return std::move(search.tiling);
}

// If the budget was not spent, the stack ran empty, which means that every arrangement was tried.
Tiling fail(Search const& search) {
    return failedTiling(search.tiling.budgetExhausted ? kBudgetSpent : kImpossible, search.tiling.budgetExhausted,
                        search.tiling.searchSteps);
}

}  // namespace

Tiling pave(Mask const& mask, std::vector<Format> const& formats, unsigned seed, unsigned budget,
            PavingSettings settings) {
    if (char const* message = validationFailure(mask, formats, settings)) return failedTiling(message);

    Search search{mask, formats, std::mt19937(seed), Tiling{}, std::min(budget, kMaxPavingBudget), settings, {}, 0, {}};
    search.tiling.width = mask.width;
    search.tiling.height = mask.height;
    search.tiling.cellBlocks.assign(mask.cells.size(), -1);

    const int first = nextOpenCell(search, 0);
    // A mask without stone succeeds with no blocks and spends no budget.
    if (first < 0) return succeed(search);
    if (!openCell(search, first)) return fail(search);
    while (search.depth > 0) {
        Frame& top = search.stack[search.depth - 1];
        // Coming back to a placed frame means that the cells after its block had no solution.
        if (top.placed) {
            removeLastBlock(search);
            top.placed = false;
        }
        if (top.next >= top.candidates.size()) {
            // The frame below is now on top, and the next turn removes its block.
            --search.depth;
            continue;
        }
        const Candidate candidate = top.candidates[top.next++];
        placeBlock(search, top.cell, formats[candidate.format]);
        top.placed = true;
        const int open = nextOpenCell(search, top.cell + 1);
        if (open < 0) return succeed(search);
        // top must not be used after this call, which may grow the stack and move its frames.
        if (!openCell(search, open)) return fail(search);
    }
    return fail(search);
}

// A 16 x 16 square lacking a 3 x 3 corner at the top left and bottom right. The default Mask must
// already hold the cells written here.
Mask exampleMask() {
    Mask mask;
    auto fill = [&](int row0, int row1, int column0, int column1) {
        for (int y = row0; y <= row1; ++y) {
            for (int x = column0; x <= column1; ++x) mask.cells[x + 20 * y] = 1;
        }
    };
    fill(2, 4, 5, 17);
    fill(5, 14, 2, 17);
    fill(15, 17, 2, 14);
    return mask;
}

// A slab of four rows with three tapering pieces hanging below it.
Mask platformMask() {
    Mask mask;
    auto fill = [&](int row, int column0, int column1) {
        for (int x = column0; x <= column1; ++x) mask.cells[x + 20 * row] = 1;
    };
    for (int row = 10; row <= 13; ++row) fill(row, 2, 17);
    fill(14, 4, 6);
    fill(14, 9, 11);
    fill(14, 14, 15);
    fill(15, 5, 5);
    fill(15, 10, 10);
    fill(15, 14, 14);
    return mask;
}

void paintLine(Mask& mask, int x0, int y0, int x1, int y1, bool value) {
    // Taken in double, because the difference of two distant ints could overflow.
    const double dx = static_cast<double>(x1) - x0;
    const double dy = static_cast<double>(y1) - y0;
    // Parametric clipping of the segment to the square, one side at a time.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(x0), kLastSampleCell - x0, static_cast<double>(y0), kLastSampleCell - y0};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int side = 0; side < 4; ++side) {
        if (p[side] == 0.0) {
            if (q[side] < 0.0) return;
            continue;
        }
        const double t = q[side] / p[side];
        // Negative p enters the square and raises t0; positive p leaves it and lowers t1. From
        // (-10, 5) to (10, 5) the left side gives t = -10 / -20 = 0.5, so the line starts at x =
        // 0.
        if (p[side] < 0.0) {
            if (t > t1) return;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return;
            t1 = std::min(t1, t);
        }
    }
    auto toCell = [](double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, kLastSampleCell)); };
    int x = toCell(x0 + t0 * dx);
    int y = toCell(y0 + t0 * dy);
    const int endX = toCell(x0 + t1 * dx);
    const int endY = toCell(y0 + t1 * dy);

    const int stepX = x < endX ? 1 : -1;
    const int stepY = y < endY ? 1 : -1;
    const int spanX = std::abs(endX - x);
    const int spanY = -std::abs(endY - y);
    // Integer line walk in which one turn may step both axes: (0, 0) to (4, 2) sets (0, 0), (1,
    // 1), (2, 1), (3, 2) and (4, 2).
    int error = spanX + spanY;
    const std::uint8_t cell = value ? 1 : 0;
    for (;;) {
        // The helper edits 20 x 20 sample grids; a smaller mask keeps the cells it has.
        const std::size_t index = static_cast<std::size_t>(x + 20 * y);
        if (index < mask.cells.size()) mask.cells[index] = cell;
        if (x == endX && y == endY) break;
        const int twice = 2 * error;
        if (twice >= spanY) {
            error += spanY;
            x += stepX;
        }
        if (twice <= spanX) {
            error += spanX;
            y += stepY;
        }
    }
}

}  // namespace material_lab

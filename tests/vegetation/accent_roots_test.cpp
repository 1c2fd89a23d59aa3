// The accent root filter's judgement of a read-back probe grid, on grids
// painted by the test: which accents stay, how they turn and how deep they sit.

#include "infra/render/vegetation/accent_roots.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "infra/render/living/botanical_accent.h"
#include "infra/render/vegetation/moss_probe.h"
#include "infra/render/vegetation/vegetation_rules.h"
#include "tests/vegetation/vegetation_fixtures.h"

namespace ri = infra::render_internal;
namespace fx = vegetation_fixtures;

namespace {

// Stone fills y >= 100; above it is open air.
struct Ground {
    // Declared first because members are initialised in declaration order and both the visual and
    // the index are built from the map.
    core::GameMap map = fx::VectorMap({{-1000.0f, 100.0f, 1000.0f, 400.0f}});
    application::MapVisual visual = fx::StoneVisual(map);
    ri::ShapePointIndex index{map};
};

// A probe image painted cell by cell. It owns its raylib pixel buffer: the constructor allocates
// it and the destructor unloads it. Copying is deleted because two copies would free the same
// buffer.
class Grid {
public:
    // BLANK is fully transparent, so a cell the test leaves unpainted has alpha 0 at its root and
    // its accent drops.
    Grid() : image_(GenImageColor(ri::kProbeGridWidth, ri::kProbeGridHeight, BLANK)) {}
    ~Grid() { UnloadImage(image_); }
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    // Alpha of pixel (dx, dy) around the centre of cell `cell`, dx and dy in -3..3.
    void Paint(size_t cell, const std::function<int(int, int)>& alpha) {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const int a = alpha(dx, dy);
                // ProbeCellX and ProbeCellY plus 3 give the centre, so dx = -3 lands on the first
                // of the 7 columns. ImageDrawPixel overwrites without blending, which lets a test
                // repaint a cell.
                ImageDrawPixel(&image_, ri::ProbeCellX(cell) + 3 + dx, ri::ProbeCellY(cell) + 3 + dy,
                               Color{40, 90, 30, static_cast<unsigned char>(a)});
            }
        }
    }
    const Image& image() const { return image_; }

private:
    Image image_;
};

// The angle of 10 is not zero, so a turn shows as something added to the accent's own angle. The
// height of 30 is large enough to reach the burial cap.
ri::BotanicalAccent Accent(float x, float y, uint32_t kind = 0) {
    ri::BotanicalAccent accent;
    accent.position = {x, y};
    accent.width = 12.0f;
    accent.height = 30.0f;
    accent.kind = kind;
    accent.angle = 10.0f;
    return accent;
}

struct Judged {
    std::vector<ri::BotanicalAccent> kept;
    float minimum = 1.0f;
};

// Judges the whole list from index 0, so accent i is measured in cell i. The minimum starts at 1,
// the highest possible coverage, and the filter lowers it.
Judged Judge(const Ground& ground, const Grid& grid, const std::vector<ri::BotanicalAccent>& accents,
             const ri::VegetationRules& rules = {}) {
    Judged out;
    ri::EvaluateAccentRoots(grid.image(), accents, 0, accents.size(), ground.index, ground.map, ground.visual, rules,
                            out.kept, out.minimum);
    return out;
}

}  // namespace

TEST(MossAccentRoots, TheRootPixelMustReachAlpha200BeforeAnythingIsMeasured) {
    const Ground ground;
    Grid grid;
    // The other 48 points are full, so the coverage would be about 0.996; the root pixel alone
    // explains the drop.
    grid.Paint(0, [](int dx, int dy) { return dx == 0 && dy == 0 ? 199 : 255; });
    grid.Paint(1, [](int dx, int dy) { return dx == 0 && dy == 0 ? 200 : 255; });
    const Judged judged = Judge(ground, grid, {Accent(0.0f, 120.0f), Accent(40.0f, 120.0f)});
    ASSERT_EQ(judged.kept.size(), 1u);
    EXPECT_FLOAT_EQ(judged.kept[0].position.x, 40.0f);
    // 48 points at 255 and the root at 200, all on stone.
    EXPECT_NEAR(judged.kept[0].rootCoverage, (48.0f + 200.0f / 255.0f) / 49.0f, 1e-5f);
    // The dropped accent would have measured 0.99552 against 0.99560 here, so equality also shows
    // that a dropped accent does not lower the minimum.
    EXPECT_FLOAT_EQ(judged.minimum, judged.kept[0].rootCoverage);
}

TEST(MossAccentRoots, OnlyPointsOnStoneCountAndDenseMossInTheAirIsNotARoot) {
    const Ground ground;
    Grid grid;
    for (size_t cell = 0; cell < 3; ++cell) grid.Paint(cell, [](int, int) { return 255; });
    // Root 20 units above the stone: every point is in the air. Root at the
    // stone's edge: the rows with dy >= 0 (y >= 100) are stone, thin below the root row.
    grid.Paint(2, [](int, int dy) { return dy > 0 ? 60 : 255; });
    const Judged judged = Judge(ground, grid, {Accent(0.0f, 80.0f), Accent(0.0f, 100.0f), Accent(0.0f, 100.0f)});
    ASSERT_EQ(judged.kept.size(), 1u);
    // The three rows in the air leave the count as well as the sum: 28 / 28, where dividing by all
    // 49 points would give 0.57.
    EXPECT_FLOAT_EQ(judged.kept[0].rootCoverage, 1.0f);
    // The third counts only its 28 stone points, (7 + 21 x 60 / 255) / 28 below the default cover of 0.55.
    ri::VegetationRules loose;
    loose.accents.mossCover = 0.2f;
    // The first accent now sits at the stone's edge too, so its root is on stone. The third
    // measures 11.94 / 28 = 0.43, which fails 0.55 but passes 0.2.
    const Judged lenient = Judge(ground, grid, {Accent(0.0f, 100.0f), Accent(0.0f, 100.0f), Accent(0.0f, 100.0f)}, loose);
    ASSERT_EQ(lenient.kept.size(), 3u);
    const float thin = (7.0f + 21.0f * 60.0f / 255.0f) / 28.0f;
    EXPECT_NEAR(lenient.kept[2].rootCoverage, thin, 1e-5f);
    EXPECT_NEAR(lenient.minimum, thin, 1e-5f);
}

TEST(MossAccentRoots, StandingAccentsOffTheFloorTurnAwayFromTheirMoss) {
    const Ground ground;
    Grid grid;
    // Each pattern is lopsided along one axis and even along the other. Four lines at 255 and
    // three at 150 give (28 + 21 x 150 / 255) / 49 = 0.82, above the default cover, so no case
    // drops for thin moss.
    const auto right = [](int dx, int) { return dx >= 0 ? 255 : 150; };
    const auto left = [](int dx, int) { return dx <= 0 ? 255 : 150; };
    const auto above = [](int, int dy) { return dy <= 0 ? 255 : 150; };
    const auto below = [](int, int dy) { return dy >= 0 ? 255 : 150; };
    struct Case {
        const char* name;
        std::function<int(int, int)> alpha;
        uint32_t kind;
        bool grounded, wall;
        float angle;
    };
    // The last two rows reuse moss that turns an accent in an earlier row; being grounded, or
    // being a hanging kind, is what keeps their angle at 10.
    const Case cases[] = {
        {"wall, moss to the right", right, 0, false, true, 10.0f - 90.0f},
        {"wall, moss to the left", left, 3, false, true, 10.0f + 90.0f},
        {"ceiling, moss above", above, 5, false, false, 10.0f + 180.0f},
        {"ledge, moss below", below, 2, false, false, 10.0f},
        {"on the floor", above, 1, true, true, 10.0f},
        {"hanging", right, 6, false, true, 10.0f},
    };
    std::vector<ri::BotanicalAccent> accents;
    for (size_t i = 0; i < std::size(cases); ++i) {
        grid.Paint(i, cases[i].alpha);
        ri::BotanicalAccent accent = Accent(static_cast<float>(i) * 40.0f, 200.0f, cases[i].kind);
        accent.grounded = cases[i].grounded;
        accent.verticalSupport = cases[i].wall;
        accents.push_back(accent);
    }
    const Judged judged = Judge(ground, grid, accents);
    // The loop below matches accents to cases by index, so one dropped accent would shift the
    // rest; stop here instead.
    ASSERT_EQ(judged.kept.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FLOAT_EQ(judged.kept[i].angle, cases[i].angle) << cases[i].name;
    }
}

TEST(MossAccentRoots, RootsSinkByAThirdOfTheHeightAtMostTheRulesBurial) {
    const Ground ground;
    Grid grid;
    grid.Paint(0, [](int, int) { return 255; });
    grid.Paint(1, [](int, int) { return 255; });
    ri::BotanicalAccent small = Accent(0.0f, 200.0f);
    // 0.3 x 10 = 3 stays under the cap, so here the height decides.
    small.height = 10.0f;
    const Judged judged = Judge(ground, grid, {small, Accent(40.0f, 200.0f)});
    ASSERT_EQ(judged.kept.size(), 2u);
    EXPECT_FLOAT_EQ(judged.kept[0].rootBurial, 3.0f);
    EXPECT_FLOAT_EQ(judged.kept[1].rootBurial, 6.0f);  // 0.3 x 30 = 9 capped by the rules' 6
}

TEST(MossAccentRoots, CellsBeyondTheImageAreNeverReadAndTheirAccentsDrop) {
    const Ground ground;
    Grid grid;
    // The grid's last whole cell is 2,303; paint the partial row below it.
    ImageDrawRectangle(const_cast<Image*>(&grid.image()), 0, 252, ri::kProbeGridWidth, 4, WHITE);
    grid.Paint(ri::kProbeGridCells - 1, [](int, int) { return 255; });
    // One accent more than there are cells: the last has index 2,304, and its cell would lie in
    // the strip just painted white.
    std::vector<ri::BotanicalAccent> accents(ri::kProbeGridCells + 1, Accent(0.0f, 200.0f));
    const Judged judged = Judge(ground, grid, accents);
    // The survivor belongs to the last whole cell. The cells before it are blank and fail at the
    // root pixel, and the white strip does not save the extra accent.
    EXPECT_EQ(judged.kept.size(), 1u);
}

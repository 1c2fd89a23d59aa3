/*
 * Bakes a terrain daylight texture on the GPU and compares it, byte by byte, with values worked
 * out on the CPU. The grid tests need no window; the others share one through the fixture. A bake
 * turns shapes into a map document, fills the grid and the output texture, and leaves both in the
 * fixture, where the helpers use the grid to turn world heights into texel rows. Reading texels
 * back therefore makes sense only after a successful bake, and with the grid of that same bake.
 */
#include <cmath>
#include <vector>

#include "infra/render/terrain/terrain_daylight.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"
#include "tests/maps/map_fixtures.h"
#include "tests/raylib/display.h"

namespace {

using application::TerrainDaylight;
using infra::render_internal::BakeTerrainDaylightGpu;
using infra::render_internal::TerrainDaylightGpu;
using infra::render_internal::TerrainDaylightGpuBytes;
using infra::render_internal::TerrainDaylightGrid;

// Passed to the bake and used again in Grade, so the expected values follow the same curve as the
// texture.
constexpr float kExponent = 2.8f;

application::MapDocument MapOf(const std::vector<core::MapShape>& shapes) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    for (const core::MapShape& shape : shapes) EXPECT_TRUE(doc.AddShape(shape, application::ShapeAppearance{}));
    return doc;
}

// Rounds to nearest instead of truncating. Comparisons that use it allow a difference of 1 for GPU
// rounding.
int Byte(double value) { return static_cast<int>(std::lround(value * 255.0)); }

// An exponential falloff shifted and scaled so that depth 0 gives exactly 1 and depth 1 exactly 0.
// At depth 0.05 it is about 0.861, which is byte 220.
double Grade(double depth) {
    const double tail = std::exp(-kExponent);
    return (std::exp(-kExponent * depth) - tail) / (1.0 - tail);
}

TEST(TerrainDaylightGrid, CoversTheSolidShapesWithAMarginAndStopsAt512) {
    // The margin is 64 units on each side. Across, 30..130 becomes -34..194, 228 units, which
    // needs 15 steps of at most 16: 16 columns and a spacing of 228 / 15 = 15.2. Down, 178 units
    // need 12 steps, so 13 rows at 14.8333.
    const TerrainDaylight grid = TerrainDaylightGrid(MapOf({map_fixtures::Box(30, 40, 100, 50)}).map);
    EXPECT_EQ(grid.columns, 16);
    EXPECT_EQ(grid.rows, 13);
    EXPECT_FLOAT_EQ(grid.spacing.x, 15.2f);
    EXPECT_NEAR(grid.spacing.y, 14.8333f, 1e-4);
    EXPECT_FLOAT_EQ(grid.origin.x, -34.0f);
    EXPECT_FLOAT_EQ(grid.origin.y, -24.0f);

    // Texel counts by width: 8000 units still fit at 16-unit spacing; the cap
    // is reached at 8048 and stretches the spacing beyond.
    const struct {
        float width;
        int columns;
    } cases[] = {{8000.0f, 509}, {8048.0f, 512}, {8100.0f, 512}, {20000.0f, 512}};
    for (const auto& c : cases) {
        // Width 8000 gives 8128 / 16 = 508 steps and 509 columns, and 8048 gives exactly 511
        // steps. At 8100 the count stays at 512 and the spacing grows to 8228 / 511, about 16.1.
        const TerrainDaylight wide = TerrainDaylightGrid(MapOf({map_fixtures::Box(0, 0, c.width, 10)}).map);
        EXPECT_EQ(wide.columns, c.columns) << c.width;
        EXPECT_NEAR(wide.spacing.x, (c.width + 128.0f) / static_cast<float>(c.columns - 1), 1e-3) << c.width;
    }
    EXPECT_GT(TerrainDaylightGrid(MapOf({map_fixtures::Box(0, 0, 8100, 10)}).map).spacing.x, 16.0f);

    // Only kinds 1 and 2 are solid.
    const TerrainDaylight none = TerrainDaylightGrid(MapOf({map_fixtures::Box(0, 0, 50, 50, 3)}).map);
    EXPECT_EQ(none.columns, 0);
    EXPECT_EQ(none.rows, 0);
    // An empty grid keeps a spacing of 16 rather than 0, so dividing by it stays defined.
    EXPECT_FLOAT_EQ(none.spacing.x, 16.0f);
}

class TerrainDaylightBake : public zm_test::WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(zm_test::OpenSharedWindow(kWidth, kHeight, "test")); }

    void TearDown() override {
        // A raylib Texture is a plain struct without a destructor, so it has to be unloaded by
        // hand. Id 0 means there is none, which is what a map without solid shapes leaves behind.
        if (output.id != 0) UnloadTexture(output);
        gpu.reset();
    }

    bool Bake(const std::vector<core::MapShape>& shapes) {
        doc = MapOf(shapes);
        // The same gpu, grid and output go into each call, which is what lets a second bake in one
        // test reuse the textures of the first.
        return BakeTerrainDaylightGpu(*gpu, doc.map, grid, output, kExponent);
    }

    // Exposure and grade of texel (x, y) as bytes.
    std::vector<std::array<int, 2>> ReadBack() {
        Image image = LoadImageFromTexture(output);
        EXPECT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA);
        std::vector<std::array<int, 2>> texels(static_cast<size_t>(image.width * image.height));
        const auto* bytes = static_cast<const unsigned char*>(image.data);
        // Gray-alpha holds two bytes per texel: exposure in the gray byte, grade in the alpha
        // byte. The values are copied out because the image memory is freed just below.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = {bytes[2 * i], bytes[2 * i + 1]};
        UnloadImage(image);
        return texels;
    }

    std::array<int, 2> At(const std::vector<std::array<int, 2>>& texels, int x, int y) const {
        // Rows lie one after another, grid.columns texels each. Nothing checks the range, so x and
        // y must be inside the grid.
        return texels[static_cast<size_t>(y * grid.columns + x)];
    }

    // The rows a shape from world y0 to y1 occupies: those its area covers
    // and those its edges cross (the outline pass marks them too).
    std::vector<int> RowsOf(float y0, float y1) const {
        auto row = [&](float y) {
            // Rounds to the nearest texel row. For a box from 0 to 130 the origin is -64 and the
            // spacing 258 / 17, about 15.18, so the edges fall at 4.2 and 12.8 and the box takes
            // rows 4 to 13.
            return static_cast<int>(std::floor((y - grid.origin.y) / grid.spacing.y + 0.5f));
        };
        std::vector<int> rows;
        for (int j = row(y0); j <= row(y1); ++j) rows.push_back(j);
        return rows;
    }

    std::unique_ptr<TerrainDaylightGpu> gpu = std::make_unique<TerrainDaylightGpu>();
    application::MapDocument doc;
    TerrainDaylight grid;
    Texture output{};
};

TEST_F(TerrainDaylightBake, OpenSkyIsFullyExposedAndTheRowUnderAPlatformJustAboveHalf) {
    // The second box, at 300, stretches the grid downwards, so there are open rows beneath the
    // platform, and a face below that competes with the platform's bottom. Both span 528 units of
    // grid width, 34 columns.
    ASSERT_TRUE(Bake({map_fixtures::Box(0, 0, 400, 40), map_fixtures::Box(0, 300, 400, 40)}));
    ASSERT_EQ(output.width, grid.columns);
    ASSERT_EQ(output.height, grid.rows);
    EXPECT_EQ(gpu->bakeCount, 1u);
    const std::vector<int> platform = RowsOf(0.0f, 40.0f);
    ASSERT_EQ(platform.size(), 4u);
    const std::vector<std::array<int, 2>> texels = ReadBack();
    // A column whose five taps (48 units either way) all lie under the platform.
    const int x = grid.columns / 2;
    EXPECT_EQ(At(texels, x, 0)[0], 255);
    const int under = platform.back() + 1;
    // The distance counts half a row from the platform's edge: with a spacing of 15.6 that is 7.8
    // units, giving about 0.503 and byte 128.
    const double expected = 1.0 - 0.5 * std::exp(-0.5 * grid.spacing.y / 1400.0);
    EXPECT_NEAR(At(texels, x, under)[0], Byte(expected), 1);
    // An open texel nearer the platform above takes the platform's bottom face.
    EXPECT_NEAR(At(texels, x, under)[1], 0, 1);
}

TEST_F(TerrainDaylightBake, ASolidRunGradesDownFromItsTop) {
    ASSERT_TRUE(Bake({map_fixtures::Box(0, 0, 400, 130)}));
    const std::vector<int> run = RowsOf(0.0f, 130.0f);
    ASSERT_EQ(run.size(), 10u);
    const std::vector<std::array<int, 2>> texels = ReadBack();
    const int x = grid.columns / 2;
    for (size_t k = 0; k < run.size(); ++k) {
        // Depth is taken at the middle of each row, (k + 0.5) / 10 for the ten rows, so the first
        // is 0.05 and the last 0.95, and neither end of the curve is reached exactly.
        const double depth = 0.05 + 0.1 * static_cast<double>(k);
        EXPECT_NEAR(At(texels, x, run[k])[1], Byte(Grade(depth)), 1) << "row " << run[k];
    }
    // Open sky above: no face above, the run below, so depth 0 and full grade.
    EXPECT_EQ(At(texels, x, 0)[1], 255);
    // Below the run with nothing further down: the run's bottom face carries on.
    EXPECT_NEAR(At(texels, x, run.back() + 1)[1], 0, 1);
}

TEST_F(TerrainDaylightBake, ASecondBakeReusesItsTexturesAndAMapWithoutSolidReleasesTheOutput) {
    ASSERT_TRUE(Bake({map_fixtures::Box(30, 40, 100, 50)}));
    const unsigned first = output.id;
    ASSERT_NE(first, 0u);
    // Two float targets of 5 x 16 by 13 texels and one rectangle's six points.
    EXPECT_EQ(TerrainDaylightGpuBytes(*gpu), 2u * 80u * 13u * 16u + 6u * 8u);
    ASSERT_TRUE(Bake({map_fixtures::Box(30, 40, 100, 50)}));
    EXPECT_EQ(output.id, first);
    EXPECT_EQ(gpu->bakeCount, 2u);

    // Kind 3 is not solid. The bake still reports success, but it releases the output and does not
    // raise the count, so a true result does not mean that a texture exists.
    ASSERT_TRUE(Bake({map_fixtures::Box(0, 0, 50, 50, 3)}));
    EXPECT_EQ(output.id, 0u);
    EXPECT_EQ(output.width, 0);
    EXPECT_EQ(grid.columns, 0);
    EXPECT_EQ(gpu->bakeCount, 2u);
}

TEST_F(TerrainDaylightBake, TheRenderStateAroundTheBakeIsKept) {
    namespace gl = infra::rhi::gl;
    BeginDrawing();
    // Sends out what raylib has queued before the viewport and scissor change, so earlier draws do
    // not run under the new values.
    rlDrawRenderBatchActive();
    rlViewport(10, 20, 100, 50);
    rlScissor(5, 6, 70, 80);
    rlEnableScissorTest();
    rlDisableBackfaceCulling();
    int before[4] = {};
    // 0x0BA2 is GL_VIEWPORT, and 0x0C10 further down is GL_SCISSOR_BOX. The viewport is compared
    // with what GL reports before the bake, not with the numbers passed in above.
    gl::GetIntegerv(0x0BA2, before);
    ASSERT_TRUE(Bake({map_fixtures::Box(0, 0, 400, 40)}));
    int viewport[4] = {};
    int scissor[4] = {};
    gl::GetIntegerv(0x0BA2, viewport);
    gl::GetIntegerv(0x0C10, scissor);
    EXPECT_EQ(rlGetActiveFramebuffer(), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], before[i]);
    EXPECT_EQ(scissor[0], 5);
    EXPECT_EQ(scissor[3], 80);
    EXPECT_TRUE(gl::IsEnabled(0x0C11));   // scissor test
    EXPECT_FALSE(gl::IsEnabled(0x0B44));  // culling
    EXPECT_TRUE(gl::IsEnabled(0x0BE2));   // blending
    // The window is shared with later tests, so the altered state is put back to scissor off,
    // culling on and a full viewport.
    rlDisableScissorTest();
    rlEnableBackfaceCulling();
    rlViewport(0, 0, kWidth, kHeight);
    EndDrawing();
}

}  // namespace

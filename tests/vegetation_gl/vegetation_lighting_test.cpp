// The vegetation light receiver's values computed from a camera, projection,
// viewport, frame and style without a window, and the receiver bound in one.

#include "infra/render/vegetation/gl/vegetation_lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "infra/render/terrain/point_light_tiles.h"

#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"

namespace {

namespace ri = infra::render_internal;

// The projection of a 1280 x 720 logical screen, as the world target sets it up.
Matrix Projection(float width, float height) { return MatrixOrtho(0.0, width, height, 0.0, 0.0, 1.0); }

// Sets only the count, the grid and its bounds; the lights' own values stay at their defaults. The
// count is stored unchecked, so cases can pass 20 or -1.
ri::VegetationLightingFrame Lights(int count, int side, uint32_t occupancy, uint32_t coverage = 0) {
    ri::VegetationLightingFrame frame;
    frame.lightCount = count;
    frame.occupancyTexture = occupancy;
    frame.occupancySide = side;
    frame.occlusionBounds[0] = -100;
    frame.occlusionBounds[1] = -50;
    frame.occlusionBounds[2] = 2048;
    frame.occlusionBounds[3] = 1024;
    frame.coverageTexture = coverage;
    return frame;
}

TEST(VegetationLighting, FramebufferPixelsMapToTheWorldThroughTheLogicalProjection) {
    // The viewport is half the logical screen each way, so the test tells framebuffer pixels from
    // logical ones.
    const int viewport[4] = {0, 0, 640, 360};
    for (const float zoom : {1.0f, 2.0f}) {
        const Camera2D camera{{640, 360}, {300, 200}, 0, zoom};
        const ri::VegetationLightingValues v =
            ri::ComputeVegetationLighting(camera, Projection(1280, 720), viewport, {}, {});
        // One framebuffer pixel is two logical pixels of the 1280-wide projection.
        EXPECT_NEAR(v.worldX.x, 2.0f / zoom, 1e-4f);
        EXPECT_NEAR(v.worldX.y, 0.0f, 1e-4f);
        EXPECT_NEAR(v.worldY.x, 0.0f, 1e-4f);
        // Negative because framebuffer rows count upwards while world y grows downwards.
        EXPECT_NEAR(v.worldY.y, -2.0f / zoom, 1e-4f);
        // Framebuffer pixel (0, 0) is the bottom left, logical (0, 720). At zoom 1 that is world
        // (300 - 640, 200 + 360) = (-340, 560); at zoom 2 it is (-20, 380).
        const Vector2 bottomLeft = GetScreenToWorld2D({0, 720}, camera);
        EXPECT_NEAR(v.worldOrigin.x, bottomLeft.x, 1e-3f);
        EXPECT_NEAR(v.worldOrigin.y, bottomLeft.y, 1e-3f);
    }
    // A viewport that does not start at zero hands its corner through as the origin and leaves the
    // scale at one unit a pixel.
    const int offset[4] = {16, 8, 640, 360};
    const ri::VegetationLightingValues v =
        ri::ComputeVegetationLighting(Camera2D{{0, 0}, {0, 0}, 0, 1}, Projection(640, 360), offset, {}, {});
    EXPECT_FLOAT_EQ(v.viewportOrigin.x, 16.0f);
    EXPECT_FLOAT_EQ(v.viewportOrigin.y, 8.0f);
    EXPECT_NEAR(v.worldX.x, 1.0f, 1e-4f);
}

TEST(VegetationLighting, PointLightsNeedTheirOcclusionAndStopAtSixteen) {
    const int viewport[4] = {0, 0, 640, 360};
    const Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    struct Case {
        ri::VegetationLightingFrame frame;
        int lights;
        float grid[3];
        uint32_t unit8;
    };
    // A count of 20 is cut to 16 and -1 becomes 0. When a coverage texture is given, its id 9 is
    // bound in place of occupancy 7 and the third grid value goes from 1 to 2. Without a texture
    // or a side, no light is left and nothing is bound.
    const Case cases[] = {
        {Lights(20, 256, 7), 16, {256, 8, 1}, 7},
        {Lights(-1, 256, 7), 0, {256, 8, 1}, 7},
        {Lights(5, 256, 7, 9), 5, {256, 8, 2}, 9},
        {Lights(5, 256, 0), 0, {256, 0, 0}, 0},  // no occupancy texture
        {Lights(5, 0, 7), 0, {0, 0, 0}, 0},      // no side
    };
    for (const Case& c : cases) {
        const ri::VegetationLightingValues v = ri::ComputeVegetationLighting(camera, Projection(640, 360), viewport,
                                                                             c.frame, {});
        EXPECT_EQ(v.lightCount, c.lights);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v.occlusionGrid[i], c.grid[i]);
        EXPECT_EQ(v.occupancyTexture, c.unit8);
        EXPECT_FLOAT_EQ(v.occlusionBounds[2], 2048.0f) << "the bounds go either way";
    }
}

TEST(VegetationLighting, TheStyleGivesTheLayerLightOnlyWhenItApplies) {
    const int viewport[4] = {0, 0, 640, 360};
    const Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    ri::VegetationLightingStyle style;
    style.enabled = true;
    style.hasLight = 1;
    style.layerLightTexture = 12;
    style.lightBounds[0] = 10;
    style.lightBounds[2] = 500;
    style.atmosphere[1] = 0.7f;
    style.fogColour[2] = 0.4f;
    // Above the range on purpose: 1.7 comes out as 1. Colours go from bytes to fractions, so 51
    // becomes 51/255 = 0.2.
    style.emissionIntensity = 1.7f;
    style.emissionColour[0] = 255;
    style.emissionColour[1] = 51;
    style.premultiplied = true;
    ri::VegetationLightingValues v = ri::ComputeVegetationLighting(camera, Projection(640, 360), viewport, {}, style);
    EXPECT_EQ(v.hasLight, 1);
    EXPECT_EQ(v.layerLightTexture, 12u);
    EXPECT_FLOAT_EQ(v.lightBounds[0], 10.0f);
    EXPECT_FLOAT_EQ(v.lightBounds[2], 500.0f);
    EXPECT_FLOAT_EQ(v.atmosphere[1], 0.7f);
    EXPECT_FLOAT_EQ(v.fogColour[2], 0.4f);
    EXPECT_FLOAT_EQ(v.emissionIntensity, 1.0f);
    EXPECT_FLOAT_EQ(v.emissionColour[1], 0.2f);
    EXPECT_EQ(v.premultiplied, 1);

    // Without layer light, the texture and bounds still set in the style are dropped, and the
    // bounds fall back to 0 and 1.
    style.hasLight = 0;
    v = ri::ComputeVegetationLighting(camera, Projection(640, 360), viewport, {}, style);
    EXPECT_EQ(v.layerLightTexture, 0u);
    EXPECT_FLOAT_EQ(v.lightBounds[0], 0.0f);
    EXPECT_FLOAT_EQ(v.lightBounds[2], 1.0f);

    // Switching the style off outweighs hasLight = 1: the atmosphere and fog return to neutral
    // values although the style still holds 0.7 and 0.4. The emission of -3 comes out as 0.
    style.enabled = false;
    style.hasLight = 1;
    style.emissionIntensity = -3.0f;
    v = ri::ComputeVegetationLighting(camera, Projection(640, 360), viewport, {}, style);
    EXPECT_EQ(v.hasLight, 0);
    EXPECT_EQ(v.layerLightTexture, 0u);
    EXPECT_FLOAT_EQ(v.atmosphere[0], 1.0f);
    EXPECT_FLOAT_EQ(v.atmosphere[1], 0.0f);
    EXPECT_FLOAT_EQ(v.fogColour[2], 0.0f);
    EXPECT_FLOAT_EQ(v.lightBounds[2], 1.0f);
    EXPECT_FLOAT_EQ(v.emissionIntensity, 0.0f);
}

// A fixture of its own keeps the tests that need a window apart from the plain ones above, since a
// gtest suite can have only one fixture class.
class VegetationLightingWindow : public zm_test::WindowTest {};

TEST_F(VegetationLightingWindow, TheReceiverIsBuiltOnceAndBoundWithItsValues) {
    ri::VegetationLightingState state;
    ri::VegetationLightingStyle style;
    style.emissionIntensity = 1.7f;
    BeginDrawing();
    // The occupancy texture is 0, so no point light counts, yet the receiver must still begin.
    // EndShaderMode closes what a successful call opened.
    ASSERT_TRUE(ri::BeginVegetationLighting(state, Camera2D{{0, 0}, {0, 0}, 0, 1}, Lights(3, 256, 0), style));
    EndShaderMode();
    EndDrawing();
    EXPECT_TRUE(state.initialised);
    EXPECT_FLOAT_EQ(state.emissionIntensity, 1.0f);
    for (const char* name : {"worldOrigin", "worldX", "atmosphere", "lightCount", "positions", "pointOcclusionGrid"}) {
        // The locations are stored in the order of the uniform names, so a name's index there is
        // also its index in the state.
        const size_t at = static_cast<size_t>(
            std::find(ri::kVegetationLightingUniforms.begin(), ri::kVegetationLightingUniforms.end(),
                      std::string_view(name)) -
            ri::kVegetationLightingUniforms.begin());
        // GL reports -1 for a uniform the linked program does not use.
        EXPECT_GE(state.locations[at], 0) << name;
    }
    // The second call gets an empty frame and a default style; the same program id shows that new
    // values do not cause a new build.
    const unsigned int program = state.shader.id;
    BeginDrawing();
    EXPECT_TRUE(ri::BeginVegetationLighting(state, Camera2D{{0, 0}, {0, 0}, 0, 1}, {}, {}));
    EndShaderMode();
    EndDrawing();
    EXPECT_EQ(state.shader.id, program) << "never built twice";
}

// The receiver visits only the lights of each screen tile; the picture is
// the one of every light, to the byte, under a turned and zoomed camera.
TEST_F(VegetationLightingWindow, ScreenTilesDrawThePictureOfEveryLight) {
    // All zero, so no cell of the grid blocks a light.
    const std::array<unsigned char, 16 * 16> open{};
    const unsigned occupancy = rlLoadTexture(open.data(), 16, 16, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, 1);
    ASSERT_NE(occupancy, 0u);
    // The count starts at 0 and the loop raises it as it fills each slot, so index and count stay
    // in step.
    ri::VegetationLightingFrame frame = Lights(0, 16, occupancy);
    const float bounds[4] = {-3000, -3000, 6000, 6000};
    std::copy(bounds, bounds + 4, frame.occlusionBounds);
    const Camera2D camera{{160, 120}, {50, 80}, 30, 1.5f};
    // The last point is left of the window, yet its light counts: its radius of 18 + 54 = 72 units
    // is 108 pixels at zoom 1.5, which reaches a few pixels past the left edge.
    const Vector2 windowPoints[] = {{32, 32}, {64, 96}, {160, 128}, {250, 200}, {300, 20}, {100, 190}, {-100, 50}};
    for (const Vector2 at : windowPoints) {
        const Vector2 p = GetScreenToWorld2D(at, camera);
        const int i = frame.lightCount++;
        frame.positions[i][0] = p.x + 0.5f;
        frame.positions[i][1] = p.y - 1.0f;
        frame.radii[i] = 18.0f + 9.0f * static_cast<float>(i);
        frame.intensities[i] = 1.2f;
        frame.colours[i][0] = 1.0f;
        frame.colours[i][1] = 0.7f;
        frame.colours[i][2] = 0.3f + 0.1f * static_cast<float>(i);
        frame.responses[i][0] = 12.0f;
        // The second light gets a negative value here, so both signs are covered.
        frame.responses[i][1] = i == 1 ? -0.5f : 0.3f;
    }
    ri::VegetationLightingState state;
    const auto draw = [&](const ri::VegetationLightingFrame& lights, bool tiles) {
        // The switch is global, so it is turned back on before the lambda returns and later draws
        // are not affected.
        ri::UsePointLightTiles(tiles);
        BeginDrawing();
        ClearBackground(BLACK);
        EXPECT_TRUE(ri::BeginVegetationLighting(state, camera, lights, {}));
        // One flat rectangle over the whole window runs the receiver on every pixel, so a light
        // missing from any tile would show.
        DrawRectangle(0, 0, kWidth, kHeight, Color{120, 160, 200, 255});
        EndShaderMode();
        Image shot = Capture();
        EndDrawing();
        ri::UsePointLightTiles(true);
        return shot;
    };
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    Image every = draw(frame, false);
    Image tiled = draw(frame, true);
    // Compared byte for byte, without tolerance: leaving out lights that do not reach a tile may
    // not change even rounding.
    EXPECT_EQ(std::memcmp(every.data, tiled.data, bytes), 0);
    // The same frame with its count at 0, so only the lights differ from the other two pictures.
    ri::VegetationLightingFrame unlit = frame;
    unlit.lightCount = 0;
    Image dark = draw(unlit, true);
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Color a = zm_test::PixelAt(every, x, y);
            const Color b = zm_test::PixelAt(dark, x, y);
            lit += std::memcmp(&a, &b, sizeof a) != 0 ? 1 : 0;
        }
    }
    // Two dark pictures would be equal as well, so the lights must change more than 2000 pixels.
    EXPECT_GT(lit, 2000) << "the lights show";
    for (Image* image : {&every, &tiled, &dark}) UnloadImage(*image);
    // Made directly through rlgl, so it is released the same way, while the window is still open.
    rlUnloadTexture(occupancy);
}

}  // namespace

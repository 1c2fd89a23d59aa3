#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

namespace zm_test {
namespace {

using ShapesTest = WindowTest;

TEST_F(ShapesTest, FilledAndRotatedRectanglesCoverTheirGeometry) {
    BeginDrawing();
    ClearBackground(BLACK);
    DrawRectangle(10, 10, 40, 20, RED);
    // A 40x40 square rotated 45 degrees about its centre at (150, 60): a diamond
    // reaching 28.28 pixels from the centre along both axes.
    DrawRectanglePro(Rectangle{ 150, 60, 40, 40 }, Vector2{ 20, 20 }, 45.0f, GREEN);
    DrawRectangleRec(Rectangle{ 250, 10, 30, 30 }, BLUE);
    Image shot = Capture();
    EndDrawing();

    EXPECT_TRUE(ColorNear(PixelAt(shot, 11, 11), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 48, 28), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 51, 20), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 20, 31), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 150, 60), GREEN));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 150, 34), GREEN));   // near the top tip
    EXPECT_TRUE(ColorNear(PixelAt(shot, 176, 60), GREEN));   // near the right tip
    EXPECT_TRUE(ColorNear(PixelAt(shot, 132, 42), BLACK));   // the unrotated square's corner
    EXPECT_TRUE(ColorNear(PixelAt(shot, 168, 78), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 265, 25), BLUE));
    UnloadImage(shot);
}

TEST_F(ShapesTest, CirclesSectorsAndGradientsFollowTheirRadius) {
    BeginDrawing();
    ClearBackground(BLACK);
    DrawCircleV(Vector2{ 60, 60 }, 30.0f, WHITE);
    // The lower-right quarter only (angles grow clockwise on screen).
    DrawCircleSector(Vector2{ 160, 60 }, 30.0f, 0.0f, 90.0f, 16, YELLOW);
    DrawCircleGradient(260, 60, 30.0f, WHITE, BLACK);
    DrawEllipse(60, 170, 50.0f, 20.0f, RED);
    Image shot = Capture();
    EndDrawing();

    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 60), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60 + 27, 60), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60 + 22, 60 + 22), BLACK));  // outside: 31 px from the centre
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 60 - 33), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 70), YELLOW));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 150, 70), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 50), BLACK));
    Color centre = PixelAt(shot, 260, 60), half = PixelAt(shot, 275, 60);
    EXPECT_GT(centre.r, 240);
    EXPECT_NEAR(half.r, 127, 12);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60 + 45, 170), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 170 + 18), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 170 + 23), BLACK));
    UnloadImage(shot);
}

TEST_F(ShapesTest, TrianglesLinesAndRoundedRectangles) {
    BeginDrawing();
    ClearBackground(BLACK);
    // Counter-clockwise on screen, as the API asks.
    DrawTriangle(Vector2{ 10, 10 }, Vector2{ 10, 90 }, Vector2{ 90, 90 }, GREEN);
    DrawLineEx(Vector2{ 120, 50 }, Vector2{ 220, 50 }, 10.0f, WHITE);
    DrawRectangleRounded(Rectangle{ 20, 120, 100, 60 }, 1.0f, 16, BLUE);
    Image shot = Capture();
    EndDrawing();

    EXPECT_TRUE(ColorNear(PixelAt(shot, 20, 80), GREEN));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 80, 20), BLACK));  // the other half of the square
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 46), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 53), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 57), BLACK));
    // Radius 30: the corner pixel is outside, the middle inside.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 21, 121), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 70, 150), BLUE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 21, 150), BLUE));
    UnloadImage(shot);
}

TEST_F(ShapesTest, ScissorModeClipsToItsBox) {
    BeginDrawing();
    ClearBackground(BLACK);
    BeginScissorMode(100, 50, 40, 30);
    DrawRectangle(0, 0, kWidth, kHeight, RED);
    EndScissorMode();
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 50), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 139, 79), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 99, 60), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 120, 80), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 120, 49), BLACK));
    UnloadImage(shot);
}

}  // namespace
}  // namespace zm_test

namespace zm_test {
namespace {

TEST_F(ShapesTest, RoundedOutlinesAndNinePatchesKeepTheirBorders) {
    // A 30x30 texture: 10-pixel red border, green centre.
    Image image = GenImageColor(30, 30, RED);
    ImageDrawRectangle(&image, 10, 10, 10, 10, GREEN);
    Texture2D texture = LoadTextureFromImage(image);
    UnloadImage(image);
    NPatchInfo info = { Rectangle{ 0, 0, 30, 30 }, 10, 10, 10, 10, NPATCH_NINE_PATCH };

    BeginDrawing();
    ClearBackground(BLACK);
    DrawTextureNPatch(texture, info, Rectangle{ 10, 10, 120, 60 }, Vector2{ 0, 0 }, 0.0f, WHITE);
    // A stroke of 4 pixels outside a 60x40 box with square corners.
    DrawRectangleRoundedLinesEx(Rectangle{ 200, 50, 60, 40 }, 0.0f, 0, 4.0f, BLUE);
    DrawRectangleRoundedLinesEx(Rectangle{ 200, 150, 60, 40 }, 0.5f, 8, 3.0f, WHITE);
    Image shot = Capture();
    EndDrawing();

    // Borders stay 10 pixels wide however far the patch stretches.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 15, 40), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 22, 40), GREEN));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 118, 40), GREEN));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 125, 40), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 70, 65), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 70, 71), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 197, 70), BLUE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 201, 70), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 230, 47), BLUE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 196, 46), BLUE));  // square corner filled
    EXPECT_TRUE(ColorNear(PixelAt(shot, 230, 148), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 230, 170), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 198, 151), BLACK));  // rounded corner left open
    UnloadImage(shot);
    UnloadTexture(texture);
}

// Triangles the batch drew for one shape, read from the render counters.
template <typename Draw>
unsigned long long TrianglesOf(Draw draw) {
    unsigned long long before[5] = {}, after[5] = {};
    rlDrawRenderBatchActive();
    EXPECT_EQ(ZelmoranReadRenderCounters(before, 5), 1);
    draw();
    rlDrawRenderBatchActive();
    EXPECT_EQ(ZelmoranReadRenderCounters(after, 5), 1);
    return after[1] - before[1];
}

TEST_F(ShapesTest, SectorsAndCornersTessellateByTheirSegmentRule) {
    BeginDrawing();
    // Two segments per quad, one more quad for an odd count; fewer than one per
    // quarter turn asks for the smooth count (radius 30: 18 per turn).
    EXPECT_EQ(TrianglesOf([] { DrawCircleSector(Vector2{ 60, 60 }, 30, 0, 90, 5, RED); }), 6u);
    EXPECT_EQ(TrianglesOf([] { DrawCircleSector(Vector2{ 60, 60 }, 30, 0, 90, 0, RED); }), 4u);
    EXPECT_EQ(TrianglesOf([] { DrawCircleSector(Vector2{ 60, 60 }, 30, 0, 360, 3, RED); }), 18u);
    EXPECT_EQ(TrianglesOf([] { DrawCircleSector(Vector2{ 60, 60 }, 30, 45, 45, 0, RED); }), 0u) << "an empty sector";
    // Four corners of 3 segments (two quads each) and five rectangles.
    EXPECT_EQ(TrianglesOf([] { DrawRectangleRounded(Rectangle{ 10, 10, 100, 60 }, 0.5f, 3, RED); }), 4u * 4u + 10u);
    // Fewer than 4 asks for a quarter of the smooth count (radius 15: 13 per turn, 3 per corner).
    EXPECT_EQ(TrianglesOf([] { DrawRectangleRounded(Rectangle{ 10, 10, 100, 60 }, 0.5f, 0, RED); }), 4u * 4u + 10u);
    EndDrawing();
}

}  // namespace
}  // namespace zm_test

/*
 * Exercises 2D cameras, the render batch, mesh drawing and window queries against a real window.
 * The drawing tests capture the frame and compare single pixels, while the batch tests also read
 * the batch's own bookkeeping or the render counters. Captures are taken between BeginDrawing and
 * EndDrawing, because the buffer swap leaves the back buffer's contents undefined. Tests that load
 * a batch, texture or mesh unload it themselves, after the frame that used it has ended.
 */
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <cmath>

namespace zm_test {
namespace {

using CameraBatchTest = WindowTest;

TEST_F(CameraBatchTest, Camera2DMapsWorldToScreenBothWays) {
    // The fields are offset, target, rotation in degrees and zoom, so the world point (1000, 500)
    // lands on the screen point (160, 120).
    Camera2D camera = { Vector2{ 160, 120 }, Vector2{ 1000, 500 }, 90.0f, 2.0f };
    Vector2 target = GetWorldToScreen2D(camera.target, camera);
    EXPECT_NEAR(target.x, 160.0f, 1e-3);
    EXPECT_NEAR(target.y, 120.0f, 1e-3);
    // 10 world units along +x, zoomed twice and turned a quarter clockwise, point down the screen.
    Vector2 right = GetWorldToScreen2D(Vector2{ 1010, 500 }, camera);
    EXPECT_NEAR(right.x, 160.0f, 1e-3);
    EXPECT_NEAR(right.y, 140.0f, 1e-3);
    // Far points lose more float precision on the way there and back, hence the wider tolerance.
    for (Vector2 p : { Vector2{ 0, 0 }, Vector2{ 37.5f, -12 }, Vector2{ 1234, 4321 } }) {
        Vector2 back = GetScreenToWorld2D(GetWorldToScreen2D(p, camera), camera);
        EXPECT_NEAR(back.x, p.x, 1e-2);
        EXPECT_NEAR(back.y, p.y, 1e-2);
    }
    // The matrix used for drawing has to agree with the point conversion above.
    Matrix m = GetCameraMatrix2D(camera);
    Vector2 viaMatrix = Vector2Transform(Vector2{ 1010, 500 }, m);
    EXPECT_NEAR(viaMatrix.y, 140.0f, 1e-3);

    BeginDrawing();
    ClearBackground(BLACK);
    BeginMode2D(camera);
    DrawRectangle(1005, 495, 10, 10, RED);  // centred on (1010, 500)
    EndMode2D();
    DrawRectangle(0, 0, 4, 4, GREEN);  // back in screen space
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 140), RED));
    // At zoom 2 the ten-unit square covers y 130 to 150 on screen, so this pixel lies two above
    // its top edge.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 128), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 1, 1), GREEN));
    UnloadImage(shot);
}

// The index buffer is filled once at load time, with two triangles for each group of four
// vertices. Quad 2, for example, uses 8, 9, 10 and 8, 10, 11. Vertices therefore have to start on
// a multiple of four for quads to come out right.
TEST_F(CameraBatchTest, BatchIndicesFollowTheQuadPattern) {
    rlRenderBatch batch = rlLoadRenderBatch(2, 3);
    ASSERT_EQ(batch.bufferCount, 2);
    // A fresh batch already has one open draw call, so the counter starts at 1 rather than 0.
    EXPECT_EQ(batch.drawCounter, 1);
    EXPECT_FLOAT_EQ(batch.currentDepth, -1.0f);
    for (int b = 0; b < 2; b++) {
        const rlVertexBuffer &vb = batch.vertexBuffer[b];
        EXPECT_EQ(vb.elementCount, 3);
        for (unsigned k = 0; k < 3; k++) {
            const unsigned *q = &vb.indices[6 * k];
            unsigned expected[6] = { 4 * k, 4 * k + 1, 4 * k + 2, 4 * k, 4 * k + 2, 4 * k + 3 };
            for (int i = 0; i < 6; i++) EXPECT_EQ(q[i], expected[i]) << "quad " << k;
        }
        EXPECT_NE(vb.vaoId, 0u);
    }
    for (int i = 0; i < RL_DEFAULT_BATCH_DRAWCALLS; i++) {
        ASSERT_EQ(batch.draws[i].mode, RL_QUADS);
        ASSERT_EQ(batch.draws[i].textureId, rlGetTextureIdDefault());
    }
    rlUnloadRenderBatch(batch);
}

// Three triangle vertices would make the next quad start at vertex 3, across two index groups. One
// padding vertex, kept in vertexAlignment, moves it to vertex 4.
TEST_F(CameraBatchTest, MixedModesArePaddedSoQuadsStayAligned) {
    rlRenderBatch batch = rlLoadRenderBatch(1, 64);
    rlSetRenderBatchActive(&batch);
    BeginDrawing();
    ClearBackground(BLACK);
    rlBegin(RL_TRIANGLES);                       // 3 triangle vertices
    rlColor4ub(BLUE.r, BLUE.g, BLUE.b, BLUE.a);
    // The corners run counter-clockwise on screen, which keeps the triangle from being culled as a
    // back face.
    rlVertex2f(50, 50);
    rlVertex2f(10, 10);
    rlVertex2f(10, 50);
    rlEnd();
    DrawRectangle(100, 100, 20, 20, RED);        // then a quad
    EXPECT_EQ(batch.drawCounter, 2);
    EXPECT_EQ(batch.draws[0].mode, RL_TRIANGLES);
    EXPECT_EQ(batch.draws[0].vertexCount, 3);
    EXPECT_EQ(batch.draws[0].vertexAlignment, 1);
    EXPECT_EQ(batch.draws[1].mode, RL_QUADS);
    EXPECT_EQ(batch.draws[1].vertexCount, 4);
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 110, 110), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 15, 45), BLUE));
    UnloadImage(shot);
    // Null switches back to the default batch. This has to come before the unload, or later
    // drawing would use freed buffers.
    rlSetRenderBatchActive(nullptr);
    rlUnloadRenderBatch(batch);
}

// Reading needs room for all five counters. A smaller or null buffer returns 0 and nothing is
// written to it.
TEST_F(CameraBatchTest, RenderCountersCountBatchDrawCalls) {
    unsigned long long before[5] = {}, after[5] = {};
    unsigned long long untouched[4] = { 7, 7, 7, 7 };
    EXPECT_EQ(ZelmoranReadRenderCounters(untouched, 4), 0);
    EXPECT_EQ(untouched[0], 7u);
    EXPECT_EQ(ZelmoranReadRenderCounters(nullptr, 5), 0);

    Image image = GenImageColor(2, 2, WHITE);
    Texture2D a = LoadTextureFromImage(image);
    Texture2D b = LoadTextureFromImage(image);
    // The pixels are already on the GPU, so both textures outlive the image. They are separate
    // textures even though they look the same.
    UnloadImage(image);
    BeginDrawing();
    ClearBackground(BLACK);
    // Draws whatever is pending before the reset, so that it does not count towards the first
    // measurement.
    rlDrawRenderBatchActive();
    ZelmoranResetRenderCounters();
    ASSERT_EQ(ZelmoranReadRenderCounters(before, 5), 1);
    EXPECT_EQ(before[0], 0u);
    // Two shapes share the shapes texture: one draw call of 8 quad vertices.
    DrawRectangle(0, 0, 4, 4, RED);
    DrawRectangle(8, 0, 4, 4, RED);
    rlDrawRenderBatchActive();
    // Two quads are 8 vertices and 4 triangles, and the triangles read 12 indices.
    ASSERT_EQ(ZelmoranReadRenderCounters(after, 5), 1);
    EXPECT_EQ(after[0], 1u);   // draw calls
    EXPECT_EQ(after[1], 4u);   // triangles
    EXPECT_EQ(after[2], 12u);  // index-expanded vertices
    EXPECT_EQ(after[3], 2u);   // the call's bind and the final unbind
    // Sprites switching textures A, B, A need three calls.
    ZelmoranResetRenderCounters();
    DrawTexture(a, 20, 20, WHITE);
    DrawTexture(b, 30, 20, WHITE);
    // The batch joins only neighbouring draws with the same texture. The second use of A cannot
    // join the first, because B was drawn in between.
    DrawTexture(a, 40, 20, WHITE);
    rlDrawRenderBatchActive();
    ZelmoranReadRenderCounters(after, 5);
    EXPECT_EQ(after[0], 3u);
    EndDrawing();
    UnloadTexture(a);
    UnloadTexture(b);
}

TEST_F(CameraBatchTest, ManyShapesOverflowIntoSeveralFlushesWithoutLoss) {
    BeginDrawing();
    ClearBackground(BLACK);
    ZelmoranResetRenderCounters();
    // 10000 one-pixel quads are more than one batch of 8192 holds.
    for (int i = 0; i < 10000; i++) DrawRectangle(i % 200, 20 + i / 200, 1, 1, WHITE);
    Image shot = Capture();
    EndDrawing();
    unsigned long long counters[5] = {};
    ZelmoranReadRenderCounters(counters, 5);
    EXPECT_GE(counters[0], 2u);
    // Two triangles per quad, summed over all the flushes.
    EXPECT_EQ(counters[1], 20000u);
    int lit = 0;
    for (int y = 20; y < 70; y++) for (int x = 0; x < 200; x++) lit += PixelAt(shot, x, y).r > 200;
    EXPECT_EQ(lit, 10000);
    UnloadImage(shot);
}

TEST_F(CameraBatchTest, UploadedMeshDrawsWithTheDefaultMaterial) {
    Mesh mesh = {};
    mesh.vertexCount = 4;
    mesh.triangleCount = 2;
    // Allocated with MemAlloc because UnloadMesh frees these arrays, so stack or static arrays
    // must not be used here.
    mesh.vertices = (float *)MemAlloc(4 * 3 * sizeof(float));
    mesh.texcoords = (float *)MemAlloc(4 * 2 * sizeof(float));
    mesh.colors = (unsigned char *)MemAlloc(4 * 4);
    mesh.indices = (unsigned short *)MemAlloc(6 * sizeof(unsigned short));
    const float v[12] = { 200, 150, 0, 200, 190, 0, 240, 190, 0, 240, 150, 0 };  // counter-clockwise on screen
    for (int i = 0; i < 12; i++) mesh.vertices[i] = v[i];
    // Every second byte of four is green. With it at 0 and the rest at 255, each vertex is opaque
    // magenta.
    for (int i = 0; i < 16; i++) mesh.colors[i] = (i % 4 == 1) ? 0 : 255;  // magenta
    const unsigned short idx[6] = { 0, 1, 2, 0, 2, 3 };
    for (int i = 0; i < 6; i++) mesh.indices[i] = idx[i];
    UploadMesh(&mesh, false);
    ASSERT_NE(mesh.vaoId, 0u);
    Material material = LoadMaterialDefault();
    BeginDrawing();
    ClearBackground(BLACK);
    // DrawMesh draws at once, outside the batch, so anything still queued is drawn first to keep
    // the order.
    rlDrawRenderBatchActive();
    DrawMesh(mesh, material, MatrixTranslate(10, 0, 0));
    Image shot = Capture();
    EndDrawing();
    // The mesh spans x 200 to 240 and the transform moves it to 210 to 250.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 230, 170), MAGENTA));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 205, 170), BLACK));  // shifted right by the transform
    UnloadImage(shot);
    UnloadMaterial(material);
    UnloadMesh(mesh);
}

TEST_F(CameraBatchTest, WindowStateAndSizeQueries) {
    EXPECT_EQ(GetScreenWidth(), kWidth);
    EXPECT_EQ(GetScreenHeight(), kHeight);
    EXPECT_EQ(GetRenderWidth(), kWidth);
    EXPECT_FALSE(IsWindowFullscreen());
    EXPECT_GE(GetMonitorCount(), 1);
    // The monitor checks depend on the tests running on a 1280 by 720 display.
    EXPECT_EQ(GetMonitorWidth(GetCurrentMonitor()), 1280);
    EXPECT_EQ(GetMonitorHeight(0), 720);
    Vector2 dpi = GetWindowScaleDPI();
    EXPECT_GT(dpi.x, 0.0f);
    // Each flag is cleared again after its check, so the window goes back to its plain state.
    SetWindowState(FLAG_WINDOW_RESIZABLE);
    EXPECT_TRUE(IsWindowState(FLAG_WINDOW_RESIZABLE));
    ClearWindowState(FLAG_WINDOW_RESIZABLE);
    EXPECT_FALSE(IsWindowState(FLAG_WINDOW_RESIZABLE));
    SetWindowState(FLAG_VSYNC_HINT);
    EXPECT_TRUE(IsWindowState(FLAG_VSYNC_HINT));
    ClearWindowState(FLAG_VSYNC_HINT);
    Image icon = GenImageColor(16, 16, RED);
    SetWindowIcons(&icon, 1);
    UnloadImage(icon);
    // Zero removes the frame rate limit, so the empty frame below does not wait.
    SetTargetFPS(0);
    double t0 = GetTime();
    BeginDrawing();
    EndDrawing();
    // Equality is allowed because two readings may fall within the same clock step.
    EXPECT_GE(GetTime(), t0);
    EXPECT_GE(GetFrameTime(), 0.0f);
    EXPECT_FALSE(WindowShouldClose());
}

}  // namespace
}  // namespace zm_test

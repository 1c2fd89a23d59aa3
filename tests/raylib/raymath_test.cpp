/*
 * Checks the raymath helpers against results worked out by hand, from scalar functions up to
 * projection matrices. The tests need no window and share no state, so they can run in any order.
 * Matrix results are mostly judged by transforming a point and looking at where it lands, which
 * also pins down the multiplication order and the handedness. Comparisons that pass through
 * trigonometry or an inverse use an absolute tolerance, because those results are rarely exact in
 * single precision.
 */
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"

#include <gtest/gtest.h>

namespace {

void ExpectVec2(Vector2 v, float x, float y) {
    EXPECT_NEAR(v.x, x, 1e-4);
    EXPECT_NEAR(v.y, y, 1e-4);
}

TEST(Raymath, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(Normalize(5.0f, 0.0f, 10.0f), 0.5f);
    EXPECT_FLOAT_EQ(Remap(5.0f, 0.0f, 10.0f, 100.0f, 200.0f), 150.0f);
    // Wrap subtracts whole ranges: 370 loses one 360 and gives 10, while -10 is one range too low
    // and gains 360 to give 350.
    EXPECT_NEAR(Wrap(370.0f, 0.0f, 360.0f), 10.0f, 1e-4);
    EXPECT_NEAR(Wrap(-10.0f, 0.0f, 360.0f), 350.0f, 1e-4);
    EXPECT_TRUE(FloatEquals(0.1f + 0.2f, 0.3f));
}

TEST(Raymath, Vector2Operations) {
    ExpectVec2(Vector2Rotate(Vector2{ 1, 0 }, PI / 2), 0, 1);
    ExpectVec2(Vector2Normalize(Vector2{ 3, 4 }), 0.6f, 0.8f);
    ExpectVec2(Vector2Normalize(Vector2{ 0, 0 }), 0, 0);  // no division by zero
    EXPECT_FLOAT_EQ(Vector2Length(Vector2{ 3, 4 }), 5.0f);
    EXPECT_FLOAT_EQ(Vector2Distance(Vector2{ 1, 1 }, Vector2{ 4, 5 }), 5.0f);
    // The angle is signed, so swapping the arguments flips the sign.
    EXPECT_NEAR(Vector2Angle(Vector2{ 1, 0 }, Vector2{ 0, 1 }), PI / 2, 1e-5);
    EXPECT_NEAR(Vector2Angle(Vector2{ 0, 1 }, Vector2{ 1, 0 }), -PI / 2, 1e-5);
    // v - 2(v·n)n with v·n = -1 gives (1, -1) + (0, 2) = (1, 1).
    ExpectVec2(Vector2Reflect(Vector2{ 1, -1 }, Vector2{ 0, 1 }), 1, 1);
    ExpectVec2(Vector2MoveTowards(Vector2{ 0, 0 }, Vector2{ 10, 0 }, 3), 3, 0);
    // The step of 3 exceeds the remaining distance of 1, so the result stops at the target instead
    // of overshooting.
    ExpectVec2(Vector2MoveTowards(Vector2{ 0, 0 }, Vector2{ 1, 0 }, 3), 1, 0);
    // The length is 50 and the maximum is 5, so both components shrink by a factor of ten and the
    // direction is kept.
    ExpectVec2(Vector2ClampValue(Vector2{ 30, 40 }, 0, 5), 3, 4);
    ExpectVec2(Vector2Lerp(Vector2{ 0, 0 }, Vector2{ 10, 20 }, 0.5f), 5, 10);
    EXPECT_FLOAT_EQ(Vector2DotProduct(Vector2{ 1, 2 }, Vector2{ 3, 4 }), 11.0f);
}

TEST(Raymath, MatricesComposeInApplicationOrder) {
    // Scale first, then translate: (1, 1) -> (2, 2) -> (12, 2).
    Matrix m = MatrixMultiply(MatrixScale(2, 2, 1), MatrixTranslate(10, 0, 0));
    Vector3 p = Vector3Transform(Vector3{ 1, 1, 0 }, m);
    EXPECT_NEAR(p.x, 12.0f, 1e-5);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);
    Matrix r = MatrixRotateZ(PI / 2);
    Vector3 q = Vector3Transform(Vector3{ 1, 0, 0 }, r);
    EXPECT_NEAR(q.x, 0.0f, 1e-5);
    EXPECT_NEAR(q.y, 1.0f, 1e-5);
    Matrix a = MatrixMultiply(MatrixRotate(Vector3{ 1, 2, 3 }, 0.7f), MatrixTranslate(3, -2, 5));
    Matrix identity = MatrixMultiply(a, MatrixInvert(a));
    float16 f = MatrixToFloatV(identity);
    // Indices 0, 5, 10 and 15 are the diagonal of the flattened 4x4 matrix.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(f.v[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
    EXPECT_NEAR(MatrixDeterminant(MatrixScale(2, 3, 4)), 24.0f, 1e-4);
    Matrix t = MatrixTranspose(MatrixTranslate(1, 2, 3));
    // The x translation sits in m12, and transposing moves it to m3.
    EXPECT_FLOAT_EQ(t.m3, 1.0f);
}

TEST(Raymath, ProjectionsMapTheirVolumeToClipSpace) {
    // Bottom is 240 and top is 0, so y grows downwards on screen and the top-left corner maps to
    // (-1, 1).
    Matrix ortho = MatrixOrtho(0, 320, 240, 0, 0, 1);
    Vector3 topLeft = Vector3Transform(Vector3{ 0, 0, 0 }, ortho);
    Vector3 bottomRight = Vector3Transform(Vector3{ 320, 240, 0 }, ortho);
    EXPECT_NEAR(topLeft.x, -1.0f, 1e-5);
    EXPECT_NEAR(topLeft.y, 1.0f, 1e-5);
    EXPECT_NEAR(bottomRight.x, 1.0f, 1e-5);
    EXPECT_NEAR(bottomRight.y, -1.0f, 1e-5);
    Matrix view = MatrixLookAt(Vector3{ 0, 0, 10 }, Vector3{ 0, 0, 0 }, Vector3{ 0, 1, 0 });
    Vector3 origin = Vector3Transform(Vector3{ 0, 0, 0 }, view);
    // The camera looks down its own negative z axis, so a point 10 units ahead has z = -10.
    EXPECT_NEAR(origin.z, -10.0f, 1e-5);
    Matrix rot = QuaternionToMatrix(QuaternionFromAxisAngle(Vector3{ 0, 0, 1 }, PI / 2));
    Vector3 x = Vector3Transform(Vector3{ 1, 0, 0 }, rot);
    EXPECT_NEAR(x.y, 1.0f, 1e-5);
}

}  // namespace

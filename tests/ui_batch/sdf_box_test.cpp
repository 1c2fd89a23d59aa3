// Boxes and shapes of the UI surface shader and of its fallbacks, probed at
// pixels their geometry decides.

#include <cmath>
#include <vector>

#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

// Runs each test twice: parameter false draws with the shader, true makes its build fail so that
// the fallback draws. Tests of features that only the shader has skip the second run.
class SdfBoxTest : public UiTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Set in both runs and not just for the fallback, because the flag outlives a test and one
        // of them changes it.
        ui::detail::SetSurfaceShaderBrokenForTests(Fallback());
    }
    static bool Fallback() { return GetParam(); }
};

// Both gradient ends get the same colour, so the fill is uniform and a probe's value does not
// depend on its position.
ui::Modifier Filled(Color c, float radius = 0.0f) {
    ui::Modifier m;
    m.fill = m.fillEnd = c;
    m.radii = {radius, radius, radius, radius};
    return m;
}

TEST_P(SdfBoxTest, TheShaderLoadsOnceOrWarnsOnce) {
    // The first call attempts the load and the second must repeat its answer from memory.
    EXPECT_EQ(ui::IsUiSurfaceShaderReady(), !Fallback());
    EXPECT_EQ(ui::IsUiSurfaceShaderReady(), !Fallback()) << "a failed build is not retried";
    // The flag alone would not help after a failure, since the failed result is remembered; the
    // unload forgets it. The final check therefore expects a working shader in the fallback run
    // too.
    ui::UnloadBoxShader();
    ui::detail::SetSurfaceShaderBrokenForTests(false);
    EXPECT_TRUE(ui::IsUiSurfaceShaderReady()) << "an unload re-arms the load";
}

TEST_P(SdfBoxTest, OversizedRadiiDrawACapsule) {
    // 100 × 40 with radii 50: the radii are clamped to 20, the ends are half discs.
    Image shot = Frame([] {
        ui::DrawSdfBox(Rectangle{20, 20, 100, 40}, Filled(WHITE, 50.0f), false);
        ui::DrawSdfBox(Rectangle{20, 120, 100, 40}, Filled(WHITE, 20.0f), false);
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 70, 40), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 22, 40), WHITE)) << "the middle of the left end";
    // The left disc has its centre at (40, 40) and radius 20. The middle of this pixel lies 15.5
    // away on both axes, about 21.9 in all, so it stays black.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 24, 24), BLACK)) << "outside the end's disc";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 116, 56), BLACK));
    // The clamped box is the radius-20 box, pixel for pixel.
    Image upper = ImageFromImage(shot, Rectangle{0, 0, 160, 80});
    // Starts 100 rows lower, exactly the distance between the two boxes, so both crops hold their
    // box at the same place.
    Image lower = ImageFromImage(shot, Rectangle{0, 100, 160, 80});
    EXPECT_TRUE(SameRegion(upper, lower, Rectangle{0, 0, 160, 80}));
    UnloadImage(upper);
    UnloadImage(lower);
    UnloadImage(shot);
}

TEST_P(SdfBoxTest, ALeftBorderTakesItsOwnColourOrTheFallbackOutline) {
    ui::Modifier m = Filled(Color{0, 0, 120, 255});
    m.borderLeft = RED;
    // The widths go top, right, bottom, left, so this is a border of 6 on the left side only,
    // covering x 40 to 46.
    m.borderWidths = {0, 0, 0, 6};
    Image shot = Frame([&] { ui::DrawSdfBox(Rectangle{40, 40, 100, 60}, m, false); });
    if (!Fallback()) {
        EXPECT_TRUE(ColorNear(PixelAt(shot, 43, 70), RED));
        EXPECT_TRUE(ColorNear(PixelAt(shot, 137, 70), Color{0, 0, 120, 255}));
        EXPECT_TRUE(ColorNear(PixelAt(shot, 90, 42), Color{0, 0, 120, 255}));
    } else {
        // The outline takes the top colour, transparent here: only the fill shows.
        EXPECT_TRUE(ColorNear(PixelAt(shot, 43, 70), Color{0, 0, 120, 255}));
        // Three pixels left of the box: the fallback must not let an outline spill outside the
        // rectangle.
        EXPECT_TRUE(ColorNear(PixelAt(shot, 37, 70), BLACK));
    }
    UnloadImage(shot);
}

TEST_P(SdfBoxTest, BordersMeetWhereTheirSidesAreEquallyNear) {
    if (Fallback()) GTEST_SKIP() << "the fallback draws one outline colour";
    ui::Modifier m = Filled(Color{0, 0, 0, 0});
    // A transparent fill leaves only the two borders visible.
    m.borderTop = RED;
    m.borderRight = GREEN;
    m.borderWidths = {8, 8, 0, 0};
    Image shot = Frame([&] { ui::DrawSdfBox(Rectangle{40, 40, 100, 60}, m, false); });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 80, 43), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 136, 80), GREEN));
    // Near the corner: the nearer side wins on either side of the diagonal.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 134, 42), RED));
    // The corner is at (140, 40). This pixel's centre is 1.5 from the right side and 6.5 from the
    // top, so green wins; the probe before it is 5.5 and 2.5 away, so red wins.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 138, 46), GREEN));
    UnloadImage(shot);
}

TEST_P(SdfBoxTest, AFrostedBoxIsOpaqueOverTheBlurredFrame) {
    if (Fallback()) GTEST_SKIP() << "the fallback draws no backdrop";
    // A uniform colour makes the result independent of where the shader samples the blurred frame.
    Image blur = GenImageColor(8, 8, Color{200, 100, 40, 255});
    Texture blurred = LoadTextureFromImage(blur);
    // The texture holds its own copy on the GPU, so the image can go at once; the texture itself
    // must live until the frame has been drawn.
    UnloadImage(blur);
    ui::SetBlurTexture(blurred);
    ui::Modifier m = Filled(Color{0, 0, 255, 128});
    m.blur = 1.0f;
    Image shot = Frame([&] {
        DrawRectangle(0, 0, 320, 240, WHITE);
        ui::DrawSdfBox(Rectangle{20, 20, 80, 60}, m, false);
        // A global switch, turned off around one box and back on inside the same frame, so that
        // later drawing is not affected.
        ui::SetMenuEffectsEnabled(false);
        ui::DrawSdfBox(Rectangle{120, 20, 80, 60}, m, true);  // the backdrop is a menu effect: off
        ui::SetMenuEffectsEnabled(true);
    });
    // 0.45 of the blur through 1 − alpha, then the fill over it, alpha 1: the white behind is hidden.
    const float a = 128.0f / 255.0f;
    // With alpha 128 / 255 this gives about (45, 22, 137). The white background adds nothing,
    // which is what tells an opaque box from a translucent one.
    const Color expected{(unsigned char)(200 * 0.45f * (1 - a) + 0.5f), (unsigned char)(100 * 0.45f * (1 - a) + 0.5f),
                         (unsigned char)(40 * 0.45f * (1 - a) + 255 * a + 0.5f), 255};
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 50), expected, 3));
    // Without the backdrop the translucent fill lies over white.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 50), Color{127, 127, 255, 255}, 3));
    UnloadImage(shot);
    UnloadTexture(blurred);
}

TEST_P(SdfBoxTest, ShadowsFallBehindTheBoxUnlessMenuEffectsAreOff) {
    if (Fallback()) GTEST_SKIP() << "the fallback draws no shadow";
    ui::Modifier m = Filled(WHITE);
    m.shadow = Color{0, 0, 0, 255};
    m.shadowRadius = 2.0f;
    // The shadow of the 60 x 40 box at (20, 20) covers x 30 to 90 and y 30 to 70. The probe at
    // (70, 65) is below the box and 5 inside the shadow, clear of its soft edge of radius 2.
    m.shadowOffset = Vector2{10.0f, 10.0f};
    Image shot = Frame([&] {
        // A red ground instead of the usual black, on which a black shadow would not show.
        DrawRectangle(0, 0, 320, 240, Color{200, 0, 0, 255});
        ui::DrawSdfBox(Rectangle{20, 20, 60, 40}, m, true);
        ui::SetMenuEffectsEnabled(false);
        ui::DrawSdfBox(Rectangle{120, 20, 60, 40}, m, true);   // its shadow is a menu effect: off
        ui::DrawSdfBox(Rectangle{220, 20, 60, 40}, m, false);  // not a menu effect: kept
        ui::SetMenuEffectsEnabled(true);
    });
    for (int x : {20, 220}) {
        EXPECT_TRUE(ColorNear(PixelAt(shot, x + 50, 65), BLACK, 3)) << "under the offset box, below it";
        EXPECT_TRUE(ColorNear(PixelAt(shot, x + 30, 40), WHITE)) << "the box above its shadow";
    }
    // The same relative point under the middle box, where the ground must show through because its
    // shadow was suppressed.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 65), Color{200, 0, 0, 255}));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 150, 40), WHITE));
    UnloadImage(shot);
}

TEST_P(SdfBoxTest, PolygonsLookTheSameEitherWayRound) {
    const std::vector<Vector2> clockwise = {{40, 20}, {120, 40}, {100, 110}, {30, 90}};
    std::vector<Vector2> counter(clockwise.rbegin(), clockwise.rend());
    auto draw = [&](const std::vector<Vector2>& points) {
        return Frame([&] {
            ui::DrawUiPolygon(points.data(), (int)points.size(), RED, YELLOW, WHITE, 3.0f);
            // Transparent colours and a zero border width: this second polygon must leave the
            // first one visible for the probes below.
            ui::DrawUiPolygon(points.data(), (int)points.size(), Color{0, 0, 0, 0}, Color{0, 0, 0, 0}, WHITE, 0.0f);
        });
    };
    Image a = draw(clockwise), b = draw(counter);
    EXPECT_TRUE(SameRegion(a, b, Rectangle{0, 0, 160, 130}, 1));
    // Red runs from 230 to 253 between the library's RED and YELLOW, so the check holds wherever
    // the pixel lies on the gradient.
    EXPECT_GT(PixelAt(a, 70, 60).r, 200) << "filled";
    // The upper edge passes y 21.4 at this x, so the pixel's centre is about one unit inside it,
    // within the border of 3.
    EXPECT_TRUE(ColorNear(PixelAt(a, 45, 22), WHITE, 80)) << "the border inside the outline";
    EXPECT_TRUE(ColorNear(PixelAt(a, 20, 20), BLACK));
    UnloadImage(a);
    UnloadImage(b);
}

TEST_P(SdfBoxTest, DegeneratePathsDrawNothing) {
    const Vector2 nine[9] = {{10, 10}, {60, 10}, {80, 30}, {80, 60}, {60, 80}, {30, 80}, {10, 60}, {5, 40}, {8, 20}};
    const Vector2 line[3] = {{10, 10}, {50, 50}, {90, 90}};  // no area
    Image shot = Frame([&] {
        // The shape has an area, so its nine points alone are the reason for drawing nothing; the
        // next call uses two of them, too few for a polygon.
        ui::DrawUiPolygon(nine, 9, WHITE, WHITE, WHITE, 1.0f);
        ui::DrawUiPolygon(nine, 2, WHITE, WHITE, WHITE, 1.0f);
        ui::DrawUiPolygon(line, 3, WHITE, WHITE, WHITE, 1.0f);
        ui::DrawUiPolyline(nine, 2, 0.0f, WHITE);
        ui::DrawUiChevron(Rectangle{10, 10, 0, 40}, true, WHITE, 2.0f);
        ui::DrawSdfBox(Rectangle{10, 10, NAN, 40}, Filled(WHITE), false);
        ui::DrawSdfBox(Rectangle{10, 10, 40, 0}, Filled(WHITE), false);
    });
    // All the shapes lie within the first 100 x 100 pixels and are white, so counting pixels with
    // any red finds even a faint trace.
    int lit = 0;
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 100; x++) lit += PixelAt(shot, x, y).r > 0;
    }
    EXPECT_EQ(lit, 0);
    UnloadImage(shot);
}

TEST_P(SdfBoxTest, LinesAndChevronsCoverTheirStroke) {
    Image shot = Frame([] {
        ui::DrawUiLine(Vector2{20, 30}, Vector2{200, 30}, 6.0f, WHITE);
        ui::DrawUiChevron(Rectangle{40, 80, 40, 80}, true, GREEN, 4.0f);
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 30), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 36), BLACK));
    // The stroke is 6 wide, so its round end reaches 3 before x 20; this pixel's centre is 1.5
    // before it.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 18, 30), WHITE, 90)) << "a round end beyond the first point";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 79, 120), GREEN, 40)) << "the tip on the right edge";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 50, 120), BLACK));
    UnloadImage(shot);
}

TEST_P(SdfBoxTest, ABatchedBoxIsTheBoxDrawnAlone) {
    if (Fallback()) GTEST_SKIP() << "boxes are batched only with the shader";
    // Border widths, radii, gradient angle, alpha and a fractional position all differ from their
    // simple values, so a property lost on the way through the batch changes the picture.
    ui::Modifier m = Filled(Color{30, 160, 90, 255}, 12.0f);
    m.fillEnd = Color{200, 40, 90, 200};
    m.gradientAngle = 35.0f;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = Color{250, 250, 250, 180};
    m.borderWidths = {3, 1, 2, 4};
    m.radii = {12, 0, 30, 6};
    auto draw = [&](bool batched) {
        return Frame([&] {
            if (batched) {
                ASSERT_TRUE(ui::BeginHudBatch());
            }
            ui::DrawSdfBox(Rectangle{30.5f, 20.25f, 150, 90}, m, false);
            // Also called in the frame that opened no batch, where it must do nothing.
            ui::EndHudBatch();
        });
    };
    Image alone = draw(false), batched = draw(true);
    EXPECT_TRUE(SameRegion(alone, batched, Rectangle{0, 0, 220, 140}, 1));
    UnloadImage(alone);
    UnloadImage(batched);
}

TEST_P(SdfBoxTest, AShadowedBoxEndsTheBatchAndDrawsAboveIt) {
    ui::Modifier shadowed = Filled(BLUE);
    shadowed.shadow = Color{0, 0, 0, 255};
    shadowed.shadowRadius = 4.0f;
    Image shot = Frame([&] {
        ASSERT_TRUE(ui::BeginHudBatch());
        ui::DrawHudRectangle(Rectangle{10, 10, 100, 100}, RED);
        // A shadowed box cannot join the batch. The red rectangle queued before it has to be drawn
        // first, or it would cover the blue box when the batch ends.
        ui::DrawSdfBox(Rectangle{40, 40, 40, 40}, shadowed, false);
        EXPECT_FALSE(ui::IsHudBatchActive());
        ui::EndHudBatch();
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 60), BLUE)) << "after everything batched before it";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 20, 20), RED));
    UnloadImage(shot);
}

// Bool() yields false and true, which the name generator turns into the suffixes Shader and
// Fallback.
INSTANTIATE_TEST_SUITE_P(ShaderAndFallback, SdfBoxTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fallback" : "Shader"; });

// Checks the fallback's colour rule by calculation alone, without a window or a frame.
TEST(SdfBoxFallbackColour, FeatheredEdgeAndBorderBand) {
    ui::detail::FallbackPolygon paint;
    paint.g0 = 0.0f;
    paint.g1 = 100.0f;
    paint.fill = Color{255, 0, 0, 255};
    paint.fillEnd = Color{0, 0, 255, 255};
    paint.feather = 0.5f;
    paint.borderWidth = 2.0f;
    paint.border = Color{0, 255, 0, 255};
    // Here x is the position along the gradient from 0 to 100 and s the distance inward from the
    // outline, negative outside. At s -0.5 the border colour is kept and only alpha falls to 0; at
    // s 10 the border of 2 is passed and the fill shows.
    const struct {
        float x, s;
        Color expected;
    } cases[] = {
        {0.0f, -0.5f, Color{0, 255, 0, 0}},     // outside the feather: clear
        {0.0f, 1.0f, Color{0, 255, 0, 255}},    // in the border band
        {0.0f, 10.0f, Color{255, 0, 0, 255}},   // inside: the gradient's start
        {100.0f, 10.0f, Color{0, 0, 255, 255}}, // its end
        {50.0f, 10.0f, Color{128, 0, 128, 255}},
    };
    for (const auto& c : cases) EXPECT_TRUE(ColorNear(paint.VertexColor(c.x, c.s), c.expected, 1)) << c.x << ", " << c.s;
}

}  // namespace
}  // namespace zm_test

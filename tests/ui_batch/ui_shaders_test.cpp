// The UI surface shader against its fallback, straight-alpha output, the menu
// illustration's crop and cut corners, the menu scissor, and a small menu page
// of registered buttons, a fitted label, a paragraph and an illustration,
// all probed at pixels computed from their rectangles.

#include <cmath>

#include "infra/draw/menu_text.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/menu_illustration.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ri = infra::render_internal;

constexpr const char* kRegularFace = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
constexpr const char* kBoldFace = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf";
// Three clearly different colours, so a probed pixel tells which part of the picture was sampled
// there.
constexpr Color kLeftColor{220, 30, 30, 255};
constexpr Color kMiddle{30, 200, 60, 255};
constexpr Color kRightColor{40, 60, 230, 255};

// Each test on this fixture runs twice, once with the surface shader and once with it forced
// broken; expectations that differ between the two ask Fallback().
class UiShaders : public UiTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::detail::SetSurfaceShaderBrokenForTests(Fallback());
        // 200 × 100: its left and right quarters differ from its middle half.
        Image image = GenImageColor(200, 100, kMiddle);
        ImageDrawRectangle(&image, 0, 0, 50, 100, kLeftColor);
        ImageDrawRectangle(&image, 150, 0, 50, 100, kRightColor);
        // The upload needs the window opened by the base SetUp. The pixels are then on the GPU, so
        // the CPU image can go.
        picture = LoadTextureFromImage(image);
        UnloadImage(image);
    }
    void TearDown() override {
        // The recorder is a local of the test body and is already destroyed here, so the global
        // pointer to it is cleared before anything else runs.
        ui::SetUiDrawRecorder(nullptr);
        UnloadTexture(picture);
        ri::RenderAssets& assets = ri::GetRenderState().assets;
        // Only the menu page test loads fonts; for the others the texture id is 0 and there is
        // nothing to unload.
        if (assets.mainMenu.bodyFont.texture.id != 0) UnloadFont(assets.mainMenu.bodyFont);
        if (assets.mainMenu.titleFont.texture.id != 0) UnloadFont(assets.mainMenu.titleFont);
        // Forgets the handles just unloaded, so a later test cannot draw with them or unload them
        // a second time.
        assets = ri::RenderAssets{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
        UiTest::TearDown();
    }
    static bool Fallback() { return GetParam(); }
    Texture picture{};
};

class UiShadersPixels : public UiTest {};

ui::Modifier Box(Color fill, float radius) {
    ui::Modifier m;
    // Both fill colours are the same, which gives one flat colour that can be probed anywhere
    // inside the box.
    m.fill = m.fillEnd = fill;
    m.radii = {radius, radius, radius, radius};
    return m;
}

TEST_F(UiShadersPixels, TheShaderAndTheForcedFallbackDrawTheSameRoundedBox) {
    const Rectangle rect{40, 40, 160, 100};
    auto draw = [&] { ui::DrawSdfBox(rect, Box(Color{250, 180, 60, 255}, 24), false); };
    // Without this the first image could itself come from the fallback, and the comparison would
    // prove nothing.
    ASSERT_TRUE(ui::IsUiSurfaceShaderReady());
    Image shader = Frame(draw);
    // The loaded shader is dropped before it is marked broken, so the next draw has to choose
    // again; the assertion after it confirms that the fallback is in force.
    ui::UnloadBoxShader();
    ui::detail::SetSurfaceShaderBrokenForTests(true);
    ASSERT_FALSE(ui::IsUiSurfaceShaderReady());
    Image fallback = Frame(draw);
    // Inside, on the straight edges, in the corner cut-outs and outside.
    const int probes[][2] = {{120, 90}, {42, 90}, {197, 90}, {120, 42}, {120, 137}, {64, 64}, {176, 116},
                             {44, 44},  {196, 44}, {44, 136}, {196, 136}, {30, 90}, {120, 150}};
    for (const auto& p : probes) {
        EXPECT_TRUE(ColorNear(PixelAt(shader, p[0], p[1]), PixelAt(fallback, p[0], p[1]), 8)) << p[0] << ", " << p[1];
    }
    // The corner's arc is centred on (64, 64) with radius 24. The centre of pixel (44, 44) is 19.5
    // away on both axes, about 27.6 in all, so it lies outside the arc.
    EXPECT_TRUE(ColorNear(PixelAt(shader, 44, 44), BLACK)) << "the corner is rounded off";
    EXPECT_TRUE(ColorNear(PixelAt(shader, 120, 90), Color{250, 180, 60, 255}));
    UnloadImage(shader);
    UnloadImage(fallback);
}

TEST_P(UiShaders, ATranslucentBorderBlendsItsStraightColourOverTheBackground) {
    ui::Modifier m = Box(Color{0, 0, 0, 0}, 0);
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = Color{255, 0, 0, 128};
    m.borderWidths = {10, 10, 10, 10};
    Image shot = Frame([&] {
        // A coloured backdrop is needed: over black, a border blended with the wrong factor for
        // the background would look the same as a right one.
        DrawRectangle(0, 0, 320, 240, Color{0, 0, 200, 255});
        ui::DrawSdfBox(Rectangle{40, 40, 120, 100}, m, false);
    });
    // Half of the red over the blue; alpha applied twice would give 64 red.
    // The fallback strokes outside the rectangle, the shader inside it.
    const Color expected{128, 0, 100, 255};
    // Five pixels is the middle of the 10-pixel band, away from its softened edges: the top border
    // is probed at y 45 with the shader and at y 35 with the fallback.
    const int in = Fallback() ? -5 : 5;
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 40 + in), expected, 4));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40 + in, 90), expected, 4));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 90), Color{0, 0, 200, 255})) << "the transparent fill";
    UnloadImage(shot);
}

TEST_P(UiShaders, AnIllustrationShowsTheMiddleOfAWiderPictureWithTwoCutCorners) {
    // A square target takes a 100 × 100 square from the middle of the 200 × 100 picture, x 50 to
    // 150. That is exactly the green half, so red or blue at a probe means a wrong crop.
    const Rectangle dest{60, 40, 120, 120};
    Image shot = Frame([&] {
        ui::DrawMenuIllustration(picture, Rectangle{0, 0, 200, 100}, dest, 30, WHITE);
        // A cut above half the smaller side is half of it: a diamond-like hexagon.
        ui::DrawMenuIllustration(picture, Rectangle{0, 0, 200, 100}, Rectangle{200, 40, 100, 60}, 500, WHITE);
    });
    // Points 4 pixels inside the left, right and top edges, then the top-right and bottom-left
    // corners, which must stay square.
    for (const auto& p : {Vector2{64, 100}, Vector2{176, 100}, Vector2{120, 44}, Vector2{176, 44}, Vector2{64, 156}}) {
        EXPECT_TRUE(ColorNear(PixelAt(shot, (int)p.x, (int)p.y), kMiddle, 6)) << p.x << ", " << p.y;
    }
    // About 4.5 pixels in on each axis makes 9, well short of the 30 at which the cut's diagonal
    // runs.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 64, 44), BLACK)) << "the top-left corner is cut";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 176, 156), BLACK)) << "the bottom-right corner is cut";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 250, 70), kMiddle, 6));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 205, 45), BLACK)) << "cut 30, not 500";
    // 35 pixels from the left edge, just past the end of the 30-pixel cut, so the top edge is
    // already filled here.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 235, 45), kMiddle, 6));
    UnloadImage(shot);
}

TEST_P(UiShaders, UnusableTexturesAndSourcesDrawNothing) {
    const Vector2 square[4] = {{20, 20}, {120, 20}, {120, 120}, {20, 120}};
    Image shot = Frame([&] {
        // The three polygon calls share one square, so a single probe at its middle catches any of
        // them drawing: an empty source, a NaN source and a texture with id 0.
        ui::DrawUiTexturedPolygon(square, 4, picture, Rectangle{0, 0, 0, 100}, WHITE);
        ui::DrawUiTexturedPolygon(square, 4, picture, Rectangle{0, NAN, 100, 100}, WHITE);
        ui::DrawUiTexturedPolygon(square, 4, Texture{}, Rectangle{0, 0, 100, 100}, WHITE);
        // A destination of zero width, then a missing texture with a usable destination; the probe
        // at (200, 70) lies in the middle of the latter.
        ui::DrawMenuIllustration(picture, Rectangle{0, 0, 200, 100}, Rectangle{150, 20, 0, 100}, 0, WHITE);
        ui::DrawMenuIllustration(Texture{}, Rectangle{0, 0, 200, 100}, Rectangle{150, 20, 100, 100}, 0, WHITE);
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 70, 70), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 200, 70), BLACK));
    UnloadImage(shot);
}

TEST_F(UiShadersPixels, TheMenuScissorKeepsEveryTouchedPixel) {
    Image shot = Frame([] {
        // The area runs from 10.5 to 15.5 across and 20.2 to 25.2 down. Starts round down and ends
        // round up, giving pixels 10 to 15 and 20 to 25: six each way, where truncating the size
        // alone would keep five and lose the last column and row.
        ui::ApplyMenuScissor(Rectangle{10.5f, 20.2f, 5, 5});
        DrawRectangle(0, 0, 320, 240, WHITE);
        EndScissorMode();
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 10, 20), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 15, 25), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 9, 22), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 16, 22), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 12, 19), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 12, 26), BLACK));
    UnloadImage(shot);
}

// A small page: two buttons (the second disabled), a fitted title, a
// paragraph and an illustration, drawn the way menu screens draw.
struct PageResult {
    bool firstClicked = false;
    // -2 is neither the index of a registered control nor the -1 of a disabled one, so a page that
    // never ran cannot pass for one that did.
    int firstIndex = -2;
    int secondIndex = -2;
};

constexpr Rectangle kFirstButton{20, 20, 120, 36};
constexpr Rectangle kSecondButton{20, 64, 120, 36};
constexpr Rectangle kTitle{160, 20, 140, 24};
// Right of the window's middle, where an arrow cursor could stand if the pointer rested there.
constexpr Rectangle kParagraph{182, 60, 130, 80};
constexpr Rectangle kPicture{20, 120, 100, 100};
constexpr Color kButtonFill{70, 90, 140, 255};
constexpr Color kDisabledFill{50, 50, 60, 255};

// Each button is registered first, because its index is needed to ask whether an accept was meant
// for it. Pointer and accept lead to the same click and the same sound, and EndFrame closes the
// page after the last control.
PageResult DrawPage(Texture picture) {
    PageResult r;
    r.firstIndex = ui::RegisterMenuControl(kFirstButton, true, false);
    ui::DrawSdfBox(kFirstButton, Box(kButtonFill, 6), false);
    // Size 30 is asked for in a box 24 high, so the fitting has to act on the height.
    ui::DrawMenuTextFitted("Jouer", Rectangle{kFirstButton.x + 10, kFirstButton.y + 6, 100, 24}, 30, WHITE, true);
    r.firstClicked = ui::IsWidgetClicked(kFirstButton) || ui::MenuControlAccepted(r.firstIndex);
    if (r.firstClicked) ui::PlayUiClick();
    r.secondIndex = ui::RegisterMenuControl(kSecondButton, false, false);
    ui::DrawSdfBox(kSecondButton, Box(kDisabledFill, 6), false);
    ui::DrawMenuTextFitted("Quitter", Rectangle{kSecondButton.x + 10, kSecondButton.y + 6, 100, 24}, 30, GRAY, true);
    ui::DrawMenuTextFitted("Entraînement du grappin", kTitle, 40, WHITE, true);
    ui::MenuParagraph("Accroche le grappin aux parois puis relâche au sommet de la courbe pour gagner de la vitesse.",
                      kParagraph, 16, WHITE);
    ui::DrawMenuIllustration(picture, Rectangle{0, 0, 200, 100}, kPicture, 12, WHITE);
    ui::EndFrame();
    return r;
}

// Counts pixels by their red channel alone. White text passes the default of 120, while the button
// fills, with red 70 and 50, and the black background do not.
int LitIn(const Image& shot, Rectangle r, int threshold = 120) {
    int lit = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); y++) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); x++) lit += PixelAt(shot, x, y).r > threshold;
    }
    return lit;
}

TEST_P(UiShaders, AMenuPageDrawsEachPieceWhereItsRectangleSays) {
    ri::RenderAssets& assets = ri::GetRenderState().assets;
    assets.mainMenu.bodyFont = LoadFontEx(kRegularFace, 64, nullptr, 0);
    assets.mainMenu.titleFont = LoadFontEx(kBoldFace, 64, nullptr, 0);
    ASSERT_NE(assets.mainMenu.bodyFont.texture.id, 0u);
    ASSERT_NE(assets.mainMenu.titleFont.texture.id, 0u);

    ui::UiDrawRecorder recorder;
    ui::SetUiDrawRecorder(&recorder);
    // A reference to the global context, so the assignments further down change what the page
    // reads.
    ui::FrameContext& frame = ui::GetFrameContext();
    PageResult result;
    Image shot = Frame([&] { result = DrawPage(picture); });
    // The enabled button takes the first index; the disabled one gets -1 and uses none up.
    EXPECT_EQ(result.firstIndex, 0);
    EXPECT_EQ(result.secondIndex, -1);
    EXPECT_FALSE(result.firstClicked);

    // The recorder saw both boxes with their fills and the texts at their fitted rectangles.
    const std::vector<ui::UiDrawRecord> boxes = recorder.OfKind(ui::UiDrawKind::Box);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rect.y, kFirstButton.y);
    EXPECT_TRUE(ColorNear(boxes[1].color, kDisabledFill, 0));
    const ui::UiDrawRecord* play = recorder.FindText("Jouer");
    // Stops here when the text was not recorded, since the lines below read through the pointer.
    ASSERT_NE(play, nullptr);
    EXPECT_FLOAT_EQ(play->rect.height, 24.0f) << "30 fitted into 24 high";
    EXPECT_FLOAT_EQ(play->rect.x, kFirstButton.x + 10);
    const ui::UiDrawRecord* title = recorder.FindText("Entraînement du grappin");
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->rect.x + title->rect.width, kTitle.x + kTitle.width + 0.5f) << "shrunk to the width";
    // Here the width is the tighter limit: the text shrinks below the box's 24 height, and the
    // next check expects it centred in the height left over.
    EXPECT_LT(title->rect.height, kTitle.height);
    EXPECT_NEAR(title->rect.y, kTitle.y + (kTitle.height - title->rect.height) / 2, 1e-3f);
    // Wrapped again with the page's own text, width and size, so that each line can be looked up
    // in the recorder by its exact string.
    const std::vector<std::string> lines = ui::WrapMenuParagraph(
        "Accroche le grappin aux parois puis relâche au sommet de la courbe pour gagner de la vitesse.",
        kParagraph.width, 16);
    ASSERT_GE(lines.size(), 4u);
    const size_t shown = 4;  // 16 + 3 × 20 = 76 fits in 80; a fifth line would end at 96
    for (size_t i = 0; i < lines.size(); i++) {
        const ui::UiDrawRecord* line = recorder.FindText(lines[i]);
        // Lines past the fourth must be absent altogether, not recorded and then clipped.
        EXPECT_EQ(line != nullptr, i < shown) << lines[i];
        if (line != nullptr) { EXPECT_NEAR(line->rect.y, kParagraph.y + 20.0f * (float)i, 1e-3f); }
    }

    // The pixels agree: fills inside the buttons, lit text in the title and
    // the paragraph's rows, nothing below the last shown row, the picture's middle.
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)kFirstButton.x + 112, (int)kFirstButton.y + 18), kButtonFill, 3));
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)kSecondButton.x + 112, (int)kSecondButton.y + 18), kDisabledFill, 3));
    EXPECT_GT(LitIn(shot, Rectangle{play->rect.x, play->rect.y, play->rect.width, play->rect.height}), 20);
    EXPECT_GT(LitIn(shot, kTitle), 20);
    for (size_t i = 0; i < shown; i++) {
        EXPECT_GT(LitIn(shot, Rectangle{kParagraph.x, kParagraph.y + 20.0f * (float)i, kParagraph.width, 16}), 10) << i;
    }
    // The 20 rows where a fifth line would stand. The lower threshold also catches the faint edge
    // pixels of a glyph.
    EXPECT_EQ(LitIn(shot, Rectangle{kParagraph.x, kParagraph.y + 80, kParagraph.width, 20}, 60), 0);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 70, 170), kMiddle, 6));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 22, 170), kMiddle, 6)) << "covered: the red quarter is cropped away";
    // About 2.5 pixels in on each axis makes 5, inside the 12-pixel cut.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 22, 122), BLACK)) << "a cut corner";
    UnloadImage(shot);

    // A click on the first button: pressed and released inside it.
    recorder = ui::UiDrawRecorder{};
    // The release is written straight into the context instead of passing through BeginFrame. Both
    // the press origin and the release point have to be in the button, and (40, 30) is within x 20
    // to 140 and y 20 to 56.
    frame.released = true;
    frame.pressOrigin = frame.releasePoint = frame.position = Vector2{40, 30};
    // Numbering starts over, so the first button is index 0 again.
    ui::MenuInteractionState().controlCount = 0;
    Image clicked = Frame([&] { result = DrawPage(picture); });
    EXPECT_TRUE(result.firstClicked);
    // The page plays the sound once for the click; the disabled button adds none.
    EXPECT_EQ(recorder.clicks, 1);
    UnloadImage(clicked);
    // An accept through the shown focus, and none on the disabled button.
    recorder = ui::UiDrawRecorder{};
    // Clears the pointer's release, so the accept is the only way left for the button to be
    // clicked.
    frame = ui::FrameContext{};
    ui::MenuInteraction& m = ui::MenuInteractionState();
    m.controlCount = 0;
    // Index 0 is the first button's, given when the page registers it; the focus is marked as
    // shown along with the accept.
    m.focusIndex = 0;
    m.focusShown = true;
    m.accepted = true;
    Image accepted = Frame([&] { result = DrawPage(picture); });
    EXPECT_TRUE(result.firstClicked);
    EXPECT_EQ(recorder.clicks, 1);
    UnloadImage(accepted);
}

// The parameter is true for the fallback, and the name generator puts the mode in the test's name
// so a failure shows which path broke.
INSTANTIATE_TEST_SUITE_P(ShaderAndFallback, UiShaders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fallback" : "Shader"; });

// The surface shader is tried only once a window exists.
class UiShadersBeforeTheWindow : public WindowTest {
protected:
    void SetUp() override { CloseSharedWindow(); }  // one an earlier test of the program left open
    void TearDown() override {
        // Unloaded while the window the test opened still exists, before the base teardown.
        ui::UnloadBoxShader();
        WindowTest::TearDown();
    }
};

TEST_F(UiShadersBeforeTheWindow, TheSurfaceShaderIsNotReadyBeforeTheWindowAndIsTriedAgain) {
    ASSERT_FALSE(IsWindowReady());
    EXPECT_FALSE(ui::IsUiSurfaceShaderReady());
    EXPECT_FALSE(ui::detail::SurfaceShader().attempted) << "no attempt is spent without a window";
    // Opened in the middle of the test on purpose: the same question asked before and after shows
    // that the early refusal was not remembered.
    WindowTest::SetUp();
    EXPECT_TRUE(ui::IsUiSurfaceShaderReady());
    // A uniform that is not found has location -1, so 0 or more shows that the linked program
    // really has this one.
    EXPECT_GE(ui::detail::SurfaceShader().locations[ui::detail::kUvRect], 0);
}

}  // namespace
}  // namespace zm_test

// The guidance card, its controls, the markers, the pits' shading and the
// transition in real windows under a private Xvfb: a robot stepped by the
// simulation stands where the camera looks, and the pixels are probed where
// the card's layout and the markers' geometry put them.

#include <algorithm>
#include <array>
#include <deque>
#include <cmath>
#include <vector>

#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/tutorial_assets.h"
#include "infra/render/state/render_state.h"
#include "infra/rhi/gl_queries.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "infra/ui/setup/tutorial_screen.h"
#include "tests/build_paths.h"
#include "tests/tutorial_screens/tutorial_views.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_tutorial_test {
namespace {

namespace ui = infra::ui;
namespace d = infra::ui::detail;
using application::client::TutorialView;
using zm_test::PixelAt;

// The world colour has three distinct, mid-range channels, so a blend over it differs from one
// over black or white, and a swapped channel shows up as well.
constexpr Color kWorld{70, 130, 90, 255};
constexpr Color kWhiteBg{255, 255, 255, 255};
// The alpha of 247 is not applied by Over, which reads only red, green and blue; callers pass
// 247/255 themselves, scaled by 0.6 for the translucent card.
constexpr Color kCardFill{8, 18, 30, 247};

// Everything owned: the lesson's own card, not its pick-up.
TutorialView OwnedLesson(uint8_t lesson) {
    TutorialView v = LessonView(lesson);
    // Seven sets the three bits 1, 2 and 4, the same ones the marker test uses for missing pieces,
    // so no piece is left to pick up.
    v.state.equipment = 7;
    // From lesson 3 on the view also carries a goal and a record, which show as the marks
    // "OBJECTIF 300" and "RECORD 100". Lessons 0 to 2 keep the heights that LessonView gave them.
    if (lesson >= 3) {
        v.requiredHeight = 300.0f;
        v.state.bestHeight = 100.0f;
    }
    return v;
}

// Index 0 is red and 1 is green; any other index gives blue, so callers keep to 0, 1 and 2.
int Channel(Color c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

::testing::AssertionResult Near(Color got, std::array<float, 3> want, int tolerance, int x, int y) {
    for (int i = 0; i < 3; ++i) {
        // The tolerance is inclusive and applies to each channel on its own; alpha is not
        // compared. The expected value stays a float, so a blend of 9.9 is not rounded before the
        // comparison.
        if (std::fabs(static_cast<float>(Channel(got, i)) - want[static_cast<size_t>(i)]) > static_cast<float>(tolerance)) {
            return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got (" << int(got.r) << ","
                                                 << int(got.g) << "," << int(got.b) << ") expected (" << want[0] << ","
                                                 << want[1] << "," << want[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A colour of alpha a over a background.
std::array<float, 3> Over(Color top, float a, Color under) {
    std::array<float, 3> out{};
    // Plain source-over blending with the alpha given apart from the colour. The card fill at
    // 247/255 over kWorld gives about (9.9, 21.5, 31.9): for red, 0.969 × 8 + 0.031 × 70.
    for (int i = 0; i < 3; ++i) out[static_cast<size_t>(i)] = a * Channel(top, i) + (1.0f - a) * Channel(under, i);
    return out;
}

// One robot stepped a few ticks by the simulation, falling freely.
struct SteppedRobot {
    core::GameState state = core::CreateGameState();
    SteppedRobot() {
        state.world->SpawnPlayerEntity(0, "Moi", core::Vec2{120.0f, -40.0f});
        const core::InputTable inputs{};
        // Four steps of 0.02 s with an empty input table, so the position comes out of 0.08 s of
        // simulation and differs from the spawn point; tests must read it through Position().
        for (int i = 0; i < 4; ++i) core::UpdatePhysics(state, 0.02f, inputs);
    }
    // Dereferences the lookup without a check, which relies on the constructor having spawned
    // player 0.
    core::Vec2 Position() const { return state.world->TryGetPlayerPosition(0)->value; }
};

// Shared fixture for the window tests. SetUp opens no window: a test calls Open with the size it
// needs, may Close and open another, and TearDown closes whatever is left. Captured images outlive
// Close and are freed last.
class TutorialScreens : public zm_test::UiTest {
protected:
    void SetUp() override { SetTraceLogLevel(LOG_WARNING); }
    void TearDown() override {
        // The drawing code holds a plain pointer to the recorder, which is a member of this
        // fixture, so it is detached before the fixture dies. The forced layer failure is global
        // too and would otherwise leak into the next test.
        ui::SetUiDrawRecorder(nullptr);
        d::FailGuidanceLayerForTests(false);
        Close();
        for (Image& shot : shots_) UnloadImage(shot);
    }
    // Everything the test put on the window's context is released; the window stays.
    void Close() {
        infra::render_internal::UnloadTutorialAssets(infra::render_internal::GetRenderState().assets.tutorial);
        ui::UnloadTutorialGuidance();
        UiTest::TearDown();
    }
    // The ASSERT macros return from the enclosing function, so this one has to be void. W and H
    // are set once the real window size is confirmed, because the expected positions are computed
    // from them.
    void Open(int w, int h) {
        ASSERT_TRUE(zm_test::OpenSharedWindow(w, h, "tutorial"));
        ASSERT_EQ(GetScreenWidth(), w);
        ASSERT_EQ(GetScreenHeight(), h);
        W = static_cast<float>(w);
        H = static_cast<float>(h);
    }
    template <typename Draw>
    const Image& Shot(Color background, Draw draw) {
        BeginDrawing();
        ClearBackground(background);
        draw();
        // The capture must come before EndDrawing, which swaps the buffers; here the frame just
        // drawn can still be read back. The image stays owned by shots_, so callers keep a
        // reference and never unload it.
        shots_.push_back(Capture());
        EndDrawing();
        return shots_.back();
    }
    // The camera keeps the robot at the screen centre.
    Camera2D CameraOn(core::Vec2 p) const { return Camera2D{Vector2{W / 2.0f, H / 2.0f}, Vector2{p.x, p.y}, 0.0f, 1.0f}; }

    float W = 0.0f, H = 0.0f;
    std::deque<Image> shots_;  // references stay valid as shots are added
    ui::UiDrawRecorder recorder;
};

// These empty subclasses share the fixture; googletest takes the class name as the suite name, so
// each group can be filtered and reported separately.
class GuidanceCardWindow : public TutorialScreens {};
class TutorialControlsWindow : public TutorialScreens {};
class TutorialIllustrationsWindow : public TutorialScreens {};
class TutorialTransitionWindow : public TutorialScreens {};

// Where the first control of a lesson's row begins.
float FirstControlLeft(const TutorialView& v, const d::GuidanceLayout& l, float x) {
    const float k = l.key_height;
    // The key grows with its legend plus 24 pixels of padding but never gets narrower than 2.75
    // times its height, which is 143 for a key 52 high.
    const float kw = std::round(std::max(ui::MeasureUiText(ui::tutorial_draw::Legend(v.jumpLabel).c_str(), 20.0f).x + 24.0f,
                                         2.75f * k));
    const float mw = d::MovementWidth(v, k);
    switch (v.kind) {
        case 0: return std::round(x + (l.width - mw - kw - 48.0f) / 2.0f);
        case 1: return std::round(x + (l.width - 2.0f * kw - 48.0f) / 2.0f);
        case 3: {
            const float fw = d::ActionControlWidth(v.fireLabel, v.fireMouseButton, k);
            return std::round(x + (l.width - kw - 45.0f - fw) / 2.0f);
        }
        // Lessons 2 and 4 start their row at the card's left margin instead of centring it.
        default: return std::round(x + l.margin);
    }
}

// The face colour at the first control's left edge, halfway (keys) or
// three quarters (the mouse, below its buttons) down, at time 0.
Color FirstControlFace(uint8_t lesson) {
    if (lesson == 1) return Color{175, 255, 243, 255};  // the first jump is pressed
    if (lesson == 2 || lesson == 4) return Color{241, 247, 250, 255};
    return Color{244, 248, 250, 255};
}

// Draws each lesson's card four times: opaque over the world colour, over black, over white, and
// with a body behind it. The first three give the expected values for the fourth, so the
// translucent layer is checked against the opaque drawing itself.
TEST_F(GuidanceCardWindow, GuidanceCardOfEveryLessonOpaqueAndThroughItsLayer) {
    for (const std::array<int, 2> size : {std::array<int, 2>{1280, 720}, std::array<int, 2>{800, 500}}) {
        Open(size[0], size[1]);
        const SteppedRobot robot;
        const core::Vec2 p = robot.Position();
        const Camera2D camera = CameraOn(p);
        for (uint8_t lesson = 0; lesson < 5; ++lesson) {
            SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1] << " lesson " << int(lesson));
            TutorialView v = OwnedLesson(lesson);
            const d::GuidanceLayout l = d::Layout(v, W, H);
            ASSERT_GT(l.width, 0.0f);
            // The card stands centred on the robot, which is therefore behind it.
            v.cardAnchor = core::Vec2{p.x, p.y + l.height / 2.0f};
            const float x = std::round(W / 2.0f - l.width / 2.0f);
            // The rounding matches the card's snapping to whole pixels; the title's recorded
            // position below is compared exactly with this origin.
            const float y = std::round(H / 2.0f + l.height / 2.0f - l.height);

            // The recorder is attached for the opaque shot alone, so FindText cannot return a
            // title from one of the later draws.
            ui::SetUiDrawRecorder(&recorder);
            recorder.draws.clear();
            // A null body means nothing is behind the card, and it is drawn opaque. The shot taken
            // with &p further down takes the translucent path.
            const Image& opaque = Shot(kWorld, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, nullptr); });
            ui::SetUiDrawRecorder(nullptr);
            EXPECT_FALSE(d::GuidanceCardWasTranslucent());
            const ui::UiDrawRecord* title = recorder.FindText(l.title);
            // The title record is dereferenced from here on, so a missing title must end the test.
            ASSERT_NE(title, nullptr);
            EXPECT_FLOAT_EQ(title->rect.x, x + l.margin);
            EXPECT_FLOAT_EQ(title->rect.y, y + l.margin);
            const Image& overBlack = Shot(BLACK, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, nullptr); });
            const Image& overWhite = Shot(kWhiteBg, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, nullptr); });
            const Image& behind = Shot(kWorld, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, &p); });
            EXPECT_TRUE(d::GuidanceCardWasTranslucent());

            // Title, fill, shadow and the row's first control, opaque and at 60 %.
            const float rowTop = std::round(y + l.margin + l.title_size + 7.0f +
                                            static_cast<float>(l.lines.size()) * (l.text_size + 4.0f) + 10.0f);
            const float left = FirstControlLeft(v, l, x);
            const bool mouse = lesson == 2 || lesson == 4;
            // Five pixels in from the control's left edge lands on its face, past the border and
            // clear of the legend.
            const int faceX = static_cast<int>(left + 5.0f);
            const int faceY = static_cast<int>(rowTop + (mouse ? 0.75f : 0.5f) * l.key_height);
            const int fillX = static_cast<int>(x + l.width - 6.0f), fillY = static_cast<int>(y + l.height / 2.0f);
            // Two pixels below the card's bottom edge is shadow alone, black at 95/255; the
            // translucent layer scales that alpha by 0.6 like the rest.
            const int shadowX = static_cast<int>(x + l.width / 2.0f), shadowY = static_cast<int>(y + l.height + 2.0f);
            const Color face = FirstControlFace(lesson);
            const std::array<float, 3> fill = Over(kCardFill, 247.0f / 255.0f, kWorld);
            EXPECT_TRUE(Near(PixelAt(opaque, fillX, fillY), fill, 3, fillX, fillY));
            EXPECT_TRUE(Near(PixelAt(opaque, shadowX, shadowY), Over(BLACK, 95.0f / 255.0f, kWorld), 3, shadowX, shadowY));
            EXPECT_TRUE(Near(PixelAt(opaque, faceX, faceY), Over(face, 1.0f, kWorld), 4, faceX, faceY));
            EXPECT_TRUE(Near(PixelAt(behind, fillX, fillY), Over(kCardFill, 0.6f * 247.0f / 255.0f, kWorld), 4, fillX, fillY));
            EXPECT_TRUE(Near(PixelAt(behind, shadowX, shadowY), Over(BLACK, 0.6f * 95.0f / 255.0f, kWorld), 4, shadowX,
                             shadowY));
            EXPECT_TRUE(Near(PixelAt(behind, faceX, faceY), Over(face, 0.6f, kWorld), 4, faceX, faceY));
            int lit = 0;
            for (int ty = static_cast<int>(y + l.margin); ty < static_cast<int>(y + l.margin + l.title_size); ++ty) {
                for (int tx = static_cast<int>(title->rect.x); tx < static_cast<int>(title->rect.x + title->rect.width); ++tx) {
                    // Counts pixels that are bright in both shots. A letter with red 240 is still
                    // 0.6 × 240 + 0.4 × 70 = 172 at 60 %, whereas the bare fill comes to about 34,
                    // so the threshold of 150 separates them.
                    if (PixelAt(opaque, tx, ty).r > 200 && PixelAt(behind, tx, ty).r > 150) ++lit;
                }
            }
            EXPECT_GT(lit, 40) << "the title's letters";
            const int aboveY = static_cast<int>(y - 6.0f);
            // Above the card the world must come through untouched, which shows that the layer
            // adds nothing outside the card and its shadow.
            EXPECT_TRUE(Near(PixelAt(behind, shadowX, aboveY), Over(kWorld, 1.0f, kWorld), 1, shadowX, aboveY));

            // Over the whole card, the layer is the opaque card at 60 % as one flat piece.
            int checked = 0;
            // Goes five rows past the card's bottom to take in the shadow. The uneven steps of 7
            // and 11 spread the samples over text, fill and controls without reading every pixel.
            for (int py = static_cast<int>(y); py < static_cast<int>(y + l.height + 5.0f); py += 7) {
                for (int px = static_cast<int>(x); px < static_cast<int>(x + l.width); px += 11) {
                    const Color premultiplied = PixelAt(overBlack, px, py);
                    const Color white = PixelAt(overWhite, px, py);
                    // Over black a pixel reads a × C, over white a × C + (1 − a) × 255, so their
                    // difference gives the coverage a. For the fill, green reads about 17 and 25,
                    // hence a = 1 − 8 / 255 = 0.969.
                    const float alpha = 1.0f - static_cast<float>(white.g - premultiplied.g) / 255.0f;
                    std::array<float, 3> want{};
                    for (int i = 0; i < 3; ++i) {
                        // The black shot is already multiplied by its coverage, so it is scaled by
                        // 0.6 alone. With the fill's green of 17 and a = 0.969 this gives 10.2 +
                        // 0.419 × 130, about 64.6. Parts blended one by one at 60 % would show
                        // through each other and miss this value.
                        want[static_cast<size_t>(i)] = 0.6f * Channel(premultiplied, i) + (1.0f - 0.6f * alpha) * Channel(kWorld, i);
                    }
                    // ASSERT stops at the first wrong pixel; a broken layer would otherwise report
                    // hundreds of them.
                    ASSERT_TRUE(Near(PixelAt(behind, px, py), want, 5, px, py));
                    ++checked;
                }
            }
            // Guards against a card so small that the loops hardly run and the comparison passes
            // on nothing.
            EXPECT_GT(checked, 500);
        }
        Close();
    }
}

// One snapshot of the GL state that the layer pass could disturb. The test compares it field by
// field, so a failure names the piece of state that changed.
struct GlReadings {
    int framebuffer = 0;
    std::array<int, 4> viewport{}, scissor{};
    std::array<int, 6> blend{};
    int program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = 0, texture0 = 0;
    std::array<float, 4> clear{};
    bool scissorOn = false, blendOn = false, depthOn = false, cullOn = false;
    bool operator==(const GlReadings&) const = default;
};

GlReadings ReadGl() {
    namespace gl = infra::rhi::gl;
    GlReadings r;
    gl::GetIntegerv(0x8CA6, &r.framebuffer);
    // The viewport and the scissor box are four integers each, written straight into the arrays,
    // so those sizes must not shrink. The same holds for the four floats of the clear colour.
    gl::GetIntegerv(0x0BA2, r.viewport.data());
    gl::GetIntegerv(0x0C10, r.scissor.data());
    const unsigned blend[6] = {0x80C9, 0x80C8, 0x80CB, 0x80CA, 0x8009, 0x883D};
    for (int i = 0; i < 6; ++i) gl::GetIntegerv(blend[i], &r.blend[static_cast<size_t>(i)]);
    gl::GetIntegerv(0x8B8D, &r.program);
    gl::GetIntegerv(0x85B5, &r.vertexArray);
    gl::GetIntegerv(0x8894, &r.arrayBuffer);
    gl::GetIntegerv(0x84E0, &r.activeTexture);
    gl::GetIntegerv(0x8069, &r.texture0);  // the active unit is unit 0 here
    gl::GetFloatv(0x0C22, r.clear.data());
    r.scissorOn = gl::IsEnabled(0x0C11);
    r.blendOn = gl::IsEnabled(0x0BE2);
    r.depthOn = gl::IsEnabled(0x0B71);
    r.cullOn = gl::IsEnabled(0x0B44);
    return r;
}

// Sets GL state to unusual values, draws a translucent card in between two readings, and expects
// them to be equal. State left at its defaults would hide a pass that resets it instead of
// restoring it.
TEST_F(GuidanceCardWindow, TheLayerPassLeavesTheGlStateAsItFoundIt) {
    Open(1280, 720);
    const SteppedRobot robot;
    const core::Vec2 p = robot.Position();
    TutorialView v = OwnedLesson(0);  // no height marks drawn after the card
    v.cardAnchor = core::Vec2{p.x, p.y + 100.0f};
    Image pixel = GenImageColor(4, 4, RED);
    const Texture2D texture = LoadTextureFromImage(pixel);
    UnloadImage(pixel);
    const unsigned vao = rlLoadVertexArray();
    // The buffer's content is never drawn; it exists to give the test a real buffer name of its
    // own to bind.
    const float data[6] = {};
    const unsigned buffer = rlLoadVertexBuffer(data, sizeof data, false);
    rlDisableVertexArray();

    BeginDrawing();
    ClearBackground(kWorld);
    // Flushes what raylib has batched so far, so that no earlier drawing is submitted under the
    // state set below.
    rlDrawRenderBatchActive();
    rlScissor(5, 6, 1200, 700);
    rlEnableScissorTest();
    // The factors are merely stored by rlgl; the blend mode set on the next line applies them, so
    // the order matters.
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE, RL_FUNC_ADD, RL_FUNC_ADD);
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    infra::rhi::gl::ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    rlEnableDepthTest();
    rlEnableBackfaceCulling();
    rlActiveTextureSlot(0);
    rlEnableTexture(texture.id);
    rlEnableVertexArray(vao);
    rlEnableVertexBuffer(buffer);
    // Nothing but the card's drawing may stand between the two readings, or a difference could
    // come from the test itself.
    const GlReadings before = ReadGl();
    ui::DrawTutorialGuidance(v, CameraOn(p), 1.25f, &p);
    const GlReadings after = ReadGl();
    // Without this, the test would pass just as well if the card had been drawn opaque and the
    // layer never used.
    EXPECT_TRUE(d::GuidanceCardWasTranslucent());
    EXPECT_EQ(before.framebuffer, after.framebuffer);
    EXPECT_EQ(before.viewport, after.viewport);
    EXPECT_EQ(before.scissor, after.scissor);
    EXPECT_EQ(before.blend, after.blend);
    EXPECT_EQ(before.program, after.program);
    EXPECT_EQ(before.vertexArray, after.vertexArray);
    EXPECT_EQ(before.arrayBuffer, after.arrayBuffer);
    EXPECT_EQ(before.activeTexture, after.activeTexture);
    EXPECT_EQ(before.texture0, after.texture0);
    EXPECT_EQ(before.clear, after.clear);
    EXPECT_EQ(before.scissorOn, after.scissorOn);
    EXPECT_EQ(before.blendOn, after.blendOn);
    EXPECT_EQ(before.depthOn, after.depthOn);
    EXPECT_EQ(before.cullOn, after.cullOn);
    // Readings that always returned zero would compare equal as well. Matching two of them with
    // the names bound above proves that they are real.
    EXPECT_EQ(before.vertexArray, static_cast<int>(vao)) << "the readings saw the state the test set";
    EXPECT_EQ(before.texture0, static_cast<int>(texture.id));
    // The state is put back before EndDrawing, which flushes the last batch, and before the
    // objects are deleted. The window is shared, so leftovers would reach later tests too.
    rlDisableVertexArray();
    rlDisableVertexBuffer();
    rlDisableTexture();
    rlDisableScissorTest();
    rlDisableDepthTest();
    rlSetBlendMode(RL_BLEND_ALPHA);
    EndDrawing();
    rlUnloadVertexArray(vao);
    rlUnloadVertexBuffer(buffer);
    UnloadTexture(texture);
}

TEST_F(GuidanceCardWindow, WithoutAValidTimeTheRowsStartFromTheirFirstPhase) {
    Open(1280, 720);
    const Camera2D camera{Vector2{640.0f, 360.0f}, Vector2{0.0f, 0.0f}, 0.0f, 1.0f};
    // Counts recorded boxes by exact red, green and blue; alpha is ignored.
    const auto count = [&](Color c) {
        int n = 0;
        for (const ui::UiDrawRecord& r : recorder.OfKind(ui::UiDrawKind::Box)) n += r.color.r == c.r && r.color.g == c.g && r.color.b == c.b;
        return n;
    };
    const Color litCap{126, 239, 226, 255}, pressedButton{93, 223, 211, 255};
    const struct {
        uint8_t lesson;
        float time;
        int litCaps, pressedButtons;
    } cases[] = {
        {0, 0.0f, 1, 0},   // the movement pair's second key lit, the jump key not
        {0, NAN, 1, 0},
        {0, -3.0f, 1, 0},
        {0, 2.3f, 1, 0},   // phase 0.64: the jump key lit, the movement pair not
        {4, NAN, 0, 0},    // the fire control unlit
        {4, 0.3f, 0, 1},   // phase 0.056: the fire button pressed
    };
    ui::SetUiDrawRecorder(&recorder);
    for (const auto& c : cases) {
        TutorialView v = OwnedLesson(c.lesson);
        v.cardAnchor = core::Vec2{0.0f, 200.0f};
        recorder.draws.clear();
        Shot(BLACK, [&] { ui::DrawTutorialGuidance(v, camera, c.time, nullptr); });
        EXPECT_EQ(count(litCap), c.litCaps) << int(c.lesson) << " at " << c.time;
        EXPECT_EQ(count(pressedButton), c.pressedButtons) << int(c.lesson) << " at " << c.time;
    }
    // At phase 0.64 the lit cap is the jump key's, the wide one.
    TutorialView v = OwnedLesson(0);
    v.cardAnchor = core::Vec2{0.0f, 200.0f};
    recorder.draws.clear();
    Shot(BLACK, [&] { ui::DrawTutorialGuidance(v, camera, 2.3f, nullptr); });
    for (const ui::UiDrawRecord& r : recorder.OfKind(ui::UiDrawKind::Box)) {
        // The counts alone cannot tell which cap is lit, but the width can: the jump key is at
        // least 143 wide at a height of 52, with half a pixel allowed for rounding.
        if (r.color.r == litCap.r && r.color.g == litCap.g) { EXPECT_GE(r.rect.width, 2.75f * 52.0f - 0.5f); }
    }
}

// A layer failure is remembered: after one failed try the card stays opaque even when the layer
// would work again, until UnloadTutorialGuidance clears that memory.
TEST_F(GuidanceCardWindow, AFailedLayerKeepsTheCardOpaqueUntilUnload) {
    Open(800, 500);
    const SteppedRobot robot;
    const core::Vec2 p = robot.Position();
    TutorialView v = OwnedLesson(0);
    v.cardAnchor = core::Vec2{p.x, p.y + 60.0f};
    const Camera2D camera = CameraOn(p);
    // Draws a frame with the robot behind the card and returns how it was drawn; the flag
    // describes the latest draw, so it is read right after it.
    const auto translucent = [&] {
        Shot(kWorld, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, &p); });
        return d::GuidanceCardWasTranslucent();
    };
    d::FailGuidanceLayerForTests(true);
    EXPECT_FALSE(translucent());
    d::FailGuidanceLayerForTests(false);
    EXPECT_FALSE(translucent()) << "not tried again";
    EXPECT_FALSE(translucent());
    ui::UnloadTutorialGuidance();
    EXPECT_TRUE(translucent());
    // A body box that only touches the shadow's lower edge still makes it translucent.
    const d::GuidanceLayout l = d::Layout(v, W, H);
    // The card's bottom as drawn, after snapping its top to a whole pixel, plus 5 for the shadow.
    // With a height of 150 the top is round(310 − 150) = 160 and this edge is 315.
    const float cardBottom = std::round(H / 2.0f + 60.0f - l.height) + l.height + 5.0f;
    // Converts the row back to world units around p and moves 28 further down, so the top of the
    // body meets the shadow's edge. With the edge at 315 the body's centre is on row 343; one unit
    // lower, the card must be opaque again.
    const core::Vec2 touching{p.x, p.y + (cardBottom - H / 2.0f) + 28.0f};
    Shot(kWorld, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, &touching); });
    EXPECT_TRUE(d::GuidanceCardWasTranslucent());
    const core::Vec2 below{touching.x, touching.y + 1.0f};
    Shot(kWorld, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, &below); });
    EXPECT_FALSE(d::GuidanceCardWasTranslucent());
}

// Separates three cases: a window too narrow for a card draws nothing at all, a card off screen
// still leaves the height marks, and a completed course shows neither.
TEST_F(GuidanceCardWindow, NothingOnANarrowWindowAndMarksWithoutAnOffScreenCard) {
    Open(223, 400);
    TutorialView v = OwnedLesson(3);
    v.entranceY = 0.0f;
    const Camera2D camera{Vector2{111.0f, 200.0f}, Vector2{0.0f, 0.0f}, 0.0f, 1.0f};
    ui::SetUiDrawRecorder(&recorder);
    Shot(BLACK, [&] { ui::DrawTutorialGuidance(v, camera, 0.0f, nullptr); });
    EXPECT_TRUE(recorder.draws.empty()) << "no card and no marks";
    Close();

    Open(800, 500);
    recorder.draws.clear();
    // The anchor lands at column 5400 of an 800-pixel window, so the card is out of view while the
    // marks, which do not depend on it, remain.
    v.cardAnchor = core::Vec2{5000.0f, 0.0f};
    const Camera2D centred{Vector2{400.0f, 250.0f}, Vector2{0.0f, 0.0f}, 0.0f, 1.0f};
    Shot(BLACK, [&] { ui::DrawTutorialGuidance(v, centred, 0.0f, nullptr); });
    EXPECT_EQ(recorder.FindText(d::Layout(v, W, H).title), nullptr);
    EXPECT_NE(recorder.FindText("OBJECTIF 300"), nullptr);
    EXPECT_NE(recorder.FindText("RECORD 100"), nullptr);
    v.state.phase = application::tutorial::kPhaseCompleted;
    recorder.draws.clear();
    Shot(BLACK, [&] { ui::DrawTutorialGuidance(v, centred, 0.0f, nullptr); });
    EXPECT_TRUE(recorder.draws.empty()) << "a completed course shows no card";
}

// Calls the control functions directly at fixed positions, so the expected boxes can be worked out
// from the arguments alone.
TEST_F(TutorialControlsWindow, MouseAndMovementLightTheirButtonOrKey) {
    Open(800, 500);
    ui::SetUiDrawRecorder(&recorder);
    const Color pressed{93, 223, 211, 255};
    // Returns the first pressed box or null. The pointer goes into recorder.draws, so it must be
    // used before the next clear.
    const auto pressedBox = [&]() -> const ui::UiDrawRecord* {
        for (const ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == ui::UiDrawKind::Box && r.color.r == pressed.r && r.color.g == pressed.g && r.color.b == pressed.b) {
                return &r;
            }
        }
        return nullptr;
    };
    // Here mw is the width of the drawn mouse and s the height of its buttons, 24.5. The left
    // button is then round(17 − 6) = 11 wide and round(19.5) = 20 high.
    const float h = 50.0f, mw = 34.0f, s = 0.49f * 50.0f;
    const struct {
        int button;
        Rectangle box;
    } cases[] = {
        {0, {105.0f, 25.0f, std::round(mw / 2 - 6), std::round(s - 5)}},
        {1, {std::round(100 + mw / 2 + 1), 25.0f, std::round(mw / 2 - 6), std::round(s - 5)}},
        {2, {std::round(100 + 0.4f * mw), 29.0f, std::round(0.2f * mw), std::round(s - 9)}},  // the wheel area
    };
    for (const auto& c : cases) {
        recorder.draws.clear();
        // The label stays the same in all three cases, so the box that lights up follows from the
        // button number and not from the text.
        Shot(BLACK, [&] { d::ActionControl("[Mouse Middle]", c.button, 100.0f, 20.0f, h, true); });
        const ui::UiDrawRecord* box = pressedBox();
        ASSERT_NE(box, nullptr) << c.button;
        EXPECT_FLOAT_EQ(box->rect.x, c.box.x) << c.button;
        EXPECT_FLOAT_EQ(box->rect.y, c.box.y) << c.button;
        EXPECT_FLOAT_EQ(box->rect.width, c.box.width) << c.button;
        EXPECT_FLOAT_EQ(box->rect.height, c.box.height) << c.button;
        recorder.draws.clear();
        // The same control in its released state must contain no pressed box, which shows that the
        // colour is tied to the last argument.
        Shot(BLACK, [&] { d::ActionControl("[Mouse Middle]", c.button, 100.0f, 20.0f, h, false); });
        EXPECT_EQ(pressedBox(), nullptr);
    }
    // One movement key under the gamepad never lights; two keys light the second.
    const Color litCap{126, 239, 226, 255};
    const auto litCaps = [&] {
        int n = 0;
        for (const ui::UiDrawRecord& r : recorder.OfKind(ui::UiDrawKind::Box)) n += r.color.r == litCap.r && r.color.g == litCap.g;
        return n;
    };
    TutorialView v = OwnedLesson(0);
    recorder.draws.clear();
    Shot(BLACK, [&] { d::Movement(v, 10.0f, 10.0f, 52.0f, true); });
    EXPECT_EQ(litCaps(), 1);
    EXPECT_EQ(recorder.draws.size(), 2u * 5u) << "two keys of four boxes and a legend";
    v.gamepad = true;
    recorder.draws.clear();
    Shot(BLACK, [&] { d::Movement(v, 10.0f, 10.0f, 52.0f, true); });
    EXPECT_EQ(litCaps(), 0);
    // Under the gamepad the pair becomes a single key: four boxes and a legend, half the records
    // of the keyboard version.
    EXPECT_EQ(recorder.draws.size(), 5u);
}

TEST_F(TutorialIllustrationsWindow, ExamplesHighlightTheStepAndThePhase) {
    Open(800, 500);
    ui::SetUiDrawRecorder(&recorder);
    const char* labels[4] = {"1 SAUTE", "2 TIRE", "3 IMPACT", "4 MONTE"};
    const struct {
        float phase;
        // The phase is split into four equal quarters, and a boundary belongs to the step it
        // opens: 0.25 × 4 = 1 selects step 1, while 0.99 still gives step 3.
        int step;
    } cases[] = {{0.25f, 1}, {0.75f, 3}, {0.99f, 3}, {0.1f, 0}};
    for (const auto& c : cases) {
        recorder.draws.clear();
        Shot(BLACK, [&] { ui::tutorial_draw::RocketExample(Rectangle{20, 20, 560, 118}, c.phase); });
        for (int i = 0; i < 4; ++i) {
            const ui::UiDrawRecord* label = recorder.FindText(labels[i]);
            ASSERT_NE(label, nullptr);
            const bool current = label->color.r == d::kTutorialCyan.r && label->color.g == d::kTutorialCyan.g;
            // Checks all four labels, so a second highlighted step fails just like a missing one.
            EXPECT_EQ(current, i == c.step) << c.phase << " " << labels[i];
        }
    }
    // The boostnade: at 0.03 only the ground and the standing robot (three
    // boxes); at 0.9 the robot in its jump, without rockets or blasts.
    const Rectangle area{100, 100, 240, 72};
    // The ground line, 5 pixels above the area's bottom: 100 + 72 − 5 = 167. With no jump the
    // first box should then start at 167 − 14 − 7 = 146, and it rises by the height of the jump.
    const float G = area.y + area.height - 5.0f;
    for (const float phase : {0.03f, 0.9f}) {
        recorder.draws.clear();
        Shot(BLACK, [&] { ui::tutorial_draw::BoostnadeExample(area, phase); });
        const std::vector<ui::UiDrawRecord> boxes = recorder.OfKind(ui::UiDrawKind::Box);
        ASSERT_EQ(boxes.size(), 3u) << phase;
        const float jump = d::BoostnadeAt(phase, area.height).jump;
        EXPECT_FLOAT_EQ(boxes[0].rect.y, std::round(G - 14.0f - jump - 7.0f)) << phase;
    }
    // Makes sure the 0.9 case really is in the air; with a jump near zero it would check the same
    // picture as 0.03.
    EXPECT_GT(d::BoostnadeAt(0.9f, area.height).jump, 10.0f);
    recorder.draws.clear();
    Shot(BLACK, [&] { ui::tutorial_draw::BoostnadeExample(area, 0.7f); });
    EXPECT_GT(recorder.OfKind(ui::UiDrawKind::Box).size(), 3u) << "blasts and their discs";
}

// Lesson 3 in the world: a 1280 × 720 window looking at the world origin.
class TutorialWorld : public TutorialScreens {
protected:
    void SetUp() override {
        TutorialScreens::SetUp();
        Open(1280, 720);
        // Loaded after Open, because textures need the window's GL context; Close releases them
        // again.
        infra::render_internal::LoadTutorialAssetsFrom(infra::render_internal::GetRenderState().assets.tutorial,
                                                       ZM_SOURCE_DIR);
        view = OwnedLesson(3);
        // Bit 256 asks for the exit: the arrow test drops it and the arrow disappears, then keeps
        // it alone and the arrow returns.
        view.objectives = 256 | 2;
        view.exitZone = core::MapBounds{300.0f, -100.0f, 400.0f, 100.0f};
        view.entranceY = 200.0f;
        view.equipment = core::Vec2{-200.0f, 0.0f};
    }
    // Draws the markers from view as it stands at the call, so a test edits view and calls this
    // again for the next picture; earlier shots keep their pixels.
    const Image& World() {
        return Shot(BLACK, [&] {
            BeginMode2D(camera);
            ui::DrawTutorialMarkers(view);
            EndMode2D();
        });
    }
    Vector2 Screen(float x, float y) const { return GetWorldToScreen2D(Vector2{x, y}, camera); }
    TutorialView view;
    Camera2D camera{Vector2{640.0f, 360.0f}, Vector2{0.0f, 0.0f}, 0.0f, 1.0f};
};
class TutorialMarkersWorld : public TutorialWorld {};
class TutorialTransitionWorld : public TutorialWorld {};

TEST_F(TutorialMarkersWorld, TheExitArrowShowsOnlyOnceTheExitOpens) {
    // The arrow's shaft crosses its centre.
    const Vector2 arrow = Screen(300.0f + 25.0f, 200.0f - 160.0f);
    const Color arrowCyan{47, 233, 243, 255};
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(World(), (int)arrow.x, (int)arrow.y), BLACK, 2)) << "exit closed";
    // The changes to view add up from here on. The gate is open when the objective is removed
    // below, so the missing objective alone hides the arrow there.
    view.state.gateOpen = true;
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(World(), (int)arrow.x, (int)arrow.y), arrowCyan, 12));
    view.objectives = 2;
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(World(), (int)arrow.x, (int)arrow.y), BLACK, 2)) << "not asked for";
    view.objectives = 256;
    // Lesson 1 with the gate closed again: the condition on the gate belongs to lesson 3, so the
    // arrow shows.
    view.kind = 1;
    view.state.gateOpen = false;
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(World(), (int)arrow.x, (int)arrow.y), arrowCyan, 12))
        << "other lessons need no open exit";
}

TEST_F(TutorialMarkersWorld, EveryMissingPieceInOneCircle) {
    // A piece is marked when it is listed here and absent from state.equipment; setting equipment
    // to 7 further down removes the marker while this list stays the same.
    view.missingEquipment = 1 | 2 | 4;
    view.state.equipment = 0;
    const Image& shot = World();
    const Vector2 e = Screen(-200.0f, 0.0f);
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(shot, (int)e.x, (int)(e.y + 30)), d::kTutorialCyan, 8)) << "base line";
    // The three probes sit at distinct offsets from the marker's centre, pixel (440, 360), where
    // one piece's own colour must win over the overlapping drawings.
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(shot, (int)(e.x - 16), (int)(e.y - 3)), Color{121, 132, 158, 255}, 4))
        << "the launcher over the others";
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(shot, (int)(e.x + 19), (int)(e.y - 15)), Color{210, 222, 231, 255}, 8))
        << "the hook's claw";
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(shot, (int)(e.x - 4), (int)(e.y - 11)), Color{182, 165, 212, 255}, 4))
        << "the jetpack's tank";
    // The lambda runs at once, so equipment changes before this second shot is drawn; the first
    // shot has been checked by then.
    const Image& owned = [&]() -> const Image& {
        view.state.equipment = 7;
        return World();
    }();
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(owned, (int)e.x, (int)(e.y + 30)), BLACK, 2)) << "owned: no marker";
    // With the course completed the markers still show; with the tutorial finished they do not.
    view.state.equipment = 0;
    view.state.phase = application::tutorial::kPhaseCompleted;
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(World(), (int)e.x, (int)(e.y + 30)), d::kTutorialCyan, 8));
    view.state.phase = application::tutorial::kPhaseFinished;
    EXPECT_TRUE(zm_test::ColorNear(PixelAt(World(), (int)e.x, (int)(e.y + 30)), BLACK, 2));
}

TEST_F(TutorialTransitionWorld, AbyssGradientAndBlack) {
    // World y 0 is screen row 360, 200 is row 560.
    view.abyssTop = 0.0f;
    view.abyssBottom = 200.0f;
    // The red left when black of alpha a covers white. The other channels are unused, since the
    // checks below read red alone.
    const auto gray = [](float a) { return Color{(unsigned char)std::lround(255.0f * (1.0f - a)), 0, 0, 255}; };
    const Image& shot = Shot(kWhiteBg, [&] { ui::DrawTutorialAbyss(view, camera); });
    EXPECT_EQ(PixelAt(shot, 600, 300).r, 255) << "above the pit";
    // Rows are sampled at their centre: row 460 is 460.5 − 360 = 100.5 into a pit of 200, so a is
    // 0.5025 and red is 127.
    EXPECT_NEAR(PixelAt(shot, 600, 460).r, gray(100.5f / 200.0f).r, 3);
    // Taken near the left border to show that the shading spans the width; 40.5 / 200 leaves a red
    // of 203.
    EXPECT_NEAR(PixelAt(shot, 10, 400).r, gray(40.5f / 200.0f).r, 3);
    EXPECT_EQ(PixelAt(shot, 600, 600).r, 0) << "black below";
    view.abyssTop = 400.0f;  // row 760, below the window
    view.abyssBottom = 600.0f;
    EXPECT_EQ(PixelAt(Shot(kWhiteBg, [&] { ui::DrawTutorialAbyss(view, camera); }), 600, 710).r, 255);
    view.abyssTop = -900.0f;  // bottom at row −40, above the window
    view.abyssBottom = -400.0f;
    // The whole window lies past the pit's bottom, so even its top rows are fully black.
    EXPECT_EQ(PixelAt(Shot(kWhiteBg, [&] { ui::DrawTutorialAbyss(view, camera); }), 600, 10).r, 0);
    view.abyssTop = 300.0f;  // inverted: nothing
    view.abyssBottom = 100.0f;
    EXPECT_EQ(PixelAt(Shot(kWhiteBg, [&] { ui::DrawTutorialAbyss(view, camera); }), 600, 710).r, 255);
    view.abyssTop = -1e12f;  // rows far past an int at both ends: the window is the pit's middle
    view.abyssBottom = 1e12f;
    const Image& deep = Shot(kWhiteBg, [&] { ui::DrawTutorialAbyss(view, camera); });
    // Seven hundred rows are nothing against a pit of 2e12, so the top and bottom of the window
    // must both show the halfway shade, a red of 128. Casting such rows to int would be undefined.
    EXPECT_NEAR(PixelAt(deep, 600, 10).r, gray(0.5f).r, 3);
    EXPECT_NEAR(PixelAt(deep, 600, 710).r, gray(0.5f).r, 3);
}

TEST_F(TutorialTransitionWorld, FadesWhetherOrNotActive) {
    const struct {
        float fade;
        int red;
    } cases[] = {{1.5f, 0}, {1.0f, 0}, {0.5f, 255 - 128}, {0.0f, 255}, {-1.0f, 255}, {NAN, 255}};
    for (const bool active : {true, false}) {
        for (const auto& c : cases) {
            // Both values of active must give the same picture, so a fade can play while the
            // tutorial is not active.
            view.active = active;
            view.transition = c.fade;
            const Image& shot = Shot(kWhiteBg, [&] { ui::DrawTutorialTransition(view); });
            EXPECT_NEAR(PixelAt(shot, 640, 360).r, c.red, 1) << c.fade << " active " << active;
        }
    }
}

TEST_F(TutorialTransitionWindow, CompletionScreenInTwoSizes) {
    // The two heights sit on either side of the switch between the small and the large layout. The
    // assets are loaded anew in each round because Close unloads them.
    for (const int height : {539, 540}) {
        Open(800, height);
        infra::render_internal::LoadTutorialAssetsFrom(infra::render_internal::GetRenderState().assets.tutorial,
                                                       ZM_SOURCE_DIR);
        TutorialView v = OwnedLesson(4);
        v.state.phase = application::tutorial::kPhaseFinished;
        // Bits 0, 1, 2 and 4 are set and bit 3 is clear, so a single chapter is left open among
        // checked ones.
        v.state.completedChapters = 0b10111;
        ui::SetUiDrawRecorder(&recorder);
        recorder.draws.clear();
        const Image& shot = Shot(BLACK, [&] { ui::DrawTutorialTransition(v); });
        const bool large = height > 539;
        const float cx = 400.0f, cy = static_cast<float>(height) / 2.0f;
        const ui::UiDrawRecord* title = recorder.FindText("TUTORIEL TERMINÉ");
        ASSERT_NE(title, nullptr);
        EXPECT_FLOAT_EQ(title->rect.height, large ? 36.0f : 28.0f);
        // At height 540 the title starts at 270 + 19 = 289; at 539 it is 269.5 + 13 = 282.5,
        // rounded away from zero to 283.
        EXPECT_FLOAT_EQ(title->rect.y, std::round(cy + (large ? 19.0f : 13.0f)));
        EXPECT_FLOAT_EQ(title->rect.x, std::round(cx - title->rect.width / 2.0f));
        // The emblem's ring: the hexagon's edge a few pixels inside its top.
        const Rectangle emblem = large ? Rectangle{cx - 88, cy - 170, 176, 176} : Rectangle{cx - 64, cy - 128, 128, 128};
        EXPECT_GT(PixelAt(shot, (int)(emblem.x + emblem.width / 2), (int)(emblem.y + emblem.height / 2 - emblem.height * 0.18f)).b, 20);
        EXPECT_TRUE(zm_test::ColorNear(PixelAt(shot, (int)(emblem.x - 3), (int)(emblem.y + emblem.height / 2)), BLACK, 2));
        // Chapter 3 is open: a ring, not a check.
        const float line = std::round(cy + (large ? 19.0f : 13.0f)) + (large ? 53.0f : 42.0f);
        const float spacing = large ? 28.0f : 23.0f;
        // The five marks are centred on cx, so chapter 3 is one spacing to its right and chapter 2
        // lies on cx itself.
        EXPECT_TRUE(zm_test::ColorNear(PixelAt(shot, (int)(cx + spacing), (int)line), BLACK, 2)) << "ring centre empty";
        int ring = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            // Takes the brightest green in a 3 × 3 patch 3 to 5 pixels right of the centre, so the
            // thin ring is found without fixing its exact column.
            for (int dx = 3; dx <= 5; ++dx) ring = std::max(ring, (int)PixelAt(shot, (int)(cx + spacing) + dx, (int)line + dy).g);
        }
        EXPECT_GT(ring, 40) << "ring";
        const Color check = PixelAt(shot, (int)(cx - 1), (int)(line + 3));
        EXPECT_GT(check.g, 100) << "check mark of chapter 2";
        ui::SetUiDrawRecorder(nullptr);
        Close();
    }
}

}  // namespace
}  // namespace zm_tutorial_test

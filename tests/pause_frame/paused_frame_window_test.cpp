// The paused frame in a real window under a private Xvfb: the frame's blurred
// capture, then a match's whole paused frame with the pause overlay's buttons
// at the rectangles of its layout, clicked through the frame's view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "application/client/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/renderer/arena_preparation.h"
#include "infra/render/renderer/renderer.h"
#include "infra/render/state/pause_backdrop.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/ui/page_layout.h"
#include "infra/ui/pause_screen.h"
#include "infra/ui/sdf_box.h"
#include "raylib_core/rlgl.h"
#include "tests/maps/map_fixtures.h"
#include "tests/raylib/display.h"
#include "tests/render/typical_map.h"
#include "tests/render_assets/atlas_fixture.h"
#include "tests/ui_batch/scripted_input.h"

namespace {

using infra::render_internal::GetPauseBackdrop;

// One renderer start for the suite: each start and shutdown leaves the GL
// driver's threads behind for the leak checker's exit scan.
class PauseOverlayFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new zm_atlas_test::TempFolder;
        setenv("APPDATA", folder->path().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetTraceLogLevel(LOG_WARNING);
        started = infra::InitRenderer(1280, 720, "paused", false);
        if (started) zm_test::PinLoadedLibraries();
    }
    static void TearDownTestSuite() {
        if (started) infra::ShutdownRenderer();
        started = false;
        delete folder;
        folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started); }

    static inline zm_atlas_test::TempFolder* folder = nullptr;
    static inline bool started = false;
};

int presents = 0;
Image presented{};

int KeepPresentedFrame() {
    ++presents;
    if (presented.data != nullptr) UnloadImage(presented);
    presented = LoadImageFromScreen();
    return 0;
}


// The 9-tap Gaussian of the framebuffer blur, across then down, each pass
// blended by its own alpha onto a cleared target and stored in 8 bits;
// textures repeat at their edges.
struct Rgba {
    float v[4] = {0, 0, 0, 0};
};
Rgba Texel(const Image& image, int x, int y) {
    const Color c = GetImageColor(image, (x + image.width) % image.width, (y + image.height) % image.height);
    return Rgba{{(float)c.r, (float)c.g, (float)c.b, (float)c.a}};
}
float Tap(const Image& image, int x, int y, int channel) { return Texel(image, x, y).v[channel]; }
constexpr float kWeights[5] = {0.2270270270f, 0.1945945946f, 0.1216216216f, 0.0540540541f, 0.0162162162f};
// One pass's output over transparent black, rounded to 8 bits.
Rgba OverTransparent(const Rgba& sum, bool round) {
    const float a = sum.v[3] / 255.0f;
    Rgba out;
    for (int c = 0; c < 4; c++) out.v[c] = round ? std::round(sum.v[c] * a) : sum.v[c] * a;
    return out;
}
Rgba Blurred(const Image& world, int x, int y) {
    Rgba down;
    for (int j = -4; j <= 4; j++) {
        Rgba across;
        for (int i = -4; i <= 4; i++) {
            const Rgba t = Texel(world, x + i, y + j);
            for (int c = 0; c < 4; c++) across.v[c] += kWeights[std::abs(i)] * t.v[c];
        }
        const Rgba stored = OverTransparent(across, true);
        for (int c = 0; c < 4; c++) down.v[c] += kWeights[std::abs(j)] * stored.v[c];
    }
    return OverTransparent(down, false);
}
int Spread(const Image& image, int x, int y) {
    int lo = 255, hi = 0;
    for (int j = -4; j <= 4; j++) {
        for (int i = -4; i <= 4; i++) {
            const int g = (int)Tap(image, x + i, y + j, 1);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    return hi - lo;
}

TEST_F(PauseOverlayFrame, TheOverlayLiesOnTheGaussianBlurOfTheWorldAndOnlyInItsFrame) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    application::client::HudState hud;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;
    auto& render = infra::render_internal::GetRenderState();
    // Nothing in the frame's settings wants the world target: the paused frame makes it anyway.
    const application::client::RenderQualityOptions quality = render.quality;
    render.quality.renderScale = 1.0f;
    render.quality.bloomEnabled = false;
    render.quality.chromaticAberrationEnabled = false;
    render.quality.motionBlurEnabled = false;
    render.quality.crtEnabled = false;
    ZelmoranSetPresentHook(&KeepPresentedFrame);
    PollInputEvents();
    infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
    ZelmoranSetPresentHook(nullptr);
    render.quality = quality;
    EXPECT_FALSE(render.forceWorldTarget) << "forced for the paused frame only";
    EXPECT_EQ(infra::render_internal::ReadyPauseBackdrop(), nullptr) << "ready for its own overlay only";
    EXPECT_EQ(infra::ui::CurrentBlurTexture().id, 0u);
    ASSERT_TRUE(render.worldTargetValid);
    ASSERT_TRUE(render.post.blurredFrame);
    ASSERT_NE(presented.data, nullptr);

    const int W = GetScreenWidth(), H = GetScreenHeight();
    Image world = LoadImageFromTexture(render.worldTarget.texture);
    Image blurred = LoadImageFromTexture(render.post.blurFirst.texture);
    ASSERT_EQ(world.width, W);
    ASSERT_EQ(blurred.width, W);
    ASSERT_EQ(blurred.height, H);
    int busy = 0, softened = 0;
    for (int y = 3; y < H; y += 31) {
        for (int x = 5; x < W; x += 37) {
            const bool varied = Spread(world, x, y) > 30;
            busy += varied;
            const Rgba got = Texel(blurred, x, y), expected = Blurred(world, x, y);
            for (int c = 0; c < 4; c++) {
                EXPECT_NEAR(got.v[c], expected.v[c], 3.0f) << x << "," << y << " channel " << c;
            }
            if (varied && std::abs(got.v[1] - Tap(world, x, y, 1)) > 8.0f) softened++;
        }
    }
    EXPECT_GT(busy, 20) << "the map gives the blur edges to soften";
    EXPECT_GT(softened, 5);

    // Along the left edge the veil lets 90/255 of an opaque blurred picture
    // through over its own (5, 10, 12); textures are stored upside down.
    int opaqueRows = 0;
    for (int y = 40; y < H; y += 80) {
        const Color under = GetImageColor(blurred, 2, H - 1 - y);
        if (under.a != 255) continue;  // the sharp frame shows through a translucent blur
        opaqueRows++;
        const Color shown = zm_test::PixelAt(presented, 2, y);
        const Color expected{(unsigned char)(5 + under.r * 90 / 255), (unsigned char)(10 + under.g * 90 / 255),
                             (unsigned char)(12 + under.b * 90 / 255), 255};
        EXPECT_TRUE(zm_test::ColorNear(shown, expected, 4))
            << y << ": " << (int)shown.r << " " << (int)shown.g << " " << (int)shown.b;
    }
    EXPECT_GT(opaqueRows, 3);
    UnloadImage(world);
    UnloadImage(blurred);
}

TEST_F(PauseOverlayFrame, APausedMatchIsOneFrameWithTheOverlayButtonsWhereTheLayoutPutsThem) {
    zm_test::ScriptedInput input;
    ASSERT_TRUE(input.ok());
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    application::client::HudState hud;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;
    const float s = infra::ui::ResolvePageLayout(1280.0f, 720.0f, false).scale;
    const infra::ui::detail::PauseMainLayout l = infra::ui::detail::ResolvePauseMainLayout(1280.0f, 720.0f, s);

    ZelmoranSetPresentHook(&KeepPresentedFrame);
    auto frame = [&](Vector2 at, bool pressed, bool released) {
        PollInputEvents();
        input.Focus(true);
        view.pointer = core::Vec2{at.x, at.y};
        view.input = application::client::MenuInput{};
        view.input.pointerDown = pressed;
        view.input.primaryPressed = pressed;
        view.input.primaryReleased = released;
        actions = application::client::PauseOverlayActions{};
        infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
    };
    presents = 0;
    frame(Vector2{5, 5}, false, false);
    EXPECT_EQ(presents, 1);
    ASSERT_NE(presented.data, nullptr);
    const Color resume = zm_test::PixelAt(presented, (int)l.resume.x + 6, (int)(l.resume.y + l.resume.height / 2));
    EXPECT_GT(resume.r, 220) << "REPRENDRE in the primary gold";
    EXPECT_GT(resume.g, 170);
    const Color settings =
        zm_test::PixelAt(presented, (int)l.settings.x + 6, (int)(l.settings.y + l.settings.height / 2));
    EXPECT_TRUE(zm_test::ColorNear(settings, Color{23, 33, 40, 255}, 3));
    EXPECT_FALSE(GetPauseBackdrop().ready) << "ready for its own overlay only";
    EXPECT_TRUE(infra::render_internal::GetRenderState().post.blurTargetsReady);

    const Vector2 centre{l.resume.x + l.resume.width / 2, l.resume.y + l.resume.height / 2};
    frame(centre, true, false);
    EXPECT_FALSE(actions.resume);
    frame(centre, false, true);
    EXPECT_TRUE(actions.resume);
    EXPECT_EQ(presents, 3);

    // The settings page in the same frame.
    PollInputEvents();
    actions = application::client::PauseOverlayActions{};
    view.input = application::client::MenuInput{};
    infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 1, actions);
    EXPECT_EQ(presents, 4);
    ZelmoranSetPresentHook(nullptr);
    if (presented.data != nullptr) UnloadImage(presented);
    presented = Image{};
}

TEST_F(PauseOverlayFrame, APausedFrameIsMeasuredAndPublishedLikeAMatchFrame) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    application::client::HudState hud;
    hud.diagnosticsVisible = true;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;

    const uint64_t before = infra::GetRenderDebugSnapshot().frameIndex;
    for (int i = 1; i <= 2; i++) {
        PollInputEvents();
        infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
        const application::client::RenderDebugSnapshot snapshot = infra::GetRenderDebugSnapshot();
        EXPECT_EQ(snapshot.frameIndex, before + static_cast<uint64_t>(i));
        EXPECT_TRUE(snapshot.detailed) << "the overlay asked for the detailed figures";
        EXPECT_GT(snapshot.cpuMs, 0.0f);
        EXPECT_EQ(snapshot.cpuMs, infra::render_internal::GetRenderState().frameCpuMs.last);
        EXPECT_TRUE(snapshot.frameCounters.valid);
        EXPECT_GT(snapshot.frameCounters.drawCalls, 0u) << "the world and the overlay were counted";
        EXPECT_GT(snapshot.viewWidth, 0.0f) << "the population was counted in the frame's camera";
    }
}

TEST_F(PauseOverlayFrame, ADrawingIsCountedAsDrawnInTheFrameThatFirstHoldsIt) {
    using application::client::RenderObjectKind;
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    application::client::HudState hud;
    hud.diagnosticsVisible = true;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;
    PollInputEvents();
    infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
    const application::client::RenderDebugSnapshot first = infra::GetRenderDebugSnapshot();
    ASSERT_GT(first.viewWidth, 0.0f);

    // The same scene with one stroke across the middle of the view.
    application::MapVisual visual = doc.visual;
    if (visual.layers.empty()) visual.layers.push_back(application::DecorLayer{});
    application::MapDrawing stroke;
    stroke.layer = visual.layers.front().id;
    stroke.width = 12.0f;
    const float cx = first.viewX + first.viewWidth / 2, cy = first.viewY + first.viewHeight / 2;
    stroke.points = {core::Vec2{cx - 100, cy}, core::Vec2{cx + 100, cy}};
    visual.drawings.push_back(stroke);
    infra::PrepareGame(game, visual, 0);  // builds the new drawing's mesh
    PollInputEvents();
    infra::RenderPausedFrame(game, visual, 0, hud, 0.016f, view, 0, actions);
    const application::client::RenderObjectDebugStats drawings =
        infra::GetRenderDebugSnapshot().objects[static_cast<size_t>(RenderObjectKind::Drawings)];
    EXPECT_EQ(drawings.total, visual.drawings.size());
    EXPECT_GE(drawings.inView, 1u);
    EXPECT_GE(drawings.drawn, 1u) << "counted before the passes that mark what they drew";
}

}  // namespace

namespace {

// Three boxes, two in the frame's view and one far beyond it: the terrain
// marks the two it drew, through the batch and chunk by chunk, and the shapes'
// drawn count the overlay shows reads 2.
TEST_F(PauseOverlayFrame, TheTerrainMarksTheMapShapesItDrewInTheWorldFrame) {
    using application::client::RenderObjectKind;
    application::client::HudState hud;
    hud.diagnosticsVisible = true;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;
    const auto frame = [&](const application::MapDocument& doc, core::GameState& game) {
        infra::PrepareGame(game, doc.visual, 0);
        PollInputEvents();
        infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
        return infra::GetRenderDebugSnapshot();
    };
    const auto boxes = [](float cx, float cy) {
        application::MapDocument doc = map_fixtures::VectorDocument();
        EXPECT_TRUE(doc.AddShape(map_fixtures::Box(cx - 60.0f, cy - 20.0f, 40.0f, 40.0f), {}));
        EXPECT_TRUE(doc.AddShape(map_fixtures::Box(cx + 20.0f, cy - 20.0f, 40.0f, 40.0f), {}));
        EXPECT_TRUE(doc.AddShape(map_fixtures::Box(cx + 6000.0f, cy - 20.0f, 40.0f, 40.0f), {}));
        return doc;
    };
    // Where the camera looks on this map.
    application::MapDocument probe = boxes(0.0f, 0.0f);
    core::GameState game;
    core::InstallMap(game, probe.map);
    const application::client::RenderDebugSnapshot first = frame(probe, game);
    ASSERT_GT(first.viewWidth, 200.0f);
    const application::MapDocument doc =
        boxes(first.viewX + first.viewWidth / 2, first.viewY + first.viewHeight / 2);
    core::InstallMap(game, doc.map);
    ASSERT_TRUE(game.map.vectorMode);
    auto& render = infra::render_internal::GetRenderState();
    ASSERT_NE(render.vectorMap, nullptr);
    for (const bool batch : {true, false}) {
        render.vectorMap->useTerrainBatch = batch;
        const application::client::RenderDebugSnapshot snapshot = frame(doc, game);
        const application::client::RenderObjectDebugStats& shapes =
            snapshot.objects[static_cast<size_t>(RenderObjectKind::MapShapes)];
        ASSERT_EQ(shapes.total, 3u) << batch;
        ASSERT_EQ(shapes.inView, 2u) << batch;
        EXPECT_TRUE(shapes.drawnKnown);
        EXPECT_EQ(shapes.drawn, 2u) << (batch ? "through the batch" : "chunk by chunk");
        EXPECT_EQ(render.debug.shapeDrawn, (std::vector<uint8_t>{1, 1, 0})) << batch;
        EXPECT_GT(snapshot.terrainChunksDrawn, 0u);
    }
    render.vectorMap->useTerrainBatch = true;
}

}  // namespace

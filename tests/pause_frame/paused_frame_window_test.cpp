// The paused frame in a real window under a private Xvfb: the frame's blurred
// capture, then a match's whole paused frame with the pause overlay's buttons
// at the rectangles of its layout, clicked through the frame's view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/audio/sound/audio_state.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/pause_backdrop.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/ui/menus/pause_screen.h"
#include "infra/ui/toolkit/page_layout.h"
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
    // The environment is set before InitRenderer, so the renderer starts with the temporary folder
    // as APPDATA and the dummy audio driver. A failed start is only remembered here; SetUp turns
    // it into a failure of each test.
    static void SetUpTestSuite() {
        folder = new zm_atlas_test::TempFolder;
        setenv("APPDATA", folder->path().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetTraceLogLevel(LOG_WARNING);
        started = infra::InitRenderer(1280, 720, "paused", false);
        if (started) zm_test::PinLoadedLibraries();
    }
    // The renderer goes before the folder it was started with. Clearing both statics leaves the
    // suite as it was before setup, so nothing can use a deleted folder or a closed window.
    static void TearDownTestSuite() {
        if (started) infra::ShutdownRenderer();
        started = false;
        delete folder;
        folder = nullptr;
    }
    // A fatal failure in SetUp skips the test body, so no test draws without a window.
    void SetUp() override { ASSERT_TRUE(started); }

    // Static because googletest builds a new fixture object for every test, while the window and
    // the folder last for the whole suite.
    static inline zm_atlas_test::TempFolder* folder = nullptr;
    static inline bool started = false;
};

// Written by the present hook, which takes no arguments and so needs its state at file scope. The
// image owns its pixels: it is freed when a newer frame replaces it or at the end of the test that
// installed the hook.
int presents = 0;
Image presented{};

// Reads the screen at the moment of the present, when the frame is complete. Only the newest frame
// is kept, and the older one is freed first so that repeated frames do not leak.
int KeepPresentedFrame() {
    ++presents;
    if (presented.data != nullptr) UnloadImage(presented);
    presented = LoadImageFromScreen();
    return 0;
}

// The integer mean of the three channels, rounded down: Color{23, 33, 40} gives 96 / 3 = 32. Alpha
// is left out.
int Grey(Color c) { return (c.r + c.g + c.b) / 3; }

TEST_F(PauseOverlayFrame, TheCaptureIsSoftenedKeepsItsOrientationAndIsOnlyReadyInItsFrame) {
    const int W = GetRenderWidth(), H = GetRenderHeight();
    BeginDrawing();
    ClearBackground(BLACK);
    // One white quarter differs from the others in both directions, so a flip along either axis
    // would move it to a corner that is checked to be dark.
    DrawRectangle(0, 0, W / 2, H / 2, WHITE);  // white top-left quarter
    // Called inside the open frame, after the quarter is drawn, because the capture takes what the
    // frame holds so far.
    infra::render_internal::CapturePauseBackdrop();
    const Texture* blurred = infra::render_internal::ReadyPauseBackdrop();
    ASSERT_NE(blurred, nullptr);
    // The capture is an eighth as wide as the screen: 1280 pixels become 160.
    EXPECT_EQ(blurred->width, W / 8);
    // Wipes the sharp picture, so the pixels read below can only come from the blurred texture.
    ClearBackground(BLACK);
    // OpenGL keeps a render target's rows bottom up; the negative source height flips them so the
    // picture is drawn upright.
    DrawTexturePro(*blurred, Rectangle{0, 0, (float)blurred->width, -(float)blurred->height},
                   Rectangle{0, 0, (float)W, (float)H}, Vector2{0, 0}, 0.0f, WHITE);
    // raylib collects quads in a batch and sends them later. Without this flush the screenshot
    // could be taken before the texture is on the screen.
    rlDrawRenderBatchActive();
    Image shot = LoadImageFromScreen();
    EndDrawing();

    EXPECT_GT(Grey(zm_test::PixelAt(shot, 40, 40)), 240) << "the white corner stays at the top";
    EXPECT_LT(Grey(zm_test::PixelAt(shot, 40, H - 40)), 15);
    EXPECT_LT(Grey(zm_test::PixelAt(shot, W - 40, 40)), 15);
    // The sharp edge is spread over several pixels on each side.
    int soft = 0;
    // At 1280 x 720 this walks x from 628 to 651 along row 180, across the white quarter's right
    // edge at 640. An unblurred edge would jump from white to black and count no pixel between 25
    // and 230.
    for (int x = W / 2 - 12; x < W / 2 + 12; x++) {
        const int g = Grey(zm_test::PixelAt(shot, x, H / 4));
        if (g > 25 && g < 230) soft++;
    }
    EXPECT_GE(soft, 8);
    UnloadImage(shot);

    // Dropping the flag is enough to make the accessor return null, whatever the texture still
    // holds. It also leaves the backdrop unready for the next test.
    GetPauseBackdrop().ready = false;
    EXPECT_EQ(infra::render_internal::ReadyPauseBackdrop(), nullptr);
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
    // Resolved for the same 1280 x 720 as the window, so these rectangles are the ones the frame
    // should draw and hit-test.
    const float s = infra::ui::ResolvePageLayout(1280.0f, 720.0f, false).scale;
    const infra::ui::detail::PauseMainLayout l = infra::ui::detail::ResolvePauseMainLayout(1280.0f, 720.0f, s);

    // The hook is global to the renderer, which outlives this test, so it has to be taken out
    // again before the test ends.
    ZelmoranSetPresentHook(&KeepPresentedFrame);
    // Draws one main-page frame with a given pointer. Only the pointer and the input of the view
    // are replaced, so whatever else it holds carries over from the press to the release. The
    // actions are emptied each time, so a result belongs to this frame alone.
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
    // The pointer rests near the window's corner with nothing pressed, so the colours sampled next
    // are not those of a click.
    frame(Vector2{5, 5}, false, false);
    EXPECT_EQ(presents, 1);
    ASSERT_NE(presented.data, nullptr);
    // Sampled 6 pixels in from the left edge at half height, to hit the button's fill and not its
    // label.
    const Color resume = zm_test::PixelAt(presented, (int)l.resume.x + 6, (int)(l.resume.y + l.resume.height / 2));
    EXPECT_GT(resume.r, 220) << "REPRENDRE in the primary gold";
    EXPECT_GT(resume.g, 170);
    const Color settings =
        zm_test::PixelAt(presented, (int)l.settings.x + 6, (int)(l.settings.y + l.settings.height / 2));
    EXPECT_TRUE(zm_test::ColorNear(settings, Color{23, 33, 40, 255}, 3));
    EXPECT_FALSE(GetPauseBackdrop().ready) << "ready for its own overlay only";
    // Only the ready flag is dropped after the frame; the render targets themselves stay valid.
    EXPECT_TRUE(GetPauseBackdrop().targetsValid);

    const Vector2 centre{l.resume.x + l.resume.width / 2, l.resume.y + l.resume.height / 2};
    // A click takes two frames: the press alone must not resume, and the release over the same
    // button does. With the first frame that makes three presents.
    frame(centre, true, false);
    EXPECT_FALSE(actions.resume);
    frame(centre, false, true);
    EXPECT_TRUE(actions.resume);
    EXPECT_EQ(presents, 3);

    // The settings page in the same frame.
    PollInputEvents();
    // The frame helper always draws page 0, so this call is written out with page 1. Input and
    // actions are reset by hand, or the release and the resume of the last click would still be
    // set.
    actions = application::client::PauseOverlayActions{};
    view.input = application::client::MenuInput{};
    infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 1, actions);
    EXPECT_EQ(presents, 4);
    // The hook goes first, so no later frame can write to the image while it is freed. The empty
    // image then keeps a later call of the hook from freeing the same pixels twice.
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

    // The tests share one renderer, so earlier frames have already raised the index and only the
    // difference counts. From 10, the two frames must publish 11 and 12.
    const uint64_t before = infra::GetRenderDebugSnapshot().frameIndex;
    for (int i = 1; i <= 2; i++) {
        PollInputEvents();
        infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
        const application::client::RenderDebugSnapshot snapshot = infra::GetRenderDebugSnapshot();
        EXPECT_EQ(snapshot.frameIndex, before + static_cast<uint64_t>(i));
        EXPECT_TRUE(snapshot.detailed) << "the overlay asked for the detailed figures";
        EXPECT_GT(snapshot.bucketCount, 0u) << "the paused overlay keeps its frame-time graph";
        EXPECT_GT(snapshot.cpuMs, 0.0f);
        // The frame profile keeps the whole frame; the published time stops before the present.
        EXPECT_LT(snapshot.cpuMs, infra::render_internal::GetRenderState().profile.frame.last);
        EXPECT_TRUE(snapshot.frameCounters.valid);
        EXPECT_GT(snapshot.frameCounters.drawCalls, 0u) << "the world and the overlay were counted";
        EXPECT_GT(snapshot.viewWidth, 0.0f) << "the population was counted in the frame's camera";
    }
}

// Under the pause the match goes quiet and its screens go: the paused frame
// hands the gameplay sound no listener and no scene, and the HUD's banner,
// which the same HUD draws in a match frame, is not drawn.
TEST_F(PauseOverlayFrame, UnderThePauseTheMatchIsNotHeardAndItsScreensAreNotDrawn) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    application::client::HudState hud;
    // An unlikely text, so that a recorded draw holding it can only be the banner. The search
    // accepts both spellings, in case the text is drawn in capitals.
    hud.bannerText = "Zq7 banner";
    hud.bannerSeconds = 2.0f;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;
    infra::ui::UiDrawRecorder recorder;
    const auto bannerDrawn = [&recorder] {
        for (const infra::ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == infra::ui::UiDrawKind::Text &&
                (r.text.find("Zq7") != std::string::npos || r.text.find("ZQ7") != std::string::npos)) {
                return true;
            }
        }
        return false;
    };
    // The renderer side now holds a pointer to a local object, so it must be cleared before this
    // function returns.
    infra::ui::SetUiDrawRecorder(&recorder);
    PollInputEvents();
    // The match frame is the control: without it, a banner that never draws would pass the check
    // on the paused frame.
    infra::Render(game, doc.visual, 0, hud, 0.016f, nullptr);
    const bool inMatch = bannerDrawn();

    // Assigning in place empties the records while the registered address stays the same, so the
    // recorder need not be set again and the lambda's reference still holds.
    recorder = infra::ui::UiDrawRecorder{};
    infra::audio_detail::AudioState& audio = infra::audio_detail::State();
    // A position far from the map's scene, so a listener set by the paused frame would show as a
    // change. The published flag is cleared as well, since the match frame before may have set it.
    const core::Vec2 away{123456.0f, -654321.0f};
    audio.listener = away;
    audio.publishedThisFrame = false;
    PollInputEvents();
    infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
    const bool paused = bannerDrawn();
    const bool overlayDrawn = !recorder.OfKind(infra::ui::UiDrawKind::Text).empty();
    // Unregistered before the assertions, because a failing ASSERT leaves the function at once and
    // would leave a dangling pointer behind.
    infra::ui::SetUiDrawRecorder(nullptr);
    EXPECT_EQ(audio.listener.x, away.x) << "the paused frame moved the listener";
    EXPECT_EQ(audio.listener.y, away.y);
    EXPECT_FALSE(audio.publishedThisFrame);
    ASSERT_TRUE(inMatch) << "the match frame draws the banner";
    EXPECT_TRUE(overlayDrawn) << "the pause overlay's texts are recorded";
    EXPECT_FALSE(paused) << "the HUD was drawn under the pause overlay";
}

// The frosted panels of the overlay read the renderer's Gaussian blur of the
// paused frame: of the world target when the world went through it, else of
// the frame's own capture; the blur is forgotten once the overlay is drawn.
TEST_F(PauseOverlayFrame, ItsFrostedPanelsReadTheBlurOfThisFrame) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    application::client::HudState hud;
    application::client::MenuViewState view;
    application::client::PauseOverlayActions actions;
    // A reference to the live state, while the quality below is a copy. Changes to it reach the
    // next frame directly and last beyond the test until the copy is written back.
    infra::render_internal::RenderState& render = infra::render_internal::GetRenderState();
    const application::client::RenderQualityOptions saved = render.quality;
    for (const bool throughWorldTarget : {true, false}) {
        SCOPED_TRACE(throughWorldTarget);
        render.quality = saved;
        // Bloom is the one effect left to send the world through the offscreen target. With it on,
        // the blur is made from that target; with it off, the world goes straight to the window
        // and blurredFrame stays false, though the blur targets must still become ready.
        render.quality.bloomEnabled = throughWorldTarget;
        render.quality.chromaticAberrationEnabled = false;
        render.quality.motionBlurEnabled = false;
        render.quality.crtEnabled = false;
        render.quality.renderScale = 1.0f;
        // Targets that only this frame's capture can make ready again.
        render.post.blurTargetsReady = false;
        // Zeroed so that the width compared below cannot be left over from an earlier frame.
        render.post.blurWidth = 0;
        PollInputEvents();
        infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
        EXPECT_EQ(render.offscreenScene, throughWorldTarget);
        EXPECT_EQ(render.post.blurredFrame, throughWorldTarget) << "the world target's blur";
        EXPECT_TRUE(render.post.blurTargetsReady) << "no blur of the frame was made";
        EXPECT_EQ(render.post.blurWidth, GetRenderWidth());
        EXPECT_EQ(infra::ui::CurrentBlurTexture().id, 0u) << "the blur outlived the overlay";
    }
    // Later tests use the same renderer and would otherwise run without bloom.
    render.quality = saved;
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
    // The first frame is drawn to learn which part of the map the camera shows, so the stroke can
    // be placed inside it.
    const application::client::RenderDebugSnapshot first = infra::GetRenderDebugSnapshot();
    ASSERT_GT(first.viewWidth, 0.0f);

    // The same scene with one stroke across the middle of the view.
    application::MapVisual visual = doc.visual;
    // The stroke needs the id of an existing layer, and front() on an empty vector is undefined.
    if (visual.layers.empty()) visual.layers.push_back(application::DecorLayer{});
    application::MapDrawing stroke;
    stroke.layer = visual.layers.front().id;
    stroke.width = 12.0f;
    // For a view starting at x = 400 and 1000 wide, cx is 900 and the stroke runs from 800 to
    // 1000.
    const float cx = first.viewX + first.viewWidth / 2, cy = first.viewY + first.viewHeight / 2;
    stroke.points = {core::Vec2{cx - 100, cy}, core::Vec2{cx + 100, cy}};
    visual.drawings.push_back(stroke);
    infra::PrepareGame(game, visual, 0);  // builds the new drawing's mesh
    PollInputEvents();
    infra::RenderPausedFrame(game, visual, 0, hud, 0.016f, view, 0, actions);
    const application::client::RenderObjectDebugStats drawings =
        infra::GetRenderDebugSnapshot().objects[static_cast<size_t>(RenderObjectKind::Drawings)];
    // The total includes the drawings the map already had. How many of those are in view is not
    // fixed, so the next two checks ask for at least one.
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
    // Prepares the arena on every call, because the document changes between calls, then draws one
    // paused frame and returns the figures it published.
    const auto frame = [&](const application::MapDocument& doc, core::GameState& game) {
        infra::PrepareGame(game, doc.visual, 0);
        PollInputEvents();
        infra::RenderPausedFrame(game, doc.visual, 0, hud, 0.016f, view, 0, actions);
        return infra::GetRenderDebugSnapshot();
    };
    // For cx = 1000 the boxes are placed at x = 940, 1020 and 7000. The lambda returns a value, so
    // it uses EXPECT: a fatal ASSERT works only in functions that return void.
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
    // The near boxes reach about 60 to each side of the centre, so a view wider than 200 holds
    // both.
    ASSERT_GT(first.viewWidth, 200.0f);
    const application::MapDocument doc =
        boxes(first.viewX + first.viewWidth / 2, first.viewY + first.viewHeight / 2);
    // The game must hold the same map as the document that is drawn, so the probe's map is
    // replaced.
    core::InstallMap(game, doc.map);
    ASSERT_TRUE(game.map.vectorMode);
    auto& render = infra::render_internal::GetRenderState();
    ASSERT_NE(render.vectorMap, nullptr);
    // Both ways of drawing the terrain must mark the same shapes, on the same map and view.
    for (const bool batch : {true, false}) {
        render.vectorMap->useTerrainBatch = batch;
        const application::client::RenderDebugSnapshot snapshot = frame(doc, game);
        const application::client::RenderObjectDebugStats& shapes =
            snapshot.objects[static_cast<size_t>(RenderObjectKind::MapShapes)];
        ASSERT_EQ(shapes.total, 3u) << batch;
        ASSERT_EQ(shapes.inView, 2u) << batch;
        EXPECT_TRUE(shapes.drawnKnown);
        EXPECT_EQ(shapes.drawn, 2u) << (batch ? "through the batch" : "chunk by chunk");
        // One mark per shape, in the order the boxes were added: the two near ones are drawn and
        // the far one is not.
        EXPECT_EQ(render.debug.shapeDrawn, (std::vector<uint8_t>{1, 1, 0})) << batch;
        EXPECT_GT(snapshot.terrainChunksDrawn, 0u);
    }
    // The switch lives in the shared renderer state, so it is turned on again for whatever runs
    // next.
    render.vectorMap->useTerrainBatch = true;
}

}  // namespace

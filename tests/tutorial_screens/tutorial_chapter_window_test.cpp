// The course's first chapter through the client's own window at the smallest
// size the client takes: the real client logic and renderer against the real
// local server, played by scripted input, under a private Xvfb. The robot the
// client predicts stands where the server's robot does, and the guidance
// card, for which the camera makes room, stands wholly inside the window,
// clear of the robot on the ground and never opaque over it.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "application/client/tutorial/local_sessions.h"
#include "infra/client_platform/raylib_render_adapter.h"
#include "infra/files/data_folders.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/setup/tutorial_guidance.h"
#include "tests/local_session/live_client.h"
#include "tests/local_session/prediction_watch.h"
#include "tests/raylib/display.h"
#include "tests/raylib/x11_inject.h"
#include "tests/server/enet_ready.h"

namespace zm_tutorial_chapter_test {
namespace {

using namespace zm_session_test;
namespace tut = application::tutorial;

// The smallest window the client takes: the first chapter's card, nearly as
// wide as the window, fits above the robot only where the camera makes room.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
// Where the stream of inputs kept time, the predicted robot stands where the
// server's does, well within the 48 units of correction the shown robot
// hides; a unit allows for rounding.
constexpr float kSameSpot = 1.0f;
constexpr Color kCardFill{8, 18, 30, 247};

bool Meets(const Rectangle& a, const Rectangle& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// The card and the robot's body box on the screen, as the last frame drew them.
struct CardAndRobot {
    Rectangle card{};  // its shadow included
    Rectangle robot{};
    bool grounded = false;
};

bool LastFrame(const ClientContext& ctx, CardAndRobot& out) {
    const application::client::TutorialView& view = ctx.hud.tutorial;
    const auto& session = ctx.session;
    if (ctx.screen != 4 || !view.active || ctx.tutorial.state.phase != tut::kPhasePlaying || !session.rendered.world) {
        return false;
    }
    const core::Position* robot = session.rendered.world->TryGetPlayerPosition(session.localPlayerSlot);
    const core::PlayerStateComponent* state = session.rendered.world->TryGetPlayerState(session.localPlayerSlot);
    if (robot == nullptr || state == nullptr) return false;
    const Camera2D camera = infra::render_internal::GetRenderState().camera;
    const infra::ui::detail::GuidanceLayout layout =
        infra::ui::detail::Layout(view, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
    const Vector2 anchor = GetWorldToScreen2D(Vector2{view.cardAnchor.x, view.cardAnchor.y}, camera);
    out.card = Rectangle{std::round(anchor.x - layout.width / 2.0f), std::round(anchor.y - layout.height),
                         layout.width, layout.height + 5.0f};
    const Vector2 at = GetWorldToScreen2D(Vector2{robot->value.x, robot->value.y}, camera);
    const float hx = 18.0f * camera.zoom + 4.0f;
    const float hy = 24.0f * camera.zoom + 4.0f;
    out.robot = Rectangle{at.x - hx, at.y - hy, 2.0f * hx, 2.0f * hy};
    out.grounded = state->grounded;
    return true;
}

TEST(TutorialChapterWindow, ThePredictedRobotKeepsUpAndTheCardKeepsClearOfIt) {
    ASSERT_EQ(zm_test::kEnetReady, 0);
    zm_test::TempDir dir;
    fs::create_directory_symlink(fs::path(ZM_SOURCE_DIR) / "assets", dir.path() / "assets");
    // The game's data as the client finds it from any folder: the build's
    // generated files, then the checkout.
    infra::UseProgramDataFolders();
    struct Back {
        ~Back() { infra::SetDataFolders({}); }
    } back;
    WorkingFolder folder(dir.path());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(kWidth, kHeight, "tutorial chapter", false));
    zm_test::PinLoadedLibraries();
    zm_test::X11Injector x11;
    ASSERT_TRUE(x11.ok());
    infra::adapters::TutorialStoreAdapter store(fs::path("assets") / "tutorial" / "basics.zmtutorial",
                                                dir.path() / "config" / "tutorial.progress");
    infra::adapters::RaylibRenderAdapter render;

    PredictionWatch watch;
    LocalClient client;
    client.wrapNetwork = [&](std::unique_ptr<application::ClientNetworkPort> real) {
        return std::make_unique<SnapshotTap>(std::move(real), watch);
    };
    client.render = &render;
    client.tutorialStore = &store;
    client.MakeAdapter(dir.path() / "config" / "local_session.cfg");
    // Right and jump at once from where the robot starts: a standing jump
    // clears the first gap in front of it, however long the frames last, and
    // a running one past it the second. A new phase listens to jump only once
    // it was let go, here and on the server, so a few steps go idle first.
    const FirstChapterJumps jumps;
    std::optional<std::chrono::steady_clock::time_point> listening;
    client.input.next = [&] {
        application::client::GameplayInput input;
        const ClientContext& ctx = client.Context();
        if (ctx.tutorial.state.phase != tut::kPhasePlaying || !ctx.tutorial.inputReleased) return input;
        const auto now = std::chrono::steady_clock::now();
        if (!listening) listening = now;
        if (now - *listening < std::chrono::milliseconds(100)) return input;
        return jumps.Next(ctx);
    };

    int cardFrames = 0, groundedFrames = 0, cut = 0, groundedCovered = 0, opaqueOver = 0;
    Rectangle lastCut{};
    float lowestTop = 1e9f;
    bool probed = false;
    Color probe{};
    auto last = std::chrono::steady_clock::now();
    client.eachFrame = [&](ClientContext& ctx, int frame) {
        // The client's frames last as long as they really do, as the server's steps do.
        const auto now = std::chrono::steady_clock::now();
        client.ports.runtime.deltaTime = std::min(std::chrono::duration<float>(now - last).count(), 0.05f);
        last = now;
        if (frame == 1) { ASSERT_TRUE(application::client::internal::StartTutorial(ctx, 0)); }
        watch.Frame(ctx);
        CardAndRobot shown;
        if (frame == 1 || !LastFrame(ctx, shown)) return;
        ++cardFrames;
        lowestTop = std::min(lowestTop, shown.card.y);
        if (shown.card.y < 0.0f || shown.card.x < 0.0f || shown.card.x + shown.card.width > kWidth ||
            shown.card.y + shown.card.height > kHeight) {
            ++cut;
            lastCut = shown.card;
        }
        const bool meets = Meets(shown.card, shown.robot);
        if (shown.grounded) ++groundedFrames;
        if (shown.grounded && meets) ++groundedCovered;
        if (meets && !infra::ui::detail::GuidanceCardWasTranslucent()) ++opaqueOver;
        // Once, on the screen itself: the card is drawn where it was computed
        // to be, its fill just inside its bottom right corner.
        if (!probed && !meets && cardFrames > 10) {
            zm_test::ScreenImage screen;
            x11.Sync();
            if (!x11.GrabScreen(screen)) return;
            const Vector2 window = GetWindowPosition();
            const int x = static_cast<int>(window.x + shown.card.x + shown.card.width) - 7;
            const int y = static_cast<int>(window.y + shown.card.y + shown.card.height) - 11;
            if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return;
            int r = 0, g = 0, b = 0;
            screen.Pixel(x, y, r, g, b);
            const auto channel = [](int v) { return static_cast<unsigned char>(v); };
            probe = Color{channel(r), channel(g), channel(b), 255};
            probed = true;
        }
    };
    // Until the robot has nearly walked out of the completed chapter.
    client.done = [&](const ClientContext& ctx) {
        const tut::State& s = ctx.tutorial.state;
        return ctx.tutorial.stateReceived &&
               (s.chapter > 0 || (s.phase == tut::kPhaseCompleted && s.transitionTicks >= 45));
    };
    client.Run();
    infra::ShutdownRenderer();

    ASSERT_EQ(client.Context().tutorial.progress.completed & 1u, 1u) << client.Context().tutorial.message;
    // How many inputs are compared depends on how well the input stream
    // kept time, which a loaded machine spoils (on a busy machine it may be
    // none): every one compared must match, and the prediction itself is
    // compared step by step without a network elsewhere.
    EXPECT_GT(watch.Acknowledged(), 10);
    const int compared = watch.Compared(tut::kPhaseEntering) + watch.Compared(tut::kPhasePlaying) +
                         watch.Compared(tut::kPhaseCompleted);
    RecordProperty("compared_inputs", compared);
    for (const uint8_t phase : {tut::kPhaseEntering, tut::kPhasePlaying, tut::kPhaseCompleted}) {
        EXPECT_LE(watch.Worst(phase), kSameSpot)
            << "phase " << int(phase) << ", " << watch.Slips() << " slips of the input stream";
    }
    // However slow the frames, some of them show the card over the robot
    // running on the ground.
    EXPECT_GT(cardFrames, 5);
    EXPECT_GT(groundedFrames, 2) << cardFrames << " frames with the card";
    EXPECT_EQ(cut, 0) << "the card went out of the window, last at " << lastCut.x << ", " << lastCut.y << ", "
                      << lastCut.width << " x " << lastCut.height << "; its top " << lowestTop << " at the highest";
    EXPECT_EQ(groundedCovered, 0) << "the card met the robot on the ground";
    EXPECT_EQ(opaqueOver, 0) << "the card was drawn opaque over the robot";
    ASSERT_TRUE(probed);
    EXPECT_TRUE(zm_test::ColorNear(probe, kCardFill, 14));
}

}  // namespace
}  // namespace zm_tutorial_chapter_test

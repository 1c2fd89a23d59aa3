/*
 * Checks where the game camera looks, without opening a window. The first tests build a frame
 * context from the game, the HUD and an optional position override, pass it to UpdateGameCamera
 * and read the target and history it leaves in the render state. The others call the two tutorial
 * helpers directly with plain numbers: one keeps the target within the course, the other raises it
 * to make room for a guidance card.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/game_camera.h"
#include "infra/render/world/world_frame.h"

namespace world_frame_test {
namespace {

using infra::render_internal::BuildWorldFrameContext;
using infra::render_internal::ClampTutorialCameraX;
using infra::render_internal::RenderState;
using infra::render_internal::TutorialCardShift;
using infra::render_internal::UpdateGameCamera;

constexpr int kLocal = 0;
constexpr int kOther = 3;
const core::Vec2 kLocalAt{100.0f, 200.0f};
const core::Vec2 kOtherAt{-40.0f, 60.0f};
// Differs from the simulated position in both coordinates, so the expected target tells which of
// the two was followed.
const core::Vec2 kOverride{105.0f, 198.0f};
// No player stands here: a target that still has this value was left untouched.
const Vector2 kStart{7.0f, 9.0f};

// One row of the follow table. When the tutorial flag is set, the override must lose to the
// simulated position.
struct FollowCase {
    std::string name;
    bool localPlayer;
    bool spectating;
    int spectated;
    bool withOverride;
    bool exactFollowTutorial;
    // -1 is a captured player whose captor has no slot, 12 a captor that was never spawned.
    int captor;  // -2: not captured
    Vector2 expected;
};

// Missing players are handled in two ways. Spectating slot 9, which is empty, leaves the camera
// where it was, while a captor without a position makes it fall back to the local player. Slot -1
// counts as not spectating. In the last row the override alone is not enough: without a local
// player nothing is followed.
TEST(GameCamera, FollowsTheSpectatedLocalOrCapturingPlayer) {
    const FollowCase cases[] = {
        {"override followed", true, false, -1, true, false, -2, {kOverride.x, kOverride.y}},
        {"no override: the simulated position", true, false, -1, false, false, -2, {kLocalAt.x, kLocalAt.y}},
        {"tutorial exact follow", true, false, -1, true, true, -2, {kLocalAt.x, kLocalAt.y}},
        {"spectating the other", true, true, kOther, true, false, -2, {kOtherAt.x, kOtherAt.y}},
        {"spectating a missing player", true, true, 9, true, false, -2, kStart},
        {"spectating slot -1", true, true, -1, true, false, -2, {kOverride.x, kOverride.y}},
        {"captured by the other", true, false, -1, true, false, kOther, {kOtherAt.x, kOtherAt.y}},
        {"captor -1", true, false, -1, true, false, -1, {kOverride.x, kOverride.y}},
        {"captor without a position", true, false, -1, true, false, 12, {kOverride.x, kOverride.y}},
        {"nothing to follow", false, false, -1, true, false, -2, kStart},
    };
    for (const FollowCase& c : cases) {
        // Game, HUD and render state are new for each row, so no capture or camera history carries
        // over.
        core::GameState game;
        game.world->SpawnPlayerEntity(kOther, "other", kOtherAt);
        if (c.localPlayer) {
            game.world->SpawnPlayerEntity(kLocal, "local", kLocalAt);
            if (c.captor != -2) {
                core::CaptureState* capture = game.world->TryGetMutablePlayerCapture(kLocal);
                ASSERT_NE(capture, nullptr);
                capture->isCaptured = true;
                capture->capturedBy = c.captor;
            }
        }
        application::client::HudState hud;
        hud.spectating = c.spectating;
        hud.spectatedSlot = c.spectated;
        hud.tutorial.active = c.exactFollowTutorial;
        hud.tutorial.exactFollow = c.exactFollowTutorial;
        // A guidance card far below the robot needs no room above it.
        hud.tutorial.cardAnchor.y = hud.tutorial.referenceY + 10000.0f;
        RenderState state;
        // Set before the update, because the rows with nothing to follow expect exactly this value
        // back.
        state.camera.target = kStart;
        const application::MapVisual visual;
        const auto context =
            BuildWorldFrameContext(game, visual, kLocal, hud, c.withOverride ? &kOverride : nullptr, state);
        UpdateGameCamera(state, context);
        EXPECT_FLOAT_EQ(state.camera.target.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(state.camera.target.y, c.expected.y) << c.name;
    }
}

TEST(GameCamera, HistoryStartsEqualThenKeepsTheLastTarget) {
    core::GameState game;
    game.world->SpawnPlayerEntity(kLocal, "local", kLocalAt);
    application::client::HudState hud;
    RenderState state;
    const application::MapVisual visual;
    // The first update has no earlier target, so both history entries take the new one and the
    // camera shows no jump from a default position.
    UpdateGameCamera(state, BuildWorldFrameContext(game, visual, kLocal, hud, nullptr, state));
    EXPECT_TRUE(state.cameraHistory.valid);
    EXPECT_FLOAT_EQ(state.cameraHistory.previous.x, kLocalAt.x);
    EXPECT_FLOAT_EQ(state.cameraHistory.current.x, kLocalAt.x);
    // The same render state is passed again, as it carries the history. The target moves from x =
    // 100 to 105, and 100 must remain as the previous one.
    UpdateGameCamera(state, BuildWorldFrameContext(game, visual, kLocal, hud, &kOverride, state));
    EXPECT_FLOAT_EQ(state.cameraHistory.previous.x, kLocalAt.x);
    EXPECT_FLOAT_EQ(state.cameraHistory.current.x, kOverride.x);
}

// The target may move between the left limit plus h and the right limit minus h, h being half the
// visible width in world units. For a course of 0 to 1000 at zoom 2 that is 320 to 680, so 100
// becomes 320, 500 stays and 900 becomes 680.
TEST(GameCamera, TutorialKeepsTheCameraWithinTheCourse) {
    struct Case {
        float minX, maxX;
        uint8_t kind;
        float zoom;
        float target;
        float expected;
    };
    // A NaN limit counts as no course and returns the target as it came; used in the clamp it
    // could spread into the camera position.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 1000.0f, 0, 2.0f, 100.0f, 320.0f},   // h = 1280 x 0.5 / 2 = 320
        {0.0f, 1000.0f, 0, 2.0f, 500.0f, 500.0f},
        {0.0f, 1000.0f, 0, 2.0f, 900.0f, 680.0f},
        {0.0f, 1000.0f, 3, 2.0f, 900.0f, 320.0f},   // stages 3 and 4 pin to the left limit
        {0.0f, 1000.0f, 4, 2.0f, 500.0f, 320.0f},
        {0.0f, 500.0f, 0, 2.0f, 400.0f, 250.0f},    // lo 320 > hi 180: the middle
        {0.0f, 2000.0f, 0, 0.0f, 100.0f, 640.0f},   // zoom 0 counts as 1
        {0.0f, 2000.0f, 0, -1.0f, 1500.0f, 1360.0f},
        {500.0f, 500.0f, 0, 2.0f, 77.0f, 77.0f},    // no course
        {nan, 1000.0f, 0, 2.0f, 77.0f, 77.0f},
    };
    for (const Case& c : cases) {
        application::client::TutorialView view;
        view.active = true;
        view.courseMinX = c.minX;
        view.courseMaxX = c.maxX;
        view.kind = c.kind;
        EXPECT_FLOAT_EQ(ClampTutorialCameraX(c.target, view, 1280.0f, c.zoom), c.expected)
            << c.minX << ".." << c.maxX << " kind " << int(c.kind) << " zoom " << c.zoom << " x " << c.target;
    }
}

// The shift is worked out in screen pixels, held between 0 and the room, and then divided by the
// zoom to give world units. The arguments after the view are screen height, zoom, card height and
// the robot's y.
TEST(GameCamera, CardRoomRaisesTheTargetNeverDownAndAtMostTheRoom) {
    application::client::TutorialView view;
    view.cardAnchor = {0.0f, 100.0f};
    view.referenceY = 100.0f;
    // World y grows downwards, so subtracting from it below lifts the robot and adding lowers it.
    const float at = view.referenceY;  // the robot standing where the heights count from
    // Screen 720, zoom 2: room = 360 - 48 - 12 = 300 pixels; need = H + 12 - 360.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 400.0f, at), 52.0f / 2.0f);
    // The need is 1000 + 12 - 360 = 652 pixels, cut to the room of 300. The next card, 100 high,
    // has a negative need, which gives 0 and never a downward shift.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 1000.0f, at), 300.0f / 2.0f);
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 100.0f, at), 0.0f);
    // A robot in the air gets the same room: the camera follows it up.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 400.0f, at - 150.0f), 52.0f / 2.0f);
    // A robot 30 units down a pit: 60 pixels more, so the view holds and the
    // card stays where it was, as far as the room goes.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 400.0f, at + 30.0f), 112.0f / 2.0f);
    // 500 units are 1000 pixels at zoom 2, so the need of 1052 is again cut to 300.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 400.0f, at + 500.0f), 300.0f / 2.0f);
    // An unusable robot height gives the same result as standing at the reference height.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 400.0f, std::numeric_limits<float>::quiet_NaN()),
                    52.0f / 2.0f);
    // The anchor 50 units below the reference needs 100 pixels less.
    view.cardAnchor.y = 150.0f;
    // The need is 500 + 12 - 360 = 152 pixels, less 50 x 2 = 100 for the lower anchor, which
    // leaves 52.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 500.0f, at), 52.0f / 2.0f);
    // Zoom 0 counts as 1: room = 360 - 24 - 12 = 324.
    view.cardAnchor.y = 100.0f;
    // The need of 1652 pixels is far above the room, and dividing by the zoom of 1 leaves 324 as
    // it is.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 0.0f, 2000.0f, at), 324.0f);
    // A screen too small for any room, or no card.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 40.0f, 2.0f, 400.0f, at), 0.0f);
    // A card height of 0 means that there is no card to make room for.
    EXPECT_FLOAT_EQ(TutorialCardShift(view, 720.0f, 2.0f, 0.0f, at), 0.0f);
}

}  // namespace
}  // namespace world_frame_test

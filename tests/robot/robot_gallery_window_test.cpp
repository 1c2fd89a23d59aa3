// Sixteen robots in their colourways, walking, jumping, firing, one per
// gesture, with auras and hooks, drawn in one world sprite batch from the
// one atlas texture; the frame is written to the build folder as
// robot_gallery.png and checked at pixels computed from the poses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "infra/draw/hud_batch.h"
#include "infra/render/assets/assets.h"
#include "infra/render/assets/vedav_sprites.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/robot/robot_window.h"

namespace {

using infra::render_internal::RenderPlayer;

// At zoom 2.5 the window shows 512 by 288 world units, which two rows of eight cells divide
// exactly. The cells and the sampled pixels both derive from these values, so they move together
// when one is changed.
constexpr int kWidth = 1280, kHeight = 720;
constexpr float kZoom = 2.5f;
constexpr float kCellWidth = kWidth / 8.0f / kZoom;   // 64 units
constexpr float kRowHeight = kHeight / 2.0f / kZoom;  // 144 units
constexpr float kStep = 1.0f / 60.0f;

struct Robot {
    RenderPlayer player;
    infra::vedav::Animation animation;
};

// Frames of one robot's motion: the script changes the record before each
// prepared frame.
Robot Play(int slot, core::Vec2 position, int frames, const std::function<void(RenderPlayer&, int)>& script) {
    Robot r;
    r.player.playerId = slot;
    r.player.position = position;
    r.player.grounded = true;
    // The aim is an offset from the robot's position, and y grows downward: this default looks
    // right and slightly up.
    r.player.aim = {100.0f, -10.0f};
    r.player.cosmetics.characterSkin = static_cast<application::Colorway>(slot);
    // The launcher skin runs five ahead of the body skin and wraps at 16: slot 0 gets 5, slot 11
    // gets 0.
    r.player.cosmetics.launcherSkin = static_cast<uint8_t>((slot + 5) % 16);
    r.player.cosmetics.hookSkin = static_cast<uint8_t>(slot);
    for (int i = 0; i < frames; ++i) {
        // The script runs before the pose is prepared, so a change at frame i already shows in
        // that frame's pose. The animation carries over between frames, which is why a script that
        // switches a value midway first holds the old one for a few frames.
        script(r.player, i);
        infra::render_internal::PreparePlayerPose(r.player, r.animation, kStep);
    }
    return r;
}

std::vector<Robot> Gallery() {
    // The test looks robots up by slot number, as in robots[4] for the shot, so they must be
    // pushed in slot order without gaps.
    std::vector<Robot> robots;
    const auto cell = [](int i) {
        // Slot 9, for example, is column 1 of row 1: x = 1.5 * 64 = 96 and y = 1.82 * 144 =
        // 262.08.
        return core::Vec2{(static_cast<float>(i % 8) + 0.5f) * kCellWidth, (static_cast<float>(i / 8) + 0.82f) * kRowHeight};
    };
    const auto gesture = [&](int slot, application::Emote emote, double at, float side) {
        // The frame count is cut to a whole number and the clock starts at 0, so the last pose
        // lies a little before the requested moment: 0.46 s gives 27 frames, the last at 26/60,
        // about 0.433 s.
        return Play(slot, cell(slot), static_cast<int>(at / kStep), [=](RenderPlayer& p, int i) {
            p.aim = {100.0f * side, 0.0f};
            p.emote = emote;
            p.emoteStart = 0.0;
            p.emoteClock = i * kStep;
        });
    };
    robots.push_back(Play(0, cell(0), 30, [](RenderPlayer&, int) {}));
    // Velocity feeds the pose but nothing moves the position, so the robot walks on the spot. At
    // 240 units a second, 23 frames would otherwise carry it 92 units, beyond its 64-unit cell.
    robots.push_back(Play(1, cell(1), 23, [](RenderPlayer& p, int) { p.velocity = {240.0f, 0.0f}; }));
    // Two frames on the ground come first, so that the last two show a take-off and not a robot
    // that was airborne from the start.
    robots.push_back(Play(2, cell(2), 4, [](RenderPlayer& p, int i) {
        p.grounded = i < 2;
        p.velocity = {60.0f, i < 2 ? 0.0f : -420.0f};
    }));
    // At frame 4 a jump is used up and the fall of 80 turns into a rise of 380, which leaves the
    // air jump two frames old when drawn.
    robots.push_back(Play(3, cell(3), 6, [](RenderPlayer& p, int i) {
        p.grounded = false;
        p.showBooster = true;
        p.airJumps = i < 4 ? 2 : 1;
        p.velocity = {-40.0f, i < 4 ? 80.0f : -380.0f};
        p.aim = {-100.0f, -30.0f};
    }));
    // The timer rises on the last of the four frames, so the kick is fresh in the final pose.
    // Further frames would let it fade, and the test needs it above zero.
    robots.push_back(Play(4, cell(4), 4, [](RenderPlayer& p, int i) {
        p.fireTimer = i < 3 ? 0.0f : 0.6f;
        p.cosmetics.aura = 0xFF3050;
        p.aim = {100.0f, -40.0f};
    }));
    robots.push_back(gesture(5, 9, 0.55, 1.0f));
    robots.push_back(gesture(6, 10, 0.5, 1.0f));
    robots.push_back(gesture(7, 11, 0.6, 1.0f));
    robots.push_back(gesture(8, 12, 0.46, -1.0f));
    // Capturing cell by reference works because Play has finished with the script when it returns.
    robots.push_back(Play(9, cell(9), 10, [&](RenderPlayer& p, int) {
        p.grounded = false;
        p.velocity = {120.0f, 40.0f};
        p.hookState = 2;
        p.hookPoint = cell(9) + core::Vec2{20.0f, -100.0f};
        p.cosmetics.aura = 0x40FFB0;
    }));
    robots.push_back(Play(10, cell(10), 10, [&](RenderPlayer& p, int) {
        p.aim = {-100.0f, -60.0f};
        p.hookState = 1;
        p.hookPoint = cell(10) + core::Vec2{-22.0f, -70.0f};
    }));
    robots.push_back(Play(11, cell(11), 40, [](RenderPlayer& p, int) {
        p.isWinner = true;
        p.cosmetics.aura = 0x4090FF;
    }));
    robots.push_back(Play(12, cell(12), 5, [](RenderPlayer& p, int i) {
        p.health = i < 3 ? 100.0f : 70.0f;
        p.cosmetics.launcherAppearance = 1;
    }));
    robots.push_back(Play(13, cell(13), 17, [](RenderPlayer& p, int) {
        p.velocity = {-200.0f, 0.0f};
        p.aim = {-100.0f, 10.0f};
        p.cosmetics.aura = 0;
    }));
    robots.push_back(Play(14, cell(14), 8, [](RenderPlayer& p, int) {
        p.grounded = false;
        p.velocity = {30.0f, 260.0f};
        p.cosmetics.aura = 0xFF60D0;
        p.aim = {80.0f, 60.0f};
    }));
    robots.push_back(Play(15, cell(15), 11, [](RenderPlayer& p, int) {
        p.velocity = {160.0f, 0.0f};
        p.showLauncher = false;
        p.cosmetics.aura = 0x9EE8FF;
    }));
    return robots;
}

class RobotDrawingGallery : public ::testing::Test {
protected:
    // The window comes first because loading textures needs its graphics context. A failed
    // assertion here skips the test body, while TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(kWidth, kHeight, "robots"));
        ASSERT_TRUE(infra::ui::PrepareHudBatch());
        zm_robot_test::LoadRobotAssets(assets);
        ASSERT_TRUE(assets.vedav.loaded);
    }
    void TearDown() override {
        zm_robot_test::UnloadRobotAssets(assets);
        infra::ui::EndHudBatch();  // the shared window keeps the batch
    }
    Color At(const Image& image, core::Vec2 world) const {
        // Scaling by the zoom is enough because the camera's offset and target are zero. World
        // (32, 118.08) becomes pixel (80, 295).
        return GetImageColor(image, static_cast<int>(world.x * kZoom), static_cast<int>(world.y * kZoom));
    }
    infra::render_internal::RenderAssets assets{};
};

// The same value clears the screen and serves as the reference for Inked, so an untouched pixel
// differs by 0.
constexpr Color kArena{30, 34, 66, 255};

// Drawn over: some channel moved off the arena's colour.
bool Inked(Color c) { return std::max({std::abs(c.r - kArena.r), std::abs(c.g - kArena.g), std::abs(c.b - kArena.b)}) > 10; }

TEST_F(RobotDrawingGallery, SixteenRobotsInOneBatchFromOneAtlas) {
    const std::vector<Robot> robots = Gallery();
    Camera2D camera{};
    camera.zoom = kZoom;
    // BeginMode2D hands the camera to raylib alone, so the shared render state is given the same
    // one.
    infra::render_internal::GetRenderState().camera = camera;
    int lightPasses = 0;
    // An aura of 0, as on robot 13, adds no light pass; a positive colour adds one.
    for (const Robot& r : robots) lightPasses += r.player.cosmetics.aura > 0;

    BeginDrawing();
    ClearBackground(kArena);
    BeginMode2D(camera);
    ASSERT_TRUE(infra::ui::BeginWorldSpriteBatch());
    for (int row = 0; row < 2; ++row) {
        const float floor = (static_cast<float>(row) + 0.82f) * kRowHeight + 10.5f;
        infra::ui::DrawHudRectangle({0.0f, floor, kWidth / kZoom, 6.0f}, {58, 64, 84, 255});
    }
    // The count is taken as a difference, read again after EndHudBatch so that the closing draw is
    // included. Five light passes, for example, give 1 + 2 * 5 = 11.
    const uint64_t before = infra::ui::GetHudBatchStats().draws;
    for (const Robot& r : robots) {
        // The chain goes first so that the robot covers its near end. The fixed time of 3.0 keeps
        // the aura's pulse the same in each run.
        if (r.player.showHook) infra::render_internal::DrawHookChain(r.player, assets);
        infra::render_internal::DrawVedavRobot(r.player, r.animation.pose, assets, 3.0);
    }
    infra::ui::EndHudBatch();
    const uint64_t draws = infra::ui::GetHudBatchStats().draws - before;
    EndMode2D();
    // Pending geometry must reach the framebuffer before it is read back, and the read must
    // precede EndDrawing, which swaps the buffers.
    rlDrawRenderBatchActive();
    Image image = LoadImageFromScreen();
    EndDrawing();
    ExportImage(image, (std::string(ZM_BINARY_DIR) + "/robot_gallery.png").c_str());

    // One draw for everything, plus the two that bracket each glint pass:
    // every robot's parts in every colourway come from the one atlas.
    EXPECT_EQ(draws, static_cast<uint64_t>(1 + 2 * lightPasses));

    for (const Robot& r : robots) {
        const auto& pose = r.animation.pose;
        SCOPED_TRACE(r.player.playerId);
        EXPECT_TRUE(Inked(At(image, pose.chest + core::Vec2{0.0f, -9.0f}))) << "head";
        EXPECT_TRUE(Inked(At(image, pose.pelvis + core::Vec2{0.0f, -6.0f}))) << "torso";
    }
    // Colourways differ on the same spot of the head.
    const Color classic = At(image, robots[0].animation.pose.chest + core::Vec2{0.0f, -9.0f});
    const Color ruby = At(image, robots[4].animation.pose.chest + core::Vec2{0.0f, -9.0f});
    EXPECT_FALSE(zm_test::ColorNear(classic, ruby, 30));
    // The firing robot's muzzle flash, the hooks' chains, the backflip's spin.
    const Robot& firing = robots[4];
    const auto launcher = infra::render_internal::ResolveVedavLauncher(firing.player, firing.animation.pose, assets.vedav);
    EXPECT_GT(firing.animation.pose.fireKick, 0.0f);
    // The pivot lies near the front end of the launcher, so 3 units further along its direction,
    // 7.5 pixels, is ahead of the barrel.
    EXPECT_TRUE(Inked(At(image, launcher.pivot + launcher.direction * 3.0f))) << "muzzle flash";
    for (int slot : {9, 10}) {
        const RenderPlayer& p = robots[static_cast<size_t>(slot)].player;
        const core::Vec2 base = infra::render_internal::HookBasePoint(p);
        // Halfway to the hook point the chain is clear of both the body and the anchor.
        EXPECT_TRUE(Inked(At(image, base + (p.hookPoint - base) * 0.5f))) << "chain of " << slot;
    }
    // The last prepared clock is 28/60, about 0.467 s, on the way to the half turn at 0.58 s.
    EXPECT_LT(robots[6].animation.gesturePose.c[1], -60.0f) << "mid-flip";
    UnloadImage(image);
}

}  // namespace

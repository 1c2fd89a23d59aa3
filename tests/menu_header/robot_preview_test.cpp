// The menu robots: the preview's pose and camera headless, then robots drawn
// in a real window inside their rectangles with no batch left open.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "infra/render/assets/skin_rigs.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/robot/robot_preview.h"
#include "infra/ui/toolkit/robot_portrait.h"
#include "tests/menu_header/menu_window.h"
#include "tests/render_assets/atlas_fixture.h"
#include "tests/robot/skin_rig_fixture.h"

namespace {

using infra::ui::detail::MenuPreviewPose;

float Distance(core::Vec2 a, core::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(RobotPreviewPose, RunningAndStandingRobots) {
    // Speed 140: running blend (140 - 18) / 200 = 0.61, lean 8 × 140 / 500 = 2.24°.
    const double t = 0.37;
    const infra::vedav::Pose run = MenuPreviewPose({100.0f, -12.0f}, 140.0f, false, t);
    EXPECT_NEAR(run.lean, 2.24f, 1e-5f);
    const float phase = (float)std::fmod(6.0 * t, 2.0 * 3.14159265358979);
    const float r = 0.61f;
    const float bob = 0.25f * std::sin(2.5f * (float)t) * (1.0f - r) - std::fabs(std::sin(phase)) * r;
    EXPECT_NEAR(run.pelvis.y, 4.0f + bob, 1e-4f);
    EXPECT_NEAR(run.backFoot.x, -4.0f + 5.5f * r * std::sin(phase), 1e-4f);
    EXPECT_NEAR(run.backFoot.y, 10.5f - 3.5f * r * std::max(std::cos(phase), 0.0f), 1e-4f);
    EXPECT_NEAR(run.headTilt, -0.6f + 0.45f * 2.24f, 1e-4f);  // 5 × clamp(-12 / 100) + 0.45 V

    for (const double time : {0.0, 0.8, 2.1}) {
        const infra::vedav::Pose still = MenuPreviewPose({100.0f, -12.0f}, 0.0f, false, time);
        EXPECT_FLOAT_EQ(still.lean, 0.0f);
        EXPECT_NEAR(still.pelvis.y, 4.0f + 0.25f * std::sin(2.5f * (float)time), 1e-5f);
        EXPECT_FLOAT_EQ(still.backFoot.y, 10.5f);
        EXPECT_FLOAT_EQ(still.frontFoot.y, 10.5f);
        EXPECT_FLOAT_EQ(still.victoryWave, 0.0f);
        // Knees by two-bone reach: thigh 5.5, shin 6.
        EXPECT_NEAR(Distance(still.backHip, still.backKnee), 5.5f, 1e-3f);
        EXPECT_NEAR(Distance(still.backKnee, still.backFoot), 6.0f, 1e-3f);
        EXPECT_NEAR(Distance(still.frontHip, still.frontKnee), 5.5f, 1e-3f);
    }
    // Facing left mirrors the stance; a winner pulses.
    const infra::vedav::Pose left = MenuPreviewPose({-100.0f, -6.0f}, -140.0f, true, 0.5);
    EXPECT_NEAR(left.lean, -2.24f, 1e-5f);
    EXPECT_GT(left.backHip.x, left.frontHip.x);
    EXPECT_NEAR(left.victoryWave, 0.3f * std::sin(2.5f) + 0.7f, 1e-5f);
}

TEST(RobotPreviewPose, MenuRobotCamera) {
    const auto camera = infra::ui::detail::MenuRobotCamera(Rectangle{30.0f, 40.0f, 140.0f, 128.0f}, 1.0f);
    EXPECT_FLOAT_EQ(camera.scale, 2.0f);
    EXPECT_NEAR(camera.point.x, 30.0f + 60.2f, 1e-4f);
    EXPECT_NEAR(camera.point.y, 40.0f + 66.56f, 1e-4f);
    EXPECT_FLOAT_EQ(infra::ui::detail::MenuRobotCamera(Rectangle{0, 0, 140, 64}, 1.5f).scale, 1.5f);
}

TEST(RobotPreviewTurn, TurnsAlongTheShorterArcAroundThePivot) {
    constexpr float kDeg = 3.14159265f / 180.0f;
    const auto around = [](float degrees, float length) {
        return core::Vec2{length * std::cos(degrees * kDeg), 4.0f + length * std::sin(degrees * kDeg)};
    };
    infra::ui::LoadoutPreviewState state;
    state.aim = around(170.0f, 100.0f);
    const core::Vec2 point = around(-20.0f, 100.0f);
    using infra::ui::detail::TurnLoadoutAim;
    const core::Vec2 start = TurnLoadoutAim(state, point, true, 5.0, false);
    EXPECT_NEAR(start.x, state.startAim.x, 1e-4f);
    // Half way through 0.12 s: 170° + 85°, over the top, not back through 75°.
    const core::Vec2 half = TurnLoadoutAim(state, point, true, 5.06, false);
    EXPECT_NEAR(half.x, around(255.0f, 100.0f).x, 1e-2f);
    EXPECT_NEAR(half.y, around(255.0f, 100.0f).y, 1e-2f);
    const core::Vec2 there = TurnLoadoutAim(state, point, true, 5.12, false);
    EXPECT_NEAR(there.x, point.x, 1e-4f);
    // Losing the point turns back to rest in 0.2 s.
    const core::Vec2 leaving = TurnLoadoutAim(state, {100.0f, -8.0f}, false, 6.0, false);
    EXPECT_NEAR(leaving.y, point.y, 1e-4f);
    EXPECT_LT(TurnLoadoutAim(state, {100.0f, -8.0f}, false, 6.1, false).y, -8.0f);
    const core::Vec2 rest = TurnLoadoutAim(state, {100.0f, -8.0f}, false, 6.2, false);
    EXPECT_FLOAT_EQ(rest.x, 100.0f);
    EXPECT_FLOAT_EQ(rest.y, -8.0f);
    // Snap jumps straight to the target.
    const core::Vec2 snapped = TurnLoadoutAim(state, point, true, 7.0, true);
    EXPECT_FLOAT_EQ(snapped.x, point.x);
    EXPECT_FLOAT_EQ(snapped.y, point.y);
    // The robot reaches 60.5 units left of its anchor, 56.5 right, 72 above, 10.5 below.
    EXPECT_FLOAT_EQ(infra::ui::detail::LoadoutSkinScale(Rectangle{0, 0, 234, 300}, Vector2{121, 144}, 5.0f), 2.0f);
    EXPECT_LE(infra::ui::detail::LoadoutSkinScale(Rectangle{0, 0, 234, 300}, Vector2{-1, 144}, 5.0f), 0.0f);
}

class RobotPreviewWindow : public zm_menu_test::MenuWindow {};

TEST_F(RobotPreviewWindow, RobotsStayInsideTheirRectanglesAndLeaveNoBatch) {
    Open(480, 320);
    application::client::MenuViewState view;
    const Rectangle standing{20.0f, 30.0f, 140.0f, 128.0f};
    const Rectangle resting{200.0f, 30.0f, 168.0f, 112.0f};
    const Vector2 ground{120.0f, 300.0f};
    bool batchAfter = true, batchOpenBefore = false;
    Image image = Frame(view, [&] {
        // An open HUD batch is ended first.
        batchOpenBefore = infra::ui::BeginHudBatch();
        infra::ui::DrawMenuRobot(standing, true, false, application::CosmeticLoadout{}, 1.0f, 0.4);
        infra::ui::DrawMenuSkinAtRest(resting, application::CosmeticLoadout{}, true);
        infra::ui::DrawGroundedMenuRobot(ground, 2.0f, application::CosmeticLoadout{}, 0.2, 140.0f);
        batchAfter = infra::ui::IsHudBatchActive();
    });
    EXPECT_TRUE(batchOpenBefore);
    EXPECT_FALSE(batchAfter);
    const int inside = zm_menu_test::PaintedPixels(image, standing);
    EXPECT_GT(inside, 400);
    EXPECT_GT(zm_menu_test::PaintedPixels(image, resting), 300);
    // The grounded robot stands on its ground point: painted above it, nothing below.
    EXPECT_GT(zm_menu_test::PaintedPixels(image, Rectangle{ground.x - 50, ground.y - 70, 100, 70}), 300);
    EXPECT_EQ(zm_menu_test::PaintedPixels(image, Rectangle{0, ground.y + 4, 480, 16}), 0);
    // Nothing leaks out of the standing robot's rectangle onto the free band right of it.
    EXPECT_EQ(zm_menu_test::PaintedPixels(image, Rectangle{standing.x + standing.width + 2, 0, 30, 200}), 0);
    UnloadImage(image);
}

TEST_F(RobotPreviewWindow, HookedRobotAndScaleZero) {
    Open(320, 240);
    application::client::MenuViewState view;
    Image none = Frame(view, [&] {
        infra::ui::DrawHookedMenuRobot(Vector2{160, 200}, 0.0f, Vector2{160, 40}, application::CosmeticLoadout{}, 0.0);
        infra::ui::DrawGroundedMenuRobot(Vector2{160, 200}, -1.0f, application::CosmeticLoadout{}, 0.0, 0.0f);
        infra::ui::DrawMenuSkinSignature(Rectangle{0, 0, 320, 240}, application::CosmeticLoadout{}, 0.0f, 0.0, true);
    });
    EXPECT_EQ(zm_menu_test::PaintedPixels(none, Rectangle{0, 0, 320, 240}), 0);
    UnloadImage(none);
    Image hooked = Frame(view, [&] {
        infra::ui::DrawHookedMenuRobot(Vector2{160, 220}, 2.0f, Vector2{100, 30}, application::CosmeticLoadout{}, 0.0);
    });
    // The chain runs up toward the hook point, far above the robot's head.
    EXPECT_GT(zm_menu_test::PaintedPixels(hooked, Rectangle{95, 25, 40, 60}), 20);
    UnloadImage(hooked);
    // A loadout robot stands on its anchor inside its rectangle.
    infra::ui::LoadoutPreviewState state;
    const Rectangle box{40, 20, 117, 150};
    Image loadout = Frame(view, [&] {
        infra::ui::DrawLoadoutSkin(box, Vector2{100.5f, 92}, 3.0f, application::CosmeticLoadout{}, Vector2{300, 30},
                                   1.0, true, false, state);
    });
    EXPECT_GT(zm_menu_test::PaintedPixels(loadout, box), 200);
    EXPECT_EQ(zm_menu_test::PaintedPixels(loadout, Rectangle{box.x + box.width + 2, 0, 100, 240}), 0);
    EXPECT_EQ(zm_menu_test::PaintedPixels(loadout, Rectangle{0, box.y + box.height + 2, 320, 60}), 0);
    UnloadImage(loadout);
}

TEST_F(RobotPreviewWindow, PortraitsAndEquipmentFallbacks) {
    Open(320, 240);
    application::client::MenuViewState view;
    application::CosmeticLoadout odd{};
    odd.characterSkin = 40;  // above 15: the classic family
    Image image = Frame(view, [&] {
        infra::ui::DrawRobotPortrait(Rectangle{10, 10, 60, 60}, odd);
        infra::ui::DrawRobotPortrait(Rectangle{90, 10, 60, 60}, application::Colorway{0});
        infra::ui::DrawMenuEquipment(Rectangle{170, 10, 100, 100}, 2, 4, 0, 0.0);  // RUBY grenade, no shader
    });
    int same = 0;
    for (int y = 10; y < 70; y += 3) {
        for (int x = 0; x < 60; x += 3) {
            const Color a = GetImageColor(image, 10 + x, y), b = GetImageColor(image, 90 + x, y);
            same += zm_test::ColorNear(a, b, 6) ? 1 : 0;
        }
    }
    EXPECT_EQ(same, 20 * 20);
    EXPECT_GT(zm_menu_test::PaintedPixels(image, Rectangle{10, 10, 60, 60}), 200);
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, 220, 60), Color{255, 70, 100, 255}));
    UnloadImage(image);
}

// A robot appearance with a rig shows the rig's portrait part at its own
// proportions, centred, and needs no default robot atlas for it.
TEST_F(RobotPreviewWindow, ASkinPortraitIsItsRigsPortraitPartFittedAndCentred) {
    namespace ri = infra::render_internal;
    Open(320, 240, false);
    zm_atlas_test::TempFolder folder;
    ri::SetSkinRigRoot(folder.path() + "/");
    const std::string dir = folder.path() + "/mistral/";
    std::filesystem::create_directories(dir);
    zm_skin_test::WriteRig(dir, zm_skin_test::GoodRig());  // slot 0: an 8 x 8 square of one colour
    application::client::MenuViewState view;
    application::CosmeticLoadout mistral{};
    mistral.robotAppearance = 2;
    const Rectangle wide{20, 20, 160, 80};
    Image image = Frame(view, [&] { infra::ui::DrawRobotPortrait(wide, mistral); });
    ri::UnloadSkinRigs();
    ri::SetSkinRigRoot(ri::kSkinFolder);
    // 80 x 80 in the middle of the 160 x 80 rectangle: x from 60 to 140.
    EXPECT_EQ(zm_menu_test::PaintedPixels(image, Rectangle{20, 20, 38, 80}), 0);
    EXPECT_EQ(zm_menu_test::PaintedPixels(image, Rectangle{142, 20, 38, 80}), 0);
    EXPECT_EQ(zm_menu_test::PaintedPixels(image, Rectangle{62, 22, 76, 76}), 76 * 76);
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(image, 100, 60), Color{200, 180, 220, 255}, 6));
    UnloadImage(image);
}

// The launcher icon is the launcher drawer's, with the forge shroud for that
// appearance; with the projectile shaders the grenade icon is the shaded
// projectile in its 112k x 80k quad right of the centre, not the disc.
TEST_F(RobotPreviewWindow, EquipmentIconsThroughTheirDrawers) {
    Open(320, 240);
    application::client::MenuViewState view;
    const Rectangle left{10, 10, 140, 70}, right{170, 10, 140, 70};
    Image launchers = Frame(view, [&] {
        infra::ui::DrawMenuEquipment(left, 1, 0, 0, 0.0);
        infra::ui::DrawMenuEquipment(right, 1, 0, 1, 0.0);  // the forge appearance
    });
    EXPECT_GT(zm_menu_test::PaintedPixels(launchers, left), 300);
    EXPECT_EQ(zm_menu_test::PaintedPixels(launchers, Rectangle{0, 82, 320, 158}), 0);
    int differ = 0;
    for (int y = 10; y < 80; ++y) {
        for (int x = 0; x < 140; ++x) {
            differ += zm_test::ColorNear(GetImageColor(launchers, 10 + x, y), GetImageColor(launchers, 170 + x, y), 8) ? 0 : 1;
        }
    }
    EXPECT_GT(differ, 40) << "the shroud";
    UnloadImage(launchers);

    auto& state = infra::render_internal::GetRenderState();
    infra::render_internal::LoadExplosionShader(state);
    ASSERT_TRUE(state.effectShaders.plasmaReady);
    // k = min(100 / 50, 180 / 90) = 2: a 224 x 160 quad centred at (144, 110).
    const Rectangle icon{20, 60, 180, 100};
    Image grenade = Frame(view, [&] { infra::ui::DrawMenuEquipment(icon, 2, 4, 0, 1.0); });
    infra::render_internal::UnloadExplosionShader(state);
    const Rectangle quad{32, 30, 224, 160};
    const int painted = zm_menu_test::PaintedPixels(grenade, quad);
    EXPECT_GT(painted, 400);
    EXPECT_EQ(zm_menu_test::PaintedPixels(grenade, Rectangle{0, 0, 320, 240}), painted) << "nothing outside the quad";
    // The disc would stay within 18 pixels of the icon's centre (110, 110).
    EXPECT_GT(painted - zm_menu_test::PaintedPixels(grenade, Rectangle{92, 92, 36, 36}), 300) << "not the disc";
    UnloadImage(grenade);
}

}  // namespace

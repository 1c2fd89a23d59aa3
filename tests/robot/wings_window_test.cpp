// Wings in a real window: the default robot wearing the wings of "astre"
// and that skin's own wings, hidden when the worn pieces say so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "infra/render/assets/skin_rigs.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/robot/skin_player.h"
#include "tests/robot/robot_window.h"

namespace {

namespace ri = infra::render_internal;
using zm_robot_test::IsBackground;

// The clock at which the wings' idle sway is zero.
const double kStill = 3.14159265 / 3.1;

class WingsWindow : public zm_robot_test::RobotWindow {
protected:
    void SetUp() override {
        RobotWindow::SetUp();
        ri::SetSkinRigRoot(std::string(ZM_SOURCE_DIR) + "/assets/characters/skins/");
        camera.zoom = 3.0f;
        camera.target = {0.0f, -10.0f};
    }
    void TearDown() override {
        ri::fittingRoomParts = nullptr;
        ri::UnloadSkinRigs();
        ri::SetSkinRigRoot(ri::kSkinFolder);
        RobotWindow::TearDown();
    }
    struct Drawn {
        Image image;
        infra::vedav::Pose pose;
    };
    Drawn Draw(uint8_t appearance, const ri::FittingRoomParts* parts, int id) {
        ri::RenderPlayer p;
        p.playerId = id;  // a fresh slot: the wing state starts at rest
        p.cosmetics.robotAppearance = appearance;
        p.position = {0.0f, 0.0f};
        p.grounded = true;
        p.aim = {100.0f, 0.0f};
        infra::vedav::Animation animation;
        ri::PreparePlayerPose(p, animation, 0.02f);
        animation.clock = kStill;
        ri::fittingRoomParts = parts;
        Image image = Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, kStill, &animation); });
        ri::fittingRoomParts = nullptr;
        return {image, animation.pose};
    }
    int InkIn(const Image& image, core::Vec2 from, core::Vec2 to) const {
        int n = 0;
        for (float y = from.y; y <= to.y; y += 0.5f) {
            for (float x = from.x; x <= to.x; x += 0.5f) n += !IsBackground(At(image, {x, y}));
        }
        return n;
    }
};

TEST_F(WingsWindow, DefaultRobotWearsTheAstreWings) {
    ri::FittingRoomParts worn;
    worn.hasLauncherChoice = true;
    worn.wings = true;
    Drawn bare = Draw(0, nullptr, 3), winged = Draw(0, &worn, 3);
    if (const char* shot = std::getenv("ZM_WING_SHOT")) ExportImage(winged.image, shot);
    // At rest: spread 0.12, no tilt, no flap. The far wing (mirrored, on the
    // back side of a robot facing right) is 1.09 times as long as the rest length.
    const ri::SkinRig* rig = ri::FindSkinRig(3);
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->wingSlot, 8);
    const ri::VedavRegion& wing = rig->extraParts[0];
    const float length = 1.09f * (16.0f * 0.12f + 22.0f);
    const float angle = (41.0f * 0.12f - 66.0f) / 57.2957795f;
    // Worn wings hang two units behind and five above the pelvis.
    const core::Vec2 back{bare.pose.pelvis.x - 2.0f, bare.pose.pelvis.y - 5.0f};
    const core::Vec2 anchor{back.x - 2.15f, back.y + 0.75f};
    for (float along : {0.8f, 0.95f}) {
        const float c = along * (wing.tip.x - wing.root.x) / (1.0f - wing.root.x);
        const core::Vec2 local = core::Vec2{std::cos(angle), std::sin(angle)} * (along * length) +
                                 core::Vec2{-std::sin(angle), std::cos(angle)} * (1.2f * c * c);
        const core::Vec2 point{anchor.x - local.x, anchor.y + local.y};
        EXPECT_TRUE(IsBackground(At(bare.image, point))) << along;
        EXPECT_FALSE(IsBackground(At(winged.image, point))) << along;
    }
    EXPECT_GT(zm_robot_test::CountDifferent(bare.image, winged.image, 24), 400);
    UnloadImage(bare.image);
    UnloadImage(winged.image);
}

TEST_F(WingsWindow, WingedSkinShowsItsWingsUnlessThePiecesHideThem) {
    ri::FittingRoomParts hidden;
    hidden.hasLauncherChoice = true;
    hidden.wings = false;
    Drawn own = Draw(3, nullptr, 4), without = Draw(3, &hidden, 5);
    if (const char* shot = std::getenv("ZM_WING_SKIN_SHOT")) ExportImage(own.image, shot);
    // Up and behind the robot: the far wing's reach.
    const core::Vec2 from{-24.0f, -30.0f}, to{-12.0f, -16.0f};
    EXPECT_GT(InkIn(own.image, from, to), 60);
    EXPECT_EQ(InkIn(without.image, from, to), 0);
    UnloadImage(own.image);
    UnloadImage(without.image);
}

TEST_F(WingsWindow, FittingRoomPreviewDrawsTheLargerWingPicture) {
    ri::FittingRoomParts worn;
    worn.hasLauncherChoice = true;
    worn.wings = true;
    const auto draw = [&](const ri::FittingRoomParts* parts) {
        ri::RenderPlayer p;
        p.playerId = 0;
        p.preview = true;
        p.position = {0.0f, 0.0f};
        p.grounded = true;
        p.aim = {100.0f, 0.0f};
        infra::vedav::Animation animation;
        ri::PreparePlayerPose(p, animation, 0.02f);
        ri::fittingRoomParts = parts;
        Drawn d{Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, kStill, nullptr); }), animation.pose};
        ri::fittingRoomParts = nullptr;
        return d;
    };
    Drawn bare = draw(nullptr), winged = draw(&worn);
    const ri::SkinRig* rig = ri::FindSkinRig(3);
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(rig->wingPreview.id, 0u);
    // The preview's rest length is 35 instead of 22 and its angle 20 degrees higher.
    const float length = 1.09f * (16.0f * 0.12f + 35.0f);
    const float angle = (41.0f * 0.12f - 46.0f) / 57.2957795f;
    const core::Vec2 back{bare.pose.pelvis.x - 2.0f, bare.pose.pelvis.y - 5.0f};
    const core::Vec2 anchor{back.x - 2.15f, back.y + 0.75f};
    const core::Vec2 tip{anchor.x - 0.9f * length * std::cos(angle), anchor.y + 0.9f * length * std::sin(angle)};
    EXPECT_TRUE(IsBackground(At(bare.image, tip)));
    EXPECT_FALSE(IsBackground(At(winged.image, tip)));
    UnloadImage(bare.image);
    UnloadImage(winged.image);
}

}  // namespace

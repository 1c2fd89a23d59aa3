// Skinned robots in a real window: the nine appearances in their showcase
// loop, mirroring by facing, the back unit's flames and the accessory rims'
// layers, read at pixels computed from the robot's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "infra/render/assets/skin_rigs.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/grenade_launcher_renderer.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/robot/skin_player.h"
#include "tests/render_assets/atlas_fixture.h"
#include "tests/robot/robot_window.h"
#include "tests/robot/skin_rig_fixture.h"

namespace {

namespace ri = infra::render_internal;
using zm_robot_test::CountNotBackground;
using zm_robot_test::IsBackground;

// Draws skinned robots with the rigs from the source tree and checks them by reading pixels back
// or comparing whole images. The fixture extends RobotWindow by pointing the rig loader at the
// skins folder and by dropping the rigs again before the base class tears down. A typical test
// builds a player, lets PreparePlayerPose fill a fresh animation record and passes its pose to
// DrawVedavRobot inside Render; others call a single drawing step such as the back unit or the
// hook. Tests that set the global fitting-room or muzzle pointers reset them after drawing.
class SkinDrawingWindow : public zm_robot_test::RobotWindow {
protected:
    void SetUp() override {
        RobotWindow::SetUp();
        ri::SetSkinRigRoot(std::string(ZM_SOURCE_DIR) + "/assets/characters/skins/");
    }
    void TearDown() override {
        // Rigs go before the root changes, so the next test cannot meet a rig loaded from this
        // one's folder.
        ri::UnloadSkinRigs();
        ri::SetSkinRigRoot(ri::kSkinFolder);
        RobotWindow::TearDown();
    }
    static ri::RenderPlayer Player(uint8_t appearance, core::Vec2 position, float side) {
        ri::RenderPlayer p;
        p.playerId = 1;
        p.cosmetics.robotAppearance = appearance;
        p.position = position;
        p.grounded = true;
        p.aim = {100.0f * side, 4.0f};
        return p;
    }
};

// The nine side by side at fixed times of their loops, each at its own
// point; a skin's head, launcher and (for the wheeled one) wheel lie where
// its rig puts them.
TEST_F(SkinDrawingWindow, NineSkinsPlayTheirShowcase) {
    camera.zoom = 2.0f;
    // Five columns 32 units apart and two rows 48 apart: k = 7 is column 2 of row 1, at (0, 26).
    const auto origin = [](int k) { return core::Vec2{-64.0f + 32.0f * (k % 5), -22.0f + 48.0f * (k / 5)}; };
    Image image = Render([&] {
        for (int k = 0; k < 9; ++k) {
            ri::RenderPlayer p = Player(static_cast<uint8_t>(2 + k), origin(k), 1.0f);
            p.preview = true;
            infra::vedav::Animation animation;
            ri::PreparePlayerPose(p, animation, 0.02f);
            // Times 0.9 s apart put the robots in different segments of the 6.8 s loop: k = 1 is
            // in the signature at 1.2, k = 5 in the double jump at 4.8, and k = 8 has wrapped from
            // 7.5 to 0.7.
            ri::DrawVedavRobot(p, animation.pose, assets, 0.3 + 0.9 * k, nullptr, true);
        }
    });
    if (const char* shot = std::getenv("ZM_SKIN_SHOT")) ExportImage(image, shot);
    for (int k = 0; k < 9; ++k) {
        const core::Vec2 o = origin(k);
        EXPECT_FALSE(IsBackground(At(image, o + core::Vec2{0.5f, -16.0f}))) << "head of skin " << k;
        EXPECT_FALSE(IsBackground(At(image, o + core::Vec2{0.0f, -4.0f}))) << "torso of skin " << k;
        EXPECT_TRUE(IsBackground(At(image, o + core::Vec2{-13.0f, -20.0f}))) << "behind the head of skin " << k;
        EXPECT_TRUE(IsBackground(At(image, o + core::Vec2{0.0f, 16.0f}))) << "below the feet of skin " << k;
    }
    // The wheel of "silex" turns under its torso; the others stand on legs there.
    EXPECT_FALSE(IsBackground(At(image, origin(3) + core::Vec2{0.0f, 6.0f})));
    UnloadImage(image);
}

TEST_F(SkinDrawingWindow, WithoutALoadedRigTheDefaultRobotIsDrawn) {
    zm_atlas_test::TempFolder empty;
    // An empty folder makes the rig lookup for appearance 7 fail while the player still asks for
    // it.
    ri::SetSkinRigRoot(empty.path() + "/");
    const auto draw = [&](uint8_t appearance) {
        ri::RenderPlayer p = Player(appearance, {0.0f, 8.0f}, 1.0f);
        infra::vedav::Animation animation;
        ri::PreparePlayerPose(p, animation, 0.02f);
        return Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, 2.0, &animation); });
    };
    Image robot = draw(0), missing = draw(7);
    EXPECT_GT(CountNotBackground(robot), 1500);
    EXPECT_EQ(zm_robot_test::CountDifferent(robot, missing, 0), 0);
    // Dropping what was looked up under the empty folder makes the next draw read the real one.
    ri::UnloadSkinRigs();
    ri::SetSkinRigRoot(std::string(ZM_SOURCE_DIR) + "/assets/characters/skins/");
    Image skinned = draw(7);
    // This shows that appearance 7 does have a skin, without which the equality above would prove
    // nothing.
    EXPECT_GT(zm_robot_test::CountDifferent(robot, skinned, 24), 500);
    for (Image* i : {&robot, &missing, &skinned}) UnloadImage(*i);
}

TEST_F(SkinDrawingWindow, FacingLeftMirrorsPartsAndBackUnit) {
    const auto draw = [&](float side) {
        ri::RenderPlayer p = Player(7, {0.0f, 0.0f}, side);
        p.showBooster = true;
        infra::vedav::Animation animation;
        ri::PreparePlayerPose(p, animation, 0.02f);
        return Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, 2.0, &animation); });
    };
    Image r = draw(1.0f), l = draw(-1.0f);
    int inked = 0, mismatched = 0;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const Color a = GetImageColor(r, x, y);
            if (IsBackground(a)) continue;
            ++inked;
            // Only inked pixels of the right-facing image are tested, each against its reflected
            // column, and a gap of up to 48 passes. One pixel in thirty may miss, which leaves
            // room for edges that sample differently.
            mismatched += zm_robot_test::ChannelGap(a, GetImageColor(l, r.width - 1 - x, y)) > 48;
        }
    }
    EXPECT_GT(inked, 2000);
    EXPECT_LT(mismatched, inked / 30);
    // The back unit's shell sits 8 units behind the robot, 3 down.
    const Color shell{16, 18, 31, 255};
    // x = -12.4 lies 4.4 units outside the unit's centre at -8; facing left, the same spot is at
    // +12.4.
    EXPECT_TRUE(zm_test::ColorNear(At(r, {-12.4f, 3.0f}), shell, 8));
    EXPECT_TRUE(zm_test::ColorNear(At(l, {12.4f, 3.0f}), shell, 8));
    EXPECT_TRUE(IsBackground(At(r, {12.4f, 3.0f})));
    UnloadImage(r);
    UnloadImage(l);
}

TEST_F(SkinDrawingWindow, BackUnitFlamesGrowWithThrustUpToTheirLength) {
    const auto draw = [&](float thrust, bool left) {
        return Render([&] { ri::DrawSkinBackUnit({0.0f, 0.0f}, left, 0.0f, thrust); });
    };
    const Color flame{111, 255, 245, 255};
    Image none = draw(0.0f, false), low = draw(0.2f, false), full = draw(2.0f, false), one = draw(1.0f, false);
    Image left = draw(2.0f, true);
    // Centre (-8, 3); nozzles 2.07 to either side; a full flame ends 14.4 below the centre.
    for (float c : {-2.07f, 2.07f}) {
        // Probe depths below the centre: 12.4 is inside the full flame of 14.4 but past the 10.8
        // reached at thrust 0.2, 9 is inside both, and 15 is beyond either.
        const core::Vec2 deep{-8.0f + c, 3.0f + 12.4f};
        EXPECT_TRUE(zm_test::ColorNear(At(full, deep), flame, 8)) << c;
        EXPECT_TRUE(IsBackground(At(none, deep))) << c;
        EXPECT_TRUE(IsBackground(At(low, deep))) << "a short flame at 0.2 ends at 10.8";
        EXPECT_TRUE(zm_test::ColorNear(At(low, {-8.0f + c, 3.0f + 9.0f}), flame, 8));
        EXPECT_TRUE(zm_test::ColorNear(At(left, {8.0f - c, 3.0f + 12.4f}), flame, 8));
        EXPECT_TRUE(IsBackground(At(full, {-8.0f + c, 3.0f + 15.0f})));
    }
    EXPECT_EQ(zm_robot_test::CountDifferent(full, one, 0), 0) << "thrust beyond 1 adds no length";
    for (Image* i : {&none, &low, &full, &one, &left}) UnloadImage(*i);
}

TEST_F(SkinDrawingWindow, BlackPaintDrawsRimsOnTheBodyLayerOnly) {
    // The second argument asks for the accessory aura atlas as well; a plain lookup can leave it
    // unread, and the rims drawn below need it.
    const ri::SkinRig* rig = ri::FindSkinRig(4, true);
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(rig->auraAtlas.id, 0u);
    const Rectangle source = rig->extraParts[0].source;
    const Rectangle dest{-16.0f, -13.0f, 32.0f, 32.0f * source.height / source.width};
    const auto draw = [&](const ri::VedavAuraPaint* paint, ri::VedavAuraLayer layer) {
        return Render([&] {
            ri::DrawSkinAttachment(*rig, rig->texture, source, rig->rimPart8, dest, {0.0f, 0.0f}, 0.0f, false, false, WHITE,
                                   paint, layer);
        });
    };
    ri::VedavAuraPaint black{{0, 0, 0, 255}, 0.0f}, red{{255, 40, 40, 255}, 0.0f};
    Image plain = draw(nullptr, ri::VedavAuraLayer::Body);
    Image blackBody = draw(&black, ri::VedavAuraLayer::Body);
    Image blackGlint = draw(&black, ri::VedavAuraLayer::Glint);
    Image redGlint = draw(&red, ri::VedavAuraLayer::Glint);
    // Glint adds light, and black adds none, so the layer must leave the frame as cleared.
    EXPECT_EQ(CountNotBackground(blackGlint), 0);
    int darkened = 0, reddened = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            // Pixels covered by the accessory itself are skipped, so what is counted lies around
            // it and comes from the rim.
            if (!IsBackground(GetImageColor(plain, x, y))) continue;  // around the sprite
            const Color d = GetImageColor(blackBody, x, y), c = GetImageColor(redGlint, x, y);
            // Background red is 200, so a pixel counts as darkened below 180; an untouched one has
            // red under green and cannot count as reddened.
            darkened += d.r + 20 < zm_robot_test::kBackground.r;
            reddened += c.r > c.g + 20;
        }
    }
    EXPECT_GT(darkened, 100);
    EXPECT_GT(reddened, 100);
    for (Image* i : {&plain, &blackBody, &blackGlint, &redGlint}) UnloadImage(*i);
}

TEST_F(SkinDrawingWindow, APaintedSkinGlowsAroundItsPartsAndAccessories) {
    const auto draw = [&](int32_t aura) {
        ri::RenderPlayer p = Player(4, {0.0f, 0.0f}, 1.0f);
        // The aura is a packed colour: 0xFF3050 is red 255, green 48, blue 80; -1 means none.
        p.cosmetics.aura = aura;
        infra::vedav::Animation animation;
        ri::PreparePlayerPose(p, animation, 0.02f);
        return Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, 2.0, &animation); });
    };
    // The unpainted robot has to be drawn first: once the red one has loaded the aura atlas, the
    // check below would fail.
    Image plain = draw(-1);
    EXPECT_EQ(ri::FindSkinRig(4)->auraAtlas.id, 0u) << "an unpainted robot leaves the accessory aura unread";
    Image red = draw(0xFF3050);
    if (const char* shot = std::getenv("ZM_SKIN_AURA_SHOT")) ExportImage(red, shot);
    EXPECT_NE(ri::FindSkinRig(4)->auraAtlas.id, 0u);
    int reddened = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            if (!IsBackground(GetImageColor(plain, x, y))) continue;
            const Color c = GetImageColor(red, x, y);
            // Red must rise above 212 as well as lead green by 20, so a shadow that merely takes
            // out green does not count.
            reddened += c.r > zm_robot_test::kBackground.r + 12 && c.r > c.g + 20;
        }
    }
    EXPECT_GT(reddened, 300);
    UnloadImage(plain);
    UnloadImage(red);
}

// Outside a light batch the glint adds its light to the colour only: a
// target's alpha, which later passes composite by, stays as it was.
TEST_F(SkinDrawingWindow, TheGlintBlendAddsLightAndKeepsTheTargetAlpha) {
    RenderTexture2D target = LoadRenderTexture(8, 8);
    ASSERT_NE(target.id, 0u);
    BeginTextureMode(target);
    ClearBackground({40, 40, 40, 100});
    ri::BeginSkinGlintBlend();
    // The source is scaled by its alpha: 200 * 128 / 255 is 100, so red goes from 40 to 140. Plain
    // additive blending would also raise the target's alpha, from 100 to about 164.
    DrawRectangle(0, 0, 8, 8, {200, 0, 0, 128});
    EndBlendMode();
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    const Color c = GetImageColor(image, 4, 4);
    EXPECT_NEAR(c.r, 40 + 200 * 128 / 255, 2);
    EXPECT_NEAR(c.g, 40, 1);
    EXPECT_EQ(c.a, 100);
    UnloadImage(image);
    UnloadRenderTexture(target);
}

// Only a winged rig shown with its wings turns its launcher onto a near aim
// point: for any other rig the wings-shown flag changes nothing.
TEST_F(SkinDrawingWindow, AWinglessPreviewKeepsThePlainAim) {
    const auto draw = [&](bool wings) {
        ri::RenderPlayer p = Player(7, {0.0f, 0.0f}, 1.0f);
        p.preview = true;
        p.showWings = wings;
        // This point is only about 21 units away, so a launcher turned onto it from its own pivot
        // would point visibly differently from one that keeps the plain aim direction.
        p.aim = {16.0f, -14.0f};
        infra::vedav::Animation animation;
        ri::PreparePlayerPose(p, animation, 0.02f);
        return Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, 2.0, nullptr); });
    };
    Image plain = draw(false), flagged = draw(true);
    EXPECT_GT(CountNotBackground(plain), 1500);
    EXPECT_EQ(zm_robot_test::CountDifferent(plain, flagged, 0), 0);
    UnloadImage(plain);
    UnloadImage(flagged);
}

// A skinned robot in the fitting room tells the room where its drawn launcher's
// mouth is, so its grenades leave from there and along the launcher.
TEST_F(SkinDrawingWindow, ASkinnedRobotReportsItsDrawnMuzzle) {
    ri::RenderPlayer p = Player(7, {0.0f, 0.0f}, 1.0f);
    p.preview = true;
    p.aim = {100.0f, 0.0f};
    infra::vedav::Animation animation;
    ri::PreparePlayerPose(p, animation, 0.02f);
    ri::PreviewMuzzle muzzle;
    // A place far outside the frame: if the draw left the muzzle unfilled, the range checks below
    // would fail.
    muzzle.position = {-999.0f, -999.0f};
    // The draw reports through a global pointer to this local, so it is cleared right after the
    // frame, before the local goes out of scope.
    ri::previewMuzzle = &muzzle;
    Image image = Render([&] { ri::DrawVedavRobot(p, animation.pose, assets, 2.0, nullptr); });
    ri::previewMuzzle = nullptr;
    EXPECT_GT(CountNotBackground(image), 1500);
    EXPECT_TRUE(muzzle.drawn);
    EXPECT_GT(muzzle.position.x, 0.0f) << "ahead of the robot, toward the aim";
    EXPECT_LT(std::fabs(muzzle.position.y), 20.0f);
    EXPECT_GT(muzzle.direction.x, 0.9f);
    // Two units back from the mouth along the barrel must be painted, which ties the reported
    // point to the picture.
    EXPECT_FALSE(IsBackground(At(image, muzzle.position - muzzle.direction * 2.0f))) << "the launcher is drawn there";
    UnloadImage(image);
}

// The skin's hook head wears the robot's colourway, not the hook's.
TEST_F(SkinDrawingWindow, TheSkinHookHeadTakesTheRobotsColourway) {
    const auto draw = [&](uint8_t robot, uint8_t hook) {
        ri::RenderPlayer p = Player(7, {0.0f, 0.0f}, 1.0f);
        p.cosmetics.characterSkin = robot;
        p.cosmetics.hookSkin = hook;
        bool drawn = false;
        Image image = Render([&] { drawn = ri::DrawSkinHook(p, {0.0f, 0.0f}, {1.0f, 0.0f}); });
        EXPECT_TRUE(drawn);
        return image;
    };
    Image classic = draw(0, 0), hookOnly = draw(0, 5), robotOnly = draw(5, 0);
    EXPECT_GT(CountNotBackground(classic), 100);
    EXPECT_EQ(zm_robot_test::CountDifferent(classic, hookOnly, 0), 0);
    EXPECT_GT(zm_robot_test::CountDifferent(classic, robotOnly, 24), 30);
    for (Image* i : {&classic, &hookOnly, &robotOnly}) UnloadImage(*i);
}

// The default robot wearing another appearance's launcher draws that skin's
// launcher and holds it by the skin's own grip points; an appearance without
// a rig lends nothing.
TEST_F(SkinDrawingWindow, TheDefaultRobotHoldsAWornLauncherByItsSkinsGrips) {
    const ri::SkinRig* rig = ri::FindSkinRig(4);
    ASSERT_NE(rig, nullptr);
    ri::RenderPlayer p = Player(0, {0.0f, 0.0f}, 1.0f);
    infra::vedav::Animation animation;
    ri::PreparePlayerPose(p, animation, 0.02f);
    const infra::vedav::Pose& pose = animation.pose;
    const auto draw = [&](const ri::FittingRoomParts* parts, ri::VedavLauncher& launcher) {
        // The parts pointer stays set for both calls, so the launcher resolved here is the one the
        // frame draws; it is cleared before the lambda returns.
        ri::fittingRoomParts = parts;
        launcher = ri::ResolveVedavLauncher(p, pose, assets.vedav);
        Image image = Render([&] { ri::DrawVedavRobot(p, pose, assets, 2.0, &animation); });
        ri::fittingRoomParts = nullptr;
        return image;
    };
    ri::FittingRoomParts skin, bare;
    skin.robot = 4;
    // Both sets carry a robot, but bare keeps its default appearance, which has no rig to lend.
    skin.hasRobot = bare.hasRobot = true;
    ri::VedavLauncher own, held, lent;
    Image plain = draw(nullptr, own), worn = draw(&skin, held), unrigged = draw(&bare, lent);

    const ri::VedavRegion& part = rig->parts[ri::kVedavLauncher];
    const float length = 40.5f, height = length * part.source.height / part.source.width;
    // A grip is a fraction of the part's picture. Its offset from the root, which sits on the
    // pivot, is scaled by length and height and laid along the launcher's direction and normal:
    // 0.2 past the root in x is 8.1 units along the barrel.
    const auto grip = [&](Vector2 at) {
        return held.pivot + held.direction * ((at.x - part.root.x) * length) + held.normal * ((at.y - part.root.y) * height);
    };
    const core::Vec2 rear = grip(rig->grip), front = grip(rig->support);
    EXPECT_NEAR(held.rearGrip.x, rear.x, 1e-3f);
    EXPECT_NEAR(held.rearGrip.y, rear.y, 1e-3f);
    EXPECT_NEAR(held.frontGrip.x, front.x, 1e-3f);
    EXPECT_NEAR(held.frontGrip.y, front.y, 1e-3f);
    EXPECT_GT(zm_robot_test::CountDifferent(plain, worn, 24), 50) << "the skin's launcher is drawn";
    EXPECT_EQ(zm_robot_test::CountDifferent(plain, unrigged, 0), 0);
    EXPECT_EQ(lent.frontGrip.x, own.frontGrip.x);
    for (Image* i : {&plain, &worn, &unrigged}) UnloadImage(*i);
}

}  // namespace

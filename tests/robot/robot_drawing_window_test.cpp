// Whole robots and hook chains drawn in a real window: mirroring by facing,
// the aura choices, the hidden launcher, the vector robot without the atlas,
// portal paths and the hook head.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "application/client/session/client_controller.h"
#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/render/robot/fitting_room.h"

#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/robot/render_helpers.h"
#include "tests/robot/robot_window.h"

namespace {

using infra::render_internal::DrawVedavRobot;
using infra::render_internal::RenderPlayer;
using zm_robot_test::CountDifferent;
using zm_robot_test::CountNotBackground;
using zm_robot_test::IsBackground;

// A standing robot at (0, 8) aiming level to one side, its pose prepared once.
struct Posed {
    // Kept beside the animation because drawing takes both, and the pose is only right for the
    // player state it was prepared from.
    RenderPlayer player;
    infra::vedav::Animation animation;
};

// `side` is 1 for facing right and -1 for facing left; it only flips the sign of the aim's x.
Posed PosedStanding(float side) {
    Posed p;
    p.player.playerId = 1;
    p.player.position = {0.0f, 8.0f};
    p.player.grounded = true;
    p.player.aim = {100.0f * side, 4.0f};
    // Comes last because it works from the fields set above. A test that moves the player
    // afterwards has to prepare the pose again.
    infra::render_internal::PreparePlayerPose(p.player, p.animation, 0.02f);
    return p;
}

class RobotDrawing : public zm_robot_test::RobotWindow {
protected:
    // Every draw uses the same time, 2.0, so two images differ only by what the test changed. The
    // caller unloads the returned image.
    Image Draw(const Posed& p) {
        return Render([&] { DrawVedavRobot(p.player, p.animation.pose, assets, 2.0); });
    }
};

TEST_F(RobotDrawing, FacingLeftMirrorsPartsShouldersAndGrips) {
    const Posed right = PosedStanding(1.0f), left = PosedStanding(-1.0f);
    Image r = Draw(right), l = Draw(left);
    int inked = 0, mismatched = 0, asymmetric = 0;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const Color a = GetImageColor(r, x, y);
            if (IsBackground(a)) continue;
            ++inked;
            // Column x of the right-facing image is compared with column width - 1 - x of the
            // left-facing one. The gap of 48 lets edge pixels blend a little differently.
            mismatched += zm_robot_test::ChannelGap(a, GetImageColor(l, r.width - 1 - x, y)) > 48;
            // Measures the image against its own mirror. Without this, a symmetric robot would
            // pass the check above even if facing were ignored.
            asymmetric += zm_robot_test::ChannelGap(a, GetImageColor(r, r.width - 1 - x, y)) > 48;
        }
    }
    EXPECT_GT(inked, 2500);
    // Allows 2.5 percent of the robot's pixels to differ: with 4000 inked pixels, fewer than 100.
    EXPECT_LT(mismatched, inked / 40);
    EXPECT_GT(asymmetric, inked / 4) << "a robot is not its own mirror image";
    // The launcher's muzzle lies 40 units ahead on the facing side.
    EXPECT_FALSE(IsBackground(At(r, {38.0f, 12.0f})));
    EXPECT_TRUE(IsBackground(At(r, {-38.0f, 12.0f})));
    EXPECT_FALSE(IsBackground(At(l, {-38.5f, 12.0f})));
    UnloadImage(r);
    UnloadImage(l);
}

TEST_F(RobotDrawing, NoAuraOutsideTheColourRangeAndADarkOneForBlack) {
    Posed p = PosedStanding(1.0f);
    p.player.cosmetics.aura = -1;
    Image none = Draw(p);
    // -1 and 0x1000000 lie just outside the 24-bit colours 0 to 0xFFFFFF on either side, and both
    // must draw exactly like no aura.
    p.player.cosmetics.aura = 0x1000000;
    Image tooLarge = Draw(p);
    EXPECT_EQ(CountDifferent(none, tooLarge, 0), 0);
    p.player.cosmetics.aura = 0xFF3050;
    Image red = Draw(p);
    // Zero is a real colour here, black, and not a way to say "no aura".
    p.player.cosmetics.aura = 0;
    Image black = Draw(p);
    int reddened = 0, darkened = 0;
    for (int y = 0; y < none.height; ++y) {
        for (int x = 0; x < none.width; ++x) {
            // Pixels the robot covers without an aura are skipped, so its own colours can't count
            // as glow or shadow.
            if (!IsBackground(GetImageColor(none, x, y))) continue;  // around the robot only
            const Color c = GetImageColor(red, x, y), d = GetImageColor(black, x, y);
            const int redGain = c.r - zm_robot_test::kBackground.r, greenGain = c.g - zm_robot_test::kBackground.g;
            // Red has to gain clearly more than green, so a neutral brightening doesn't count as a
            // red glow.
            reddened += redGain > 12 && redGain > greenGain + 8;
            darkened += d.r + 20 < zm_robot_test::kBackground.r && d.g + 20 < zm_robot_test::kBackground.g;
            EXPECT_FALSE(d.r > zm_robot_test::kBackground.r + 4) << "black adds no light at " << x << "," << y;
        }
    }
    EXPECT_GT(reddened, 300) << "a coloured aura glows around the parts";
    EXPECT_GT(darkened, 300) << "a black aura darkens around the parts";
    for (Image* image : {&none, &tooLarge, &red, &black}) UnloadImage(*image);
}

TEST_F(RobotDrawing, AHiddenLauncherLetsBothHandsSwing) {
    Posed p = PosedStanding(1.0f);
    p.player.showLauncher = false;
    Image bare = Draw(p);
    // The launcher is resolved even while hidden: it gives the spot to probe, and the arm reach
    // below takes it as input.
    const infra::render_internal::VedavLauncher launcher =
        infra::render_internal::ResolveVedavLauncher(p.player, p.animation.pose, assets.vedav);
    EXPECT_TRUE(IsBackground(At(bare, launcher.pivot - launcher.direction * 4.0f))) << "no launcher";
    for (bool front : {true, false}) {
        // Resolved while showLauncher is still false. Moving this below the line that turns it on
        // would test the armed arms instead.
        const auto reach = infra::render_internal::ResolveVedavArmReach(p.player, p.animation.pose, launcher, front);
        // World y grows downward, so the hand hangs 13.3 units below the shoulder and swings less
        // than 6.1 to either side.
        EXPECT_NEAR(reach.hand.y, reach.shoulder.y + 13.3f, 1e-4f) << "hanging by the body";
        EXPECT_LT(std::fabs(reach.hand.x - reach.shoulder.x), 6.1f);
        // The forearm ends at the hand: just above it is the limb.
        EXPECT_FALSE(IsBackground(At(bare, reach.hand - core::Vec2{0.0f, 1.5f}))) << front;
    }
    p.player.showLauncher = true;
    Image armed = Draw(p);
    // The same probe is now covered, which proves that the empty pixel above was a spot where the
    // launcher would show.
    EXPECT_FALSE(IsBackground(At(armed, launcher.pivot - launcher.direction * 4.0f)));
    UnloadImage(bare);
    UnloadImage(armed);
}

TEST_F(RobotDrawing, WithoutTheAtlasTheVectorRobotShowsItsHeadAndLauncherBar) {
    const Posed p = PosedStanding(1.0f);
    // Default assets carry no atlas, which selects the vector robot. Only the glow is borrowed
    // from the fixture.
    infra::render_internal::RenderAssets plain;
    plain.glow = assets.glow;
    Image image = Render([&] { DrawVedavRobot(p.player, p.animation.pose, plain, 2.0); });
    const core::Vec2 chest = p.animation.pose.chest;
    // The probes are offsets from the pose's chest and the launcher's pivot, not fixed screen
    // points, so they follow the robot if its stance changes.
    EXPECT_TRUE(zm_test::ColorNear(At(image, chest + core::Vec2{-10.5f, -6.0f}), {150, 137, 178, 255}, 3));
    EXPECT_TRUE(zm_test::ColorNear(At(image, chest + core::Vec2{0.0f, 5.5f}), {9, 15, 24, 255}, 3));
    EXPECT_TRUE(zm_test::ColorNear(At(image, chest + core::Vec2{-4.0f, 2.5f}), {124, 255, 244, 255}, 3));
    // Uses the same atlas-free assets as the drawing, so the probe rests on the same launcher
    // geometry.
    const auto launcher = infra::render_internal::ResolveVedavLauncher(p.player, p.animation.pose, plain.vedav);
    EXPECT_TRUE(zm_test::ColorNear(At(image, launcher.pivot - launcher.direction * 15.0f), {29, 30, 43, 255}, 3));
    UnloadImage(image);
}

TEST_F(RobotDrawing, TheLocalPlayerOfALocalSessionWearsTheLocalCollection) {
    // The collection is read once per process, from the per-user folder.
    char folder[] = "/tmp/zm_robot_collection_XXXXXX";
    // mkdtemp writes the final name over the X's, so `folder` has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Must be set before anything in this process reads the collection, because a later change of
    // folder would go unnoticed.
    setenv("APPDATA", folder, 1);
    infra::adapters::LocalCollectionPreference choice;
    // An index into the collection's aura colours, unlike cosmetics.aura, where 0 means black.
    choice.aura = 0;
    choice.wings = 1;
    ASSERT_TRUE(infra::adapters::WriteLocalCollectionFile(infra::adapters::LocalCollectionFile(), choice));

    Posed p = PosedStanding(1.0f);
    p.player.isLocal = true;
    p.player.fixedCosmetics = true;
    // The player is now local and named as the collection's wearer, so fixedCosmetics alone holds
    // the collection back in the first image.
    application::client::localCollectionPlayer = p.player.playerId;
    Image fixed = Draw(p);
    p.player.fixedCosmetics = false;
    const infra::render_internal::FittingRoomParts outer;
    // Points at a local object, so it has to be cleared again before this test returns.
    infra::render_internal::fittingRoomParts = &outer;
    Image collected = Draw(p);
    EXPECT_EQ(infra::render_internal::fittingRoomParts, &outer) << "the override is restored";
    infra::render_internal::fittingRoomParts = nullptr;
    // -1 differs from the player's id of 1, so the collection no longer applies and the robot must
    // match the fixed one pixel for pixel.
    application::client::localCollectionPlayer = -1;
    Image elsewhere = Draw(p);
    EXPECT_EQ(CountDifferent(fixed, elsewhere, 0), 0);
    // The collection's first aura colour, 0x9EE8FF, glows around the robot.
    int tinted = 0;
    for (int y = 0; y < fixed.height; ++y) {
        for (int x = 0; x < fixed.width; ++x) {
            if (!IsBackground(GetImageColor(fixed, x, y))) continue;
            const Color c = GetImageColor(collected, x, y);
            // Blue must rise by more than 10 and red must not exceed it, which fits the pale blue
            // aura and rules out a warm tint.
            tinted += c.b > zm_robot_test::kBackground.b + 10 && c.r <= c.b;
        }
    }
    EXPECT_GT(tinted, 300);
    unsetenv("APPDATA");
    std::filesystem::remove_all(folder);
    for (Image* image : {&fixed, &collected, &elsewhere}) UnloadImage(*image);
}

TEST_F(RobotDrawing, TheForgeShroudsFacetsLieOnTheLauncherInEitherFacing) {
    for (float side : {1.0f, -1.0f}) {
        Posed p = PosedStanding(side);
        // Moves the robot 20 units away from its facing side, which brings the launcher nearer the
        // middle of the view. The pose was made for the old position, so it is prepared again.
        p.player.position = {-20.0f * side, 8.0f};
        infra::render_internal::PreparePlayerPose(p.player, p.animation, 0.02f);
        const auto launcher = infra::render_internal::ResolveVedavLauncher(p.player, p.animation.pose, assets.vedav);
        Image image = Render([&] {
            infra::render_internal::DrawGrenadeLauncher(launcher, p.animation.pose, assets, 0, 1);
        });
        const auto& part = assets.vedav.parts[infra::render_internal::kVedavLauncher];
        // The launcher is 40.5 units long, and its height follows from the source's proportions: a
        // source four times as wide as high would give 10.125.
        const float height = 40.5f * part.source.height / part.source.width;
        // Turns a spot given as fractions of the part's width and height into a world point. The
        // root fraction falls on the pivot; with a root.x of 0.25, an x of 0.75 lies 20.25 units
        // along the barrel. Direction and normal carry the facing, so the same fractions serve
        // both sides.
        const auto local = [&](float x, float y) {
            return launcher.pivot + launcher.direction * ((x - part.root.x) * 40.5f) + launcher.normal * ((y - part.root.y) * height);
        };
        SCOPED_TRACE(side);
        EXPECT_TRUE(zm_test::ColorNear(At(image, local(0.75f, 0.085f)), {252, 209, 149, 255}, 6)) << "top light";
        EXPECT_TRUE(zm_test::ColorNear(At(image, local(0.775f, 0.42f)), {24, 26, 34, 255}, 6)) << "slot";
        EXPECT_TRUE(zm_test::ColorNear(At(image, local(0.75f, 0.55f)), {156, 87, 53, 255}, 6)) << "copper";
        UnloadImage(image);
    }
    // Both windings of a triangle fill.
    for (bool reversed : {false, true}) {
        Image image = Render([&] {
            const Vector2 a{-10, -10}, b{10, -10}, c{0, 10};
            if (reversed) {
                // Swapping b and c reverses the winding. With back-face culling on, a fill that
                // didn't reorder its corners would lose one of the two.
                infra::render_internal::FillWorldTriangle(a, c, b, RED);
            } else {
                infra::render_internal::FillWorldTriangle(a, b, c, RED);
            }
        });
        // At y = -2 the triangle reaches 6 units to either side of the axis, so the probe lies
        // well inside.
        EXPECT_TRUE(zm_test::ColorNear(At(image, {0.0f, -2.0f}), RED, 2)) << reversed;
        UnloadImage(image);
    }
}

class HookChain : public zm_robot_test::RobotWindow {};

TEST_F(HookChain, APortalPathDrawsThreeStraightPiecesWithoutGlow) {
    RenderPlayer p;
    p.position = {-30.0f, 20.0f};
    p.hookState = 1;
    p.hookCrossingCount = 2;
    // The chain rises from the player at x = -30, leaves the first portal at (0, 25), rises again,
    // and leaves the second at (30, 25) for the hook: three upright pieces at x = -30, 0 and 30.
    p.hookCrossings[0] = {.entry = {-30.0f, -20.0f}, .exit = {0.0f, 25.0f}};
    p.hookCrossings[1] = {.entry = {0.0f, -20.0f}, .exit = {30.0f, 25.0f}};
    p.hookPoint = {30.0f, -20.0f};
    Image portal = Render([&] { infra::render_internal::DrawHookChain(p, assets); });
    for (float x : {-30.0f, 0.0f, 30.0f}) EXPECT_FALSE(IsBackground(At(portal, {x, 0.0f}))) << "piece at " << x;
    EXPECT_TRUE(IsBackground(At(portal, {-15.0f, 0.0f}))) << "nothing between the portals";
    // A direct path ending on the same last piece differs only by the glow
    // around the head: bluer light where the portal path shows none.
    RenderPlayer direct = p;
    // The crossings copied from `p` stay in the array; a count of 0 is enough to have them
    // ignored.
    direct.hookCrossingCount = 0;
    direct.position = {30.0f, 25.0f};
    Image straight = Render([&] { infra::render_internal::DrawHookChain(direct, assets); });
    int glowing = 0, other = 0;
    for (int y = 0; y < portal.height; ++y) {
        for (int x = 0; x < portal.width; ++x) {
            const Color a = GetImageColor(portal, x, y), b = GetImageColor(straight, x, y);
            // World points map to pixels at 3.5 per unit around (160, 120), so the head at (30,
            // -20) sits at (265, 50). This box reaches 50 pixels to each side of it.
            const bool nearHead = std::abs(x - (30 * 3.5f + 160)) < 50 && std::abs(y - (-20 * 3.5f + 120)) < 50;
            if (nearHead && b.b > a.b + 2) ++glowing;
            // Leaves out a band of 10 pixels on each side of the last piece's column, which both
            // images draw, so only the other two pieces count.
            if (!nearHead && zm_robot_test::ChannelGap(a, b) > 2 && std::abs(x - (30 * 3.5f + 160)) > 10) ++other;
        }
    }
    EXPECT_GT(glowing, 200);
    EXPECT_GT(other, 100) << "the first two pieces are the portal path's own";
    RenderPlayer idle = direct;
    // The path itself is valid and was drawn above, so the state alone must stop the drawing.
    for (int state : {0, 6}) {
        idle.hookState = state;
        Image nothing = Render([&] { infra::render_internal::DrawHookChain(idle, assets); });
        EXPECT_EQ(CountNotBackground(nothing), 0) << state;
        UnloadImage(nothing);
    }
    UnloadImage(portal);
    UnloadImage(straight);
}

TEST_F(HookChain, AHeadWithoutDirectionPointsRightAndTheVectorClawStandsInForTheAtlas) {
    const auto head = [&](core::Vec2 d, const infra::render_internal::RenderAssets& a) {
        return Render([&] { infra::render_internal::DrawHookHead({0.0f, 0.0f}, d, a, 0); });
    };
    Image none = head({0.0f, 0.0f}, assets), right = head({5.0f, 0.0f}, assets), down = head({0.0f, 5.0f}, assets);
    // A zero direction can't be normalised and falls back to pointing right. The match with {5, 0}
    // also shows that only the direction counts, not its length.
    EXPECT_EQ(CountDifferent(none, right, 0), 0);
    // A head that ignored its direction would pass the comparison above, so pointing down must
    // look clearly different.
    EXPECT_GT(CountDifferent(none, down, 40), 100);
    EXPECT_FALSE(IsBackground(At(right, {7.3f, 3.3f}))) << "a prong ahead of the stem";
    EXPECT_FALSE(IsBackground(At(right, {0.9f, 0.0f}))) << "the stem on the head point";
    EXPECT_TRUE(IsBackground(At(right, {-3.0f, 0.0f})));
    infra::render_internal::RenderAssets plain;
    plain.glow = assets.glow;
    Image claw = head({1.0f, 0.0f}, plain);
    // Exact colours on the stem and prong tell the vector claw from the atlas head; any inked
    // pixel would not.
    EXPECT_TRUE(zm_test::ColorNear(At(claw, {0.2f, -0.6f}), {74, 78, 90, 255}, 3));
    EXPECT_TRUE(zm_test::ColorNear(At(claw, {-3.8f, 1.0f}), {164, 170, 182, 255}, 3));
    EXPECT_TRUE(zm_test::ColorNear(At(claw, {2.95f, 4.62f}), {210, 216, 228, 255}, 4)) << "prong";
    for (Image* image : {&none, &right, &down, &claw}) UnloadImage(*image);
}

TEST_F(HookChain, TheChainTakesTheHookColourwayInThreeStackedLines) {
    RenderPlayer p;
    p.position = {-40.0f, 0.0f};
    p.hookState = 1;
    // In state 1 the chain has no sag, so it runs exactly along y = 0 and the probes can be placed
    // by hand.
    p.hookPoint = {40.0f, 0.0f};
    Image classic = Render([&] { infra::render_internal::DrawHookChain(p, assets); });
    // On the chain's axis the core line shows; 1.2 units off it the middle one.
    EXPECT_TRUE(zm_test::ColorNear(At(classic, {0.0f, 0.0f}), {161, 246, 240, 255}, 12));
    EXPECT_TRUE(zm_test::ColorNear(At(classic, {0.0f, 1.15f}), {79, 146, 159, 255}, 12));
    p.cosmetics.hookSkin = 4;
    Image ruby = Render([&] { infra::render_internal::DrawHookChain(p, assets); });
    const Color core = At(ruby, {0.0f, 0.0f});
    // In the classic core red is far below green (161 against 246), so a red lead of more than 40
    // can only come from the other colourway.
    EXPECT_GT(core.r, core.g + 40) << "mixed from the ruby accent";
    UnloadImage(classic);
    UnloadImage(ruby);
}

}  // namespace

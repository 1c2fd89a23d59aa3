// Atlas parts drawn in a real window: colourway copies, flips, limb
// segments, and the aura's frames and glint layer.
#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/robot/vedav_parts.h"
#include "tests/robot/robot_window.h"

namespace {

using infra::render_internal::ChooseVedavAuraFrames;
using infra::render_internal::DrawVedavPart;
using infra::render_internal::DrawVedavSegment;
using infra::render_internal::VedavAuraLayer;
using infra::render_internal::VedavAuraPaint;
using zm_robot_test::CountDifferent;
using zm_robot_test::CountNotBackground;

// Draws single robot parts with DrawVedavPart and DrawVedavSegment on the shared window, reads the
// finished frame back as an image and judges it by counting or probing pixels. The fixture adds
// nothing to RobotWindow, which supplies the assets, the camera and the Render and At helpers.
// Each Render clears the frame first, so two images can be compared pixel by pixel. The last test
// needs no window and calls the aura's timing functions directly.
class RobotParts : public zm_robot_test::RobotWindow {};

TEST_F(RobotParts, AColourwayAbove15DrawsTheClassicCopy) {
    const auto head = [&](application::Colorway c) {
        return Render([&] { DrawVedavPart(assets.vedav, infra::render_internal::kVedavHead, {0, 10}, 40, 0, false, false, WHITE, c, nullptr); });
    };
    Image classic = head(0), wide = head(200), ruby = head(4);
    EXPECT_GT(CountNotBackground(classic), 1500);
    // Tolerance 0 asks for identical pixels: 200 must fall back to the same copy as 0, not to a
    // similar one.
    EXPECT_EQ(CountDifferent(classic, wide, 0), 0);
    EXPECT_GT(CountDifferent(classic, ruby, 30), 200);
    UnloadImage(classic);
    UnloadImage(wide);
    UnloadImage(ruby);
}

TEST_F(RobotParts, TheRootLandsOnThePointAndFlipsMirrorAboutIt) {
    // The head's root is its chin (0.5, 0.9): the part stands above the point.
    Image plain = Render([&] { DrawVedavPart(assets.vedav, infra::render_internal::kVedavHead, {0, 10}, 40, 0, false, false, WHITE, 0, nullptr); });
    Image mirrored = Render([&] { DrawVedavPart(assets.vedav, infra::render_internal::kVedavHead, {0, 10}, 40, 0, true, false, WHITE, 0, nullptr); });
    const float height = 40.0f * 80.0f / 88.0f;
    EXPECT_FALSE(zm_robot_test::IsBackground(At(plain, {0, 10 - 0.5f * height})));
    EXPECT_TRUE(zm_robot_test::IsBackground(At(plain, {0, 10 + 0.2f * height}))) << "nothing below the chin";
    // The mirrored head is the plain one reflected about x = 0 (column 159 | 160).
    int mismatched = 0, inked = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            // Column x pairs with width - 1 - x, so 159 is read against 160; at an even width no
            // column is its own mirror image.
            const Color a = GetImageColor(plain, x, y), b = GetImageColor(mirrored, plain.width - 1 - x, y);
            if (zm_robot_test::IsBackground(a)) continue;
            ++inked;
            mismatched += zm_robot_test::ChannelGap(a, b) > 40;
        }
    }
    EXPECT_GT(inked, 1500);
    EXPECT_LT(mismatched, inked / 50);
    // Without this a symmetric head would pass the check above even if the flip flag did nothing.
    EXPECT_GT(CountDifferent(plain, mirrored, 40), inked / 20) << "the head is not symmetric";
    UnloadImage(plain);
    UnloadImage(mirrored);
}

TEST_F(RobotParts, ASegmentSpansItsTwoPointsAndADegenerateAxisDrawsNothing) {
    const core::Vec2 from{-20, -10}, to{20, 15};
    Image limb = Render([&] { DrawVedavSegment(assets.vedav, infra::render_internal::kVedavThigh, from, to, false, WHITE, 0, nullptr); });
    // Points along the limb are covered, points well off it are not.
    for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_FALSE(zm_robot_test::IsBackground(At(limb, from + (to - from) * t))) << t;
    // This corner of the limb's bounding box lies about 21 units from its axis, so a part drawn
    // far too wide would show here.
    EXPECT_TRUE(zm_robot_test::IsBackground(At(limb, {20, -10})));
    // 0.3 of the limb before its start is (-32, -17.5), about 14 units short of the first joint.
    EXPECT_TRUE(zm_robot_test::IsBackground(At(limb, from - (to - from) * 0.3f)));
    infra::render_internal::VedavSprites flat = assets.vedav;
    // With tip equal to root the part's own axis has zero length, which gives no direction to
    // align and no length to scale by. The change is made on a copy, so the fixture's sprites stay
    // as loaded.
    flat.parts[infra::render_internal::kVedavThigh].tip = flat.parts[infra::render_internal::kVedavThigh].root;
    Image none = Render([&] { DrawVedavSegment(flat, infra::render_internal::kVedavThigh, from, to, false, WHITE, 0, nullptr); });
    EXPECT_EQ(CountNotBackground(none), 0);
    infra::render_internal::VedavSprites unloaded = assets.vedav;
    unloaded.loaded = false;
    Image nothing = Render([&] { DrawVedavPart(unloaded, infra::render_internal::kVedavHead, {0, 10}, 40, 0, false, false, WHITE, 0, nullptr); });
    EXPECT_EQ(CountNotBackground(nothing), 0);
    UnloadImage(limb);
    UnloadImage(none);
    UnloadImage(nothing);
}

TEST_F(RobotParts, AnAuraGlowsAroundBodyPartsOnlyAndTheGlintLayerNeedsAPaint) {
    const VedavAuraPaint red{{255, 40, 40, 255}, 3.0f};
    const auto head = [&](const VedavAuraPaint* paint, VedavAuraLayer layer, bool batch) {
        return Render([&] { DrawVedavPart(assets.vedav, infra::render_internal::kVedavHead, {0, 10}, 40, 0, false, false, WHITE, 0, paint, layer); }, batch);
    };
    Image bare = head(nullptr, VedavAuraLayer::Body, false);
    Image glowing = head(&red, VedavAuraLayer::Body, false);  // the plain path: part, then two additive frames
    // Just outside the silhouette the plain path adds red light.
    const float height = 40.0f * 80.0f / 88.0f;
    int reddened = 0;
    for (float dx : {-19.5f, 19.5f}) {  // the silhouette ends 17.7 units out
        const Color c = At(glowing, {dx, 10 - 0.5f * height});
        EXPECT_TRUE(zm_robot_test::IsBackground(At(bare, {dx, 10 - 0.5f * height})));
        // The background has red 200 under green 204, so an untouched pixel cannot count as
        // reddened.
        reddened += c.r > c.g + 15;
    }
    EXPECT_EQ(reddened, 2);
    // The launcher and the hook never carry an aura.
    Image launcher = Render([&] { DrawVedavPart(assets.vedav, infra::render_internal::kVedavLauncher, {20, 0}, 40, 0, false, false, WHITE, 0, nullptr); }, false);
    Image launcherAura = Render([&] { DrawVedavPart(assets.vedav, infra::render_internal::kVedavLauncher, {20, 0}, 40, 0, false, false, WHITE, 0, &red); }, false);
    EXPECT_EQ(CountDifferent(launcher, launcherAura, 0), 0);
    // The glint layer draws nothing without a paint and something with one.
    Image noGlint = head(nullptr, VedavAuraLayer::Glint, true);
    EXPECT_EQ(CountNotBackground(noGlint), 0);
    Image glint = Render([&] {
        // The light batch opens inside the sprite batch that Render has begun, and must close
        // before Render ends it. If it cannot open, the assertion leaves only this lambda and the
        // pixel count below fails too.
        ASSERT_TRUE(infra::ui::TryBeginBatchLight());
        DrawVedavPart(assets.vedav, infra::render_internal::kVedavHead, {0, 10}, 40, 0, false, false, WHITE, 0, &red, VedavAuraLayer::Glint);
        infra::ui::EndBatchLight();
    });
    EXPECT_GT(CountNotBackground(glint), 1000);
    for (Image* image : {&bare, &glowing, &launcher, &launcherAura, &noGlint, &glint}) UnloadImage(*image);
}

TEST(RobotPartsAura, FramesCrossFadeAndGlintsComeInEightOfNineCells) {
    const auto start = ChooseVedavAuraFrames(0.0f, 0);
    EXPECT_EQ(start.first, 0);
    EXPECT_EQ(start.second, 1);
    EXPECT_FLOAT_EQ(start.blend, 0.0f);
    for (float n = 0.0f; n < 40.0f; n += 0.37f) {
        for (int part = 0; part < 6; ++part) {
            const auto f = ChooseVedavAuraFrames(n, part);
            EXPECT_GE(f.first, 0);
            EXPECT_LE(f.first, 5);
            EXPECT_EQ(f.second, (f.first + 1) % 6);
            EXPECT_GE(f.blend, 0.0f);
            // A blend of 1 is excluded because that moment belongs to the next pair at blend 0.
            EXPECT_LT(f.blend, 1.0f);
        }
    }
    // Glints are short flashes, one per cell of 0.23 except about one cell in
    // nine: count their onsets over 900 cells.
    int onsets = 0;
    float previous = 0.0f, peak = 0.0f;
    for (float t = 0.0f; t < 900 * 0.23f; t += 0.001f) {
        const float g = infra::render_internal::VedavGlintEnvelope(t, 2);
        EXPECT_GE(g, 0.0f);
        EXPECT_LE(g, 1.0f);
        // An onset is a step from exactly zero to above it, so a flash spanning many samples
        // counts once. The 0.001 step takes about 230 samples per cell.
        onsets += previous == 0.0f && g > 0.0f;
        peak = std::max(peak, g);
        previous = g;
    }
    // Eight ninths of 900 cells would be 800 flashes; the two bounds bracket that number.
    EXPECT_GT(onsets, 640);
    EXPECT_LT(onsets, 816);
    EXPECT_GT(peak, 0.9f);
    // Each part sparkles on its own schedule.
    float head = 0.0f, thigh = 0.0f;
    for (float t = 0.0f; t < 20.0f; t += 0.001f) {
        head += infra::render_internal::VedavGlintEnvelope(t, 0);
        thigh += infra::render_internal::VedavGlintEnvelope(t, 4);
    }
    // The sums are in samples, so a difference of 1 equals a thousandth of a second at full
    // brightness; equal schedules would give 0.
    EXPECT_GT(std::fabs(head - thigh), 1.0f);
}

}  // namespace

/*
 * Draws one plant, or one moss patch over a plant's feet, through the flora pass with plant
 * lighting, and compares single pixels of the captured frame with colours worked out on the CPU.
 * The fixture supplies the pack, the placed plant, the camera and the capture; the helpers here
 * pick a texel whose glow can be predicted and read back GL texture bindings. The second test also
 * hooks in around the pass to see which texture and which active unit it leaves behind.
 */
#include <algorithm>
#include <cmath>

#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"
#include "tests/flora_window/flora_drawing_fixture.h"

namespace {

namespace ri = infra::render_internal;
using flora_window::kBackground;
using flora_window::kPaint;
using flora_window::Modulate;
using FloraLitDrawing = flora_window::FloraDrawingTest;

float Luminance(Color c) { return (0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b) / 255.0f; }

// A texel of `rect` amid a 5×5 block of its colour that the receiver's
// pigment glow takes at full strength: bright, lit, and not a dark leaf.
bool FullGlowTexel(const Image& image, const Rectangle& rect, int& tx, int& ty) {
    // Scanning starts and stops two texels inside the rectangle, so the 5×5 neighbourhood below
    // never leaves it. In a rectangle 10 texels wide at x = 0, x runs from 2 to 7.
    for (int y = static_cast<int>(rect.y) + 2; y < rect.y + rect.height - 2; ++y) {
        for (int x = static_cast<int>(rect.x) + 2; x < rect.x + rect.width - 2; ++x) {
            const Color c = GetImageColor(image, x, y);
            if (c.a != 255 || std::max({c.r, c.g, c.b}) < 185 || Luminance(c) < 0.34f) continue;
            // A texel whose green leads both other channels by more than 2 counts as leaf, and is
            // taken only from a luminance of 0.76 up.
            if (c.g - std::max(c.r, c.b) > 2 && Luminance(c) < 0.76f) continue;
            bool same = true;
            for (int dy = -2; dy <= 2 && same; ++dy) {
                for (int dx = -2; dx <= 2 && same; ++dx) {
                    const Color n = GetImageColor(image, x + dx, y + dy);
                    same = std::abs(n.r - c.r) <= 2 && std::abs(n.g - c.g) <= 2 && std::abs(n.b - c.b) <= 2 &&
                           n.a == 255;
                }
            }
            if (same) {
                tx = x;
                ty = y;
                return true;
            }
        }
    }
    // Without a match tx and ty keep the caller's values, so the result must be checked before
    // they are used.
    return false;
}

// Selects the unit to query it and then leaves unit 0 active, whatever was active before. A caller
// that cares about the active unit has to read it first.
int BoundOnUnit(int unit) {
    int texture = 0;
    rlActiveTextureSlot(unit);
    infra::rhi::gl::GetIntegerv(ri::gl_enum::kTextureBinding2D, &texture);
    rlActiveTextureSlot(0);
    return texture;
}

TEST_F(FloraLitDrawing, APlantGlowsFromItsOwnPigmentsByItsFamilysEmissionAndKeepsItsCoverage) {
    ASSERT_TRUE(ri::LivingRules().plantLighting);
    LoadPack();
    Place(0, {500.0f, 300.0f});  // a dandelion, heads on
    const ri::FloraInstance& plant = Flora().plants[0];
    const ri::FloraSpriteCell& cell = *ri::FloraCellOf(Flora(), plant);
    int tx = 0, ty = 0;
    ASSERT_TRUE(FullGlowTexel(compact_, cell.atlas, tx, ty));
    // The bend is taken at time 1.0, the same time that Draw is given below. With different times
    // the sway would move the texel away from the computed point.
    const core::Vec2 at = ri::FloraStripPoint(plant, UvOf(cell.atlas, tx, ty), ri::FloraBend(Flora(), plant, 1.0f, 0));
    Image shot = Draw(1.0f, true, {500.0f, 260.0f});
    ASSERT_EQ(Flora().counters.plantsDrawn, 1u);
    // The family's emission rides in the vertex alpha and only masks the
    // glow: the texel stays opaque over the background.
    const float emission = std::clamp(4.0f * Flora().catalog.families[plant.family].emission, 0.0f, 1.0f);
    // Vertex alpha is a byte, so the mask is rounded to steps of 1/255 as well. An emission of
    // 0.06 gives 0.24, or 61.2 of 255, which is stored as 61.
    const float mask = std::round(255.0f * emission) / 255.0f;
    const Color base = Modulate(GetImageColor(compact_, tx, ty), kPaint);
    // Full mask brightens a channel by a quarter, capped at 255: 200 becomes 250, while 210 would
    // be 262.5 and stays at 255.
    auto glow = [&](unsigned char c) {
        return static_cast<unsigned char>(std::min(255.0f, std::round(c * (1.0f + 0.25f * mask))));
    };
    const Color expected{glow(base.r), glow(base.g), glow(base.b), 255};
    const Color pixel = PixelOfWorld(shot, at);
    EXPECT_TRUE(zm_test::ColorNear(pixel, expected, 3))
        << "pixel " << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b) << " expected " << int(expected.r)
        << "," << int(expected.g) << "," << int(expected.b);
    UnloadImage(shot);
}

TEST_F(FloraLitDrawing, FeetTakeThePremultipliedStyleWithoutGlowAndUnitEightGetsItsTextureBack) {
    LoadPack();
    Place(3, {500.0f, 300.0f});
    Image moss = GenImageColor(16, 16, Color{60, 200, 90, 255});
    vegetation_.atlases = {LoadTextureFromImage(moss)};
    UnloadImage(moss);
    const Rectangle foot = ri::FloraFootRectangle(Flora().plants[0]);
    // The patches are drawn only while this signature equals the vegetation's generation.
    Flora().feet.signature = vegetation_.generation;
    Flora().feet.patches = {{0, {0.0f, 16.0f, 16.0f, -16.0f}, {foot.x - 10.0f, foot.y - 10.0f, 20.0f, 20.0f}}};
    Image marker = GenImageColor(2, 2, WHITE);
    const Texture2D bound = LoadTextureFromImage(marker);
    UnloadImage(marker);
    // Neither value can come out of a successful query here, so a hook that never ran fails the
    // comparisons below.
    int after = -1;
    int activeAfter = -1;
    beforeFlora_ = [&] {
        rlActiveTextureSlot(ri::kVegetationOccupancyUnit);
        rlEnableTexture(bound.id);
        rlActiveTextureSlot(0);
    };
    // The active unit is read before BoundOnUnit, which would itself set unit 0 and hide a unit
    // left selected by the pass.
    afterFlora_ = [&] {
        infra::rhi::gl::GetIntegerv(ri::gl_enum::kActiveTexture, &activeAfter);
        after = BoundOnUnit(ri::kVegetationOccupancyUnit);
    };
    Image shot = Draw(1.0f, true, {500.0f, 260.0f});
    // The point lies 2 units inside the patch's corner, as the patch starts 10 units before the
    // foot. The moss is one flat colour, so the result does not depend on which texel is sampled.
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, {foot.x - 8.0f, foot.y - 8.0f}), Color{60, 200, 90, 255}, 2));
    EXPECT_EQ(after, static_cast<int>(bound.id));
    EXPECT_EQ(activeAfter, static_cast<int>(ri::gl_enum::kTexture0));
    UnloadImage(shot);
    // Both hooks capture locals of this test by reference, while the members that hold them
    // outlive it.
    beforeFlora_ = nullptr;
    afterFlora_ = nullptr;
    BoundOnUnit(0);
    rlActiveTextureSlot(ri::kVegetationOccupancyUnit);
    rlDisableTexture();
    rlActiveTextureSlot(0);
    UnloadTexture(bound);
}

}  // namespace

/*
 * Draws single plants, heads, seeds and moss patches with the flora pass and checks that they
 * appear where and when they should. Most tests choose an opaque texel in the atlas, compute its
 * world position with the same strip and bend functions that the rendering library offers, and
 * compare the pixel found there. The rest set the times, signatures or readiness that decide
 * whether something is drawn, and look for the bare background. Shedding and seed ages are written
 * straight into the state, so no simulation has to run first.
 */
#include <cmath>

#include "tests/flora_window/flora_drawing_fixture.h"

namespace {

namespace ri = infra::render_internal;
using flora_window::kBackground;
using flora_window::kPaint;
using flora_window::Modulate;
using FloraDrawing = flora_window::FloraDrawingTest;

TEST_F(FloraDrawing, APlantTexelLandsWhereItsStripPutsItAndMirrorsWithThePlant) {
    LoadPack();
    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "mirrored" : "upright");
        Place(0, {500.0f, 300.0f}, flipped);  // a dandelion with its heads on
        const ri::FloraSpriteCell& cell = *ri::FloraCellOf(Flora(), Flora().plants[0]);
        int tx = 0, ty = 0;
        ASSERT_TRUE(SolidTexel(compact_, cell.atlas, tx, ty, 2));
        Vector2 uv = UvOf(cell.atlas, tx, ty);
        // A mirrored plant shows the texel on its other side, so u = 0.2 in the atlas is found at
        // 0.8 of the plant.
        if (flipped) uv.x = 1.0f - uv.x;
        const ri::FloraInstance& plant = Flora().plants[0];
        // Has to use the time given to Draw below, or the plant would have swayed to another
        // place.
        const core::Vec2 at = ri::FloraStripPoint(plant, uv, ri::FloraBend(Flora(), plant, 1.0f, 0));
        Image shot = Draw(1.0f, true, {500.0f, 260.0f});
        EXPECT_EQ(Flora().counters.plantsDrawn, 1u);
        EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, at), Modulate(GetImageColor(compact_, tx, ty), kPaint), 6));
        UnloadImage(shot);
    }
}

TEST_F(FloraDrawing, PlantsAreCulledByTheirBodyBoundsWith24UnitsToSpare) {
    LoadPack();
    Place(3, {0.0f, 0.0f});
    const core::MapBounds bounds = ri::FloraBodyBounds(Flora().plants[0]);
    // One gap on the limit and one a unit past it: at 24 the plant still counts as visible, at 25
    // it does not.
    for (const float gap : {24.0f, 25.0f}) {
        // The view starts `gap` units right of the plant's body.
        const float left = bounds.maxX + gap;
        // Draw takes the middle of the view, so half a window is added to put its left edge at
        // `left`.
        Image shot = Draw(1.0f, true, {left + kWidth * 0.5f, 0.0f});
        EXPECT_EQ(Flora().counters.plantsDrawn, gap <= 24.0f ? 1u : 0u) << gap;
        UnloadImage(shot);
    }
}

TEST_F(FloraDrawing, NothingIsDrawnBeforeTheVegetationReadsAsReady) {
    LoadPack();
    Place(3, {500.0f, 300.0f});
    vegetation_.ready = false;
    Image shot = Draw(1.0f, true, {500.0f, 260.0f});
    EXPECT_EQ(Flora().counters.plantsDrawn, 0u);
    // The counter alone would not notice paint that is not counted, so the frame itself must show
    // the exact clear colour.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, kWidth / 2, kHeight / 2), kBackground, 0));
    UnloadImage(shot);
}

TEST_F(FloraDrawing, AShedDandelionIsABareStemUntilItsHeadsRegrow) {
    LoadPack();
    Place(0, {500.0f, 300.0f});
    const ri::FloraInstance& plant = Flora().plants[0];
    const ri::FloraSpriteCell& cell = *ri::FloraCellOf(Flora(), plant);
    ASSERT_GE(Flora().firstHead[0], 0);
    // A stem texel and the middle of head 0, both in the plant's unit square.
    int sx = 0, sy = 0;
    // A tolerance of 255 turns the colour comparison off: any texel in the middle of a 3×3 opaque
    // block of the stem will do.
    ASSERT_TRUE(SolidTexel(seeds_, cell.stemPaint, sx, sy, 1, 255));
    const Vector2 stem = UvOf(cell.stemPaint, sx, sy);
    const Vector2 head = cell.heads[0].centre;
    // Marks all heads as shed at time 10. Two seconds later they are missing, at 17 they have
    // regrown, and without particles they stay on the plant even at 12.
    for (auto& state : Flora().heads.states) state = {10.0f, {1.0f, 0.0f}, true};
    struct Case {
        float time;
        bool particles;
        bool headShown;
    };
    for (const Case c : {Case{12.0f, true, false}, Case{17.0f, true, true}, Case{12.0f, false, true}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.time << (c.particles ? "" : " without particles"));
        // The bend depends on time, so it is taken again for each case.
        const core::Vec2 bend = ri::FloraBend(Flora(), plant, c.time, 0);
        Image shot = Draw(c.time, c.particles, {500.0f, 260.0f});
        const Color headPixel = PixelOfWorld(shot, ri::FloraStripPoint(plant, head, bend));
        const Color stemPixel = PixelOfWorld(shot, ri::FloraStripPoint(plant, stem, bend));
        // The stem must be visible in all three cases. This also guards the head check, since a
        // plant that was not drawn at all would show background there too.
        EXPECT_FALSE(zm_test::ColorNear(stemPixel, kBackground, 20));
        if (c.headShown) {
            EXPECT_GT(headPixel.r, 150);
        } else {
            EXPECT_TRUE(zm_test::ColorNear(headPixel, kBackground, 0));
        }
        UnloadImage(shot);
    }
}

TEST_F(FloraDrawing, AShedHeadDriftsUpAndAwayForItsFirstThirdOfASecond) {
    LoadPack();
    Place(0, {500.0f, 300.0f});
    const ri::FloraInstance& plant = Flora().plants[0];
    const ri::FloraSpriteCell& cell = *ri::FloraCellOf(Flora(), plant);
    const ri::FloraSeedHeadRecord& head = cell.heads[0];
    // Just above the middle of the head's top edge, where it stands on its plant.
    const core::Vec2 top = ri::FloraStripPoint(plant, {head.centre.x, head.min.y}, {0.0f, 0.0f});
    // The point is 1.5 units above the head's resting top edge, or 6 pixels at the zoom of 4 used
    // below. A head at rest leaves it bare and a lifted one covers it.
    const core::Vec2 above{top.x, top.y - 1.5f};
    for (auto& state : Flora().heads.states) state = {10.0f, {0.0f, 0.0f}, true};
    struct Case {
        float time;
        bool covered;
    };
    // The heads are shed at 10, so the first case is 0.2 seconds into the drift, and in the second
    // they are back in place.
    for (const Case c : {Case{10.2f, true}, Case{17.0f, false}}) {
        Image shot = Draw(c.time, true, {top.x, top.y}, 4.0f);
        const Color pixel = PixelOfWorld(shot, above);
        if (c.covered) {
            EXPECT_GT(pixel.r, 150) << "at " << c.time;  // 2.8 units up by now
        } else {
            EXPECT_TRUE(zm_test::ColorNear(pixel, kBackground, 0)) << "at " << c.time;
        }
        UnloadImage(shot);
    }
}

TEST_F(FloraDrawing, ASeedFadesInOverItsFirstEightyMilliseconds) {
    LoadPack();
    Place(3, {-5000.0f, 0.0f});  // a plant far away, so the flora is drawn at all
    ri::FloraSeed& seed = Flora().heads.seeds[0];
    seed.position = {100.0f, 100.0f};
    seed.birth = 1.0f;
    seed.lifetime = 3.0f;
    seed.scale = 1.0f;
    seed.color = 0xFFFFFFFFu;
    // The glyph's most opaque texel, and where it lands when the seed is drawn 40 times larger.
    const Rectangle glyph = Flora().glyphs[0];
    // Starting at -1 lets even a transparent first texel be taken; among equals the first one
    // found stays.
    int gx = 0, gy = 0, best = -1;
    for (int y = static_cast<int>(glyph.y); y < glyph.y + glyph.height; ++y) {
        for (int x = static_cast<int>(glyph.x); x < glyph.x + glyph.width; ++x) {
            if (GetImageColor(seeds_, x, y).a > best) {
                best = GetImageColor(seeds_, x, y).a;
                gx = x;
                gy = y;
            }
        }
    }
    ASSERT_GT(best, 200);
    auto pixelAt = [&](float age) {
        // Still air: no drift, and the turn taken at this age.
        seed.velocity = {-std::sin(3.0f * age) * 1.4f / age, 0.9f * age};
        // The sideways velocity tilts the seed a little, so the turn has to be worked out after
        // the velocity is set.
        const float turn = 0.3f * std::sin(2.2f * age) + 0.008f * seed.velocity.x;
        // A seed of scale 1 is 2.7 units high, 108 pixels at the zoom of 40, which makes one glyph
        // texel cover many pixels.
        const float h = 2.7f, w = h * glyph.width / glyph.height;
        // Measured from the glyph's middle, from -0.5 to 0.5, because the seed turns about its
        // centre.
        const float u = (gx + 0.5f - glyph.x) / glyph.width - 0.5f, v = (gy + 0.5f - glyph.y) / glyph.height - 0.5f;
        const core::Vec2 at{100.0f + u * w * std::cos(turn) - v * h * std::sin(turn),
                            100.0f + u * w * std::sin(turn) + v * h * std::cos(turn)};
        // The seed was born at 1.0, so this time gives it exactly the wanted age.
        Image shot = Draw(1.0f + age, true, {100.0f, 100.0f}, 40.0f);
        const Color c = PixelOfWorld(shot, at);
        UnloadImage(shot);
        return c;
    };
    const Color full = pixelAt(1.0f);
    // 0.04 seconds is half of the 0.08 second fade-in, and 0.45 seconds before the end of its life
    // the seed is at half strength again.
    const Color fadingIn = pixelAt(0.04f);
    const Color fadingOut = pixelAt(3.0f - 0.45f);
    // The full seed must stand out clearly from the background, or the half-strength checks would
    // hold for almost any result.
    ASSERT_GT(full.r, kBackground.r + 100);
    for (const Color c : {fadingIn, fadingOut}) {
        // Half strength lies midway between background and full colour: with a full red of 220
        // over 20, that is 120.
        const float expected = kBackground.r + (full.r - kBackground.r) * 0.5f;
        EXPECT_NEAR(c.r, expected, 8.0f);
    }
    // Without particle effects there are no seeds.
    Image shot = Draw(2.0f, false, {100.0f, 100.0f}, 40.0f);
    seed.velocity = {};
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, kWidth / 2, kHeight / 2), kBackground, 0));
    UnloadImage(shot);
}

TEST_F(FloraDrawing, MossIsDrawnOverThePlantFeetFromTheBakedAtlas) {
    LoadPack();
    Place(3, {500.0f, 300.0f});
    Image moss = GenImageColor(16, 16, Color{60, 200, 90, 255});
    vegetation_.atlases = {LoadTextureFromImage(moss)};
    UnloadImage(moss);
    const Rectangle foot = ri::FloraFootRectangle(Flora().plants[0]);
    // The patches carry the generation they were planned for, and here it matches the vegetation's
    // current one.
    Flora().feet.signature = vegetation_.generation;
    Flora().feet.patches = {{0, {0.0f, 16.0f, 16.0f, -16.0f}, {foot.x - 10.0f, foot.y - 10.0f, 20.0f, 20.0f}}};
    Image shot = Draw(1.0f, true, {500.0f, 260.0f});
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, {foot.x - 8.0f, foot.y - 8.0f}), Color{60, 200, 90, 255}, 2));
    UnloadImage(shot);
    // A plan made for another vegetation generation is not drawn.
    Flora().feet.signature = vegetation_.generation + 1;
    shot = Draw(1.0f, true, {500.0f, 260.0f});
    // The same point now shows plain background, which also proves that the green seen before came
    // from the patch and not from the plant.
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, {foot.x - 8.0f, foot.y - 8.0f}), kBackground, 0));
    UnloadImage(shot);
}

}  // namespace

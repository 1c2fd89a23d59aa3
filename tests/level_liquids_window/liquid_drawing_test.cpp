/*
 * Draws the liquid scene into a test window and compares single pixels of the captured frame with
 * the background or with blended colours worked out here. A test fills the shared scene through
 * PrepareLevelLiquids, steps it on where something has to fall, then calls Draw and samples the
 * image with PixelOfWorld. Draw leaves its camera in camera_ and PixelOfWorld maps with that
 * camera, so an image has to be sampled before the next Draw. The scene lives outside the fixture,
 * which resets it before and after each test.
 */
#include <algorithm>
#include <cmath>

#include "tests/level_liquids/liquid_fixture.h"
#include "tests/raylib/display.h"

namespace {

using namespace liquid_fixture;
using infra::render_internal::DrawLevelLiquids;
using infra::render_internal::kLiquidStep;
using infra::render_internal::LiquidDrop;
using infra::render_internal::PrepareLevelLiquids;

constexpr Color kBackground{200, 190, 180, 255};

class LevelLiquidDrawing : public zm_test::WindowTest {
protected:
    void SetUp() override {
        zm_test::WindowTest::SetUp();
        infra::render_internal::ResetLevelLiquids();
    }
    void TearDown() override {
        infra::render_internal::ResetLevelLiquids();
        zm_test::WindowTest::TearDown();
    }
    // The scene drawn around world point `centre` at `zoom`, read back.
    Image Draw(Vector2 centre, float zoom, bool effects) {
        camera_ = Camera2D{};
        camera_.offset = {kWidth * 0.5f, kHeight * 0.5f};
        camera_.target = centre;
        camera_.zoom = zoom;
        // DrawLevelLiquids gets this rectangle, not the camera, so it has to match what the camera
        // shows: the window size divided by the zoom, around the centre.
        const Rectangle view{centre.x - kWidth * 0.5f / zoom, centre.y - kHeight * 0.5f / zoom, kWidth / zoom,
                             kHeight / zoom};
        BeginDrawing();
        ClearBackground(kBackground);
        BeginMode2D(camera_);
        DrawLevelLiquids(view, effects);
        EndMode2D();
        // The pixels are read before EndDrawing swaps the buffers. The caller owns the returned
        // image and has to unload it.
        Image shot = Capture();
        EndDrawing();
        return shot;
    }
    Color PixelOfWorld(const Image& shot, Vector2 world) {
        const Vector2 screen = GetWorldToScreen2D(world, camera_);
        // floor keeps a point just left of or above the window outside it: -0.5 becomes -1, where
        // a plain cast would give pixel 0.
        return zm_test::PixelAt(shot, static_cast<int>(std::floor(screen.x)), static_cast<int>(std::floor(screen.y)));
    }
    // Frames of one step each until `done` holds.
    template <typename Done>
    bool StepUntil(const core::GameMap& map, const application::MapVisual& visual, Done done) {
        for (int i = 0; i < 3000; ++i) {
            time_ += static_cast<double>(kLiquidStep);
            PrepareLevelLiquids(map, visual, static_cast<float>(time_), nullptr);
            if (done()) return true;
        }
        return false;
    }
    // Source-over blending onto an opaque colour, rounded per channel. The water surface colour
    // has a = 163 / 255 = 0.639, so its red over kBackground is 89 * 0.639 + 200 * 0.361 = 129.
    static Color Over(Color top, Color under) {
        const float a = top.a / 255.0f;
        auto mix = [a](unsigned char t, unsigned char u) {
            return static_cast<unsigned char>(std::lround(t * a + u * (1.0f - a)));
        };
        return Color{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
    }
    // a and b may come in either order for each channel. With red 129 at the top, 115 at the
    // bottom and a tolerance of 8, red may run from 107 to 137.
    static bool Between(Color pixel, Color a, Color b, int tolerance) {
        auto in = [tolerance](int v, int x, int y) { return v >= std::min(x, y) - tolerance && v <= std::max(x, y) + tolerance; };
        return in(pixel.r, a.r, b.r) && in(pixel.g, a.g, b.g) && in(pixel.b, a.b, b.b);
    }
    // One channel is enough, and it has to be off by more than amount: a difference of exactly 12
    // does not count for 12.
    static bool Differs(Color pixel, Color other, int amount) {
        return std::abs(pixel.r - other.r) > amount || std::abs(pixel.g - other.g) > amount ||
               std::abs(pixel.b - other.b) > amount;
    }
    Camera2D camera_{};
    double time_ = 1.0;
};

TEST_F(LevelLiquidDrawing, BasinBodyLiesBetweenItsSurfaceAndBodyColours) {
    const core::GameMap map = Hollow();
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-level-water-v1", 500, 180));
    PrepareLevelLiquids(map, visual, 1.0f, nullptr);
    ASSERT_EQ(Scene().basinCount, 1u);
    const auto& column = Scene().basins[0].columns[48];
    const float surface = column.floorY - column.depth;
    ASSERT_NEAR(surface, 180.0f, 0.01f);
    Image shot = Draw({500, 190}, 4.0f, true);
    // Water: surface (89, 144, 160, 163) along the top, body (42, 82, 107, 137) along the bottom.
    const Color top = Over(Color{89, 144, 160, 163}, kBackground);
    const Color bottom = Over(Color{42, 82, 107, 137}, kBackground);
    for (float y : {surface + 4.0f, surface + 10.0f, surface + 18.0f}) {
        const Color pixel = PixelOfWorld(shot, {497.0f, y});
        EXPECT_TRUE(Between(pixel, top, bottom, 8))
            << "y " << y << ": " << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
    }
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, {497.0f, surface - 2.0f}), kBackground, 2));
    // Over the wall the column holds nothing: no surface there.
    Image wall = Draw({50, 150}, 4.0f, true);
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(wall, {50.0f, 145.0f}), kBackground, 2));
    UnloadImage(wall);
    UnloadImage(shot);
}

TEST_F(LevelLiquidDrawing, DropsAreDrawnWhereTheyAreAndDropletsOnlyWithEffects) {
    // A pillar 10 wide: too narrow for a stain, so a landing drop leaves only droplets.
    const core::GameMap map = VectorMap({Box(495, 200, 10, 200)});
    application::MapVisual visual;
    visual.decor.push_back(Marker("zelmoran-liquid-drip-water-v1", 500, 150));
    PrepareLevelLiquids(map, visual, static_cast<float>(time_), nullptr);
    // A reference to slot 0 of the scene, not a copy, so the conditions below see it change with
    // each step.
    const LiquidDrop& drop = Scene().drops[0];
    ASSERT_TRUE(StepUntil(map, visual, [&] { return drop.life > 0.0f && drop.y > 170.0f; }));
    const Vector2 at{drop.x, drop.y};
    for (bool effects : {false, true}) {
        Image shot = Draw(at, 8.0f, effects);
        EXPECT_TRUE(Differs(PixelOfWorld(shot, {at.x + 0.5f * drop.radius, at.y + 0.5f * drop.radius}), kBackground, 12));
        EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, {at.x + 6.0f, at.y}), kBackground, 2));
        UnloadImage(shot);
    }
    // Life without volume marks a droplet, while a falling drop carries volume. The wait therefore
    // ends when slot 0, freed by the landing, is in use again.
    ASSERT_TRUE(StepUntil(map, visual, [] { return Scene().drops[0].life > 0.0f && Scene().drops[0].volume == 0.0f; }));
    ASSERT_EQ(Scene().basinCount, 0u);
    const LiquidDrop& droplet = Scene().drops[0];
    const Vector2 spot{droplet.x + 0.4f * droplet.radius, droplet.y + 0.4f * droplet.radius};
    Image plain = Draw(spot, 8.0f, false);
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(plain, spot), kBackground, 2));
    // No step lies between the two images, so only the effects flag can account for the droplet
    // showing up here.
    Image rich = Draw(spot, 8.0f, true);
    EXPECT_TRUE(Differs(PixelOfWorld(rich, spot), kBackground, 12));
    UnloadImage(plain);
    UnloadImage(rich);
}

TEST_F(LevelLiquidDrawing, StreamsAreDrawnAlongTheirPackets) {
    // A ledge covered by a film of 6 spills over its right end at x 1000.
    const core::GameMap map = VectorMap({Box(0, 200, 1000, 40)});
    application::MapVisual visual;
    visual.decor.push_back(HollowBasin());
    visual.decor.push_back(Marker("zelmoran-liquid-film-water-v1", 500, 190, 16, 6));
    PrepareLevelLiquids(map, visual, static_cast<float>(time_), nullptr);
    ASSERT_EQ(Scene().basinCount, 1u);
    const auto& lip = Scene().basins[0].runoffs[1];
    // A packet a while out, inside the chain: older ones ahead of it, younger ones behind.
    const infra::render_internal::FallingLiquid* packet = nullptr;
    ASSERT_TRUE(StepUntil(map, visual, [&] {
        // At least three packets on either side, so packetCount has to reach 7. The sum i + 3
        // cannot wrap, as packetCount - 3 would for an unsigned count below 3.
        for (uint64_t i = 3; i + 3 < lip.packetCount; ++i) {
            if (lip.packets[i].age > 0.3f && lip.packets[i].parcels[0].amount > 0.0f) {
                // This points into the scene's own packets. It keeps naming the same packet
                // because StepUntil returns at once and nothing steps the scene before the last
                // read.
                packet = &lip.packets[i];
                return true;
            }
        }
        return false;
    }));
    const Vector2 at{packet->parcels[0].x, packet->parcels[0].y};
    Image shot = Draw(at, 6.0f, false);
    EXPECT_TRUE(Differs(PixelOfWorld(shot, at), kBackground, 12));
    // Well beside the stream there is nothing.
    EXPECT_TRUE(zm_test::ColorNear(PixelOfWorld(shot, {at.x + 16.0f, at.y - 16.0f}), kBackground, 2));
    UnloadImage(shot);
}

}  // namespace

#include <gtest/gtest.h>

#include "core/portals.h"
#include "infra/frame/draw_world.h"
#include "infra/render/world/experimental_portals.h"
#include "infra/render/world/world_frame.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

using infra::render_internal::DrawWorld;
using zm_test::ColorNear;
using zm_test::PixelAt;

constexpr Color kFill{7, 14, 28, 255};
constexpr Color kHintBox{5, 13, 25, 215};

// `over` seen through `colour` at its alpha, as the blender rounds it.
Color Blend(Color under, Color colour) {
    const float a = colour.a / 255.0f;
    auto mix = [a](unsigned char u, unsigned char c) {
        return static_cast<unsigned char>(static_cast<float>(c) * a + static_cast<float>(u) * (1.0f - a) + 0.5f);
    };
    return Color{mix(under.r, colour.r), mix(under.g, colour.g), mix(under.b, colour.b), 255};
}

// Portals on the known map's floor (top at y = 160), owned by player 1 while
// the local robot stands under the platform between them; the clock stands
// still and no post effect runs, so that frames differ only by what is drawn.
class ExperimentalPortals : public WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        known = render_fixtures::BuildKnownMap();
        core::InstallMap(game, known.doc.map);
        state->sceneTimeOverride = 1.0;
        // Straight onto the back buffer: no post effect blends the frame.
        state->quality.bloomEnabled = false;
        state->quality.chromaticAberrationEnabled = false;
        game.world->SpawnPlayerEntity(0, "local", {120.0f, 130.0f});
        game.world->SpawnPlayerEntity(1, "owner", {300.0f, 40.0f});
        game.portalsEnabled = true;
        game.matchMode = 1;
    }
    core::Portal& PortalOf(int player, int index) {
        return game.world->TryGetMutablePlayerState(player)->portals[static_cast<size_t>(index)];
    }
    void Place(int player, int index, core::Vec2 at) { PortalOf(player, index) = core::Portal{at, {0.0f, -1.0f}, true}; }
    // The presented frame's pixel under a world point.
    Color WorldPixel(core::Vec2 at) {
        const Vector2 screen = GetWorldToScreen2D({at.x, at.y}, state->camera);
        return PixelAt(PresentedFrame(), static_cast<int>(screen.x), static_cast<int>(screen.y));
    }
    Color ScreenPixel(int x, int y) { return PixelAt(PresentedFrame(), x, y); }
    void Frame() { DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state); }


    render_fixtures::KnownMap known;
    // Aperture centres stand 0.2 units off the wall.
    const core::Vec2 a{60.0f, 159.8f};
    const core::Vec2 b{250.0f, 159.8f};
};

TEST_F(ExperimentalPortals, LinkedAperturesAreOpaqueAndASingleOneIsDim) {
    // The floor without portals.
    Frame();
    const Color floorA = WorldPixel(a);
    const Color floorB = WorldPixel(b);

    Place(1, 0, {60.0f, 160.0f});
    Frame();
    EXPECT_TRUE(ColorNear(WorldPixel(a), Blend(floorA, Color{7, 14, 28, 150}), 2));
    EXPECT_TRUE(ColorNear(WorldPixel(b), floorB, 0));

    Place(1, 1, {250.0f, 160.0f});
    Frame();
    EXPECT_TRUE(ColorNear(WorldPixel(a), kFill, 1));
    EXPECT_TRUE(ColorNear(WorldPixel(b), kFill, 1));
    // Along the tangent, still inside the aperture; beyond its 28 units, the floor.
    EXPECT_TRUE(ColorNear(WorldPixel({a.x + 20.0f, a.y}), kFill, 1));
    EXPECT_TRUE(ColorNear(WorldPixel({a.x + 32.0f, a.y}), floorA, 2));

    // A dead or captured owner's portals are not drawn.
    game.world->TryGetMutablePlayerHealth(1)->alive = false;
    Frame();
    EXPECT_TRUE(ColorNear(WorldPixel(a), floorA, 0));
    game.world->TryGetMutablePlayerHealth(1)->alive = true;
    game.world->TryGetMutablePlayerCapture(1)->isCaptured = true;
    Frame();
    EXPECT_TRUE(ColorNear(WorldPixel(b), floorB, 0));
}

TEST_F(ExperimentalPortals, TheHintBoxBlendsOverTheWorldWhileTheToolIsArmed) {
    const int x = 16;
    const int y = kHeight - 46;  // inside the box, above and left of its text
    Frame();
    const Color under = ScreenPixel(x, y);
    hud.portalModeActive = true;
    Frame();
    EXPECT_TRUE(ColorNear(ScreenPixel(x, y), Blend(under, kHintBox), 2));
    // Its text: light pixels along the first letter's rows.
    bool lit = false;
    for (int row = kHeight - 42; row < kHeight - 30; ++row) {
        for (int col = 24; col < 34; ++col) lit = lit || ScreenPixel(col, row).g > 120;
    }
    EXPECT_TRUE(lit);
}

TEST_F(ExperimentalPortals, NothingWithoutPortalRules) {
    Frame();
    const Color floorA = WorldPixel(a);
    const Color corner = ScreenPixel(16, kHeight - 46);
    Place(1, 0, {60.0f, 160.0f});
    Place(1, 1, {250.0f, 160.0f});
    hud.portalModeActive = true;
    struct Case {
        bool enabled;
        uint8_t mode;
    } cases[] = {{false, 1}, {true, 2}, {true, 0}};
    for (const Case& c : cases) {
        game.portalsEnabled = c.enabled;
        game.matchMode = c.mode;
        Frame();
        EXPECT_TRUE(ColorNear(WorldPixel(a), floorA, 0)) << c.enabled << " " << int(c.mode);
        EXPECT_TRUE(ColorNear(ScreenPixel(16, kHeight - 46), corner, 0)) << c.enabled << " " << int(c.mode);
    }
}

TEST_F(ExperimentalPortals, TheArmedToolPreviewsPortalAWhereTheAimLands) {
    // The local robot aims straight down at the floor.
    game.world->TryGetMutablePlayerState(0)->aimOffset = {0.0f, 1.0f};
    core::Portal preview;
    ASSERT_TRUE(core::FindPortalPlacement(game, 0, 0, {120.0f, 130.0f}, {0.0f, 1.0f}, preview));
    const core::Vec2 centre = preview.center + preview.normal * 0.2f;
    Frame();
    const Color under = WorldPixel(centre);
    hud.portalModeActive = true;
    Frame();
    EXPECT_TRUE(ColorNear(WorldPixel(centre), Blend(under, Color{7, 14, 28, 100}), 2));
    // Aiming left into the open: nothing is previewed.
    game.world->TryGetMutablePlayerState(0)->aimOffset = {-1.0f, 0.0f};
    Frame();
    EXPECT_TRUE(ColorNear(WorldPixel(centre), under, 0));
}

// Culling against the visible rectangle grown by 32, drawn directly.
class ExperimentalPortalsCulling : public WorldWindowTest {};

TEST_F(ExperimentalPortalsCulling, APortal31UnitsOutsideIsDrawnAnd33IsNot) {
    game.world->SpawnPlayerEntity(1, "owner", {0.0f, 0.0f});
    game.portalsEnabled = true;
    game.matchMode = 1;
    game.world->TryGetMutablePlayerState(1)->portals[0] = core::Portal{{100.0f, 100.0f}, {0.0f, -1.0f}, true};
    Camera2D camera{};
    camera.zoom = 1.0f;
    struct Case {
        float left;
        bool drawn;
    } cases[] = {{131.0f, true}, {133.0f, false}};
    for (const Case& c : cases) {
        BeginDrawing();
        ClearBackground(WHITE);
        BeginMode2D(camera);
        infra::render_internal::DrawExperimentalPortals(game, 0, hud, 0.0f, Rectangle{c.left, 0.0f, 100.0f, 200.0f});
        EndMode2D();
        Image frame = Capture();
        EndDrawing();
        EXPECT_EQ(PixelAt(frame, 100, 99).r < 200, c.drawn) << c.left;
        // On the ring 2.8 units above the centre: A's dim rim over the dark outline over white.
        if (c.drawn) { EXPECT_TRUE(ColorNear(PixelAt(frame, 100, 96), Color{86, 154, 161, 255}, 3)); }
        // On the lower left of the ring, segment 24: the pale highlight over the rim.
        if (c.drawn) { EXPECT_TRUE(ColorNear(PixelAt(frame, 77, 101), Color{133, 186, 194, 255}, 4)); }
        UnloadImage(frame);
    }
}

}  // namespace
}  // namespace world_frame_test

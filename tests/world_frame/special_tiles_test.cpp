/*
 * Checks how death and teleporter tiles become markers, and how those markers turn into pixels.
 * The first tests build small maps, run ScanSpecialTileMarkers over them and compare the marker
 * lists it fills. Its cache key lives beside those lists and decides whether a later scan does any
 * work, so two tests call it repeatedly on one map to pin down when it rescans. The windowed tests
 * skip scanning: they put markers straight into a RenderState, draw one pass and read back a
 * single pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/game_map.h"
#include "infra/render/assets/assets.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/special_tiles.h"
#include "infra/render/world/world_scene.h"
#include "tests/raylib/display.h"
#include "tests/render/known_map.h"

namespace world_frame_test {
namespace {

using infra::render_internal::DeathSurfaceMarker;
using infra::render_internal::PortalMarker;
using infra::render_internal::RenderState;
using infra::render_internal::ScanSpecialTileMarkers;
using infra::render_internal::SpecialTileCacheKey;

// These numbers double as the digits in Grid's rows, so "131" is a death tile between two solid
// ones.
constexpr uint8_t kEmpty = 0, kSolid = 1, kDeath = 3, kEntry = 4, kExit = 5;

// A grid of rows written as digits, top row first.
core::GameMap Grid(std::vector<const char*> rows) {
    // The width comes from the first row alone, so there must be at least one row and none may be
    // shorter than the first.
    core::GameMap map;
    map.height = static_cast<int32_t>(rows.size());
    map.width = static_cast<int32_t>(std::char_traits<char>::length(rows[0]));
    map.tiles.assign(static_cast<size_t>(map.width * map.height), core::MapTile{});
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            // Tiles are stored row by row: in a map 3 wide, (1, 1) is index 1 * 3 + 1 = 4. The
            // type is written directly, without going through SetTile.
            map.tiles[static_cast<size_t>(y * map.width + x)].type = static_cast<uint8_t>(rows[y][x] - '0');
        }
    }
    return map;
}

// Keeps the key together with the lists it describes. Running the same Scan twice exercises the
// cache, while a new Scan starts with a default key and empty lists.
struct Scan {
    std::vector<PortalMarker> portals;
    std::vector<DeathSurfaceMarker> deaths;
    SpecialTileCacheKey key;
    void Run(const core::GameMap& map) { ScanSpecialTileMarkers(map, portals, deaths, key); }
};

// Tiles are 32 units wide, so (1, 0) gives (48, 16). Such halves are exact in a float, which is
// why the tests can compare positions with plain equality.
core::Vec2 TileCentre(int x, int y) { return {(x + 0.5f) * 32.0f, (y + 0.5f) * 32.0f}; }

TEST(SpecialTiles, DeathTilesGetMistOnlyNextToAnEmptyTile) {
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        std::vector<core::Vec2> expected;
    };
    const Case cases[] = {
        {"buried in solid tiles", {"111", "131", "111"}, {}},
        {"an empty tile above", {"101", "131", "111"}, {TileCentre(1, 1)}},
        {"buried in death tiles", {"333", "333", "333"}, {}},
        // Above the top row the edge tile repeats: the death tile itself.
        {"top row, solid around", {"131", "111"}, {}},
        {"top row, empty beside", {"130", "111"}, {TileCentre(1, 0)}},
        {"rows top to bottom", {"030", "111", "030"}, {TileCentre(1, 0), TileCentre(1, 2)}},
    };
    for (const Case& c : cases) {
        // A new Scan per case, so that no case depends on the key left by the one before.
        Scan scan;
        scan.Run(Grid(c.rows));
        // Stops the test on a wrong count, since the loop below indexes deaths by the expected
        // size.
        ASSERT_EQ(scan.deaths.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(scan.deaths[i].position.x, c.expected[i].x) << c.what;
            EXPECT_EQ(scan.deaths[i].position.y, c.expected[i].y) << c.what;
        }
        EXPECT_TRUE(scan.portals.empty()) << c.what;
    }
}

// The exit at (2, 0) must come before the entry at (0, 1): order follows rows, then columns, not
// the tile kind.
TEST(SpecialTiles, TeleportersAreMarkedAtTheirTileCentresInReadingOrder) {
    Scan scan;
    scan.Run(Grid({"0050", "4001"}));
    ASSERT_EQ(scan.portals.size(), 2u);
    EXPECT_EQ(scan.portals[0].kind, kExit);
    EXPECT_EQ(scan.portals[0].position.x, TileCentre(2, 0).x);
    EXPECT_EQ(scan.portals[1].kind, kEntry);
    EXPECT_EQ(scan.portals[1].position.y, TileCentre(0, 1).y);
    // A map without special tiles leaves both lists empty.
    scan.Run(Grid({"000", "111"}));
    // The same Scan held two portals from the 4 by 2 map, so empty lists here also show that a
    // rescan drops old markers.
    EXPECT_TRUE(scan.portals.empty());
    EXPECT_TRUE(scan.deaths.empty());
}

// A teleporter shape is marked at the centre of its bounds: x from 300 to 340 gives 320 and y from
// 0 to 20 gives 10. A death shape differs in y, where its marker sits on the top edge.
TEST(SpecialTiles, AVectorDeathShapeGetsOneMarkerAtTheTopOfItsBounds) {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    ASSERT_TRUE(known.doc.AddShape(render_fixtures::BoxOf({300.0f, 0.0f, 340.0f, 20.0f}, kEntry), {}));
    Scan scan;
    scan.Run(known.doc.map);
    ASSERT_EQ(scan.deaths.size(), 1u);
    EXPECT_FLOAT_EQ(scan.deaths[0].position.x, 180.0f);
    EXPECT_FLOAT_EQ(scan.deaths[0].position.y, render_fixtures::KnownMap::kDeath.minY);
    ASSERT_EQ(scan.portals.size(), 1u);
    EXPECT_EQ(scan.portals[0].kind, kEntry);
    EXPECT_FLOAT_EQ(scan.portals[0].position.x, 320.0f);
    EXPECT_FLOAT_EQ(scan.portals[0].position.y, 10.0f);
}

TEST(SpecialTiles, RescansOnlyAfterTheMapChanges) {
    core::GameMap map = Grid({"000", "030", "111"});
    Scan scan;
    scan.Run(map);
    ASSERT_EQ(scan.deaths.size(), 1u);
    // The same map again: nothing is read, what is stored stays.
    scan.deaths.clear();
    // The list was emptied by hand, so a rescan would show itself by putting the death marker
    // back.
    scan.Run(map);
    EXPECT_TRUE(scan.deaths.empty());
    // An edit raises the revision: scanned again.
    ASSERT_TRUE(map.SetTile(0, 0, core::TileType::TeleIn, 0));
    scan.Run(map);
    // The edit at (0, 0) leaves the death tile at (1, 1) with empty neighbours, so its marker
    // returns beside the new portal.
    EXPECT_EQ(scan.deaths.size(), 1u);
    EXPECT_EQ(scan.portals.size(), 1u);
}

// A new arena written over the old one's storage with its revision and size
// must not keep the old markers once the arena is prepared.
TEST(SpecialTiles, ANewArenaInTheSameStorageIsScannedAfresh) {
    RenderState state;
    core::GameMap map = Grid({"000", "030", "111"});
    ScanSpecialTileMarkers(map, state.portalMarkers, state.deathSurfaceMarkers, state.specialTileKey);
    ASSERT_EQ(state.deathSurfaceMarkers.size(), 1u);
    const uint32_t revision = map.revision;
    // Index 4 is the death tile at (1, 1) and index 1 is (1, 0) above it. Writing the types
    // directly leaves the key's inputs alone, which SetTile would not.
    map.tiles[4].type = kEmpty;
    map.tiles[1].type = kExit;
    map.revision = revision;
    // Unchanged key: the old markers would stay.
    ScanSpecialTileMarkers(map, state.portalMarkers, state.deathSurfaceMarkers, state.specialTileKey);
    ASSERT_EQ(state.deathSurfaceMarkers.size(), 1u);
    // Makes the stored key stale, so the next call has to read the tiles although revision, size
    // and storage are the same.
    infra::render_internal::ResetWorldFrameMapCaches(state);
    ScanSpecialTileMarkers(map, state.portalMarkers, state.deathSurfaceMarkers, state.specialTileKey);
    EXPECT_TRUE(state.deathSurfaceMarkers.empty());
    ASSERT_EQ(state.portalMarkers.size(), 1u);
    EXPECT_EQ(state.portalMarkers[0].kind, kExit);
}

// Kind 9 has no colour of its own and gets the same one as empty and solid tiles. The tolerance is
// 0, so alpha must match too.
TEST(SpecialTiles, AccentColoursByTileKind) {
    struct Case {
        uint8_t kind;
        Color colour;
    } cases[] = {
        {0, {92, 224, 255, 220}},  {kSolid, {92, 224, 255, 220}}, {2, {255, 120, 148, 220}},
        {kDeath, {255, 98, 98, 220}}, {kEntry, {102, 236, 255, 220}}, {kExit, {132, 255, 206, 220}},
        {6, {255, 214, 96, 220}},  {9, {92, 224, 255, 220}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(zm_test::ColorNear(infra::render_internal::TileAccent(c.kind), c.colour, 0)) << int(c.kind);
    }
}

// The glows on screen, with the visible rectangle moved so that a marker on
// screen lies just inside or just beyond its reach.
class SpecialTilesWindow : public zm_test::WindowTest {
protected:
    // The base SetUp goes first because uploading a texture needs an open window. The image can be
    // freed right after the upload, as the texture holds its own copy of the pixels.
    void SetUp() override {
        zm_test::WindowTest::SetUp();
        Image glow = infra::render_internal::MakeGlowImage();
        state.assets.glow = LoadTextureFromImage(glow);
        UnloadImage(glow);
        // A zeroed camera has zoom 0, which would collapse the drawing. With zoom 1 and no offset,
        // world units equal screen pixels.
        camera.zoom = 1.0f;
    }
    void TearDown() override {
        // Released before the base TearDown, while the graphics context that owns the texture
        // still exists.
        UnloadTexture(state.assets.glow);
        zm_test::WindowTest::TearDown();
    }
    // The frame's pixel at `at` after the passes drawn with `visible`.
    Color Draw(const Rectangle& visible, float time, bool mist, Vector2 at) {
        BeginDrawing();
        ClearBackground(BLACK);
        BeginMode2D(camera);
        if (mist) {
            infra::render_internal::DrawDeathMistPass(state, visible, time);
        } else {
            // The map is empty, so the glows come from the markers the test put into state.
            infra::render_internal::DrawTeleporterPortals(state, core::GameMap{}, visible, time);
        }
        EndMode2D();
        // Taken after EndMode2D has flushed the batched drawing and before EndDrawing swaps the
        // buffers.
        Image frame = Capture();
        EndDrawing();
        const Color pixel = zm_test::PixelAt(frame, static_cast<int>(at.x), static_cast<int>(at.y));
        UnloadImage(frame);
        return pixel;
    }

    RenderState state;
    Camera2D camera{};
};

// The marker stays at pixel (100, 100) and only the visible rectangle moves, so a black pixel
// means the marker was culled, not drawn elsewhere.
TEST_F(SpecialTilesWindow, TeleporterGlowsAreDrawnWithin48UnitsOfTheView) {
    state.portalMarkers = {{{100.0f, 100.0f}, kEntry}};
    // sin(3t) = 1: c = 1, the brightest glow.
    const float time = 3.14159265f / 6.0f;
    const Rectangle near{147.0f, 0.0f, 100.0f, 200.0f};  // the marker 47 units to its left
    const Color lit = Draw(near, time, false, {100, 100});
    EXPECT_GT(lit.g, 150);
    EXPECT_GT(lit.b, lit.r);
    // Its left edge is 149 - 100 = 49 units from the marker, one beyond the reach.
    const Rectangle far{149.0f, 0.0f, 100.0f, 200.0f};
    EXPECT_TRUE(zm_test::ColorNear(Draw(far, time, false, {100, 100}), BLACK, 0));
    // An exit glows green rather than blue.
    state.portalMarkers = {{{100.0f, 100.0f}, kExit}};
    const Color exit = Draw(near, time, false, {100, 100});
    EXPECT_GT(exit.g, exit.b);
}

TEST_F(SpecialTilesWindow, DeathMistIsRedAndCulledAt40Units) {
    state.deathSurfaceMarkers = {{{100.0f, 100.0f}}};
    // 139 - 100 = 39 units, just inside the reach; the far rectangle below is at 41.
    const Rectangle near{139.0f, 0.0f, 100.0f, 200.0f};
    // The circles sit within 6 units of (x, y - 6) and reach 6 units at least.
    const Color mist = Draw(near, 0.0f, true, {100, 94});
    EXPECT_GT(mist.r, 0);
    EXPECT_LT(mist.g, mist.r);
    // Over a black background, equal green and blue mean the mist adds a pure red tint.
    EXPECT_EQ(mist.g, mist.b);
    const Rectangle far{141.0f, 0.0f, 100.0f, 200.0f};
    EXPECT_TRUE(zm_test::ColorNear(Draw(far, 0.0f, true, {100, 94}), BLACK, 0));
}

}  // namespace
}  // namespace world_frame_test

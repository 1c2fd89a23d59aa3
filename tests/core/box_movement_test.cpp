/*
 * Checks how GameMap::MoveBox and MovePoint move a box or a point through terrain, on a tile grid
 * and on vector outlines. Two helpers build the maps, and several tests run the same moves over
 * both kinds, because callers should get the same stops, bounces and contact flags from either.
 * Positions are box centres in world units, y grows downward and a tile is 32 units wide. Position
 * and velocity are passed by pointer and rewritten by each call, so the tests set them afresh
 * wherever the earlier result would matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/game_map.h"

namespace core {
namespace {

constexpr Vec2 kRobot{28, 28};

bool SameBits(Vec2 a, Vec2 b) { return std::memcmp(&a, &b, sizeof(Vec2)) == 0; }

// 20 x 20 tiles: a floor on row 10 and a wall in column 15.
GameMap FloorTileMap() {
    // The size has to be set before SetTile, which refuses cells outside the grid, and the tile
    // count must equal width times height. In world units the floor covers y 320 to 352 and the
    // wall x 480 to 512.
    GameMap map;
    map.width = 20;
    map.height = 20;
    map.tiles.assign(400, MapTile{});
    for (int x = 0; x < 20; ++x) map.SetTile(x, 10, TileType::Solid, 0);
    for (int y = 0; y < 10; ++y) map.SetTile(15, y, TileType::Solid, 0);
    return map;
}

// Builds a vector map by converting an empty grid and then appending outlines by hand. Each shape
// goes through PrepareShape first, and indexDirty is set last because the shape list was changed
// directly. The checks are EXPECT, since ASSERT cannot be used in a function that returns a value.
GameMap VectorMapWith(std::initializer_list<std::vector<Vec2>> outlines) {
    GameMap map;
    map.width = 100;
    map.height = 100;
    map.tiles.clear();
    EXPECT_TRUE(map.ConvertToVector());
    for (const std::vector<Vec2>& outline : outlines) {
        MapShape s;
        s.type = 1;
        s.points = outline;
        EXPECT_TRUE(PrepareShape(s));
        map.shapes.push_back(std::move(s));
    }
    map.indexDirty = true;
    return map;
}

TEST(MoveBox, NullPointersAndUnusableVelocitiesDoNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GameMap tileMap = FloorTileMap();
    const GameMap vectorMap = VectorMapWith({{{0, 320}, {640, 320}, {640, 352}, {0, 352}}});
    // 3e9 is finite but above the largest 32-bit int, 2147483647. It must be ignored like NaN and
    // infinity, while 2.1e9, just under that limit, still moves the box in a later test.
    const Vec2 velocities[] = {{nan, 0}, {0, nan}, {3e9f, 0}, {std::numeric_limits<float>::infinity(), 0}};
    for (const GameMap* map : {&tileMap, &vectorMap}) {
        for (const Vec2& v : velocities) {
            Vec2 pos{100, 100};
            Vec2 vel = v;
            // Starts as true so that the false expected below proves the flag is written even when
            // the move is refused.
            bool contact = true;
            map->MoveBox(&pos, &vel, kRobot, {0.5f, 0.5f}, &contact);
            EXPECT_EQ(pos, (Vec2{100, 100}));
            EXPECT_TRUE(SameBits(vel, v));
            EXPECT_FALSE(contact);
        }
        Vec2 pos{100, 100};
        // The same vector serves as position in one call and as velocity in the next, so one check
        // afterwards covers both.
        map->MoveBox(&pos, nullptr, kRobot, {0, 0}, nullptr);
        map->MoveBox(nullptr, &pos, kRobot, {0, 0}, nullptr);
        EXPECT_EQ(pos, (Vec2{100, 100}));
    }
}

TEST(MoveBox, LandingOnAFloorStopsAndReportsContact) {
    const GameMap tileMap = FloorTileMap();
    const GameMap vectorMap = VectorMapWith({{{0, 320}, {640, 320}, {640, 352}, {0, 352}}});
    for (const GameMap* map : {&tileMap, &vectorMap}) {
        // Standing exactly on the floor: its own test is free, 5/6 unit lower is not.
        Vec2 pos{100, 306};
        // Corners are tested 13.5 units from the centre, half a unit inside the box. At 306 the
        // lower ones sit at 319.5, above the floor at 320; 5/6 lower they reach 320.33 and are
        // blocked.
        ASSERT_FALSE(map->TestBox(pos, kRobot));
        ASSERT_TRUE(map->TestBox({100, 306 + 5.0f / 6.0f}, kRobot));
        Vec2 vel{0, 5};
        bool contact = false;
        map->MoveBox(&pos, &vel, kRobot, {0, 0}, &contact);
        EXPECT_TRUE(contact);
        EXPECT_EQ(vel.y, 0.0f);
        EXPECT_EQ(pos, (Vec2{100, 306}));

        // Falling from higher up lands just above the floor.
        pos = {100, 250};
        // Unhindered, this step would end at 450, below the underside of the floor at 352, so it
        // also shows that a thin slab is not jumped over.
        vel = {0, 200};
        map->MoveBox(&pos, &vel, kRobot, {0, 0}, &contact);
        EXPECT_TRUE(contact);
        EXPECT_EQ(vel.y, 0.0f);
        EXPECT_GT(pos.y, 305.0f);
        EXPECT_LE(pos.y, 306.0f);

        // With elasticity the rest of the step is spent going back up.
        pos = {100, 250};
        vel = {0, 200};
        // The fall of about 56 units uses 0.28 of the step. The remaining 0.72 at the reflected
        // speed of -100 lifts the box some 72 units, to about 234, well under the limit of 256.
        map->MoveBox(&pos, &vel, kRobot, {0, 0.5f}, &contact);
        EXPECT_TRUE(contact);
        EXPECT_FLOAT_EQ(vel.y, -100.0f);
        EXPECT_LT(pos.y, 306.0f - 50.0f);
    }
}

TEST(MoveBox, WallsStopTheHorizontalComponentOnly) {
    const GameMap map = FloorTileMap();
    Vec2 pos{400, 200};
    Vec2 vel{200, 30};
    bool contact = true;
    map.MoveBox(&pos, &vel, kRobot, {0, 0}, &contact);
    // Touching a wall does not count as contact; the flag was preset to true, so the call must
    // have cleared it.
    EXPECT_FALSE(contact);
    EXPECT_EQ(vel.x, 0.0f);
    EXPECT_EQ(vel.y, 30.0f);
    EXPECT_LE(pos.x, 480.0f - 14.0f + 0.5f) << "stops against the wall at x = 480";
    EXPECT_GT(pos.x, 464.0f);
    EXPECT_GT(pos.y, 200.0f);
}

TEST(MoveBox, SweptFastPathMatchesTheSubstepLoopBitForBit) {
    // The lower-left triangle lies far from every path below, but its box overlaps them,
    // so with it the conservative sweep refuses and the substep loop runs.
    const std::vector<Vec2> farFloor = {{0, 3000}, {3000, 3000}, {3000, 3032}, {0, 3032}};
    const GameMap swept = VectorMapWith({farFloor});
    const GameMap stepped = VectorMapWith({farFloor, {{0, 0}, {1000, 1000}, {0, 1000}}});
    const Vec2 start{400.3f, 50.7f};
    // Fractional values make rounding visible, so a different order of arithmetic would show up in
    // the bits. The paths must also miss the triangle, which fills y >= x: {0, 250} comes close,
    // ending with its lower-left corner near (387, 314), still outside.
    const Vec2 velocities[] = {{16.5f, 0}, {200, 0}, {120.25f, 60.1f}, {30, -80}, {-100, -40.3f},
                               {0, 250}, {-16.2f, 3.3f}, {181.0f, 181.0f}};
    for (const Vec2& v : velocities) {
        Vec2 posA = start;
        Vec2 velA = v;
        bool contactA = true;
        swept.MoveBox(&posA, &velA, kRobot, {0, 0}, &contactA);
        Vec2 posB = start;
        Vec2 velB = v;
        bool contactB = true;
        stepped.MoveBox(&posB, &velB, kRobot, {0, 0}, &contactB);
        EXPECT_TRUE(SameBits(posA, posB)) << v.x << "," << v.y << ": " << posA.x << " vs " << posB.x;
        EXPECT_TRUE(SameBits(velA, velB));
        EXPECT_FALSE(contactA);
        EXPECT_FALSE(contactB);
        // Equal bits alone would also hold if neither map moved the box, so the result is tied to
        // the full, unblocked distance as well.
        EXPECT_NEAR(posA.x, start.x + v.x, 0.01f);
        EXPECT_NEAR(posA.y, start.y + v.y, 0.01f);
    }
}

TEST(MoveBox, WalksUpAndDownASlope) {
    // Ground, a ramp rising one unit per two, a plateau.
    const GameMap map = VectorMapWith({
        {{0, 200}, {2000, 200}, {2000, 232}, {0, 232}},
        {{300, 200}, {500, 100}, {500, 200}},
        {{500, 100}, {800, 100}, {800, 200}, {500, 200}},
    });
    Vec2 pos{200, 186};
    bool contact = false;
    for (int step = 0; step < 120; ++step) {
        // Renewed every step because a landing changes it. The downward 1 presses the box onto the
        // ground, without which contact could not be expected each time. At 5 units a step, 120
        // steps end at x = 800 at most, the right edge of the plateau.
        Vec2 vel{5, 1};
        map.MoveBox(&pos, &vel, kRobot, {0, 0}, &contact);
        ASSERT_FALSE(map.TestBox(pos, kRobot)) << "never inside terrain, step " << step;
        ASSERT_TRUE(contact) << "keeps ground contact, step " << step;
    }
    EXPECT_GT(pos.x, 700.0f) << "climbed the ramp instead of stopping at its foot";
    EXPECT_NEAR(pos.y, 86.0f, 1.0f);

    // Walking back down stays glued to the ramp.
    float lastY = pos.y;
    for (int step = 0; step < 130; ++step) {
        Vec2 vel{-5, 1};
        map.MoveBox(&pos, &vel, kRobot, {0, 0}, &contact);
        ASSERT_TRUE(contact) << "step " << step;
        // Going downhill y may only grow; the 0.01 allows for rounding.
        ASSERT_GE(pos.y, lastY - 0.01f);
        lastY = pos.y;
    }
    EXPECT_LT(pos.x, 300.0f);
    EXPECT_NEAR(pos.y, 186.0f, 1.0f);
}

TEST(MoveBox, HostileVelocitiesAreBoundedAndNeverTunnel) {
    const GameMap tileMap = FloorTileMap();
    const GameMap vectorMap = VectorMapWith({{{480, 0}, {512, 0}, {512, 320}, {480, 320}}});
    // Without a bound these would run up to two billion substeps.
    const Vec2 velocities[] = {{2.0e9f, 0}, {1.0e9f, 1.0f}, {1.0e6f, 0}, {2.1e9f, -3}};
    for (const GameMap* map : {&tileMap, &vectorMap}) {
        for (const Vec2& v : velocities) {
            Vec2 pos{300, 150};
            Vec2 vel = v;
            map->MoveBox(&pos, &vel, kRobot, {0, 0}, nullptr);
            EXPECT_TRUE(std::isfinite(pos.x));
            EXPECT_LE(pos.x, 480.0f - 13.5f) << "stays on this side of the wall";
            // The bound on work may shorten a move, but not to nothing: at least 100 of the 166
            // free units must be covered.
            EXPECT_GT(pos.x, 400.0f) << "still moves up to the wall";
        }
    }
    // Legal speeds, a few hundred units a step, are moved in full.
    Vec2 pos{50, 100};
    Vec2 vel{0, 700};
    const GameMap open = VectorMapWith({{{0, 5000}, {600, 5000}, {600, 5032}, {0, 5032}}});
    open.MoveBox(&pos, &vel, kRobot, {0, 0}, nullptr);
    EXPECT_NEAR(pos.y, 800.0f, 0.05f);
}

TEST(MovePoint, TileModeBlocksPerAxis) {
    // A solid tile at (5, 5): world [160, 192) on both axes.
    GameMap map;
    map.width = 10;
    map.height = 10;
    map.tiles.assign(100, MapTile{});
    map.SetTile(5, 5, TileType::Solid, 0);
    struct Case {
        const char* name;
        Vec2 pos, vel;
        Vec2 expectedPos, expectedVel;
    };
    // A blocked move leaves the whole position unchanged, and each axis is then tried alone to
    // choose which speed to reverse and halve. In "both axes" the target (170, 190) is solid; x
    // alone gives (170, 170), also solid, but y alone gives (150, 190), free, so only x flips. In
    // the diagonal case neither axis is blocked alone, so both flip.
    const Case cases[] = {
        {"free", {100, 100}, {10, 5}, {110, 105}, {10, 5}},
        {"vertical block", {170, 150}, {0, 20}, {170, 150}, {0, -10}},
        {"horizontal block", {150, 170}, {20, 0}, {150, 170}, {-10, 0}},
        {"both axes", {150, 170}, {20, 20}, {150, 170}, {-10, 20}},
        {"only the diagonal", {155, 155}, {10, 10}, {155, 155}, {-5, -5}},
    };
    for (const Case& c : cases) {
        Vec2 pos = c.pos;
        Vec2 vel = c.vel;
        map.MovePoint(&pos, &vel, 0.5f);
        EXPECT_EQ(pos, c.expectedPos) << c.name;
        EXPECT_EQ(vel, c.expectedVel) << c.name;
    }
}

TEST(MovePoint, VectorModeReflectsOffTheSurface) {
    const GameMap map = VectorMapWith({{{0, 200}, {400, 200}, {400, 232}, {0, 232}}});
    Vec2 pos{100, 150};
    Vec2 vel{30, 100};
    map.MovePoint(&pos, &vel, 0.5f);
    // Stopped 0.01 units short of the contact at (115, 200), along the path.
    EXPECT_NEAR(pos.y, 200.0f - 0.01f * 100.0f / std::hypot(30.0f, 100.0f), 1e-3f);
    // The tolerance of 0.001 is smaller than both pull-back distances, about 0.0029 in x and
    // 0.0096 in y, so stopping right on the surface would fail.
    EXPECT_NEAR(pos.x, 115.0f - 0.01f * 30.0f / std::hypot(30.0f, 100.0f), 1e-3f);
    // Only the part of the velocity facing the surface is reversed and halved; the speed along it
    // is kept.
    EXPECT_FLOAT_EQ(vel.x, 30.0f);
    EXPECT_FLOAT_EQ(vel.y, -50.0f);

    pos = {100, 50};
    vel = {30, 40};
    map.MovePoint(&pos, &vel, 0.5f);
    EXPECT_EQ(pos, (Vec2{130, 90}));
    EXPECT_EQ(vel, (Vec2{30, 40}));
}

}  // namespace
}  // namespace core

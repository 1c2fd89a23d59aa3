// Cherry petals over a map built in code: a tree picture with a pink canopy
// placed above a floor of solid tiles. The state's rules, the falling petals'
// clock, the carpet's generation, paging and index, the robots' kicks, and in
// a real window the baked carpet and the petals at their simulated places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/game_state.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/world/sakura_petals.h"
#include "tests/raylib/display.h"

namespace {

namespace ri = infra::render_internal;

constexpr const char* kTree = "ziv5-sakura-tree-v1";
// Tiles are 32 units on a side and y grows downward, so row 20 starts at 20 * 32 = 640.
constexpr float kFloorY = 640.0f;  // the top of tile row 20

// 64 x 64: a pink canopy over the top 40 rows, a brown trunk below.
std::shared_ptr<std::vector<uint8_t>> TreePicture(int width = 64, int height = 64) {
    Image image = GenImageColor(width, height, Color{0, 0, 0, 0});
    // The canopy keeps its share of the height for other sizes: 40 rows of 64, or 50 rows of 80.
    ImageDrawRectangle(&image, 0, 0, width, height * 40 / 64, Color{240, 110, 175, 255});
    ImageDrawRectangle(&image, width / 2 - 4, height * 40 / 64, 8, height - height * 40 / 64, Color{90, 60, 40, 255});
    int size = 0;
    unsigned char* png = ExportImageToMemory(image, ".png", &size);
    // The bytes are copied out because the exported buffer belongs to raylib's allocator and is
    // freed on the next line.
    auto bytes = std::make_shared<std::vector<uint8_t>>(png, png + size);
    MemFree(png);
    UnloadImage(image);
    return bytes;
}

// Position is the centre of the picture: at x 400 the tree covers 272 to 528 across and 372 to 628
// down, ending 12 units above the floor. Each picture pixel is 4 units wide.
application::MapDecor TreeAt(float x, uint32_t layer = 2) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = kTree;
    decor.position = core::Vec2{x, 500.0f};
    decor.size = core::Vec2{256.0f, 256.0f};
    return decor;
}

// Holds the three things a petal frame needs: the tile map, the placed decor with its assets, and
// the render state that the petals live in. Time is passed in by each test, so nothing depends on
// the real clock.
struct Fixture {
    core::GameMap map;
    application::MapVisual visual;
    ri::MapVisualRenderState state;

    explicit Fixture(std::vector<float> treeXs = {400.0f}, uint32_t layer = 2) {
        // The floor is 200 tiles long, 6,400 units, so the rightmost tree used here, at 3,700,
        // still stands over it.
        for (int x = 0; x < 200; ++x) map.SetTile(x, 20, core::TileType::Solid, 0);
        application::MapAsset asset;
        asset.id = kTree;
        asset.width = 64;
        asset.height = 64;
        // The leaf rig test matches its source checksum against this value.
        asset.crc = 7;
        asset.data = TreePicture();
        visual.assets.push_back(asset);
        for (float x : treeXs) visual.decor.push_back(TreeAt(x, layer));
    }
    void Prepare(float time, bool live = true) { ri::PrepareSakuraPetals(state, map, visual, time, live, nullptr); }
    // Like Prepare but with the caller's rules, and with the petals live throughout. The game may
    // be null, in which case no robot can kick.
    void PrepareWith(const ri::LivingWorldRules& rules, float time, const core::GameState* game = nullptr) {
        ri::PrepareSakuraPetals(state, map, visual, rules, time, true, game, nullptr);
    }
    // Valid only once a Prepare with a tree asset has made the state; before that the pointer is
    // null and this would dereference it.
    ri::SakuraPetalRenderState& S() { return *state.sakuraPetals; }
};

TEST(SakuraPetalState, IsMadeOnlyForTheTreeAndSamplesItsBlossomsTheSameWayTwice) {
    {
        Fixture none;
        // The decor still names the tree; it is the missing asset that keeps the state from being
        // made.
        none.visual.assets.clear();
        none.Prepare(0.0f);
        EXPECT_EQ(none.state.sakuraPetals, nullptr) << "no tree asset, no state";
        none.visual.assets.push_back(application::MapAsset{});
        // The trailing space is deliberate: a comparison that trimmed or matched prefixes would
        // accept this id.
        none.visual.assets.back().id = "ziv5-sakura-tree-v1 ";
        none.Prepare(0.0f);
        EXPECT_EQ(none.state.sakuraPetals, nullptr) << "names compare byte for byte";
    }
    {
        Fixture background({400.0f}, 1);  // the default background layer has parallax 0.7
        background.Prepare(0.0f);
        ASSERT_NE(background.state.sakuraPetals, nullptr);
        const ri::SakuraPetalDiagnostics d = ri::ReadSakuraPetalDiagnostics(background.state);
        // The state exists because the asset does, but a tree on that layer gives neither blossoms
        // nor carpet, and later frames give no falling petals.
        EXPECT_EQ(d.anchors, 0u);
        EXPECT_EQ(d.carpetPetals, 0u);
        background.Prepare(0.5f);
        EXPECT_EQ(ri::ReadSakuraPetalDiagnostics(background.state).activePetals, 0u);
    }
    Fixture a, b;
    a.Prepare(0.0f);
    // The second fixture starts at another scene time, so equal anchors show that the sampling
    // does not depend on the clock.
    b.Prepare(3.0f);
    ASSERT_EQ(a.S().anchors.count, 256u) << "64 x 44 pink samples, kept by the reservoir";
    ASSERT_EQ(b.S().anchors.count, 256u);
    for (uint32_t i = 0; i < 256; ++i) {
        const ri::SakuraPetalAnchor &x = a.S().anchors.entries[i], &y = b.S().anchors.entries[i];
        ASSERT_EQ(x.position.x, y.position.x) << i;
        ASSERT_EQ(x.position.y, y.position.y) << i;
        ASSERT_EQ(x.colour, y.colour) << i;
        // Inside the canopy's 256 x 160 world rectangle, above the floor.
        ASSERT_GE(x.position.x, 272.0f);
        ASSERT_LE(x.position.x, 528.0f);
        // The lowest allowed point is 68 % of the way down the tree: 372 + 174.08 = 546.08, well
        // above the floor at 640.
        ASSERT_LE(x.position.y, 372.0f + 0.68f * 256.0f);
        // The colour packs red first and alpha last: 240, 110, 175, 255 is F0, 6E, AF, FF.
        ASSERT_EQ(x.colour, 0xF06EAFFFu) << "the painted pink at the default light";
    }
    // Kept samples are spread over the canopy, not the first 256 met.
    float lowest = 0.0f;
    for (uint32_t i = 0; i < 256; ++i) lowest = std::max(lowest, a.S().anchors.entries[i].position.y);
    // Had the first 256 samples simply been kept row by row, they would come from the top 4 rows
    // of 64 pixels and end at 372 + 16 = 388. Reaching beyond 450 takes samples from much further
    // down.
    EXPECT_GT(lowest, 450.0f);
    EXPECT_EQ(a.S().rebuilds, 1u);
    a.Prepare(0.1f);
    EXPECT_EQ(a.S().rebuilds, 1u) << "the same content keeps its key";
    // One unit of movement is enough to change the content key and force a rebuild.
    a.visual.decor[0].position.x += 1.0f;
    a.Prepare(0.2f);
    EXPECT_EQ(a.S().rebuilds, 2u);
}

TEST(SakuraPetalState, ANewVegetationGenerationResamplesTheBlossomsAndTheSameOneKeepsThem) {
    Fixture f;
    f.Prepare(0.0f);
    ASSERT_NE(f.state.sakuraPetals, nullptr);
    EXPECT_EQ(f.S().rebuilds, 1u) << "no cache: the map keys the content";
    // A fresh cache carries no content signature yet, so it must not take over the key; otherwise
    // the blossoms would be sampled once for nothing.
    f.state.vegetationCache = std::make_shared<ri::VegetationCacheState>();
    f.Prepare(0.1f);
    EXPECT_EQ(f.S().rebuilds, 1u) << "a cache without a generation still leaves the map's key";
    f.state.vegetationCache->contentSignature = 0x5EEDull;
    f.Prepare(0.2f);
    EXPECT_EQ(f.S().rebuilds, 2u) << "the first generation";
    f.Prepare(0.3f);
    EXPECT_EQ(f.S().rebuilds, 2u) << "the same generation keeps the blossoms";
    // The signature is only compared with the previous one, so any different value counts as a new
    // generation.
    f.state.vegetationCache->contentSignature = 0x5EEEull;
    f.Prepare(0.5f);
    EXPECT_EQ(f.S().rebuilds, 3u) << "a new generation";
    EXPECT_EQ(f.S().anchors.count, 256u);
    f.state.vegetationCache.reset();
    f.Prepare(0.6f);
    // The map is the same as at the start, but the key in use now comes from it instead of from
    // the cache, so this counts as a change.
    EXPECT_EQ(f.S().rebuilds, 4u) << "the cache gone, the map keys the content again";
}

// The picture's header must agree with the size the map declares before
// anything is decoded; oversized declarations are refused outright.
TEST(SakuraPetalState, APictureWhoseSizeDisagreesWithTheMapGivesNoAnchors) {
    // In each row either the declared size or the picture is off, never the asset's name. The
    // state is therefore still made, and only the anchors stay empty.
    const struct {
        const char* name;
        uint32_t width, height;
        int pictureWidth, pictureHeight;
    } cases[] = {{"declared wider", 65, 64, 64, 64},
                 {"picture taller", 64, 64, 64, 80},
                 {"over 2048", 4096, 64, 64, 64},
                 {"zero", 0, 64, 64, 64}};
    for (const auto& c : cases) {
        Fixture f;
        f.visual.assets[0].width = c.width;
        f.visual.assets[0].height = c.height;
        f.visual.assets[0].data = TreePicture(c.pictureWidth, c.pictureHeight);
        f.Prepare(0.0f);
        ASSERT_NE(f.state.sakuraPetals, nullptr) << c.name;
        EXPECT_EQ(f.S().anchors.count, 0u) << c.name;
    }
}

// A leaf rig's own texture replaces the map's picture when its atlas size
// and its source checksum match: only the pixels of its leaf pieces bloom,
// sampled over the whole height.
TEST(SakuraPetalState, ALeafRigsTextureIsSampledOnlyWhereItsLeavesAreAndOnlyWhenItMatches) {
    // The process id in the name keeps test runs at the same time from writing over each other's
    // picture.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("zm_sakura_rig_" + std::to_string(::getpid()) + ".png");
    {
        const auto bytes = TreePicture();
        std::FILE* out = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes->data(), 1, bytes->size(), out);
        std::fclose(out);
    }
    // The rig splits the 64 by 64 picture down the middle: the left half is a leaf piece, the
    // right half a branch. Both halves hold the same pink, so colour alone cannot tell which one
    // was sampled.
    ri::LivingWorldRules rules;
    ri::AssetWindRule rule;
    rule.asset = kTree;
    rule.hasLeafRig = true;
    rule.leafRig.texture = file.string();
    rule.leafRig.atlasWidth = 64;
    rule.leafRig.atlasHeight = 64;
    rule.leafRig.sourceChecksum = 7;
    ri::LeafRigPiece leaves, branch;
    leaves.width = 32;
    leaves.height = 64;
    leaves.leaf = true;
    // The branch is not marked as a leaf, so its pink pixels must not bloom.
    branch.x = 32;
    branch.width = 32;
    branch.height = 64;
    rule.leafRig.pieces = {leaves, branch};
    rules.assetWind.push_back(rule);

    const struct {
        const char* name;
        uint32_t checksum;
        int atlasWidth;
        bool anchors;
    } cases[] = {{"matching", 7, 64, true}, {"another checksum", 8, 64, false}, {"another atlas", 7, 65, false}};
    for (const auto& c : cases) {
        // Each case changes one of the two values that must agree with the asset, leaving the
        // other matching.
        rules.assetWind[0].leafRig.sourceChecksum = c.checksum;
        rules.assetWind[0].leafRig.atlasWidth = c.atlasWidth;
        Fixture f;
        f.PrepareWith(rules, 0.0f);
        EXPECT_EQ(f.S().pictureLoads, 1u) << c.name;
        if (!c.anchors) {
            // A rig that does not match gives no blossoms at all; there is no falling back to the
            // map's own picture, which would have given 256.
            EXPECT_EQ(f.S().anchors.count, 0u) << c.name;
            continue;
        }
        ASSERT_EQ(f.S().anchors.count, 256u) << c.name;  // 32 x 40 leaf blossoms, more than the reservoir keeps
        // The leaf piece covers pixel columns 0 to 31 of 64, so its horizontal texture coordinates
        // stay below 0.5.
        for (uint32_t i = 0; i < 256; ++i) EXPECT_LT(f.S().anchors.entries[i].uv.x, 0.5f) << i;
    }
    std::filesystem::remove(file);
}

// The petals move in fixed steps of 1/60 s taken from an accumulator. After a long gap the number
// of steps is capped, so a stall cannot cause an ever longer frame.
TEST(SakuraFallingPetals, AGapOfOneSecondRunsEightStepsAndMovesTheClockAtOnce) {
    Fixture f;
    f.Prepare(10.0f);
    // A first ordinary frame after the start, so that the gap below is measured on a running
    // clock.
    f.Prepare(10.0f + 1.0f / 60.0f);
    const float before = f.S().petalClock.clock;
    f.Prepare(11.0f + 1.0f / 60.0f);
    // One second is worth 60 steps, but just 8 are run.
    EXPECT_EQ(f.S().petalClock.steps, 8u);
    // The clock still moves by the whole second, so motion that depends on it does not fall behind
    // the scene time.
    EXPECT_NEAR(f.S().petalClock.clock - before, 1.0f, 1e-3f);
    // Less than one step may remain: the other 52 or so are dropped, not carried into later frames
    // where they would be made up in a burst.
    EXPECT_LT(f.S().petalClock.accumulator, 1.0 / 60.0 + 1e-4) << "what the eight steps left over";
    // Going back in time restarts from empty.
    f.Prepare(5.0f);
    EXPECT_EQ(ri::ReadSakuraPetalDiagnostics(f.state).activePetals, 0u);
    EXPECT_EQ(f.S().petalClock.spawned, 0u);
    // Not live: everything stops and is cleared; the carpet stays.
    f.Prepare(5.5f);
    f.Prepare(6.0f, false);
    EXPECT_EQ(ri::ReadSakuraPetalDiagnostics(f.state).activePetals, 0u);
    // The carpet belongs to the map's content and not to the moving petals, so stopping those
    // leaves it in place.
    EXPECT_GT(ri::ReadSakuraPetalDiagnostics(f.state).carpetPetals, 0u);
}

// At 4.5 petals a second the credit grows by 0.075 a step: a spawn every 13
// or 14 steps. Spawned petals fall and land on the floor.
TEST(SakuraFallingPetals, SpawnsAreTriedEveryThirteenOrFourteenStepsAndPetalsLandOnTheFloor) {
    Fixture f;
    // Time is summed as a double and narrowed per call, so 1/60 does not gather float error over
    // the 1,650 frames below.
    double t = 2.0;
    f.Prepare((float)t);
    // Frames of 1/60 s each; rounding of the float scene time may move a
    // step to the next frame, so spawns are counted against the steps run.
    std::vector<int> spawnSteps;
    uint32_t spawned = 0;
    int steps = 0;
    for (int frame = 1; frame <= 150; ++frame) {
        t += 1.0 / 60.0;
        f.Prepare((float)t);
        // Rounding can move a step into the next frame, which then runs two; more would mean the
        // clock had drifted.
        ASSERT_LE(f.S().petalClock.steps, 2u) << frame;
        steps += (int)f.S().petalClock.steps;
        if (f.S().petalClock.spawned != spawned) {
            // The counter rises by at most one per frame, so a step number can be tied to a single
            // spawn.
            ASSERT_EQ(f.S().petalClock.spawned, spawned + 1) << "one try at a time";
            spawnSteps.push_back(steps);
        }
        spawned = f.S().petalClock.spawned;
    }
    // 150 steps at 0.075 give a credit of 11.25, so about 11 spawns are due and 9 leaves room for
    // the start.
    ASSERT_GE(spawnSteps.size(), 9u);
    // Starts from the second spawn, since the first has no earlier one to measure from.
    for (size_t i = 1; i < spawnSteps.size(); ++i) {
        const int gap = spawnSteps[i] - spawnSteps[i - 1];
        EXPECT_TRUE(gap == 13 || gap == 14) << "gap " << gap << " before spawn " << i;
    }
    // Another 25 seconds let the petals fall from the canopy to the floor before the landed ones
    // are counted.
    for (int step = 0; step < 60 * 25; ++step) {
        t += 1.0 / 60.0;
        f.Prepare((float)t);
    }
    int landed = 0;
    for (const ri::SakuraPetal& p : f.S().petals) {
        if (!p.active || !p.landed) continue;
        ++landed;
        // Landed petals are accepted around 639, within 1.01 either way, so neither one sunk deep
        // in the tile nor one hanging in the air would pass.
        EXPECT_NEAR(p.position.y, kFloorY - 1.0f, 1.01f) << "half a unit off the floor";
    }
    EXPECT_GT(landed, 0);
}

TEST(SakuraFallingPetals, NoPetalsAllowedKeepsThemResetWhileTheCarpetIsBuilt) {
    ri::LivingWorldRules rules;
    // A limit of zero switches off the falling petals alone; the carpet has rules of its own.
    rules.sakuraMaxPetals = 0;
    Fixture f;
    for (int i = 0; i < 240; ++i) f.PrepareWith(rules, 1.0f + (float)i / 60.0f);
    const ri::SakuraPetalDiagnostics d = ri::ReadSakuraPetalDiagnostics(f.state);
    EXPECT_EQ(d.activePetals, 0u);
    EXPECT_EQ(d.petalsSpawned, 0u);
    // With none allowed the clock is not even started, so it gathers no time to make up later.
    EXPECT_FALSE(f.S().petalClock.started);
    EXPECT_GT(d.carpetPetals, 0u);
}

// A steady wind to the right (no gusts) pushes every petal right at 5 to 15
// units a second, so a petal beside a wall meets its face and slides down it.
TEST(SakuraFallingPetals, APetalMeetingAWallSlidesDownItAndCalmAirDropsThemStraight) {
    ri::LivingWorldRules rules;
    // Without gusts the wind stays steady, so the push on the petal has a known range.
    rules.wind.gust = 0.0f;
    rules.wind.direction = 1.0f;
    rules.wind.strength = 1.0f;
    // No emission, so the hand-placed petal is the only one moving and the trace count below
    // belongs to it alone.
    rules.sakuraEmissionPerSecond = 0.0f;
    Fixture f;
    for (int y = 0; y < 20; ++y) f.map.SetTile(13, y, core::TileType::Solid, 0);  // x 416..448
    f.PrepareWith(rules, 1.0f);
    f.PrepareWith(rules, 1.0f + 1.0f / 60.0f);
    // The reference stays good across the later calls because the content does not change, so the
    // state is not made again.
    ri::SakuraPetal& petal = f.S().petals[0];
    petal = ri::SakuraPetal{};
    petal.active = true;
    petal.colour = 0xF06EAFFFu;
    // The wall's face is at 416, only 0.03 away. At 5 to 15 units a second one step moves the
    // petal 0.08 to 0.25 units, so it is sure to meet the wall in its first step.
    petal.position = core::Vec2{415.97f, 500.0f};
    petal.fallSpeed = 40.0f;
    // The float scene time may leave a frame without its step.
    int frame = 2;
    // Runs frames until one of them contains a step, giving up after a few so that a stopped clock
    // fails the assertion below instead of looping forever.
    do {
        f.PrepareWith(rules, 1.0f + (float)frame++ / 60.0f);
    } while (f.S().petalClock.steps == 0 && frame < 5);
    ASSERT_EQ(f.S().petalClock.steps, 1u);
    // One trace finds the wall, the second follows it downward with what is left of the move.
    EXPECT_EQ(f.S().petalClock.traces, 2u) << "the move and the slide";
    EXPECT_FALSE(petal.landed) << "a wall is no floor";
    EXPECT_LT(petal.position.x, 416.0f);
    EXPECT_GT(petal.position.y, 500.0f);

    rules.wind.enabled = false;
    // Moves the petal well away from the wall, so a constant x can only come from the calm air.
    petal.position = core::Vec2{300.0f, 500.0f};
    petal.angle = 0.0f;
    for (int i = frame; i < 60; ++i) {
        f.PrepareWith(rules, 1.0f + (float)i / 60.0f);
        // Compared exactly, not within a tolerance: in calm air nothing at all may be added to x.
        ASSERT_EQ(petal.position.x, 300.0f) << "no wind, no drift or flutter";
    }
}

TEST(SakuraKickedPetals, NoScatterAllowedLaunchesNothing) {
    ri::LivingWorldRules rules;
    // The robot below moves 5 units a frame at 300 units a second, the same pace that does kick
    // petals in the test further down, so this limit is what prevents it.
    rules.sakuraScatterMax = 0;
    Fixture f;
    core::GameState game;
    game.world->SpawnPlayerEntity(0, "Runner", {300.0f, kFloorY - 16.0f});
    float x = 300.0f;
    for (int frame = 0; frame < 60; ++frame) {
        x += 5.0f;
        game.world->TryGetMutablePlayerPosition(0)->value = core::Vec2{x, kFloorY - 16.0f};
        game.world->TryGetMutablePlayerVelocity(0)->value = core::Vec2{300.0f, 0.0f};
        f.PrepareWith(rules, 1.0f + (float)frame / 60.0f, &game);
    }
    EXPECT_EQ(f.S().carpet.scatter.launched, 0u);
}

// A density of 1 gives one petal per unit of width, so counts and positions can be worked out by
// hand.
ri::LivingWorldRules CarpetRules() {
    ri::LivingWorldRules rules;
    rules.sakuraCarpetDensity = 1.0f;
    return rules;
}

ri::SakuraPetalAnchors TwoAnchors(float x0, float x1) {
    ri::SakuraPetalAnchors anchors;
    anchors.entries[0].position = core::Vec2{x0, 0.0f};
    anchors.entries[1].position = core::Vec2{x1, 0.0f};
    anchors.count = 2;
    return anchors;
}

// A flat floor at y = floorY under every x.
ri::SakuraGround FlatFloor(float floorY) {
    // The lambda copies floorY, so it can outlive this function. The normal points to negative y,
    // which is up, because y grows downward.
    return [floorY](float x, uint32_t, ri::SakuraPetalHit& hit) {
        hit.point = core::Vec2{x, floorY};
        hit.normal = core::Vec2{0.0f, -1.0f};
        return true;
    };
}

TEST(SakuraCarpet, NoDensityOrNoWidthGivesNoPetals) {
    ri::SakuraCarpet carpet;
    ri::LivingWorldRules rules = CarpetRules();
    // Both ends are at 100, so there is no width to lay petals on.
    ri::GenerateSakuraCarpet(carpet, rules, TwoAnchors(100, 100), 1, 100, 100, FlatFloor(50));
    EXPECT_EQ(carpet.petalCount, 0u);
    rules.sakuraCarpetDensity = 0.0f;
    ri::GenerateSakuraCarpet(carpet, rules, TwoAnchors(0, 100), 1, 0, 100, FlatFloor(50));
    EXPECT_EQ(carpet.petalCount, 0u);
    // The index must be emptied too: entries left from an earlier carpet would point at petals
    // that no longer exist.
    EXPECT_EQ(carpet.indexCount, 0u);
}

TEST(SakuraCarpet, OnePetalASliceAQuarterFlatAndTheDepthCappedAtTwelve) {
    ri::LivingWorldRules rules = CarpetRules();
    ri::SakuraCarpet carpet, deeper;
    // A width of 200 at density 1 makes 200 slices of one unit, and each gets one petal.
    ri::GenerateSakuraCarpet(carpet, rules, TwoAnchors(0, 200), 9, 0, 200, FlatFloor(50));
    ASSERT_EQ(carpet.petalCount, 200u);
    EXPECT_EQ(carpet.indexCount, 200u);
    float highest = 0.0f;
    for (uint32_t i = 0; i < 200; ++i) {
        const ri::SakuraCarpetPetal& p = carpet.petals[i];
        // Petal i stays between i + 0.05 and i + 0.95, so neighbours never share a slice and the
        // petals come out ordered from left to right.
        EXPECT_GE(p.position.x, (float)i + 0.05f - 1e-3f) << i;
        EXPECT_LE(p.position.x, (float)i + 0.95f + 1e-3f) << i;
        EXPECT_LT(p.position.y, 50.0f) << "lifted off the floor";
        // Petals 0, 4, 8 and so on lie flat on the floor; the others may be piled up.
        if (i % 4 == 0) { EXPECT_EQ(p.pile, 0.0f) << i; }
        highest = std::max(highest, p.pile);
    }
    EXPECT_LE(highest, 12.0f);
    // Guards against a carpet that meets the cap simply by being flat throughout.
    EXPECT_GT(highest, 4.0f);
    rules.sakuraCarpetDepthWorld = 20.0f;
    ri::GenerateSakuraCarpet(deeper, rules, TwoAnchors(0, 200), 9, 0, 200, FlatFloor(50));
    rules.sakuraCarpetDepthWorld = 12.0f;
    ri::GenerateSakuraCarpet(carpet, rules, TwoAnchors(0, 200), 9, 0, 200, FlatFloor(50));
    // A depth of 20 gives exactly the piles of a depth of 12, so the setting itself is cut to 12;
    // cutting single piles would have made a different spread.
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(deeper.petals[i].pile, carpet.petals[i].pile) << i;
    // Walls and ceilings carry none.
    ri::GenerateSakuraCarpet(carpet, rules, TwoAnchors(0, 200), 9, 0, 200,
                             [](float x, uint32_t, ri::SakuraPetalHit& hit) {
                                 hit.point = core::Vec2{x, 0.0f};
                                 // This surface faces mostly sideways and barely up, like a wall,
                                 // so a petal has nothing to rest on.
                                 hit.normal = core::Vec2{-1.0f, -0.2f};
                                 return true;
                             });
    EXPECT_EQ(carpet.petalCount, 0u);
    // Refused petals still count as attempts: the generator tries each slice once and does not
    // look for another place.
    EXPECT_EQ(carpet.scatter.generationAttempts, 200u);
}

// The order is by cellY, then cellX, then petal. That is why (5, -2) comes before (-5, -1): the
// row decides before the column is looked at. An entry is not before itself, as a strict ordering
// for sorting requires.
TEST(SakuraCarpet, TheIndexRunsRowByRowThenColumnThenPetalAlsoBelowZero) {
    const struct {
        ri::SakuraCarpetEntry a, b;
        bool before;
    } cases[] = {
        {{5, -2, 9}, {-5, -1, 0}, true},  {{-1, 3, 0}, {0, 3, 0}, true}, {{-1, 3, 2}, {-1, 3, 1}, false},
        {{-1, 3, 1}, {-1, 3, 2}, true},   {{0, 0, 0}, {0, 0, 0}, false}, {{0, 0, 4000000000u}, {0, 0, 1}, false},
    };
    // The petal number 4000000000 does not fit a signed 32-bit integer; comparing it as one would
    // make it negative and wrongly place it before 1.
    for (const auto& c : cases) {
        EXPECT_EQ(ri::SakuraCarpetEntryBefore(c.a, c.b), c.before)
            << c.a.cellX << "," << c.a.cellY << "," << c.a.petal << " vs " << c.b.cellX << "," << c.b.cellY;
    }
    ri::SakuraCarpet carpet;
    ri::GenerateSakuraCarpet(carpet, CarpetRules(), TwoAnchors(-300, -10), 3, -300, -10,
                             [](float x, uint32_t i, ri::SakuraPetalHit& hit) {
                                 // Spreads the petals over three floors at -40, -72 and -104, so
                                 // that the index has several rows to sort, each above zero height
                                 // and thus with a negative row number.
                                 hit.point = core::Vec2{x, -40.0f - (float)(i % 3) * 32.0f};
                                 hit.normal = core::Vec2{0.0f, -1.0f};
                                 return true;
                             });
    ASSERT_EQ(carpet.indexCount, carpet.petalCount);
    for (uint32_t i = 0; i < carpet.indexCount; ++i) {
        // An entry carries its cell and the petal's number, so the cell can be checked against the
        // petal it points to.
        const ri::SakuraCarpetEntry& e = carpet.index[i];
        const ri::SakuraCarpetPetal& p = carpet.petals[e.petal];
        // Cells are found by rounding down, not toward zero: x = -20 is in cell -1, where a plain
        // cast of -0.625 would give 0 and merge the cells on both sides of the origin.
        EXPECT_EQ(e.cellX, (int32_t)std::floor(p.position.x / 32.0f));
        EXPECT_EQ(e.cellY, (int32_t)std::floor(p.position.y / 32.0f));
        EXPECT_LT(e.cellX, 0);
        // Each entry must come strictly before the next, which also rules out duplicates.
        if (i > 0) { EXPECT_TRUE(ri::SakuraCarpetEntryBefore(carpet.index[i - 1], e)) << i; }
    }
}

// Eight trees spread over about 3,800 units: the floor under them spans 30
// page columns, and only the first 24 met, from the left, are kept.
TEST(SakuraCarpet, PetalsBeyondTheTwentyFourthPageAreDropped) {
    // The canopies reach from 72 to 3,828. With 128 units of floor to a page that is about 29.3
    // pages, touching 30 columns.
    Fixture f({200, 700, 1200, 1700, 2200, 2700, 3200, 3700});
    f.Prepare(0.0f);
    const ri::SakuraPetalRenderState& s = f.S();
    ASSERT_EQ(s.treeCount, 8u);
    ASSERT_EQ(s.pageCount, 24u);
    float rightmostKept = -1e9f, leftmostDropped = 1e9f;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s.carpet.petalCount; ++i) {
        const ri::SakuraCarpetPetal& p = s.carpet.petals[i];
        if (p.kept) {
            ++kept;
            rightmostKept = std::max(rightmostKept, p.position.x);
            const Rectangle& r = s.pages[p.page].rect;
            // A page's rectangle has a border of 8 units around the area it owns. A petal belongs
            // to the page whose inner 128 by 64 area holds it, lower edge included and upper edge
            // excluded, so no petal falls into two pages.
            EXPECT_TRUE(p.position.x >= r.x + 8 && p.position.x < r.x + 136 && p.position.y >= r.y + 8 &&
                        p.position.y < r.y + 72);
        } else {
            leftmostDropped = std::min(leftmostDropped, p.position.x);
        }
    }
    EXPECT_LT(kept, s.carpet.petalCount);
    // Dropped petals stay in the petal array but are left out of the index, so a search through
    // the index cannot find one that has no page.
    EXPECT_EQ(s.carpet.indexCount, kept);
    EXPECT_LT(rightmostKept, leftmostDropped);
    // Each page's list climbs in pile height.
    for (uint32_t p = 0; p < s.pageCount; ++p) {
        const std::vector<uint32_t>& list = s.pages[p].petals;
        for (size_t i = 1; i < list.size(); ++i) {
            ASSERT_LE(s.carpet.petals[list[i - 1]].pile, s.carpet.petals[list[i]].pile);
            // Equal piles, such as the many flat petals at 0, are ordered by petal number, so the
            // list comes out the same each time.
            if (s.carpet.petals[list[i - 1]].pile == s.carpet.petals[list[i]].pile) { ASSERT_LT(list[i - 1], list[i]); }
        }
    }
}

// A robot running along the floor under the tree.
struct RunningRobot {
    core::GameState game;
    explicit RunningRobot(core::Vec2 at) { game.world->SpawnPlayerEntity(0, "Runner", at); }
    // Writes position, velocity and ground contact directly, without any physics, so the test
    // decides exactly what the petals see in a frame.
    void Set(core::Vec2 at, core::Vec2 velocity, bool grounded = true) {
        game.world->TryGetMutablePlayerPosition(0)->value = at;
        game.world->TryGetMutablePlayerVelocity(0)->value = velocity;
        game.world->TryGetMutablePlayerState(0)->grounded = grounded;
    }
};

// The count is a running total since the carpet was made, so tests compare it before and after a
// frame.
uint32_t Launched(Fixture& f) { return f.S().carpet.scatter.launched; }

TEST(SakuraKickedPetals, OnlyARunningRobotKicksAtMostEveryFourteenHundredthsAfterElevenUnits) {
    const float feetY = kFloorY - 14.0f - 2.0f;
    // At 18 units a second for 120 frames the robot covers 36 units, far more than the 11 a kick
    // needs, so its low speed is what holds the kicks back.
    for (const float speed : {0.0f, 10.0f, 18.0f}) {
        Fixture f;
        RunningRobot robot({300.0f, feetY});
        float x = 300.0f;
        for (int frame = 0; frame < 120; ++frame) {
            x += speed / 60.0f;
            robot.Set({x, feetY}, {speed, 0.0f});
            ri::PrepareSakuraPetals(f.state, f.map, f.visual, 1.0f + frame / 60.0f, true, &robot.game);
        }
        EXPECT_EQ(Launched(f), 0u) << speed << " units/s";
    }
    Fixture f;
    RunningRobot robot({300.0f, feetY});
    std::vector<int> kickFrames;
    uint32_t launched = 0;
    float x = 300.0f;
    for (int frame = 0; frame < 60; ++frame) {
        // At this pace 11 units take three frames, which is less than the cooldown, so the
        // cooldown sets the rhythm.
        x += 300.0f / 60.0f;  // 5 units a frame
        robot.Set({x, feetY}, {300.0f, 0.0f});
        ri::PrepareSakuraPetals(f.state, f.map, f.visual, 1.0f + frame / 60.0f, true, &robot.game);
        if (Launched(f) != launched) kickFrames.push_back(frame);
        launched = Launched(f);
    }
    ASSERT_GE(kickFrames.size(), 3u);
    for (size_t i = 1; i < kickFrames.size(); ++i) {
        // A kick can only come on a whole frame, so 8.4 frames become 9.
        EXPECT_GE(kickFrames[i] - kickFrames[i - 1], 9) << "0.14 s is 8.4 frames";
    }
    // A teleport, and a jump farther than the reach, restart the tracker without a kick.
    const struct {
        const char* name;
        float jump;
        bool teleport;
    } restarts[] = {{"teleport", 15.0f, true}, {"jump", 120.0f, false}};
    float time = 2.0f;
    // The run ended at 600; the robot is put back to a place where the carpet is, or a missing
    // kick would prove nothing.
    x = 400.0f;  // back under the canopy
    for (const auto& r : restarts) {
        // 30 frames are half a second, well past the 0.14 s cooldown, so the cooldown cannot be
        // what stops the kick.
        for (int frame = 0; frame < 30; ++frame) {  // let the cooldown run out standing still
            robot.Set({x, feetY}, {0.0f, 0.0f});
            ri::PrepareSakuraPetals(f.state, f.map, f.visual, time += 1.0f / 60.0f, true, &robot.game);
        }
        // A move of 15 units is more than the 11 needed, so without this mark it would look like
        // running.
        if (r.teleport) core::CountDiscontinuousMove(*robot.game.world->TryGetMutablePlayerState(0));
        // The first case moves from 400 to 415, the second back from 415 to 295. Both ends lie
        // under the canopy's span of 272 to 528, so there are petals to kick at either one.
        x = x > 400.0f ? x - r.jump : x + r.jump;
        robot.Set({x, feetY}, {300.0f, 0.0f});
        const uint32_t before = Launched(f);
        ri::PrepareSakuraPetals(f.state, f.map, f.visual, time += 1.0f / 60.0f, true, &robot.game);
        EXPECT_EQ(Launched(f), before) << r.name;
    }
    // Kicked petals are out of the carpet until they drop back.
    uint32_t kicked = 0;
    for (uint32_t i = 0; i < f.S().carpet.petalCount; ++i) kicked += f.S().carpet.petals[i].kicked ? 1u : 0u;
    // Some petals must still be in the air, otherwise the comparison of the two counts and the
    // reset below would hold trivially.
    EXPECT_GT(kicked, 0u);
    EXPECT_EQ(kicked, ri::ReadSakuraPetalDiagnostics(f.state).activeScatter);
    // Leaving the live state clears the flying petals and must clear their marks in the carpet as
    // well; a mark left behind would keep a petal missing from the carpet.
    ri::PrepareSakuraPetals(f.state, f.map, f.visual, 2.0f, false, &robot.game);
    kicked = 0;
    for (uint32_t i = 0; i < f.S().carpet.petalCount; ++i) kicked += f.S().carpet.petals[i].kicked ? 1u : 0u;
    EXPECT_EQ(kicked, 0u) << "inactive petals drop every kicked petal back";
    EXPECT_EQ(ri::ReadSakuraPetalDiagnostics(f.state).activeScatter, 0u);
}

// A wall of tiles stands in the carpet at x 416..448; a wave left of it
// lifts the petals it can see and none behind the wall or on its top.
TEST(SakuraKickedPetals, ABurstLiftsNothingBehindAWall) {
    Fixture f;
    // Tile rows 12 to 19 make a wall from y 384 down to the floor.
    for (int y = 12; y < 20; ++y) f.map.SetTile(13, y, core::TileType::Solid, 0);
    f.Prepare(1.0f);
    uint32_t behind = 0;
    // The canopy's span ends at 528, so the carpet goes on for about 80 units beyond the wall.
    for (uint32_t i = 0; i < f.S().carpet.petalCount; ++i) behind += f.S().carpet.petals[i].position.x > 448.0f;
    ASSERT_GT(behind, 0u) << "the carpet reaches past the wall";

    ri::VegetationInteractionFrame contacts;
    ri::VegetationInfluence wave;
    wave.kind = 2;
    // Start and end are the same point, 10 units above the floor and 36 left of the wall.
    wave.start = wave.end = core::Vec2{380.0f, 630.0f};
    // The reach extends to 380 + 144 = 524, well past the wall, so distance alone would let the
    // petals behind it be lifted; only the blocked view prevents that.
    wave.reach = 144.0f;
    wave.age = 0.0f;
    contacts.influences[0] = wave;
    contacts.count = 1;
    ri::PrepareSakuraPetals(f.state, f.map, f.visual, 1.0f + 1.0f / 60.0f, true, nullptr, &contacts);
    const uint32_t launched = Launched(f);
    EXPECT_GT(launched, 0u);
    EXPECT_LE(launched, 56u);
    // The search is bounded as well as the launches, so a burst over a dense carpet has a fixed
    // highest cost.
    EXPECT_LE(f.S().carpet.scatter.candidateTests, 320u);
    for (uint32_t i = 0; i < f.S().carpet.petalCount; ++i) {
        const ri::SakuraCarpetPetal& p = f.S().carpet.petals[i];
        // The limit is the wall's left face, so petals lying on its top, between 416 and 448, have
        // to stay as well.
        if (p.kicked) { EXPECT_LT(p.position.x, 416.0f) << i << " at " << p.position.x << "," << p.position.y; }
    }
    // A wave past its first frame lifts nothing more.
    contacts.influences[0].age = 0.05f;
    ri::PrepareSakuraPetals(f.state, f.map, f.visual, 1.0f + 2.0f / 60.0f, true, nullptr, &contacts);
    EXPECT_EQ(Launched(f), launched);
}

class SakuraPetalsWindow : public zm_test::WindowTest {};

// The camera shows the world from (272, 480) at one pixel a unit.
TEST_F(SakuraPetalsWindow, TheBakedCarpetAndTheFallingPetalsShowWhereTheStateSaysTheyAre) {
    // The second tree lies outside the camera's view; it widens the carpet so that there are at
    // least five pages for the end of the test.
    Fixture f({400.0f, 800.0f});
    f.Prepare(1.0f);
    ri::SakuraPetalDiagnostics d = ri::ReadSakuraPetalDiagnostics(f.state);
    ASSERT_EQ(d.anchors, 256u);
    ASSERT_GT(d.carpetPages, 0u);
    // The first frame bakes everything at once, without the limit of two a frame seen at the end,
    // so the carpet does not appear piece by piece.
    EXPECT_EQ(d.bakesThisFrame, d.carpetPages) << "every page on the first frame";
    EXPECT_EQ(d.carpetColourBytes, 184320u * d.carpetPages);

    double t = 1.0;
    // Two seconds at the default rate give some petals time to leave the canopy before the picture
    // is taken.
    for (int i = 0; i < 120; ++i) f.Prepare((float)(t += 1.0 / 60.0));
    d = ri::ReadSakuraPetalDiagnostics(f.state);
    ASSERT_GT(d.positionCount, 0u);

    Camera2D camera{};
    // The camera's offset stays zero, so its target is the top left pixel and the floor at 640
    // appears in row 160.
    camera.target = Vector2{272.0f, 480.0f};
    camera.zoom = 1.0f;
    const Rectangle view{272.0f, 480.0f, 320.0f, 240.0f};
    BeginDrawing();
    ClearBackground(BLACK);
    ri::DrawSakuraPetals(f.state, camera, view);
    Image shot = Capture();
    EndDrawing();
    d = ri::ReadSakuraPetalDiagnostics(f.state);
    EXPECT_GT(d.carpetPagesDrawn, 0u);
    EXPECT_GT(d.petalsDrawn, 0u);

    // The flat carpet petals' centres: pink, red over green.
    int checked = 0, pink = 0;
    const ri::SakuraCarpet& carpet = f.S().carpet;
    // Steps by four because each fourth petal is flat, so its stored position needs no correction
    // for pile height.
    for (uint32_t i = 0; i < carpet.petalCount; i += 4) {
        const ri::SakuraCarpetPetal& p = carpet.petals[i];
        const int x = (int)std::floor(p.position.x - view.x), y = (int)std::floor(p.position.y - view.y);
        if (!p.kept || x < 0 || x >= 320 || y < 0 || y >= 240) continue;
        ++checked;
        const Color c = zm_test::PixelAt(shot, x, y);
        pink += c.r > c.g + 40 && c.b > c.g ? 1 : 0;
    }
    ASSERT_GT(checked, 10);
    // One in ten may miss, since a petal's centre pixel can be covered by something else.
    EXPECT_GE(pink, checked * 9 / 10);
    // A falling petal in the air: pink at its place, black far from every petal.
    for (uint32_t i = 0; i < d.positionCount; ++i) {
        const core::Vec2 p = d.positions[i];
        // Petals near the floor are skipped because the carpet is pink too and would hide a petal
        // drawn in the wrong place; those close to the border could be cut off.
        if (p.y > kFloorY - 20.0f || p.x < view.x + 4 || p.x > view.x + 316 || p.y < view.y + 4) continue;
        const Color c = zm_test::PixelAt(shot, (int)(p.x - view.x), (int)(p.y - view.y));
        EXPECT_GT(c.r, c.g + 30) << "petal " << i << " at " << p.x << "," << p.y;
    }
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 2, 2), BLACK, 0));
    if (const char* out = std::getenv("ZM_SAKURA_SHOT")) ExportImage(shot, out);
    UnloadImage(shot);

    // Five pages dirtied: baked two a frame.
    ASSERT_GE(f.S().pageCount, 5u);
    for (uint32_t p = 0; p < 5; ++p) f.S().pages[p].dirty = true;
    std::vector<uint32_t> bakes;
    for (int i = 0; i < 4; ++i) {
        f.Prepare((float)(t += 1.0 / 60.0));
        bakes.push_back(f.S().bakesThisFrame);
    }
    // Five dirty pages need three frames, and the fourth bakes nothing, which shows that a baked
    // page is no longer dirty.
    EXPECT_EQ(bakes, (std::vector<uint32_t>{2, 2, 1, 0}));
}

// Each step of a petal frame is timed under its own name; petals at rest
// are not drawn and so not timed, and a profiler that is off records nothing.
TEST_F(SakuraPetalsWindow, EachFrameStepIsTimedUnderItsOwnSite) {
    const char* const names[] = {"sakura.content_key", "sakura.carpet",        "sakura.petals",
                                 "sakura.carpet_bake", "sakura_petals.carpet", "sakura_petals.petals"};
    // A site gets a row only once it is known to the profiler, so a name that is not found counts
    // as 0 and the difference taken below still works for the first frame.
    const auto count = [](const char* name) {
        for (int32_t row = 0; row < ri::gCpuScopes.siteCount; ++row) {
            if (std::string(ri::gCpuScopes.names[row]) == name) return ri::gCpuScopes.counts[row];
        }
        return 0;
    };
    struct Case {
        const char* name;
        uint8_t enabled;
        bool live;
        // The expected counts follow the order of the names. The bake site counts 1 even in the
        // second case, where the pages are already baked: the step is timed whether or not it
        // finds work.
        int32_t expected[6];
    };
    const Case cases[] = {
        {"live", 1, true, {1, 1, 1, 1, 1, 1}},
        {"at rest", 1, false, {1, 1, 1, 1, 1, 0}},
        {"profiler off", 0, true, {0, 0, 0, 0, 0, 0}},
    };
    Fixture f;
    Camera2D camera{};
    camera.target = Vector2{272.0f, 480.0f};
    camera.zoom = 1.0f;
    float time = 1.0f;
    for (const Case& c : cases) {
        int32_t before[6];
        // Counts add up over the whole run, so each case looks at its own increase.
        for (int i = 0; i < 6; ++i) before[i] = count(names[i]);
        // Recording is switched on for this one frame and off right after it, so nothing outside
        // the frame adds to the counts.
        ri::gCpuScopes.enabled = c.enabled;
        ri::gCpuScopesThread = 1;
        f.Prepare(time += 1.0f / 60.0f, c.live);
        BeginDrawing();
        ri::DrawSakuraPetals(f.state, camera, Rectangle{272.0f, 480.0f, 320.0f, 240.0f});
        EndDrawing();
        ri::gCpuScopes.enabled = 0;
        ri::gCpuScopesThread = 0;
        // No scope is left open at the end of the frame; one that stayed open would take the next
        // frame's sites as its children.
        EXPECT_EQ(ri::gCpuScopes.current, -1) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(count(names[i]) - before[i], c.expected[i]) << c.name << " " << names[i];
    }
}

TEST_F(SakuraPetalsWindow, SwitchedOffNoStateIsMadeAndOnAgainItIs) {
    Fixture f;
    // The switch is shared by the whole process, so its earlier value is kept and put back at the
    // end for the tests that follow.
    const bool previous = ri::SetSakuraPetalsForTesting(false);
    f.Prepare(0.0f);
    EXPECT_EQ(f.state.sakuraPetals, nullptr);
    ri::SetSakuraPetalsForTesting(true);
    // The same fixture is used again: the state is made by the next Prepare after the switch goes
    // on, with no reload of the map.
    f.Prepare(0.1f);
    EXPECT_NE(f.state.sakuraPetals, nullptr);
    ri::SetSakuraPetalsForTesting(previous);
}

}  // namespace

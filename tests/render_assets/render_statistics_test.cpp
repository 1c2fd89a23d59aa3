// The renderer's measurements without a window: the frame-time history, the
// debug panel's counter brackets, the camera's world rectangle and the scene
// population counts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "core/game_state.h"
#include "infra/frame/render_debug.h"
#include "infra/frame/scene_population.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"

namespace {

using application::client::RenderObjectDebugStats;
using application::client::RenderObjectKind;
using infra::RenderCounters;
using infra::render_internal::GetRenderState;

// One whole frame: publishing takes effect only after a begin, so the two calls go together. The
// false flag leaves out the scene population counts.
void Publish(double time, float cpuMs) {
    infra::render_internal::RenderState& state = GetRenderState();
    infra::render_internal::BeginRenderDebug(state, false);
    infra::render_internal::PublishRenderDebug(state, 16.0f, cpuMs, time);
}

TEST(RenderStatisticsHistory, KeepsTheLast4096AndStartsOverWhenTimeGoesBack) {
    application::client::RenderDebugHistory& history = GetRenderState().debug.history;
    // The render state is shared by the tests of this process, so the history is emptied first.
    // The frame index isn't reset, which is why the next line takes it as a baseline.
    history.Reset();
    const uint64_t firstIndex = GetRenderState().debug.published.frameIndex;
    for (int i = 0; i < 5000; ++i) Publish(100.0 + i * 0.01, 2.0f);
    EXPECT_EQ(history.count, 4096u);
    // The history is a ring of 4096 slots: after 5000 entries the write position has wrapped once,
    // to 5000 - 4096 = 904.
    EXPECT_EQ(history.writeIndex, 904u);
    EXPECT_EQ(GetRenderState().debug.published.frameIndex, firstIndex + 5000);
    Publish(200.0, -1.0f);  // a negative CPU time adds nothing
    EXPECT_EQ(history.count, 4096u);
    // The loop ended at 149.99, so 50 counts as the clock going back. The old samples are dropped
    // and this one becomes the first, in slot 0, with the write index at 1.
    Publish(50.0, 2.0f);  // earlier than the last entry
    EXPECT_EQ(history.count, 1u);
    EXPECT_EQ(history.writeIndex, 1u);
    EXPECT_DOUBLE_EQ(history.samples[0].time, 50.0);
    // Outside a begun frame nothing is published.
    infra::render_internal::PublishRenderDebug(GetRenderState(), 16.0f, 2.0f, 60.0);
    // The last Publish already closed its frame, so the lone publishing call above finds none
    // open, although its time of 60 would fit after 50.
    EXPECT_EQ(history.count, 1u);
    history.Reset();
}

TEST(RenderStatisticsPanel, BracketsOfOneFrameAddUpOrBecomeInvalid) {
    const RenderCounters first{true, 3, 30, 90, 2, 1};
    const RenderCounters second{true, 2, 4, 12, 1, 0};
    RenderCounters totals;
    // The flag marks the first panel of a frame and replaces the totals; with false the counters
    // are added, for example 30 + 4 = 34 triangles.
    infra::render_internal::AddPanelCounters(totals, true, first);
    infra::render_internal::AddPanelCounters(totals, false, second);
    EXPECT_TRUE(totals.valid);
    EXPECT_EQ(totals.drawCalls, 5u);
    EXPECT_EQ(totals.triangles, 34u);
    EXPECT_EQ(totals.vertices, 102u);
    EXPECT_EQ(totals.textureBinds, 3u);
    EXPECT_EQ(totals.textureUploads, 1u);
    // Default counters are not valid, and one such bracket voids the whole frame. The sums drop to
    // 0 too, so a partial total can't be read as a complete one.
    infra::render_internal::AddPanelCounters(totals, false, RenderCounters{});
    EXPECT_FALSE(totals.valid);
    EXPECT_EQ(totals.drawCalls + totals.triangles + totals.vertices + totals.textureBinds + totals.textureUploads, 0u);
    // A new frame's first panel starts over even from invalid totals.
    infra::render_internal::AddPanelCounters(totals, true, second);
    EXPECT_TRUE(totals.valid);
    EXPECT_EQ(totals.drawCalls, 2u);
}

// The six pass times come from the world frame's figures, and each timing
// group reports what it spent outside its two parts, never below 0; a frame
// the world frame did not draw has no pass times.
TEST(RenderStatisticsPasses, PassTimesAndTheRemainderOfEachTimingGroup) {
    using namespace infra::render_internal;
    RenderState& state = GetRenderState();
    BeginRenderDebug(state, true);
    // The six figures all differ, so two passes swapped in the published array would show up.
    state.profile.beginScene.last = 0.5f;
    state.profile.terrain.last = 3.0f;
    state.profile.worldOverlays.last = 0.25f;
    state.profile.worldEffects.last = 1.5f;
    state.profile.worldActors.last = 2.0f;
    state.profile.hud.last = 0.75f;
    // Each group is its total followed by its two parts: 10 - (6 + 1) = 3, 6 - 5.5 = 0.5, 5 - 5.5
    // = -0.5 raised to 0, and 1 - 0.75 = 0.25.
    const RenderTimingGroupMs groups[4] = {{10.0f, {6.0f, 1.0f}}, {6.0f, {0.5f, 5.0f}}, {5.0f, {3.0f, 2.5f}},
                                           {1.0f, {0.25f, 0.5f}}};
    for (int i = 0; i < 4; ++i) state.debug.timing[i] = groups[i];
    // The pass times are published as valid only for a frame in which this flag was set; it stands
    // for the world frame having been drawn.
    state.debug.timingValid = true;
    PublishRenderDebug(state, 16.0f, 10.0f, 3000.0);
    const application::client::RenderDebugSnapshot& s = state.debug.published;
    ASSERT_TRUE(s.passesValid);
    const std::array<float, 6> passes{0.5f, 3.0f, 0.25f, 1.5f, 2.0f, 0.75f};
    EXPECT_EQ(s.passMs, passes);
    EXPECT_FLOAT_EQ(s.remainderMs[0], 3.0f);
    EXPECT_FLOAT_EQ(s.remainderMs[1], 0.5f);
    EXPECT_FLOAT_EQ(s.remainderMs[2], 0.0f) << "parts longer than their group leave nothing";
    EXPECT_FLOAT_EQ(s.remainderMs[3], 0.25f);

    // The profile still holds the figures from the frame before. As the timing flag does not carry
    // over, they are not reported again for a frame that didn't measure them.
    BeginRenderDebug(state, true);  // a measured frame that draws no world
    PublishRenderDebug(state, 16.0f, 10.0f, 3000.1);
    EXPECT_FALSE(state.debug.published.passesValid);
}

// Each screen corner goes back through the camera as (corner - offset) / zoom, turned by the
// rotation, plus the target; the result is the upright box around the four. For "plain", x = -640
// / 2 + 100 = -220 and y = -360 / 2 + 50 = -130, and the size is 1280 / 2 by 720 / 2.
TEST(RenderStatisticsViewport, CornersMappedThroughTheCamera) {
    struct Case {
        const char* name;
        Camera2D camera;
        float margin;
        Rectangle expected;
    };
    // Camera values run offset, target, rotation, zoom. The margin is added on all four sides, so
    // 1280 x 720 with 10 becomes 1300 x 740. A target that isn't finite gives the empty rectangle,
    // so no infinity reaches the overlap tests.
    const Case cases[] = {
        {"plain", {{640, 360}, {100, 50}, 0, 2}, 0, {-220, -130, 640, 360}},
        {"zoom 0 as 1", {{640, 360}, {0, 0}, 0, 0}, 0, {-640, -360, 1280, 720}},
        {"negative zoom as 1", {{640, 360}, {0, 0}, 0, -3}, 0, {-640, -360, 1280, 720}},
        {"90 degrees swaps", {{640, 360}, {0, 0}, 90, 1}, 0, {-360, -640, 720, 1280}},
        {"margin", {{0, 0}, {0, 0}, 0, 1}, 10, {-10, -10, 1300, 740}},
        {"infinite target", {{640, 360}, {INFINITY, 0}, 0, 1}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rectangle r = infra::render_internal::DebugViewportFor(c.camera, c.margin, 1280, 720);
        // The corners pass through floating-point sine and cosine, so the 90 degree case need not
        // land exactly on whole numbers.
        EXPECT_NEAR(r.x, c.expected.x, 1e-3) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-3) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-3) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-3) << c.name;
    }
    // A screen without width sees nothing, so height must come back as 0 too, not as 720.
    const Rectangle none = infra::render_internal::DebugViewportFor({{0, 0}, {0, 0}, 0, 1}, 0, 0, 720);
    EXPECT_EQ(none.width + none.height, 0.0f);
}

// A 200 x 100 view at the origin (camera target at its centre).
const Camera2D kCamera{{100, 50}, {100, 50}, 0, 1};

// Each test gets an open frame with collecting switched on, so one Collect call is enough to fill
// the counts. Nothing is published here; the counts are read from the frame still in progress.
class RenderStatisticsPopulation : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the whole debug state also forgets which map was seen last, so a test starts as
        // if no map had been shown yet.
        state.debug = {};
        infra::render_internal::BeginRenderDebug(state, true);
    }
    void TearDown() override {
        state.debug = {};
        // The render state outlives the fixture, so a vector map left in it would be counted by
        // later tests.
        state.vectorMap.reset();
    }
    void Collect(const core::GameState& game, const application::MapVisual& visual, float width = 200,
                 float height = 100, const Camera2D& camera = kCamera) {
        infra::render_internal::CollectRenderScenePopulationFor(state, game, visual, camera, width, height);
    }
    // Returns a reference into the frame's own array, indexed by kind, so a later Collect or a
    // reset of the debug state changes what it shows.
    const RenderObjectDebugStats& Stats(RenderObjectKind kind) {
        return state.debug.frame.objects[static_cast<size_t>(kind)];
    }
    infra::render_internal::RenderState& state = GetRenderState();
};

// Touching counts as in view. The boxes reach 56 to each side of a player and 70 of a projectile:
// 256 - 56 = 200 and 270 - 70 = 200 meet the right edge, while 271 - 70 = 201 misses it.
TEST_F(RenderStatisticsPopulation, PlayersAndProjectiles) {
    core::GameState game;
    game.world->SpawnPlayerEntity(0, "near", {150, 50});
    game.world->SpawnPlayerEntity(1, "edge", {256, 50});  // its box touches the view's right edge
    game.world->SpawnPlayerEntity(2, "far", {1000, 50});
    game.world->SpawnPlayerEntity(3, "dead", {50, 50});
    game.world->SpawnPlayerEntity(4, "captured", {60, 50});
    // The health and capture records exist only once the player has been spawned, so both changes
    // have to follow the spawning.
    game.world->TryGetMutablePlayerHealth(3)->alive = false;
    game.world->TryGetMutablePlayerCapture(4)->isCaptured = true;
    game.projectiles[0] = {{270, 50}, {}, 1.0f, 0, true, 1};   // box reaches x = 200
    game.projectiles[1] = {{271, 50}, {}, 1.0f, 0, true, 2};   // just outside
    game.projectiles[2] = {{50, 50}, {}, 1.0f, 0, false, 3};   // not active
    Collect(game, application::MapVisual{});
    const RenderObjectDebugStats& players = Stats(RenderObjectKind::Players);
    EXPECT_EQ(players.total, 5u);
    // Total = considered + skipped: the dead and the captured player are skipped, though both
    // stand inside the view. Of the three others, "far" is considered but out of view.
    EXPECT_EQ(players.considered, 3u);
    EXPECT_EQ(players.skipped, 2u);
    EXPECT_EQ(players.inView, 2u);
    EXPECT_TRUE(players.drawnKnown);
    const RenderObjectDebugStats& projectiles = Stats(RenderObjectKind::Projectiles);
    // An inactive projectile is left out of the total altogether, unlike a dead player, who is
    // counted and then skipped.
    EXPECT_EQ(projectiles.total, 2u);
    EXPECT_EQ(projectiles.inView, 1u);
}

TEST_F(RenderStatisticsPopulation, DecorAndDrawingsByLayerView) {
    application::MapVisual visual;
    visual.layers = {};
    application::DecorLayer shown;
    shown.id = 1;
    application::DecorLayer hidden;
    hidden.id = 2;
    hidden.visible = false;
    application::DecorLayer excluded;
    excluded.id = 3;
    // This flag skips the layer's objects even though the layer itself is still marked visible.
    excluded.hiddenInGame = true;
    application::DecorLayer half;
    half.id = 4;
    // With the factor 0.5 the view moves by half of the camera target, 100 x 0.5 = 50 to the left.
    half.parallax = 0.5f;  // sees 0..200 shifted by half the target: -50..150
    visual.layers = {shown, hidden, excluded, half};
    // The longer side sets the box, so 15 units reach out each way: 215 - 15 = 200 touches the
    // view's edge and 216 - 15 = 201 doesn't.
    auto decorAt = [](uint32_t layer, core::Vec2 at) {
        application::MapDecor d;
        d.layer = layer;
        d.position = at;
        d.size = {20, 10};  // box side 2 x 0.75 x 20 = 30
        return d;
    };
    // The three skipped ones sit on the hidden layer, the excluded layer and layer 9, which
    // doesn't exist. The last covers -75 to -45: outside the plain view from 0, but overlapping
    // the parallax view from -50.
    visual.decor = {decorAt(1, {215, 50}), decorAt(1, {216, 50}), decorAt(2, {50, 50}), decorAt(3, {50, 50}),
                    decorAt(9, {50, 50}),  decorAt(4, {-60, 50})};
    // The fan flag sets closed and filled together, which makes the drawing a fill and not a
    // stroke. A fill needs three points, a stroke two.
    auto drawing = [](uint32_t layer, std::vector<core::Vec2> points, float width, bool fan = false) {
        application::MapDrawing d;
        d.layer = layer;
        d.points = std::move(points);
        d.width = width;
        d.closed = fan;
        d.filled = fan;
        return d;
    };
    visual.drawings = {
        drawing(1, {{205, 10}, {230, 10}}, 10),  // grown by 5: reaches x = 200
        drawing(1, {{206, 10}, {230, 10}}, 10),  // grown to 201: outside
        drawing(1, {{201, 10}, {230, 10}}, 0),   // no growth without a stroke
        drawing(1, {{50, 50}}, 10),              // one point: skipped
        drawing(7, {{50, 50}, {60, 60}}, 10),    // unknown layer: skipped
        drawing(1, {{50, 50}, {60, 60}}, 10, true),                 // a fill of two points: skipped
        drawing(1, {{205, 10}, {230, 10}, {230, 40}}, 10, true),    // a fill is not grown: outside
    };
    Collect(core::GameState{}, visual);
    const RenderObjectDebugStats& decor = Stats(RenderObjectKind::Decor);
    EXPECT_EQ(decor.total, 6u);
    EXPECT_EQ(decor.skipped, 3u);
    EXPECT_EQ(decor.inView, 2u);  // the first on the edge and the parallax one
    const RenderObjectDebugStats& drawings = Stats(RenderObjectKind::Drawings);
    EXPECT_EQ(drawings.total, 7u);
    // Skipped are the single point, the unknown layer and the fill of two points. The drawings
    // that merely lie outside the view are considered, so they don't count here.
    EXPECT_EQ(drawings.skipped, 3u);
    EXPECT_EQ(drawings.inView, 1u);
    // The drawn flags have one entry per object, skipped ones included, so an index in the map's
    // list is also the index of its flag.
    EXPECT_EQ(state.debug.decorDrawn.size(), 6u);
    EXPECT_EQ(state.debug.drawingDrawn.size(), 7u);
}

// The bounds hold the two extreme corners, not a corner and a size, and have to agree with the
// points: Box(300, 300, 10, 10) gets 300, 300, 310, 310.
core::MapShape Box(float x, float y, float w, float h, uint8_t type = 1, uint8_t flags = 0) {
    core::MapShape shape;
    shape.type = type;
    shape.flags = flags;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    shape.bounds = {x, y, x + w, y + h};
    return shape;
}

TEST_F(RenderStatisticsPopulation, MapShapesWithTheirSkipsAndTheZeroWidthView) {
    core::GameState game;
    game.map.vectorMode = true;
    // Only the first two are considered: one ends exactly at the origin and the other lies far
    // off. Skipped are type 6, type 0 with either of the two flag values, and the shape without
    // points.
    game.map.shapes = {Box(-10, -10, 10, 10), Box(300, 300, 10, 10), Box(0, 0, 5, 5, 6), Box(0, 0, 5, 5, 0, 0xF0),
                       Box(0, 0, 5, 5, 0, 0xF2), core::MapShape{}};
    state.vectorMap = std::make_shared<infra::render_internal::VectorMapRenderState>();
    // The chunk total spans all three lists, 3 + 2 + 1 = 6, and the drawn flags get one entry for
    // each of them.
    state.vectorMap->fillChunks.resize(3);
    state.vectorMap->rimDrawChunks.resize(2);
    state.vectorMap->materialDrawChunks.resize(1);
    // A screen of no width sees the empty rectangle at the origin: a shape touching it still counts.
    Collect(game, application::MapVisual{}, 0, 100);
    const RenderObjectDebugStats& shapes = Stats(RenderObjectKind::MapShapes);
    EXPECT_EQ(shapes.total, 6u);
    EXPECT_EQ(shapes.skipped, 4u);
    EXPECT_EQ(shapes.inView, 1u);
    ASSERT_TRUE(state.debug.mapBoundsValid);
    EXPECT_FLOAT_EQ(state.debug.mapBounds.x, -10);
    // The bounds join both considered shapes, from -10 to 310, which is 320 wide and high. They
    // don't depend on the view, which has no width here.
    EXPECT_FLOAT_EQ(state.debug.mapBounds.width, 320);
    EXPECT_FLOAT_EQ(state.debug.mapBounds.height, 320);
    EXPECT_EQ(state.debug.terrainChunks, 6u);
    EXPECT_EQ(state.debug.chunkDrawn.size(), 6u);
}

TEST_F(RenderStatisticsPopulation, CountsOnlyWhileDebuggingAndANewMapResetsTheHistoryOnce) {
    core::GameState game;
    game.world->SpawnPlayerEntity(0, "p", {50, 50});
    application::client::RenderDebugHistory& history = state.debug.history;
    Collect(game, application::MapVisual{});  // the first map seen
    // Stand-out numbers are planted after the first Collect, since meeting the first map may
    // itself reset the history. Any later reset shows as a change from 7.
    history.count = 7;
    history.writeIndex = 7;
    Collect(game, application::MapVisual{});
    EXPECT_EQ(history.count, 7u);  // the same map again
    core::GameState other;
    Collect(other, application::MapVisual{});
    EXPECT_EQ(history.count, 0u);
    // The time of -1 lies before any clock reading from 0 up, so the first sample after a reset
    // isn't mistaken for time going back.
    EXPECT_DOUBLE_EQ(history.lastTime, -1.0);

    // Without the overlay nothing is counted.
    state.debug = {};
    Collect(game, application::MapVisual{});
    EXPECT_EQ(Stats(RenderObjectKind::Players).total, 0u);
    // Debugging without the collect flag follows the map but counts nothing.
    infra::render_internal::BeginRenderDebug(state, false);
    Collect(game, application::MapVisual{});
    EXPECT_EQ(Stats(RenderObjectKind::Players).total, 0u);
}

}  // namespace

#include "infra/frame/arena_preparation.h"

namespace {

using infra::render_internal::WarmUpFindings;

// The four findings are: occlusion ready, halo failed, relief failed, read-back failed. The first
// has the opposite sense of the others, so a clean result is true followed by three times false.
// The checks run in that order; halo and relief overwrite the text, while the read-back error is
// used only if none is set yet.
TEST(ArenaPreparationWarmUp, ALaterFindingReplacesAnEarlierOneAndTheReadBackOnlyFillsAnEmptyError) {
    struct Case {
        const char* name;
        WarmUpFindings findings;
        const char* error;
    };
    const Case cases[] = {
        {"all ready", {true, false, false, false}, ""},
        {"occlusion", {false, false, false, false}, "GPU point occupancy preparation failed."},
        {"halo", {true, true, false, false}, "GPU Halo surface framebuffer allocation failed."},
        {"relief over halo", {true, true, true, false}, "GPU Relief framebuffer allocation failed."},
        {"relief over occlusion", {false, false, true, false}, "GPU Relief framebuffer allocation failed."},
        {"occlusion kept over sync", {false, false, false, true}, "GPU point occupancy preparation failed."},
        {"sync alone", {true, false, false, true}, "GPU arena preparation synchronization failed."},
    };
    for (const Case& c : cases) EXPECT_EQ(infra::render_internal::WarmUpErrorText(c.findings), c.error) << c.name;
}

// The two accepted rows sit on the limits: coordinates up to 100000 either way, radius 16 to 2048,
// types 0 and 1. Each rejected row changes a single value of an otherwise accepted light, so a
// failure names the condition that broke.
TEST(ArenaPreparationWarmUp, StaticLightsThatNeedASurface) {
    struct Case {
        const char* name;
        float x, y, radius, intensity;
        uint8_t mark;
        bool enabled;
        uint8_t type;
        bool counts;
    };
    const Case cases[] = {
        {"relief", 0, 0, 16, 1, 255, true, 0, true},
        {"halo at the limits", -100000, 100000, 2048, 0.01f, 255, true, 1, true},
        {"too far", 100001, 0, 64, 1, 255, true, 0, false},
        {"not finite", NAN, 0, 64, 1, 255, true, 0, false},
        {"radius too small", 0, 0, 15.9f, 1, 255, true, 0, false},
        {"radius too large", 0, 0, 2049, 1, 255, true, 0, false},
        {"dark", 0, 0, 64, 0, 255, true, 0, false},
        {"not marked active", 0, 0, 64, 1, 254, true, 0, false},
        {"disabled", 0, 0, 64, 1, 255, false, 0, false},
        {"other type", 0, 0, 64, 1, 255, true, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infra::render_internal::CountsAsStaticLight(c.x, c.y, c.radius, c.intensity, c.mark, c.enabled, c.type),
                  c.counts)
            << c.name;
    }
}

// Emptying a vector with clear keeps its storage, so debris added afterwards needs no new
// allocation until it outgrows the old capacity. Assigning a fresh vector would fail the capacity
// check.
TEST(ArenaPreparationReset, TheWorldMomentEmptiesTheDebrisAndKeepsItsRoom) {
    infra::render_internal::RenderState& state = GetRenderState();
    state.debris.resize(40);
    const size_t capacity = state.debris.capacity();
    infra::render_internal::ResetWorldMoment(state);
    EXPECT_TRUE(state.debris.empty());
    EXPECT_EQ(state.debris.capacity(), capacity);
}

}  // namespace

#include "infra/draw/hud_batch.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "tests/stone_cache/stone_cache_fixture.h"

namespace {

// Only the first memoryRowCount entries are in use, so the search stops there, and an absent label
// gives null. The pointer leads into the snapshot itself: the next publish can change the row
// behind it.
const application::client::RenderMemoryRow* Row(const application::client::RenderDebugSnapshot& s, const char* label) {
    for (uint32_t i = 0; i < s.memoryRowCount; ++i) {
        if (std::string(s.memory[i].label) == label) return &s.memory[i];
    }
    return nullptr;
}

// Texture records without GPU objects: only their sizes are read.
Texture2D Rgba(int width, int height, int mipmaps = 1) {
    // The id 0 names no GPU texture. The format takes four bytes per pixel, so 64 x 32 counts as
    // 8192 bytes, and each further mip level adds a quarter of the one before.
    return Texture2D{0, width, height, mipmaps, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

TEST(RenderStatisticsMemory, TheStaticLightsBlurTargetsAndAchievementArtAreCountedWithTheirWork) {
    using namespace infra::render_internal;
    RenderState& state = GetRenderState();
    state.vectorMap = std::make_shared<VectorMapRenderState>();
    auto lights = std::make_shared<StaticMapLightRenderState>();
    state.vectorMap->staticLights = lights;
    lights->exactHalo.target.texture = Rgba(64, 32);  // 8192
    lights->exactHalo.haloCache = std::make_shared<HaloGpuCache>();
    lights->exactHalo.haloCache->visibilityBytes = 1000;
    lights->exactHalo.haloCache->coverageBytes = 24;
    lights->pointLights = std::make_shared<PointLightGpuState>();
    lights->pointLights->gpuBytes = 512;
    lights->relief = std::make_shared<StaticReliefGpuState>();
    lights->relief->targetBytes = 2048;
    // The flag is set along with the two textures, as they make up the 2048 + 2048 = 4096 bytes
    // expected in the "Cibles scène" row.
    state.post.blurTargetsReady = true;
    state.post.blurFirst.texture = Rgba(32, 16);   // 2048
    state.post.blurSecond.texture = Rgba(32, 16);  // 2048
    state.assets.mainMenu.achievementAtlas = Rgba(16, 16, 2);  // 1024 + 256
    state.vectorMap->visualState.images["stones"] = MapImageCache{Rgba(8, 8), Rgba(8, 8), nullptr, 0};
    state.vectorMap->visualState.drawingChunks = std::make_shared<DrawingChunkState>();
    state.vectorMap->visualState.drawingChunks->bytes = 160;
    // A layer's drawing mesh: 10 positions, texture points and colours, 4 triangles of indices.
    static float positions[30] = {};
    static float texcoords[20] = {};
    static unsigned char colours[40] = {};
    static unsigned short indices[12] = {};
    // The mesh only borrows the static arrays and is never uploaded. Its size follows from the
    // counts: 10 x 3 x 4 = 120 bytes of positions, 10 x 2 x 4 = 80 of texture points, 10 x 4 = 40
    // of colours and 4 x 3 x 2 = 24 of indices.
    Mesh drawing{};
    drawing.vertexCount = 10;
    drawing.triangleCount = 4;
    drawing.vertices = positions;
    drawing.texcoords = texcoords;
    drawing.colors = colours;
    drawing.indices = indices;
    state.vectorMap->visualState.drawingMeshes[7] = drawing;
    state.vectorMap->visualState.vegetationCache = std::make_shared<VegetationCacheState>();
    state.vectorMap->visualState.vegetationCache->cacheBytes = 4096;
    state.vectorMap->visualState.vegetationCache->contactScratchBytes = 1024;

    BeginRenderDebug(state, true);
    // The builds are raised between begin and publish, so they count as this frame's work: 2 + 1 +
    // 1 = 4.
    lights->exactHalo.haloCache->masksBuilt += 2;
    lights->pointLights->builds += 1;
    lights->relief->buildCount += 1;
    PublishRenderDebug(state, 16.0f, 2.0f, 1000.0);
    // This is a reference, not a copy: it follows each publish, so the figures of this frame have
    // to be checked before the next one.
    const application::client::RenderDebugSnapshot& s = state.debug.published;

    ASSERT_EQ(s.memoryRowCount, 9u);
    const struct {
        const char* label;
        uint64_t bytes;
        uint64_t budget;
    } rows[] = {
        {"Pierres", 0, 268435456},       {"Halos", 8192 + 1024, 0},
        {"Occlusion", 512, 0},           {"Relief", 2048, 0},
        {"Cibles scène", 4096, 0},       {"Illustrations succès", 1280, 8388608},
    };
    for (const auto& row : rows) {
        // The null check stops the test with the missing label before the row is read.
        const application::client::RenderMemoryRow* found = Row(s, row.label);
        ASSERT_NE(found, nullptr) << row.label;
        EXPECT_EQ(found->bytes, row.bytes) << row.label;
        EXPECT_EQ(found->budget, row.budget) << row.label;
    }
    // The HUD batch shares this row and its size depends on what else ran in the process, so it is
    // read live. The rest is fixed by the set-up, 6056 bytes.
    EXPECT_EQ(Row(s, "Carte textures/mesh")->bytes,
              infra::ui::GetHudBatchStats().gpuBytes + 256 + 256 + 160 + (120 + 80 + 40 + 24) + 4096 + 1024)
        << "a map image with its normal map, the drawing chunks, a drawing mesh and the vegetation cache";
    // The mesh has to leave the map before the map is released, or freeing it could be tried on
    // static arrays that were never allocated.
    state.vectorMap->visualState.drawingMeshes.clear();  // its arrays are the test's
    EXPECT_EQ(s.bakesThisFrame, 4u) << "halo masks, the occlusion grid and the relief built this frame";

    // Without static lights their rows read 0 and nothing counts as work.
    state.vectorMap->staticLights.reset();
    BeginRenderDebug(state, true);
    PublishRenderDebug(state, 16.0f, 2.0f, 1000.1);
    EXPECT_EQ(Row(state.debug.published, "Halos")->bytes, 0u);
    EXPECT_EQ(Row(state.debug.published, "Relief")->bytes, 0u);
    EXPECT_EQ(state.debug.published.bakesThisFrame, 0u);

    // The made-up textures and sizes would otherwise stay in the shared state and show up in the
    // memory rows of later tests.
    state.vectorMap.reset();
    state.post.blurTargetsReady = false;
    state.post.blurFirst = RenderTexture{};
    state.post.blurSecond = RenderTexture{};
    state.assets.mainMenu.achievementAtlas = Texture2D{};
}

// The stone cache's resident pages fill the "Pierres" row; its uploads and
// generated pages, and the decor lighting's GPU passes, count as the frame's work.
TEST(RenderStatisticsMemory, StonePagesAndDecorLightsAreCountedWithTheirWork) {
    using namespace infra::render_internal;
    // Declared first, the folder outlives both caches, which are let go by the reset of the vector
    // map at the end. The second cache depends on what the first one stored.
    zm_test::StoneCacheFolder folder;
    RenderState& state = GetRenderState();
    state.vectorMap = std::make_shared<VectorMapRenderState>();
    BeginRenderDebug(state, true);
    PublishRenderDebug(state, 16.0f, 2.0f, 2000.0);
    EXPECT_EQ(Row(state.debug.published, "Pierres")->bytes, 0u) << "no stone cache";
    // The row and its budget of 256 MiB are reported even without a cache; only the bytes are 0.
    EXPECT_EQ(Row(state.debug.published, "Pierres")->budget, 268435456u);

    const auto gpu = std::make_shared<zm_test::RecordingGpu>();
    state.vectorMap->visualState.stoneTextures = std::make_shared<StoneTextureCache>(
        zm_test::RecordingOperations(gpu, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
        StoneCacheMode::Streaming);
    StoneTextureCache& cache = *state.vectorMap->visualState.stoneTextures;
    state.vectorMap->visualState.decorLighting = std::make_shared<DecorLightingState>();
    // The frame is opened after the new cache is in place, so its counters are measured from their
    // starting values.
    BeginRenderDebug(state, true);
    application::StoneRequest request;
    request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    request.material.kind = 1;
    cache.Submit(41, request);
    // Submitting only queues the page, so the cache is polled until the upload is done. That has
    // to happen before the publish below, or the upload would fall outside this frame.
    ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return cache.PageStatus(41).uploaded; }));
    state.vectorMap->visualState.decorLighting->stats.gpuPasses += 3;
    PublishRenderDebug(state, 16.0f, 2.0f, 2000.1);
    const application::client::RenderDebugSnapshot& s = state.debug.published;
    // One chain is 64 + 16 + 4 + 1 = 85 texels of four bytes, so two take 680 bytes, and 64 bytes
    // of overhead make 744.
    EXPECT_EQ(Row(s, "Pierres")->bytes, 744u) << "an 8 x 8 page: two mip chains of 85 texels and the overhead";
    EXPECT_EQ(s.uploadsThisFrame, 1u);
    EXPECT_EQ(s.bakesThisFrame, 1u + 3u) << "one generated page and three decor light passes";

    // A page served from the bake store is uploaded but not generated again.
    state.vectorMap->visualState.stoneTextures = std::make_shared<StoneTextureCache>(
        zm_test::RecordingOperations(gpu, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
        StoneCacheMode::Streaming);
    StoneTextureCache& again = *state.vectorMap->visualState.stoneTextures;
    BeginRenderDebug(state, true);
    // The same key and the same request as before, so that the stored page fits and no new one has
    // to be generated.
    again.Submit(41, request);
    ASSERT_TRUE(zm_test::PollUntil(again, [&] { return again.PageStatus(41).uploaded; }));
    PublishRenderDebug(state, 16.0f, 2.0f, 2000.2);
    EXPECT_EQ(state.debug.published.uploadsThisFrame, 1u);
    // The decor light passes still stand at 3 from the frame before, yet nothing is reported: what
    // counts is the rise within the frame, not the running total.
    EXPECT_EQ(state.debug.published.bakesThisFrame, 0u);
    state.vectorMap.reset();
}

}  // namespace

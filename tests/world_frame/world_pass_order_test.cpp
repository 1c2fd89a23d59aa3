/*
 * Draws whole world frames and checks the order of their passes, the camera, the timings and the
 * trail clock, then tests view bounds, camera shake and the conversion of tile maps without a
 * window. The pass order is read from the CPU profiler, which lists a site when it first runs.
 * Sites stay listed from frame to frame, so a pass can be shown absent only before its first run,
 * and one that joins later stands at the end whatever its place in the frame. The conversion tests
 * count how often VectorTerrainCache converts, since a stale result would draw an old map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "infra/frame/draw_world.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/world/vector_terrain_cache.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_scene.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"
#include "raylib_core/rlgl.h"

namespace world_frame_test {
namespace {

using infra::render_internal::BuildVisibleWorldBounds;
using infra::render_internal::DrawWorld;
using infra::render_internal::gCpuScopes;
using infra::render_internal::gCpuScopesThread;
using infra::render_internal::IntersectsBounds;
using infra::render_internal::IsVisiblePoint;
using infra::render_internal::RenderState;
using infra::render_internal::ShakenCamera;

// The registered profiler sites whose names start with `prefix`, in registration order.
std::vector<std::string> SitesStartingWith(const char* prefix) {
    std::vector<std::string> names;
    for (int32_t row = 0; row < gCpuScopes.siteCount; ++row) {
        // The names are copied, so a list taken after one frame does not change when a later frame
        // registers more sites.
        if (std::strncmp(gCpuScopes.names[row], prefix, std::strlen(prefix)) == 0) names.emplace_back(gCpuScopes.names[row]);
    }
    return names;
}

class WorldPassOrder : public WorldWindowTest {};

TEST_F(WorldPassOrder, OneFrameRegistersTheScenePassesInOrderAndSkipsThoseSwitchedOff) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    game.world->SpawnPlayerEntity(0, "local", {160.0f, 120.0f});
    // The robot has to be dead before the first frame: once scene.point_occlusion had run, it
    // would stay in the list and its absence could not be shown.
    game.world->TryGetMutablePlayerHealth(0)->alive = false;
    // Both values are set before the first frame, so that its sites are recorded, and go back to 0
    // at the end of the test.
    gCpuScopes.enabled = 1;
    gCpuScopesThread = 1;
    // Particles off: no ambience; a dead robot casts no point light: no point occlusion.
    state->quality.particlesEnabled = false;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    // The whole list is compared, so a pass that is added, dropped or moved fails the test. The
    // order matters because what is drawn later covers what was drawn before.
    const std::vector<std::string> passes = {
        "scene.lights_build",     "scene.population",   "scene.dust_launch",    "scene.map_background",
        "scene.decor_background", "scene.static_halo",  "scene.dust_background", "scene.map_pass",
        "scene.contact_shadows",  "scene.decor_terrain", "scene.flora",          "scene.sakura_petals",
        "scene.spores",           "scene.dust_terrain", "scene.special_tiles",  "scene.decor_foreground",
        "scene.world_space",      "scene.dust_foreground"};
    EXPECT_EQ(SitesStartingWith("scene."), passes);
    // Each prefix is compared on its own: this fixes the order within the preparation, not its
    // place among the scene passes.
    const std::vector<std::string> preparation = {
        "prepare.brazier_resolve",      "prepare.projectile_effects", "prepare.shockwaves", "prepare.neon_trails",
        "prepare.vector_map",           "prepare.vegetation_reactions", "prepare.flora_seeds", "prepare.sakura",
        "prepare.level_liquids"};
    EXPECT_EQ(SitesStartingWith("prepare."), preparation);
    const std::vector<std::string> frame = {"frame",         "frame.context",      "frame.audio",
                                            "frame.prepare", "frame.sync_post",    "frame.begin_scene",
                                            "frame.render_scene", "frame.end_scene", "frame.composite",
                                            "frame.hud",     "frame.end_drawing",  "frame.publish_debug"};
    // The prefix has no dot here, so the site named just `frame` is listed along with its parts.
    EXPECT_EQ(SitesStartingWith("frame"), frame);

    // The ambience joins once particles are on, unless the dust replaces ambience kind 1.
    state->quality.particlesEnabled = true;
    application::MapVisual dusty = known.doc.visual;
    dusty.ambience = 1;
    // This frame has to come before the one with the map's own ambience, which registers
    // scene.ambient for good.
    DrawWorld(game, dusty, 0, hud, nullptr, *state);
    EXPECT_EQ(SitesStartingWith("scene.ambient").size(), 0u);
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    std::vector<std::string> withAmbience = passes;
    // It goes last because the list follows first registration, not the place the pass takes
    // within the frame.
    withAmbience.push_back("scene.ambient");
    EXPECT_EQ(SitesStartingWith("scene."), withAmbience);
    // A living robot's light brings the point occlusion in.
    game.world->TryGetMutablePlayerHealth(0)->alive = true;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    withAmbience.push_back("scene.point_occlusion");
    EXPECT_EQ(SitesStartingWith("scene."), withAmbience);
    gCpuScopes.enabled = 0;
    gCpuScopesThread = 0;
}

TEST_F(WorldPassOrder, FrameFollowsTheLocalPlayerAndRecordsItsStatistics) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    game.world->SpawnPlayerEntity(0, "local", {160.0f, 120.0f});
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    EXPECT_FLOAT_EQ(state->camera.target.x, 160.0f);
    EXPECT_FLOAT_EQ(state->camera.target.y, 120.0f);
    EXPECT_GT(state->profile.frame.last, 0.0f);
    // The render state is new, so the first sample has no history to be smoothed with and the two
    // values are equal.
    EXPECT_EQ(state->profile.frame.smoothed, state->profile.frame.last);
    EXPECT_EQ(state->profile.terrain.smoothed, state->profile.terrain.last);
    // Each timing group's two parts were measured inside it, the map pass and
    // the world-space passes among them.
    ASSERT_TRUE(state->debug.timingValid);
    for (const infra::render_internal::RenderTimingGroupMs& group : state->debug.timing) {
        EXPECT_GT(group.parts[0], 0.0f);
        EXPECT_GT(group.parts[1], 0.0f);
        // The small allowance is for rounding when the two parts are added.
        EXPECT_LE(group.parts[0] + group.parts[1], group.total + 0.001f);
    }
    // No local velocity above 300: no speed blur.
    EXPECT_EQ(state->speedBlurStrength, 0.0f);
    // The fixture's present hook fills this image, so it exists only if DrawWorld presented the
    // frame.
    ASSERT_NE(PresentedFrame().data, nullptr);
    // Without a world every pass still runs, and the camera stays where it was.
    game.world.reset();
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    // The player went with the world, so there is nothing to follow, and the target keeps the
    // position of the first frame.
    EXPECT_FLOAT_EQ(state->camera.target.x, 160.0f);
    EXPECT_FLOAT_EQ(state->cameraHistory.previous.x, 160.0f);
}

// A hitch of 0.3 s advances the robots' trails by the capped frame step, as
// every other effect of the frame: the trail clock of the slot (row 0, texel
// 1) reads 0.05 after one frame, not 0.3, which would also have cut the trail.
TEST_F(WorldPassOrder, ALongFrameAdvancesTheNeonTrailsByTheCappedStep) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    game.world->SpawnPlayerEntity(0, "local", {160.0f, 120.0f});
    state->frameStep = 0.3f;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    // The trail history is held in several textures, and `current` is the index of the one written
    // last.
    const RenderTexture& newest = state->neonTrails.history[static_cast<size_t>(state->neonTrails.current)];
    ASSERT_NE(newest.texture.id, 0u);
    // The pixels come back in a block the test has to free, four floats to a texel. The two values
    // needed are copied out first.
    auto* texels = static_cast<float*>(rlReadTexturePixels(newest.texture.id, infra::render_internal::kNeonHistoryWidth,
                                                           infra::render_internal::kNeonHistoryHeight,
                                                           PIXELFORMAT_UNCOMPRESSED_R32G32B32A32));
    ASSERT_NE(texels, nullptr);
    // Texel 1 begins at float 4, so the clock is its red channel and the live flag, at float 6,
    // its blue one.
    const float clock = texels[4 * 1];
    const float live = texels[4 * 1 + 2];
    MemFree(texels);
    EXPECT_EQ(live, 1.0f);
    EXPECT_NEAR(clock, 0.05f, 1e-6f);
}

TEST(WorldPassOrderBounds, VisibleRectangleHas96UnitsOfMargin) {
    Camera2D camera{};
    camera.zoom = 1.0f;
    // The camera's offset is zero, yet the view is centred on the target: 1280 / 2 + 96 = 736 to
    // the left, 720 / 2 + 96 = 456 above, and 1280 + 2 x 96 = 1472 across.
    const Rectangle r = BuildVisibleWorldBounds(camera, 1280, 720);
    EXPECT_FLOAT_EQ(r.x, -736.0f);
    EXPECT_FLOAT_EQ(r.y, -456.0f);
    EXPECT_FLOAT_EQ(r.width, 1472.0f);
    EXPECT_FLOAT_EQ(r.height, 912.0f);
    // A zoom of zero cannot be divided by; the view is as wide as at zoom 1.
    camera.zoom = 0.0f;
    const Rectangle zero = BuildVisibleWorldBounds(camera, 1280, 720);
    EXPECT_FLOAT_EQ(zero.width, r.width);
    // Zoom 2 halves the view to 640 x 360 units, but the margin is in world units and stays 96 on
    // each side.
    camera.zoom = 2.0f;
    camera.target = {100.0f, 50.0f};
    const Rectangle two = BuildVisibleWorldBounds(camera, 1280, 720);
    EXPECT_FLOAT_EQ(two.x, 100.0f - 320.0f - 96.0f);
    EXPECT_FLOAT_EQ(two.height, 360.0f + 192.0f);
}

TEST(WorldPassOrderBounds, VisibilityTestsAreInclusive) {
    const Rectangle r{0.0f, 0.0f, 10.0f, 10.0f};
    EXPECT_TRUE(IsVisiblePoint(r, {10.0f, 5.0f}, 0.0f));
    EXPECT_TRUE(IsVisiblePoint(r, {0.0f, 0.0f}, 0.0f));
    EXPECT_FALSE(IsVisiblePoint(r, {10.5f, 5.0f}, 0.0f));
    // The radius widens the rectangle on each side: 10 + 2 = 12 is exactly on the edge and counts,
    // while -3 in the next case is beyond -2.
    EXPECT_TRUE(IsVisiblePoint(r, {12.0f, 5.0f}, 2.0f));
    EXPECT_FALSE(IsVisiblePoint(r, {5.0f, -3.0f}, 2.0f));
    // Boxes that only touch count as visible: this one starts at the right edge, and the next ends
    // at the corner, -5 + 5 = 0.
    EXPECT_TRUE(IntersectsBounds(r, 10.0f, 0.0f, 5.0f, 5.0f));
    EXPECT_TRUE(IntersectsBounds(r, -5.0f, -5.0f, 5.0f, 5.0f));
    EXPECT_FALSE(IntersectsBounds(r, 10.1f, 0.0f, 5.0f, 5.0f));
    EXPECT_FALSE(IntersectsBounds(r, 0.0f, -6.0f, 5.0f, 5.0f));
}

TEST(WorldPassOrderBounds, ShakeMovesTheCameraOnlyWhenOnAndAboveATenth) {
    RenderState state;
    state.camera.target = {10.0f, 20.0f};
    const float t = 0.3f;
    state.shakeAmplitude = 2.0f;
    state.quality.cameraShakeEnabled = false;
    EXPECT_FLOAT_EQ(ShakenCamera(state, t).target.x, 10.0f);
    state.quality.cameraShakeEnabled = true;
    // An amplitude of exactly 0.1 is still no shake. A shake would show in y, since cos(53 x 0.3)
    // x 0.1 is about -0.098.
    state.shakeAmplitude = 0.1f;
    EXPECT_FLOAT_EQ(ShakenCamera(state, t).target.y, 20.0f);
    state.shakeAmplitude = 2.0f;
    const Camera2D shaken = ShakenCamera(state, t);
    // The axes swing at different rates, x by a sine of 47t and y by a cosine of 53t, each times
    // the amplitude.
    EXPECT_FLOAT_EQ(shaken.target.x, 10.0f + std::sin(47.0f * t) * 2.0f);
    EXPECT_FLOAT_EQ(shaken.target.y, 20.0f + std::cos(53.0f * t) * 2.0f);
    EXPECT_FLOAT_EQ(state.camera.target.x, 10.0f);  // the camera itself never shakes
}

core::GameMap SmallTileMap() {
    core::GameMap map;
    map.width = 8;
    map.height = 8;
    map.tiles.assign(64, core::MapTile{});
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(map.SetTile(x, 6, core::TileType::Solid, 0));
    return map;
}

TEST(WorldPassOrderBounds, TileMapsAreConvertedOnceAndAgainAfterAChange) {
    infra::VectorTerrainCache cache;
    core::GameMap tiles = SmallTileMap();
    const core::GameMap& drawn = cache.Resolve(tiles);
    EXPECT_TRUE(drawn.vectorMode);
    EXPECT_FALSE(drawn.shapes.empty());
    // The same address, with the count still at 1, shows that the first conversion was reused.
    // Because the result is a reference, a later Resolve may change what `drawn` refers to.
    EXPECT_EQ(&cache.Resolve(tiles), &drawn);
    EXPECT_EQ(cache.conversions(), 1u);
    ASSERT_TRUE(tiles.SetTile(2, 2, core::TileType::Solid, 0));
    cache.Resolve(tiles);
    EXPECT_EQ(cache.conversions(), 2u);
    // Equal contents in other storage are converted on their own.
    const core::GameMap twin = tiles;
    cache.Resolve(twin);
    EXPECT_EQ(cache.conversions(), 3u);
    // A vector map is drawn as it is and empties the cache.
    core::GameMap vector = twin;
    ASSERT_TRUE(vector.ConvertToVector());
    EXPECT_EQ(&cache.Resolve(vector), &vector);
    EXPECT_FALSE(cache.valid());
    // `twin` has not changed since its last conversion, so the fourth one shows that the vector
    // map really emptied the cache.
    cache.Resolve(twin);
    EXPECT_EQ(cache.conversions(), 4u);
}

// A new arena whose tile map lands in the old storage with the old size and
// revision must not be drawn from the old conversion.
TEST(WorldPassOrderBounds, NewArenaInTheSameStorageIsConvertedAfresh) {
    RenderState state;
    state.terrainCache = std::make_shared<infra::VectorTerrainCache>();
    core::GameMap map = SmallTileMap();
    // Only the count is kept, since the shapes themselves are replaced by the next conversion.
    const size_t before = state.terrainCache->Resolve(map).shapes.size();
    // Another arena: the same size and revision, written over the same tiles.
    const uint32_t revision = map.revision;
    // The tiles are overwritten in place and the revision is put back, so storage, size and
    // revision all match the cached map. The cache has nothing left to notice the change by, which
    // is why the reset must come before the next Resolve.
    for (core::MapTile& tile : map.tiles) tile = core::MapTile{};
    for (int y = 0; y < 8; ++y) map.tiles[static_cast<size_t>(y * 8 + 1)].type = 1;
    for (int y = 0; y < 8; ++y) map.tiles[static_cast<size_t>(y * 8 + 5)].type = 1;
    map.revision = revision;
    infra::render_internal::ResetWorldFrameMapCaches(state);
    const core::GameMap& drawn = state.terrainCache->Resolve(map);
    // The reset drops the conversion but not the counter: one conversion before it and one after
    // make 2.
    EXPECT_EQ(state.terrainCache->conversions(), 2u);
    EXPECT_NE(drawn.shapes.size(), before);
    // The new map is two separate columns, each one tile of 32 units wide, while the old floor was
    // 8 x 32 = 256 wide. A shape of 33 units or more would therefore come from the old arena.
    for (const core::MapShape& shape : drawn.shapes) EXPECT_LT(shape.bounds.maxX - shape.bounds.minX, 33.0f);
}

}  // namespace
}  // namespace world_frame_test

// The shipped arenas as the build writes them: the generator program's files,
// read back through the client's and the server's own map loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "application/client/session/client_context.h"
#include "application/client/session/map_catalog.h"
#include "application/map_document.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "core/game_state.h"
#include "core/player_movement.h"
#include "core/player_presence.h"
#include "core/simulation_step.h"
#include "core/spawning.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/build_paths.h"
#include "tests/maps/temp_folder.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"
#include "tools/arenas/shipped_maps.h"

namespace {

namespace fs = std::filesystem;

const char* const kGenerator = ZM_BINARY_DIR "/tools/make_shipped_maps";

// Reads raw bytes through stream buffer iterators, which skip no whitespace. A file that cannot be
// opened gives an empty vector, so two missing files would compare equal; callers check that one
// side is not empty first.
std::vector<char> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the program to finish and treats an exit status other than 0 as failure. The quotes
// keep a root with spaces in one argument.
bool RunGenerator(const fs::path& root) {
    const std::string command = std::string(kGenerator) + " '" + root.string() + "'";
    return std::system(command.c_str()) == 0;
}

// Centres come in the order of the map's shapes. The tests use that position as a player id, so
// the order must not be changed by sorting here.
std::vector<core::Vec2> SpawnCentres(const core::GameMap& map) {
    std::vector<core::Vec2> centres;
    for (const core::MapShape& shape : map.shapes) {
        if (shape.type == static_cast<uint8_t>(core::TileType::Spawn)) centres.push_back(shape.Center());
    }
    return centres;
}

// A working folder holding the generator's "maps/", entered for the test.
class ShippedMaps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RunGenerator(folder_.path()));
        // Must be read before the folder is entered, or TearDown would have no way back.
        previous_ = fs::current_path();
        // Tests below use relative paths such as "maps/ziv5.zmmap", which resolve against the
        // working folder. It belongs to the whole process, so tests of this fixture cannot run
        // side by side in threads.
        fs::current_path(folder_.path());
    }
    // Runs before the members are destroyed, so the process has already left the temporary folder
    // when folder_ goes away.
    void TearDown() override { fs::current_path(previous_); }

    // Read through the client's repository, as the setup pages read it.
    core::GameMap Load(const std::string& file) const {
        application::MapDocument document;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        // After a failure the caller still gets a map, which may be empty.
        EXPECT_TRUE(repository_.Load(document, fs::path("maps") / file)) << file;
        EXPECT_TRUE(document.map.ConvertToVector()) << file;
        return document.map;
    }

    TempFolder folder_;
    fs::path previous_;
    infra::adapters::FilesystemMapRepository repository_{fs::path()};
};

// Two separate runs into two folders expose output that depends on the time, on addresses or on
// the iteration order of a hash table. The comparison with the build's copy then ties the shipped
// files to the current generator.
TEST(ShippedMapGenerator, WritesTheSameBytesOnEveryRunAndWhatTheBuildShips) {
    TempFolder first;
    TempFolder second;
    ASSERT_TRUE(RunGenerator(first.path()));
    ASSERT_TRUE(RunGenerator(second.path()));
    for (const char* file : {zm_tools::kClassicMapFile, zm_tools::kDuelMapFile}) {
        const std::vector<char> bytes = Bytes(first.path() / "maps" / file);
        ASSERT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes, Bytes(second.path() / "maps" / file)) << file;
        EXPECT_EQ(bytes, Bytes(fs::path(ZM_BUILD_DATA_DIR) / "maps" / file)) << "the build's copy of " << file;
    }
    // The generator has already written the duel map as a regular file, so no folder can be
    // created beneath it and the writer has to report the failure.
    EXPECT_FALSE(zm_tools::WriteShippedMaps(first.path() / "maps" / zm_tools::kDuelMapFile / "inside-a-file"));
}

// The tutorial course is kept in git: its program writes the same bytes again.
TEST(ShippedMapGenerator, TheTutorialProgramRewritesTheCommittedCourse) {
    TempFolder folder;
    // The program is started from inside this folder and finds its output by relative path, so the
    // asset folders are prepared first.
    fs::create_directories(folder.path() / "assets" / "tutorial");
    // The cd happens in the child shell and leaves the test's own working folder alone. With &&
    // the program does not start when the cd fails, so it cannot write somewhere else.
    const std::string command = "cd '" + folder.path().string() + "' && '" ZM_BINARY_DIR "/tools/make_tutorial_assets'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* file : {"assets/tutorial/basics.zmmap", "assets/tutorial/basics.zmtutorial"}) {
        const std::vector<char> bytes = Bytes(folder.path() / file);
        ASSERT_FALSE(bytes.empty()) << file;
        // Compared with the source tree, not the build folder: a change to the tutorial program
        // must be committed together with the files it writes.
        EXPECT_EQ(bytes, Bytes(fs::path(ZM_SOURCE_DIR) / file)) << file;
    }
}

// The dressing lays a look over the shapes and never changes one: the
// dressed and the bare arenas collide the same, and the bare program writes
// shapes with no visual layer.
TEST(ShippedMapGenerator, TheDressingKeepsEveryShapeAndTheBareFormHasNoLook) {
    struct Case {
        const char* name;
        bool (*bare)(application::MapDocument&);
        bool (*dressed)(application::MapDocument&);
    };
    for (const Case& c : {Case{"ziv5", &zm_tools::BuildBareClassicArena, &zm_tools::BuildClassicArena},
                          Case{"la-traverse", &zm_tools::BuildBareDuelArena, &zm_tools::BuildDuelArena}}) {
        application::MapDocument bare, dressed;
        ASSERT_TRUE(c.bare(bare));
        ASSERT_TRUE(c.dressed(dressed));
        // Stops here on a mismatch, since the loop below uses one index for both shape lists.
        ASSERT_EQ(bare.map.shapes.size(), dressed.map.shapes.size()) << c.name;
        for (size_t i = 0; i < bare.map.shapes.size(); ++i) {
            EXPECT_EQ(bare.map.shapes[i].type, dressed.map.shapes[i].type) << c.name << " shape " << i;
            EXPECT_EQ(bare.map.shapes[i].points, dressed.map.shapes[i].points) << c.name << " shape " << i;
        }
        // An empty bare layer alone would also pass if dressing did nothing, so the dressed arena
        // must have decor as well.
        EXPECT_TRUE(bare.visual.decor.empty()) << c.name;
        EXPECT_TRUE(bare.visual.assets.empty()) << c.name;
        EXPECT_FALSE(dressed.visual.decor.empty()) << c.name;
    }
    TempFolder folder;
    // The functions were called directly above; this part checks that the program's --bare option
    // reaches the same result through a written file.
    const std::string command = std::string(kGenerator) + " --bare '" + folder.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    application::MapDocument loaded;
    infra::adapters::FilesystemMapRepository repository{fs::path()};
    ASSERT_TRUE(repository.Load(loaded, folder.path() / "maps" / zm_tools::kClassicMapFile));
    // Empty decor would also fit a map that loaded as nothing, hence the check for shapes next to
    // it.
    EXPECT_TRUE(loaded.visual.decor.empty());
    EXPECT_FALSE(loaded.map.shapes.empty());
}

TEST_F(ShippedMaps, TheServerStartsOnEachOneByItsConfiguredName) {
    struct Case {
        const char* configured;
        const char* path;
        size_t spawns;
    };
    // The second name is configured without its extension, and the server must report the path
    // with .zmmap added. The last number is the expected count of spawn points: 16 for the large
    // arena, 2 for the duel.
    const Case cases[] = {{"maps/ziv5.zmmap", "maps/ziv5.zmmap", 16}, {"maps/la-traverse", "maps/la-traverse.zmmap", 2}};
    for (const Case& c : cases) {
        application::server::ServerOptions options;
        options.map = c.configured;
        zm_test::FakeClock clock;
        // Created anew for each case, so the last info line below can only come from this map.
        zm_test::RecordingLogger logger;
        application::server::internal::ServerRuntimeState state(std::make_unique<zm_test::RecordingNetworkPort>(),
                                                                repository_, clock, logger, options, {});
        application::server::internal::LoadInitialMap(state);
        EXPECT_EQ(state.current_map_path, fs::path(c.path));
        ASSERT_FALSE(logger.info.empty());
        EXPECT_EQ(logger.info.back(), std::string("[Server] Loaded map: ") + c.path);
        // Relative to the temporary folder. A default map there would mean the server had not
        // found the configured one and had made its own.
        EXPECT_FALSE(fs::exists("maps/default.zmmap")) << "nothing bootstrapped";
        // The spawn points are read from a cache, so it is refreshed before they are counted.
        core::RefreshSpawnCache(state.game);
        EXPECT_EQ(state.game.spawnPoints.size(), c.spawns) << c.path;
    }
}

// Every robot dropped on every spawn at once lands on a floor, alive, where it
// appeared: no spawn is inside terrain, over the void or over a deadly pit.
TEST_F(ShippedMaps, RobotsOnEverySpawnLandOnAFloorBelowIt) {
    for (const char* file : {zm_tools::kClassicMapFile, zm_tools::kDuelMapFile}) {
        core::GameState game;
        core::InstallMap(game, Load(file));
        const std::vector<core::Vec2> spawns = SpawnCentres(game.map);
        ASSERT_GE(spawns.size(), 2u) << file;
        for (size_t id = 0; id < spawns.size(); ++id) {
            // Tested before any physics step, because a robot that starts inside terrain might be
            // pushed out and still end up on a floor.
            EXPECT_FALSE(game.map.TestBox(spawns[id], core::kPlayerBoxSize)) << file << " spawn " << id;
            game.world->SpawnPlayerEntity(static_cast<int>(id), "Bot", spawns[id]);
        }
        const core::InputTable idle{};
        // 100 steps of 0.02 make two simulated seconds with no input, time for a short fall to end
        // and for a deadly floor to act.
        for (int step = 0; step < 100; ++step) core::UpdatePhysics(game, 0.02f, idle);
        for (size_t id = 0; id < spawns.size(); ++id) {
            const int player = static_cast<int>(id);
            const core::Vec2 at = game.world->TryGetPlayerPosition(player)->value;
            EXPECT_TRUE(game.world->TryGetPlayerHealth(player)->alive) << file << " spawn " << id;
            EXPECT_TRUE(game.world->TryGetPlayerState(player)->grounded) << file << " spawn " << id;
            // Sideways a robot may move by 1 unit at most, as nothing steers it; vertically 40
            // units are allowed for the drop from the spawn's centre to the floor.
            EXPECT_NEAR(at.x, spawns[id].x, 1.0f) << file << " spawn " << id;
            EXPECT_NEAR(at.y, spawns[id].y, 40.0f) << file << " spawn " << id;
        }
    }
}

// Every shape has its mirror image about the middle of the map: same kind,
// same outline.
TEST_F(ShippedMaps, BothArenasAreMirrorSymmetric) {
    // A positive width reflects x, and 0 leaves the outline as it is. Mirroring changes the
    // winding and the starting point, so the points are sorted before comparing: with width 100, x
    // values 10 and 30 become 90 and 70, then 70 and 90.
    const auto outline = [](const core::MapShape& shape, float mirrorWidth) {
        std::vector<std::pair<float, float>> points;
        for (const core::Vec2& p : shape.points) points.emplace_back(mirrorWidth > 0 ? mirrorWidth - p.x : p.x, p.y);
        std::sort(points.begin(), points.end());
        return points;
    };
    for (const char* file : {zm_tools::kClassicMapFile, zm_tools::kDuelMapFile}) {
        const core::GameMap map = Load(file);
        // The map's width is in tiles while the points are in world units.
        const float width = static_cast<float>(map.width) * core::kTileSize;
        for (const core::MapShape& shape : map.shapes) {
            const auto mirrored = outline(shape, width);
            // The search includes the shape itself, so one that straddles the middle may be its
            // own mirror image. Coordinates are compared exactly, with no tolerance.
            const bool found = std::any_of(map.shapes.begin(), map.shapes.end(), [&](const core::MapShape& other) {
                return other.type == shape.type && outline(other, 0.0f) == mirrored;
            });
            EXPECT_TRUE(found) << file << ": no mirror image of the shape at " << shape.bounds.minX << ", "
                               << shape.bounds.minY;
        }
        const core::MapBounds bounds = map.PlayableBounds();
        // Bounds centred in the map add up to its width: with width 100, edges at 5 and 95 give
        // 100.
        EXPECT_FLOAT_EQ(bounds.minX + bounds.maxX, width) << file;
    }
}

TEST_F(ShippedMaps, DuellistsStartInOppositeLowerCorners) {
    core::GameState game;
    core::InstallMap(game, Load(zm_tools::kDuelMapFile));
    const std::vector<core::Vec2> spawns = SpawnCentres(game.map);
    ASSERT_EQ(spawns.size(), 2u);
    const core::MapBounds b = game.map.PlayableBounds();
    const float quarter = (b.maxX - b.minX) / 4.0f;
    const float middle = (b.minY + b.maxY) / 2.0f;
    // Taking the smaller and the larger x keeps the check independent of which spawn is stored
    // first.
    EXPECT_LT(std::min(spawns[0].x, spawns[1].x), b.minX + quarter);
    EXPECT_GT(std::max(spawns[0].x, spawns[1].x), b.maxX - quarter);
    // y grows downwards, so a value above the middle means the lower half.
    for (const core::Vec2& spawn : spawns) EXPECT_GT(spawn.y, middle);

    // The second duellist is placed away from the first, whichever corner that took.
    core::SpawnPlayer(game, 0);
    core::SpawnPlayer(game, 1);
    const float first = game.world->TryGetPlayerPosition(0)->value.x;
    const float second = game.world->TryGetPlayerPosition(1)->value.x;
    // Follows from the outer quarters: if the bounds run from 0 to 400, one spawn lies below 100
    // and the other above 300, so they are more than 200 apart, which is twice the quarter. Two
    // players on the same spawn would fail.
    EXPECT_GT(std::abs(first - second), 2.0f * quarter);
}

TEST_F(ShippedMaps, TheLocalGameListNamesBothAndSelectsTheClassicArena) {
    application::client::internal::ClientContext ctx;
    application::client::internal::InitializeClientContext(ctx);
    // The context holds a plain pointer to the fixture's repository, which outlives this local
    // context.
    ctx.mapRepository = &repository_;
    application::client::internal::RefreshLocalMaps(ctx);
    // Fatal, because the loop dereferences the catalog.
    ASSERT_NE(ctx.setup.catalog, nullptr);
    std::vector<std::string> names;
    for (const auto& entry : *ctx.setup.catalog) {
        EXPECT_TRUE(entry.shipped) << entry.name;
        names.push_back(entry.name);
    }
    // The order is part of the check. The duel arena is listed under a name that differs from its
    // file name, la-traverse.
    EXPECT_EQ(names, (std::vector<std::string>{"Varuzod", "ziv5"}));
    EXPECT_EQ(ctx.setup.config.mapPath, "maps/ziv5.zmmap");
    ASSERT_NE(ctx.setup.selectedMap, nullptr) << ctx.setup.statusText;
    // A leftover status message would mean the refresh had something to report even though a map
    // was selected.
    EXPECT_TRUE(ctx.setup.statusText.empty()) << ctx.setup.statusText;
}

}  // namespace

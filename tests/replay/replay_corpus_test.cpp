// The replay fuzz seeds: small valid files of every version, made from the
// fixtures and the game's own saver. This test checks that the committed
// seeds still load; with ZM_WRITE_FUZZ_CORPUS set it rewrites them first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/game_state.h"
#include "infra/adapters/game_codec.h"
#include "infra/maps/map_files.h"
#include "infra/replay/replay_archive.h"
#include "tests/build_paths.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"

namespace {

using infra::replay::Demo;

// Fills kills, expressions, cosmetics and managed state in one frame, so the seeds carry data for
// these parts of the format while staying small.
Demo SeedDemo() {
    Demo demo = replay_fixtures::MinimalDemo();
    application::MapDocument map;
    map.map.width = 4;
    map.map.height = 3;
    // Twelve tiles for 4 by 3; the list needs its full size before a single tile is set.
    map.map.tiles.assign(12, core::MapTile{});
    map.map.SetTile(1, 2, core::TileType::Solid, 0);
    EXPECT_TRUE(infra::SerializeMap(map, demo.map));
    // The later frames lie at 20 and 40, and a frame past the duration would make the demo
    // invalid.
    demo.summary.durationMs = 40;
    infra::replay::Frame second = replay_fixtures::SimpleFrame(20, 2);
    second.kills.push_back({0, 1});
    second.expressions.push_back({1, 9, 9, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f});
    second.cosmetics[1] = {3, 4, 5, 6, 12, 4, 1};
    second.managedState = infra::adapters::EncodeNetworkMessage(replay_fixtures::ManagedState(1));
    EXPECT_FALSE(second.managedState.empty());
    demo.frames.push_back(second);
    demo.frames.push_back(replay_fixtures::SimpleFrame(40, 3));
    return demo;
}

// Maps seed file names to their bytes. The first four are raw files, one for each format version,
// and the fifth goes through the game's saver and is therefore compressed.
std::map<std::string, std::vector<uint8_t>> ReplaySeeds() {
    const Demo demo = SeedDemo();
    std::map<std::string, std::vector<uint8_t>> seeds = {
        {"zmr4", replay_fixtures::RawDemo(demo, {4})},
        {"zmr3", replay_fixtures::RawDemo(demo, {3})},
        {"zmr2", replay_fixtures::RawDemo(demo, {2})},
        {"zmr1", replay_fixtures::RawDemo(demo, {1, 1})},
    };
    TempFolder folder;
    EXPECT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
    // The saver names the file after the demo's owner "o" and key "m".
    seeds["zmr4-gzip"] = TempFolder::Read(folder.path() / "o" / "m.zmr");
    return seeds;
}

TEST(FuzzCorpus, ReplaySeedsAreSmallValidFilesOfEveryVersion) {
    const auto corpus = std::filesystem::path(ZM_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "replay_file";
    const auto seeds = ReplaySeeds();
    // Writing comes before the comparison, so a run with the variable set checks the files it has
    // just written.
    if (std::getenv("ZM_WRITE_FUZZ_CORPUS")) {
        std::filesystem::create_directories(corpus);
        for (const auto& [name, bytes] : seeds) TempFolder::Write(corpus / name, bytes);
    }
    for (const auto& [name, bytes] : seeds) {
        // Compared byte for byte with freshly built seeds, so a change to the fixtures or the
        // encoding shows up here even if the old files still load.
        EXPECT_EQ(TempFolder::Read(corpus / name), bytes) << "stale seed " << name << "; rerun with ZM_WRITE_FUZZ_CORPUS=1";
        TempFolder folder;
        std::filesystem::create_directories(folder.path() / "o");
        // The file must be "m" in folder "o", because a replay is refused when its place disagrees
        // with its header.
        TempFolder::Write(folder.path() / "o" / "m.zmr", bytes);
        // The fuzz target reads every input under this one name.
        const auto loaded = infra::replay::LoadDemo(folder.path(), "o", "m");
        ASSERT_TRUE(loaded.has_value()) << name;
        EXPECT_EQ(loaded->frames.size(), 3u) << name;
        for (const auto& frame : loaded->frames) {
            // A fresh state for each frame, so no frame can pass thanks to what an earlier one
            // left behind.
            core::GameState state = core::CreateGameState();
            EXPECT_TRUE(infra::replay::RestoreWorld(state, frame)) << name;
        }
    }
}

}  // namespace

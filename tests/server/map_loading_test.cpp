/*
 * Checks which map the server starts with and when a changed file replaces it, on a repository
 * held in memory. MapFixture builds a runtime state around that repository, a fake clock and
 * recording doubles; a test edits the file table, calls the loader or the poll, then reads the
 * state, the log and the sent messages. The watch test calls SetupCallbacks before it uses the
 * state's callbacks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "application/map_document.h"
#include "application/map_repository_port.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"
#include "tests/server/test_maps.h"

namespace {

namespace fs = std::filesystem;
namespace internal = application::server::internal;
using application::MapDocument;

// Map files in memory: each has a width that tells them apart and a revision;
// a file can be made to change while it is read, or to fail to load.
class MemoryMaps : public application::MapRepositoryPort {
public:
    // The tests fill this by position, so the order of the fields matters: {30, 1, false, true} is
    // width 30, revision 1, not broken, changing while read.
    struct File {
        int width = 12;
        int revision = 1;
        bool broken = false;
        bool changes_while_read = false;
    };

    fs::path NormalizePath(const fs::path& path) const override { return path; }
    bool Exists(const fs::path& path) const override { return files.count(path) != 0; }
    std::vector<fs::path> ListMapFiles(const fs::path& folder) const override {
        std::vector<fs::path> out;
        // std::map walks its paths in sorted order, so maps/a.zmmap is listed before maps/b.zmmap
        // on each run.
        for (const auto& [path, file] : files) {
            if (path.parent_path() == folder) out.push_back(path);
        }
        return out;
    }
    // Notes the width even when told to fail, and adds nothing to files, so a saved map cannot be
    // loaded back.
    bool Save(const MapDocument& document, const fs::path& path) const override {
        saved[path] = document.map.width;
        return save_succeeds;
    }
    bool Load(MapDocument& document, const fs::path& path) const override {
        // Failed attempts count too, which lets the watch test see that a rejected version is not
        // tried again.
        ++loads;
        const auto it = files.find(path);
        if (it == files.end() || it->second.broken) return false;
        document = zm_test::SmallTileMap(true);
        document.map.width = it->second.width;
        document.map.tiles.assign(static_cast<size_t>(it->second.width) * 8, core::MapTile{});
        // The content is handed over first and the revision moves after, so a caller that compares
        // FileRevision before and after the load finds a difference and can refuse the result.
        if (it->second.changes_while_read) ++files.at(path).revision;
        return true;
    }
    bool Remove(const fs::path&) const override { return false; }
    std::optional<std::string> FileRevision(const fs::path& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return std::to_string(it->second.revision);
    }

    mutable std::map<fs::path, File> files;
    mutable std::map<fs::path, int> saved;
    mutable int loads = 0;
    bool save_succeeds = true;
};

struct MapFixture : ::testing::Test {
    std::unique_ptr<internal::ServerRuntimeState> Make(fs::path commandLine, bool bootstrap = true) {
        application::server::ServerOptions options;
        options.map = "configured.zmmap";
        options.auto_bootstrap_default_map = bootstrap;
        options.watch_map = true;
        auto owned = std::make_unique<zm_test::RecordingNetworkPort>();
        // Ownership goes to the state, so this pointer is good only while the state from the
        // latest Make is alive.
        port = owned.get();
        return std::make_unique<internal::ServerRuntimeState>(std::move(owned), maps, clock, logger, options,
                                                              std::move(commandLine));
    }

    MemoryMaps maps;
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    zm_test::RecordingNetworkPort* port = nullptr;
};

const fs::path kDefault = fs::path("maps") / "default.zmmap";

TEST_F(MapFixture, StartUpFallsBackThroughTheChainToTheBuiltInArena) {
    struct Case {
        std::map<fs::path, MemoryMaps::File> files;
        int width;  // of the map that runs; 0 for the built-in arena
        fs::path path;
    };
    // The rows go down the chain. In the third, the given file is broken, the default is missing
    // and a.zmmap is broken, so b.zmmap runs at width 50; in the fourth, the default changes while
    // it is read and is passed over.
    const Case cases[] = {
        {{{"given.zmmap", {20}}, {kDefault, {30}}}, 20, "given.zmmap"},
        {{{kDefault, {30}}, {"maps/a.zmmap", {40}}}, 30, kDefault},
        {{{"given.zmmap", {20, 1, true}}, {"maps/a.zmmap", {40, 1, true}}, {"maps/b.zmmap", {50}}}, 50,
         "maps/b.zmmap"},
        {{{kDefault, {30, 1, false, true}}, {"maps/b.zmmap", {50}}}, 50, "maps/b.zmmap"},
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        maps.files = c.files;
        maps.saved.clear();
        auto state = Make("given.zmmap", false);
        // A new state already holds the built-in arena, so its width is taken before the load for
        // the last row, where no file replaces it.
        const int arenaWidth = state->game.map.width;
        internal::LoadInitialMap(*state);
        EXPECT_EQ(state->game.map.width, c.width == 0 ? arenaWidth : c.width) << c.path;
        EXPECT_EQ(state->current_map_path, c.path);
        EXPECT_TRUE(state->game.map.vectorMode) << "installed maps take their vector form";
        EXPECT_NE(state->game.rngState, 0u) << "every installation seeds the duel spawns";
        EXPECT_TRUE(maps.saved.empty()) << "no bootstrap without the setting";
    }
    EXPECT_EQ(logger.info.back(), "[Server] No map found. Using built-in default map.");
}

TEST_F(MapFixture, WithBootstrapTheBuiltInArenaIsSavedAsTheDefaultMap) {
    auto state = Make({});
    internal::LoadInitialMap(*state);
    ASSERT_EQ(maps.saved.count(kDefault), 1u);
    EXPECT_EQ(maps.saved[kDefault], state->game.map.width);
    EXPECT_EQ(logger.info.back(), "[Server] Bootstrapped default map at " + kDefault.string());

    maps.save_succeeds = false;
    auto again = Make({});
    internal::LoadInitialMap(*again);
    EXPECT_EQ(logger.errors.back(), "[Server] Failed to bootstrap default map at " + kDefault.string());
}

TEST_F(MapFixture, TheWatchedFileIsReloadedOncePerRevisionAndBrokenVersionsAreRejected) {
    maps.files = {{"arena.zmmap", {20}}};
    auto state = Make("arena.zmmap");
    internal::LoadInitialMap(*state);
    internal::SetupCallbacks(*state);
    state->callbacks.connected(1);
    state->callbacks.message(1, application::NetworkMessage(application::MsgJoin{}), 1);
    // The score and the replay frame give the reload something to clear.
    state->game.world->TryGetMutablePlayerState(0)->score = 3;
    state->replay_frames.Push();
    const uint32_t revisionBefore = state->game.map.revision;
    const int loads = maps.loads;

    // Unchanged: however long the server runs, no load.
    for (int i = 0; i < 50; ++i) internal::PollPublishedMap(*state, 0.05f);
    // Fifty polls of 0.05 s make 2.5 s, enough for several looks at the revision, yet none leads
    // to a load.
    EXPECT_EQ(maps.loads, loads);

    maps.files["arena.zmmap"] = {24, 2};
    internal::PollPublishedMap(*state, 0.1f);
    EXPECT_EQ(maps.loads, loads) << "looked at only every 0.25 s";
    // 0.1 s + 0.2 s passes the 0.25 s interval, so this poll looks at the file and finds revision
    // 2.
    internal::PollPublishedMap(*state, 0.2f);
    EXPECT_EQ(maps.loads, loads + 1);
    EXPECT_EQ(state->game.map.width, 24);
    EXPECT_EQ(state->game.map.revision, revisionBefore + 1);
    EXPECT_EQ(state->session_epoch, 2u);
    EXPECT_TRUE(state->replay_frames.empty());
    EXPECT_EQ(state->game.world->TryGetPlayerState(0)->score, 0);
    EXPECT_EQ(state->published_revision, std::optional<std::string>("2"));
    EXPECT_EQ(port->SentOf<application::MsgMapData>().size(), 2u) << "the join's and the broadcast";

    // A version that changes while it is read is rejected, and tried once only.
    maps.files["arena.zmmap"] = {28, 3, false, true};
    internal::PollPublishedMap(*state, 0.25f);
    EXPECT_EQ(state->game.map.width, 24);
    EXPECT_EQ(logger.errors.back(), "[Server] Map update rejected; keeping the current round.");
    maps.files["arena.zmmap"].changes_while_read = false;
    // The load moved the revision from 3 to 4. Setting it back to 3 makes the file whole again
    // under the number that was rejected, so the missing load shows that this revision is
    // remembered.
    maps.files["arena.zmmap"].revision = 3;
    const int afterReject = maps.loads;
    internal::PollPublishedMap(*state, 0.25f);
    EXPECT_EQ(maps.loads, afterReject);
    EXPECT_EQ(state->session_epoch, 2u);
}

}  // namespace

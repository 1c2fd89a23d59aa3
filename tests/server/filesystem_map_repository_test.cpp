/*
 * Exercises the map repository on real files: completing paths, listing, saving, loading, removing
 * and revisions. An empty constructor path gives a portable copy that works under "maps" directly,
 * while a personal folder makes saves to shipped paths go there instead. The tests use relative
 * paths, so the fixture moves the process into a fresh folder and back. Data folders are
 * process-wide state, set by one test and reset at its end.
 */
#include "infra/adapters/filesystem_map_repository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "infra/files/data_folders.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace {

namespace fs = std::filesystem;
using infra::adapters::FilesystemMapRepository;

// The repository's shipped root is "maps" of the working directory, so each
// test runs inside a fresh folder.
class InFreshFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The current folder belongs to the whole process, so tests of this fixture cannot run
        // side by side in threads.
        fs::current_path(dir_.path());
    }
    // Runs before `dir_` is destroyed, so the process has left the folder by then.
    void TearDown() override { fs::current_path(previous_); }
    zm_test::TempDir dir_;
    fs::path previous_;
};

// The text need not be a map: the listing test gets its results from files that hold just "x".
void Touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST_F(InFreshFolder, PortableCopyCompletesTheExtensionOnly) {
    const FilesystemMapRepository repository{fs::path()};
    EXPECT_EQ(repository.NormalizePath("maps/ziv5"), fs::path("maps/ziv5.zmmap"));
    EXPECT_EQ(repository.ResolveLoadPath("maps/ziv5"), fs::path("maps/ziv5.zmmap"));
    EXPECT_EQ(repository.NormalizePath("maps/a.svg"), fs::path("maps/a.svg"));
    EXPECT_FALSE(repository.IsPersonal("/elsewhere/x.zmmap"));
}

TEST_F(InFreshFolder, ListsPlayableMapsSortedAndNothingElse) {
    // The extension matches in capitals too, but the excluded editor names go by their exact
    // spelling: editor_map is left out, Editor_Map is listed. Dot files and other extensions are
    // dropped.
    for (const char* name : {"maps/c.zmmap", "maps/a.svg", "maps/sub/b.ZMMAP", "maps/.hidden.zmmap", "maps/notes.txt",
                             "maps/editor_map.zmmap", "maps/editor_presets.zmmap", "maps/Editor_Map.zmmap"}) {
        Touch(name);
    }
    // A folder with a map's name must not be listed as a file.
    fs::create_directories("maps/folder.zmmap");
    const FilesystemMapRepository repository{fs::path()};
    // Sorted by character code, so the capital E comes before a.
    const std::vector<fs::path> expected = {"maps/Editor_Map.zmmap", "maps/a.svg", "maps/c.zmmap",
                                            "maps/sub/b.ZMMAP"};
    EXPECT_EQ(repository.ListMapFiles("maps"), expected);
    EXPECT_TRUE(repository.ListMapFiles("missing").empty());
}

TEST_F(InFreshFolder, InstalledCopyRedirectsShippedPathsToThePersonalFolder) {
    const fs::path personal = dir_.path() / "personal";
    const FilesystemMapRepository repository{personal};
    // The leading "maps" is replaced by the personal folder and the extension is added, so
    // maps/mine becomes personal/mine.zmmap.
    ASSERT_TRUE(repository.Save(zm_test::SmallTileMap(true), "maps/mine"));
    EXPECT_TRUE(fs::exists(personal / "mine.zmmap"));
    EXPECT_FALSE(fs::exists("maps/mine.zmmap"));
    EXPECT_EQ(repository.ResolveLoadPath("maps/mine"), personal / "mine.zmmap");
    EXPECT_TRUE(repository.IsPersonal("maps/mine"));

    ASSERT_TRUE(zm_test::WriteSmallTileMap("maps/mine.zmmap", true));
    EXPECT_EQ(repository.ResolveLoadPath("maps/mine"), dir_.path() / "maps" / "mine.zmmap") << "the shipped file wins";
    EXPECT_FALSE(repository.IsPersonal("maps/mine"));

    // The .. leads out of "maps", so the path is resolved but not redirected.
    EXPECT_EQ(repository.NormalizePath("maps/../other/x"), dir_.path() / "other" / "x.zmmap");
    EXPECT_TRUE(repository.Remove("maps/mine"));
    EXPECT_TRUE(fs::exists("maps/mine.zmmap")) << "removal never touches the shipped file";
    // The personal copy is already gone, and the shipped one does not count.
    EXPECT_FALSE(repository.Remove("maps/mine"));

    const auto listed = repository.ListMapFiles(dir_.path() / "maps");
    ASSERT_EQ(listed.size(), 1u);
}

TEST_F(InFreshFolder, LoadsWhatItSavesAndTracksTheFileRevision) {
    const FilesystemMapRepository repository{fs::path()};
    EXPECT_FALSE(repository.FileRevision("maps/arena"));
    ASSERT_TRUE(repository.Save(zm_test::SmallTileMap(true), "maps/arena"));
    application::MapDocument loaded;
    ASSERT_TRUE(repository.Load(loaded, "maps/arena"));
    EXPECT_EQ(loaded.map.width, 12);
    const auto first = repository.FileRevision("maps/arena");
    ASSERT_TRUE(first);
    EXPECT_NE(first->find(':'), std::string::npos);
    EXPECT_EQ(first->substr(first->find(':') + 1), std::to_string(fs::file_size("maps/arena.zmmap")));
    // Same bytes and size, another write time: the revision must still differ.
    fs::last_write_time("maps/arena.zmmap", fs::last_write_time("maps/arena.zmmap") - std::chrono::seconds(5));
    EXPECT_NE(repository.FileRevision("maps/arena"), first);

    Touch("maps/broken.zmmap", "not a map");
    EXPECT_FALSE(repository.Load(loaded, "maps/broken"));
    EXPECT_EQ(loaded.map.width, 12) << "a failed load leaves the document";
}

// Shipped maps kept in a data folder apart from the working folder's "maps"
// are offered by their names under "maps", after the working folder's own,
// each name once; a name read back opens the shipped file.
TEST_F(InFreshFolder, ShippedMapsOfADataFolderAreListedAndReadByTheirNames) {
    zm_test::TempDir data;
    ASSERT_TRUE(zm_test::WriteSmallTileMap(data.path() / "maps/shipped.zmmap", true));
    ASSERT_TRUE(zm_test::WriteSmallTileMap(data.path() / "maps/both.zmmap", true));
    // One name in both places, to show that it is listed once.
    Touch("maps/both.zmmap");
    Touch("maps/mine.zmmap");
    infra::SetDataFolders({data.path()});
    const FilesystemMapRepository repository{fs::path()};
    const std::vector<fs::path> expected = {"maps/both.zmmap", "maps/mine.zmmap", "maps/shipped.zmmap"};
    EXPECT_EQ(repository.ListMapFiles("maps"), expected);
    application::MapDocument document;
    EXPECT_TRUE(repository.Load(document, "maps/shipped"));
    EXPECT_TRUE(repository.Load(document, "maps/both.zmmap")) << "the shipped file, not the working folder's scrap";
    EXPECT_EQ(repository.ResolveLoadPath("maps/mine"), fs::path("maps/mine.zmmap"));
    EXPECT_TRUE(repository.Exists("maps/shipped.zmmap"));
    // Without this reset, later tests in the process would still see the data folder.
    infra::SetDataFolders({});
}

}  // namespace

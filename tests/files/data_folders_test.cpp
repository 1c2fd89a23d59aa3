/*
 * Checks how a relative data path is turned into a real file: through a list of folders set by
 * hand, with no list at all, and with the list a program sets up for itself. The list and the
 * process's working folder are both global state, so the fixture clears the one and moves the
 * other around each test. The expected results are compared as spelled, which tells a path left as
 * given from one joined to a data folder.
 */
#include "infra/files/data_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class DataFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The old working folder has to be read before the move, or there would be nothing to
        // return to.
        previous_ = fs::current_path();
        fs::current_path(work_.path());
        infra::SetDataFolders({});
    }
    // This runs before the fixture's members are destroyed, so the process has left work_ by the
    // time that folder object goes away.
    void TearDown() override {
        infra::SetDataFolders({});
        fs::current_path(previous_);
    }
    static void Touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is written and closed when the statement ends and
        // can be looked up at once.
        std::ofstream(path) << "x";
    }
    zm_test::TempDir work_;
    zm_test::TempDir first_;
    zm_test::TempDir second_;
    fs::path previous_;
};

// A path is searched when it begins with "assets" or "maps", after an optional "./", and does not
// climb with "..". The first folder holding it wins: both.png exists in both and comes from
// first_, while second.png is found in second_. Misses, absolute paths and other names come back
// unchanged.
TEST_F(DataFolders, OnlyTheDataFoldersAreSearchedInOrderAndAnythingElseIsLeftAsGiven) {
    Touch(first_.path() / "assets/both.png");
    Touch(second_.path() / "assets/both.png");
    Touch(second_.path() / "assets/second.png");
    Touch(second_.path() / "maps/arena.zmmap");
    // This file and the next two exist so that a wrong match would be possible: each lies where a
    // looser search would find it.
    Touch(first_.path() / "config/settings.json");
    Touch(first_.path() / "other/assets/x.png");
    Touch(work_.path() / "assets/here.png");
    infra::SetDataFolders({first_.path(), second_.path()});
    struct Case {
        fs::path given;
        fs::path found;
    };
    const Case cases[] = {
        {"assets/both.png", first_.path() / "assets/both.png"},
        {"assets/second.png", second_.path() / "assets/second.png"},
        {"./assets/second.png", second_.path() / "./assets/second.png"},
        {"maps/arena.zmmap", second_.path() / "maps/arena.zmmap"},
        {"maps", second_.path() / "maps"},
        {"assets/missing.png", "assets/missing.png"},
        {"assets/here.png", "assets/here.png"},  // the working folder is no data folder now
        {"config/settings.json", "config/settings.json"},
        {"other/assets/x.png", "other/assets/x.png"},
        {"../assets/both.png", "../assets/both.png"},
        {"assets/../assets/both.png", "assets/../assets/both.png"},
        {"maps/../../etc/passwd", "maps/../../etc/passwd"},
        {first_.path() / "assets/both.png", first_.path() / "assets/both.png"},
    };
    // Paths compare element by element without being normalised, so the "./" case also checks that
    // the dot is kept in the joined result.
    for (const Case& c : cases) EXPECT_EQ(infra::DataPath(c.given), c.found) << c.given;
    EXPECT_EQ(infra::DataFile("assets/second.png"), (second_.path() / "assets/second.png").string());
}

TEST_F(DataFolders, WithoutASearchTheWorkingFolderReadsAsGivenAndTheCheckoutGetsTheBuildsFiles) {
    const fs::path generated = fs::path("maps") / "ziv5.zmmap";
    if (!fs::is_regular_file(infra::BuildDataFolder() / generated)) GTEST_SKIP() << "a build without the client's tools";
    // With a copy in the checkout as well, the lookup rooted there could not show that the build's
    // file was chosen.
    ASSERT_FALSE(fs::exists(infra::SourceFolder() / generated)) << "and never into the checkout";
    EXPECT_EQ(infra::BuildDataFolder(), fs::path(ZM_BUILD_DATA_DIR));
    EXPECT_EQ(infra::SourceFolder(), fs::path(ZM_SOURCE_DIR));

    EXPECT_EQ(infra::DataPath(generated), generated) << "a scratch working folder is taken as it is";
    // A loader rooted at the checkout finds what the build generated, and the
    // checkout's own files where they are.
    EXPECT_EQ(infra::DataPath(infra::SourceFolder() / generated), infra::BuildDataFolder() / generated);
    const fs::path committed = infra::SourceFolder() / "assets/tutorial/basics.zmtutorial";
    EXPECT_EQ(infra::DataPath(committed), committed);
    EXPECT_EQ(infra::DataPath(infra::SourceFolder() / "assets/nothing.png"), infra::SourceFolder() / "assets/nothing.png");

    // Now the working folder is the checkout itself, so the same relative path that was left alone
    // above leads to the build's file. TearDown moves back.
    fs::current_path(ZM_SOURCE_DIR);
    EXPECT_EQ(infra::DataPath(generated), infra::BuildDataFolder() / generated);
    EXPECT_EQ(infra::DataPath("assets/tutorial/basics.zmtutorial"), "assets/tutorial/basics.zmtutorial");
}

// An installed copy is tried on the real programs (the client's and the
// server's program tests run linked copies with an "assets" of their own).
TEST_F(DataFolders, AProgramOfTheBuildTreeSearchesItsBuildThenItsCheckoutFromAnyFolder) {
    // This test program lies in the build tree, with no "assets" beside it.
    ASSERT_FALSE(fs::exists(infra::ProgramFolder() / "assets"));
    infra::UseProgramDataFolders();
    // The order matters as well as the content, because the first folder that holds a file wins.
    EXPECT_EQ(infra::DataFolders(), (std::vector<fs::path>{infra::BuildDataFolder(), infra::SourceFolder()}));
    EXPECT_EQ(infra::DataPath("assets/tutorial/basics.zmtutorial"),
              infra::SourceFolder() / "assets/tutorial/basics.zmtutorial");
    // Neither data folder is expected to hold this map, so the relative path is kept and still
    // opens from the working folder.
    Touch(work_.path() / "maps/mine.zmmap");
    EXPECT_EQ(infra::DataPath("maps/mine.zmmap"), "maps/mine.zmmap") << "a map of the working folder stays one";
}

}  // namespace

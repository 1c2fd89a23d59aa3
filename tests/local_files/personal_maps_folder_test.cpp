/*
 * Checks that a personal maps folder is reported only once the program folder holds "sq.version",
 * and that a repository built on that folder resolves map names against it.
 */
#include "infra/adapters/client_files/personal_maps_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "infra/adapters/filesystem_map_repository.h"
#include "tests/maps/temp_folder.h"

namespace {

TEST(LocalMaps, OnlyAnInstalledCopyHasAPersonalFolder) {
    TempFolder folder;
    ::setenv("APPDATA", (folder / "user").c_str(), 1);
    const auto program = folder / "program";
    std::filesystem::create_directories(program);
    EXPECT_TRUE(infra::adapters::PersonalMapsFolder(program).empty());

    TempFolder::Write(program / "sq.version", {'1'});
    const auto personal = infra::adapters::PersonalMapsFolder(program);
    EXPECT_EQ(personal, folder / "user" / "zelmoran" / "maps");

    // Saves under the shipped folder land in the personal one; others stay where they point.
    const infra::adapters::FilesystemMapRepository maps(personal);
    // The leading "maps/" is dropped and the extension added, so "maps/mine" becomes "mine.zmmap"
    // directly inside the personal folder.
    EXPECT_EQ(maps.NormalizePath("maps/mine"), personal / "mine.zmmap");
    EXPECT_EQ(maps.NormalizePath("/elsewhere/x.svg"), "/elsewhere/x.svg");
    ::unsetenv("APPDATA");
}

}  // namespace

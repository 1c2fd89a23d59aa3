/*
 * Runs CheckPortableMap on map files written to a temporary folder and checks both its return
 * value, 0 for playable and 1 for refused, and what it prints.
 */
#include "server/portable_map_check.h"

#include <gtest/gtest.h>

#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace {

using app::server_internal::CheckPortableMap;

TEST(PortableMapCheck, TileSpawnsCountAndMissingSpawnsFail) {
    zm_test::TempDir dir;
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "good.zmmap", true));
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "nospawn.zmmap", false));
    // Both streams are captured over all five calls and compared whole, so the order of the calls
    // matters. Three calls fail but the error text has two lines: one refusal prints nothing.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckPortableMap(dir.path() / "good.zmmap", false), 0);
    EXPECT_EQ(CheckPortableMap(dir.path() / "good", false), 0) << "the extension is completed";
    EXPECT_EQ(CheckPortableMap(dir.path() / "good", true), 1) << "the identity reads the exact path";
    EXPECT_EQ(CheckPortableMap(dir.path() / "nospawn.zmmap", false), 1);
    EXPECT_EQ(CheckPortableMap(dir.path() / "missing.zmmap", false), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Playable portable map OK.\nPlayable portable map OK.\n");
    EXPECT_EQ(err,
              "Map needs a spawn and a valid portable package.\n"
              "Map invalid or exceeds resource limits.\n");
}

}  // namespace

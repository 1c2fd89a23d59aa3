/*
 * Runs the texture generator twice as a separate process and compares the files byte for byte,
 * between the runs and with the source tree, so a generator change without newly committed
 * textures fails here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/build_paths.h"

namespace brazier_test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string. Two missing files would therefore compare
// equal, which the minimum size below rules out.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two runs into empty folders write the same flame and fuel, and those are the committed files.
TEST(BrazierAssets, TheGeneratorWritesTheSameTexturesEveryRun) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path base = fs::temp_directory_path() / ("zm_brazier_assets_" + std::to_string(::getpid()));
    for (const char* run : {"a", "b"}) {
        fs::create_directories(base / run);
        const std::string command =
            std::string(ZM_BINARY_DIR) + "/tools/make_brazier_assets " + (base / run).string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const char* name : {"flame.png", "fuel.png"}) {
        const fs::path relative = fs::path("assets/effects/brazier-v9") / name;
        const std::string a = ReadBytes(base / "a" / relative);
        EXPECT_GT(a.size(), 1000u) << name;
        EXPECT_TRUE(a == ReadBytes(base / "b" / relative)) << name;
        EXPECT_TRUE(a == ReadBytes(fs::path(ZM_SOURCE_DIR) / relative)) << name << " as committed";
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace brazier_test

// The generated moss texture: the same bytes on every run, and a picture the
// moss shader can repeat at world scale.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "raylib_core/raylib.h"
#include "tests/build_paths.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mean channel difference between column (or row) a and b of an RGBA8 image.
double LineDifference(const Image& image, int a, int b, bool columns) {
    const auto* px = static_cast<const unsigned char*>(image.data);
    const int n = columns ? image.height : image.width;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const size_t pa = columns ? (static_cast<size_t>(i) * image.width + a) : (static_cast<size_t>(a) * image.width + i);
        const size_t pb = columns ? (static_cast<size_t>(i) * image.width + b) : (static_cast<size_t>(b) * image.width + i);
        for (int c = 0; c < 4; ++c) sum += std::abs(static_cast<int>(px[pa * 4 + c]) - static_cast<int>(px[pb * 4 + c]));
    }
    return sum / (4.0 * n);
}

}  // namespace

TEST(MossTexture, TheGeneratorWritesTheSameTilingPictureEveryRun) {
    const fs::path base = fs::temp_directory_path() / ("zm_moss_texture_" + std::to_string(::getpid()));
    for (const char* run : {"a", "b"}) {
        fs::create_directories(base / run);
        const std::string command =
            std::string(ZM_BINARY_DIR) + "/tools/make_vegetation_moss " + (base / run).string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const fs::path relative = "assets/vegetation/moss-cushions-v2.png";
    const std::string a = ReadBytes(base / "a" / relative);
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == ReadBytes(base / "b" / relative));

    Image image = LoadImage((base / "a" / relative).string().c_str());
    fs::remove_all(base);
    ASSERT_NE(image.data, nullptr);
    ASSERT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 1024);

    // Partial alpha: thinner between the tufts, never fully clear.
    int lowest = 255, highest = 0;
    const auto* px = static_cast<const unsigned char*>(image.data);
    for (size_t i = 0; i < size_t{1024} * 1024; ++i) {
        lowest = std::min<int>(lowest, px[i * 4 + 3]);
        highest = std::max<int>(highest, px[i * 4 + 3]);
    }
    EXPECT_GT(lowest, 0);
    EXPECT_LT(lowest, 200);
    EXPECT_GT(highest, 240);

    // Across the wrap the picture changes no more than between neighbours inside it.
    for (const bool columns : {true, false}) {
        double inside = 0.0;
        for (int i = 0; i < 1023; i += 31) inside += LineDifference(image, i, i + 1, columns);
        inside /= 34.0;
        EXPECT_LT(LineDifference(image, 1023, 0, columns), 1.5 * inside) << (columns ? "columns" : "rows");
    }
    UnloadImage(image);
}

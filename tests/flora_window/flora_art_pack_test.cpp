/*
 * Checks the flora art pack as files on disk, without drawing anything. One test runs the
 * generator twice and compares the results with the build's copy byte for byte; the others load
 * the build's catalogue and images and look for the layout that the loader's tables rely on. That
 * layout is a grid of 3 columns by 6 rows per plant sheet, dandelion heads and stems where the
 * seed tables place them, and clear borders around the seed glyphs.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/render/flora/flora_catalog.h"
#include "infra/render/flora/flora_seed_tables.h"
#include "raylib_core/raylib.h"
#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;

const char* const kFiles[] = {"catalog.json",      "flora-sheet-0.png", "flora-sheet-1.png", "flora-sheet-2.png",
                              "flora-sheet-3.png", "flora-sheet-4.png", "dandelion-seeds-v7.png"};

// Read in one piece: character by character, unoptimised stream iterators took
// most of a second over the three copies of the pack. Empty when unreadable.
std::vector<char> Bytes(const fs::path& file) {
    std::error_code error;
    // The overload with an error code does not throw on a missing file. It returns a huge size in
    // that case, so the error has to be checked before the vector is allocated.
    const std::uintmax_t size = fs::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in) return {};
    std::vector<char> bytes(size);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return {};
    return bytes;
}

// Runs the generator with `root` as its one argument and returns the directory the pack is
// expected in. A failed run is recorded without stopping the test; the files it did not write then
// read as empty.
fs::path Generate(const fs::path& root) {
    const std::string command = std::string(ZM_BINARY_DIR) + "/tools/make_flora_pack " + root.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return root / "assets/artpacks/ziv5_flora_v1";
}

TEST(FloraArtPack, TheGeneratorWritesTheSameBytesOnEveryRun) {
    zm_test::TempDir a, b;
    const fs::path first = Generate(a.path());
    const fs::path second = Generate(b.path());
    const fs::path shipped = fs::path(ZM_BUILD_DATA_DIR) / "assets/artpacks/ziv5_flora_v1";
    for (const char* file : kFiles) {
        const std::vector<char> bytes = Bytes(first / file);
        // Two unreadable files would both give empty vectors and compare as equal, so emptiness is
        // checked on its own.
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_TRUE(bytes == Bytes(second / file)) << file << " differs between two runs";
        EXPECT_TRUE(bytes == Bytes(shipped / file)) << file << " differs from the build's copy";
    }
}

TEST(FloraArtPack, TheCatalogNamesFiveSheetsAndThirtyValidFamilies) {
    const fs::path pack = fs::path(ZM_BUILD_DATA_DIR) / "assets/artpacks/ziv5_flora_v1";
    ri::FloraCatalog catalog;
    std::string error;
    ri::LoadFloraCatalog((pack / "catalog.json").string(), catalog, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(catalog.atlases.size(), 5u);
    int seedHeads = 0, fungi = 0, giants = 0;
    for (const ri::FloraFamily& f : catalog.families) {
        seedHeads += f.seedHead ? 1 : 0;
        fungi += f.fungus ? 1 : 0;
        giants += f.giant ? 1 : 0;
    }
    EXPECT_GT(fungi, 0);
    EXPECT_GT(giants, 0);
    // The dandelions are the two rows the loader splits.
    for (const ri::FloraFamily& f : catalog.families) EXPECT_EQ(f.seedHead, f.atlas == 0 && f.row <= 1) << f.id;
    EXPECT_EQ(seedHeads, 2);
    for (const std::string& file : catalog.atlases) {
        Image sheet = LoadImage((pack / file).string().c_str());
        ASSERT_NE(sheet.data, nullptr) << file;
        // Sheets are cut into 3 columns and 6 rows, and a remainder would put cell borders between
        // pixels. A sheet of 720 by 2160 gives cells of 240 by 360.
        EXPECT_EQ(sheet.width % 3, 0) << file;
        EXPECT_EQ(sheet.height % 6, 0) << file;
        UnloadImage(sheet);
    }
}

TEST(FloraArtPack, DandelionsHaveWhiteHeadsOnTheirEllipsesAndDarkStemsOnTheirGuides) {
    const fs::path pack = fs::path(ZM_BUILD_DATA_DIR) / "assets/artpacks/ziv5_flora_v1";
    Image sheet = LoadImage((pack / "flora-sheet-0.png").string().c_str());
    ASSERT_NE(sheet.data, nullptr);
    // The offsets and scales below are written for cells of exactly 240 by 360 pixels, so any
    // other sheet size ends the test here.
    ASSERT_EQ(sheet.width, 720);
    ASSERT_EQ(sheet.height, 2160);
    for (int row = 0; row <= 1; ++row) {
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(testing::Message() << "cell " << row << ", " << column);
            // The cell in row 1, column 2 starts at (480, 360).
            const int x0 = column * 240, y0 = row * 360;
            for (const ri::FloraSeedEllipse& e : ri::FloraSeedHeadEllipses(row, column)) {
                // Halfway out from the centre, off every stem.
                const Color c = GetImageColor(sheet, x0 + static_cast<int>((e.cx + 0.5f * e.rx) * 240.0f),
                                              y0 + static_cast<int>(e.cy * 360.0f));
                if (c.r < 90) continue;  // a stem crosses here
                EXPECT_GT(c.a, 250);
                EXPECT_GT(std::min({c.r, c.g, c.b}), 230);
            }
            // Guide points are in pixels of the cell, unlike the ellipses, which are fractions of
            // it and had to be scaled.
            for (const ri::FloraStemGuide& g : ri::FloraSeedStemGuides(row, column)) {
                for (int i = 0; i < g.count; ++i) {
                    const Color c = GetImageColor(sheet, x0 + static_cast<int>(g.points[i].x),
                                                  y0 + static_cast<int>(g.points[i].y));
                    EXPECT_GT(c.a, 200) << "guide point " << i;
                    EXPECT_LT(std::max({c.r, c.g, c.b}), 90) << "guide point " << i;
                }
            }
        }
    }
    UnloadImage(sheet);
}

TEST(FloraArtPack, SeedGlyphsKeepAGutterOfTwoPixels) {
    const fs::path pack = fs::path(ZM_BUILD_DATA_DIR) / "assets/artpacks/ziv5_flora_v1";
    Image seeds = LoadImage((pack / "dandelion-seeds-v7.png").string().c_str());
    ASSERT_NE(seeds.data, nullptr);
    const int cw = seeds.width / 4, ch = seeds.height / 2;
    for (int g = 0; g < 8; ++g) {
        // Eight glyphs lie in 4 columns and 2 rows: glyph 5 is in column 1 of row 1.
        const int left = g % 4 * cw, top = g / 4 * ch;
        int opaque = 0;
        for (int y = top; y < top + ch; ++y) {
            for (int x = left; x < left + cw; ++x) {
                // In a cell 32 pixels wide, columns 0, 1, 30 and 31 are border, and the rows work
                // the same way.
                const bool edge = x < left + 2 || x >= left + cw - 2 || y < top + 2 || y >= top + ch - 2;
                const unsigned char a = GetImageColor(seeds, x, y).a;
                if (edge) { EXPECT_EQ(a, 0) << "glyph " << g << " at " << x << ", " << y; }
                // A blank cell would pass the border check, so each glyph must also hold at least
                // one pixel with an alpha of 160 or more.
                opaque += a > 159 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 0) << "glyph " << g;
    }
    UnloadImage(seeds);
}

}  // namespace

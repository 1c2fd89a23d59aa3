// The generated botanical accents' sheet: the same bytes on every run, each
// plant inside its palette cell with its root on the pivot (standing plants
// above it, trails below), and a tile with accents baked from it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "infra/render/vegetation/botanical_accents.h"
#include "infra/render/vegetation/gl/vegetation_bake.h"
#include "tests/build_paths.h"
#include "tests/vegetation_gl/vegetation_gl_fixture.h"

namespace {

using namespace vegetation_gl;

// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error, so callers have to check the size themselves.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool with its standard output discarded and reports success only for exit status 0. The
// sheet is then expected at ri::kAccentTexturePath below the given root.
bool RunGenerator(const fs::path& root) {
    const std::string command =
        std::string(ZM_BINARY_DIR) + "/tools/make_vegetation_accents " + root.string() + " > /dev/null";
    return std::system(command.c_str()) == 0;
}

// Expects four bytes a pixel with alpha last, and coordinates inside the image. In a sheet 1536
// wide, pixel (2, 1) has its alpha at (1536 + 2) * 4 + 3 = 6155.
int Alpha(const Image& image, int x, int y) {
    return static_cast<const unsigned char*>(image.data)[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
}

// Opaque pixels in the box [x0, x1) x [y0, y1).
int Opaque(const Image& image, int x0, int y0, int x1, int y1) {
    // The box is clipped to the image, so callers may pass one that reaches past an edge, and an
    // empty box counts zero.
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) n += Alpha(image, x, y) > 128 ? 1 : 0;
    }
    return n;
}

TEST(AccentSheet, TheGeneratorDrawsEachPlantInItsCellFromItsPivot) {
    const fs::path base = fs::temp_directory_path() / ("zm_accent_sheet_" + std::to_string(::getpid()));
    ASSERT_TRUE(RunGenerator(base / "a"));
    ASSERT_TRUE(RunGenerator(base / "b"));
    const fs::path relative = ri::kAccentTexturePath;
    const std::string a = ReadBytes(base / "a" / relative);
    // The size is checked before the comparison because two unreadable files would both give empty
    // strings and compare equal.
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == ReadBytes(base / "b" / relative));

    Image image = LoadImage((base / "a" / relative).string().c_str());
    // The image is already decoded in memory, so the folder can go now. The ASSERTs that follow
    // leave the test when they fail and would skip a later removal.
    fs::remove_all(base);
    ASSERT_NE(image.data, nullptr);
    ASSERT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(image.width, 1536);
    EXPECT_EQ(image.height, 1024);

    // Nothing outside the cells.
    int outside = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool inside = false;
            for (const ri::AccentSprite& sprite : ri::AccentPalette()) {
                const Rectangle& r = sprite.rectangle;
                // The ranges are half open, so a pixel on a cell's right or bottom edge no longer
                // belongs to it. Outside the cells even the faintest alpha counts, whereas Opaque
                // needs more than 128.
                inside = inside || (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height);
            }
            if (!inside && Alpha(image, x, y) != 0) ++outside;
        }
    }
    EXPECT_EQ(outside, 0);

    for (size_t cell = 0; cell < ri::AccentPalette().size(); ++cell) {
        SCOPED_TRACE(ri::AccentPalette()[cell].name);
        const ri::AccentSprite& sprite = ri::AccentPalette()[cell];
        const int px = static_cast<int>(sprite.pivot.x), py = static_cast<int>(sprite.pivot.y);
        EXPECT_GT(Opaque(image, px - 4, py - 4, px + 5, py + 5), 0) << "the root on the pivot";
        // The counts leave out the rows within 12 of the pivot, so the root's own pixels do not
        // count as growth in the wrong direction.
        const int above = Opaque(image, static_cast<int>(sprite.rectangle.x), static_cast<int>(sprite.rectangle.y),
                                 static_cast<int>(sprite.rectangle.x + sprite.rectangle.width), py - 12);
        const int below = Opaque(image, static_cast<int>(sprite.rectangle.x), py + 12,
                                 static_cast<int>(sprite.rectangle.x + sprite.rectangle.width),
                                 static_cast<int>(sprite.rectangle.y + sprite.rectangle.height));
        // Palette entries from 6 on are the hanging ones. The bake test below places its accents
        // by the same split, so both must change if the palette's order does.
        if (cell >= 6) {
            EXPECT_GT(below, 2000) << "a trail hangs from its root";
            EXPECT_EQ(above, 0);
        } else {
            EXPECT_GT(above, 2000) << "a standing plant grows up from its root";
            // A few pixels under the root are allowed, up to a tenth of the plant: 3000 pixels
            // above permit fewer than 300 below.
            EXPECT_LT(below, above / 10);
        }
    }
    UnloadImage(image);
}

class AccentSheetBake : public VegetationWindow {};

TEST_F(AccentSheetBake, ATileWithEveryAccentBakesFromTheGeneratedSheet) {
    // The sheet path is relative, so the generator writes below the working directory, where the
    // bake looks for it.
    ASSERT_TRUE(RunGenerator(fs::current_path()));
    ri::VegetationCacheState& cache = NewCache(PlainRules(), 512, 128);
    ri::Tile tile = StaticTile({0, 0, 200, 60});
    for (uint32_t kind = 0; kind < 8; ++kind) {
        ri::BotanicalAccent accent;
        accent.layer = 2;
        accent.kind = kind;
        // Roots stand 24 units apart, from 12 to 180 in a tile 200 wide. Standing plants have
        // their root near the bottom and hanging ones near the top, so both grow into the tile.
        accent.position = {12.0f + 24.0f * static_cast<float>(kind), kind >= 6 ? 8.0f : 50.0f};
        accent.width = 20;
        accent.height = 20;
        accent.flipped = kind % 2 == 1;
        accent.rootBurial = 3;
        cache.accents.push_back(accent);
        // Tiles refer to accents by their index in the cache. Here the index equals the kind,
        // because the accents are added in order of kind.
        tile.accents.push_back(kind);
    }
    AddTile(std::move(tile));
    ri::AdvanceVegetationCache(state, visual, Frozen);
    ASSERT_TRUE(cache.ready);
    ASSERT_FALSE(cache.fallback) << cache.error;
    Image page = LoadImageFromTexture(cache.atlases[0].target.texture);
    for (uint32_t kind = 0; kind < 8; ++kind) {
        // Leaves above a standing root, below a hanging one, in the accent's own greens.
        const int x = 1 + 12 + 24 * static_cast<int>(kind);
        int green = 0;
        for (int dy = 1; dy < 16; ++dy) {
            for (int dx = -8; dx <= 8; ++dx) {
                const int y = kind >= 6 ? 1 + 8 + dy : 1 + 50 - dy;
                const Color c = PageTexel(page, x + dx, y);
                // Out of 17 x 15 = 255 samples more than 10 must be clearly green, which leaves
                // room for thin leaves and gaps.
                green += c.a > 100 && c.g > c.r && c.g > c.b ? 1 : 0;
            }
        }
        EXPECT_GT(green, 10) << "kind " << kind;
    }
    UnloadImage(page);
}

}  // namespace

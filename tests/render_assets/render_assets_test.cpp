// The generated images, the UI font's code points, SVG rasterisation and the
// asset generators, without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infra/render/assets/assets.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/assets/svg_loader.h"
#include "tests/build_paths.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

namespace fs = std::filesystem;
using zm_atlas_test::TempFolder;

// The image is 96 pixels wide, an even number, so its centre lies between pixels 47 and 48. The
// four pixels around it are equally far away and must share one alpha. The corners, at about 67
// pixels, lie beyond the 48 pixel reach and clamp to 0.
TEST(RenderAssetsImages, GlowIsBrightestAtTheCentreAndClearAtTheCorners) {
    Image glow = infra::render_internal::MakeGlowImage();
    ASSERT_EQ(glow.width, 96);
    ASSERT_EQ(glow.height, 96);
    ASSERT_EQ(glow.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // d = 0.707 from the centre: t = 0.98527, t^2 x 255 = 247.5 -> 247.
    for (int y : {47, 48}) {
        for (int x : {47, 48}) {
            const Color c = GetImageColor(glow, x, y);
            EXPECT_EQ(c.a, 247);
            EXPECT_EQ(c.r, 255);
        }
    }
    for (int y : {0, 95}) {
        for (int x : {0, 95}) EXPECT_EQ(GetImageColor(glow, x, y).a, 0);
    }
    EXPECT_EQ(GetImageColor(glow, 0, 48).a, 0);  // d = 47.5: t^2 x 255 = 0.03
    UnloadImage(glow);
}

// The edge value ties the curve to its ceiling: 120 x 0.4508^2 = 24.4, stored as 24. At the
// corners d is about 1.41, t is held at 1 and the full 120 comes out.
TEST(RenderAssetsImages, VignetteDarkensOnlyTowardsTheCorners) {
    Image vignette = infra::render_internal::MakeVignetteImage();
    ASSERT_EQ(vignette.width, 512);
    ASSERT_EQ(vignette.height, 512);
    EXPECT_EQ(GetImageColor(vignette, 256, 256).a, 0);
    EXPECT_EQ(GetImageColor(vignette, 256, 60).a, 0);  // d = 0.76 -> t = 0.02 -> 0
    for (int y : {0, 511}) {
        for (int x : {0, 511}) {
            const Color c = GetImageColor(vignette, x, y);
            EXPECT_EQ(c.a, 120);
            EXPECT_EQ(c.r, 0);
        }
    }
    // On the left edge's middle: u = -0.998, d = 0.998, t = 0.4508 -> 24.
    EXPECT_EQ(GetImageColor(vignette, 0, 256).a, 24);
    UnloadImage(vignette);
}

// The checked indices are the ends of the blocks: 32 to 126 gives 95 points (0 to 94), 160 to 255
// gives 96 (95 to 190), and 12 single ones follow, 95 + 96 + 12 = 203.
TEST(RenderAssetsFont, TwoHundredAndThreeCodePoints) {
    ASSERT_EQ(infra::render_internal::UiFontCodepointCount(), 203);
    const int* points = infra::render_internal::UiFontCodepoints();
    EXPECT_EQ(points[0], 32);
    EXPECT_EQ(points[94], 126);
    EXPECT_EQ(points[95], 160);
    EXPECT_EQ(points[190], 255);
    EXPECT_EQ(points[191], 338);
    EXPECT_EQ(points[202], 8364);
}

// The code points of a UTF-8 text.
std::vector<int> CodePoints(const std::string& text) {
    std::vector<int> points;
    for (std::size_t i = 0; i < text.size();) {
        // The cast matters where char is signed: a byte from 0x80 up would be negative and pass
        // for a one-byte character.
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 A9, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 233.
        int point = length == 1 ? lead : lead & (0x7F >> length);
        // The bound on i + k keeps a sequence cut off at the end of the text from reading past it.
        // Otherwise the input has to be well-formed UTF-8, which the JSON parser enforces for the
        // catalog.
        for (int k = 1; k < length && i + k < text.size(); ++k) point = (point << 6) | (text[i + k] & 0x3F);
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// A letter the faces were not built with draws as a blank box, so every text
// of the catalog, in every language, must keep to both faces' code points.
TEST(RenderAssetsFont, EveryCatalogTextKeepsToTheCodePointsOfBothFaces) {
    namespace ri = infra::render_internal;
    const std::set<int> ui(ri::UiFontCodepoints(), ri::UiFontCodepoints() + ri::UiFontCodepointCount());
    const std::set<int> menu(ri::MenuFaceCodepoints(), ri::MenuFaceCodepoints() + ri::MenuFaceCodepointCount());
    std::ifstream in(std::string(ZM_SOURCE_DIR) + "/application/client/i18n/catalog.json", std::ios::binary);
    const nlohmann::json catalog = nlohmann::json::parse(in);
    // An empty catalog would pass the loops below without checking one letter.
    ASSERT_GT(catalog.size(), 1000u);
    for (const auto& [key, texts] : catalog.items()) {
        for (const nlohmann::json& text : texts) {
            for (const int point : CodePoints(text.get<std::string>())) {
                // A line break is a control character below 32, where the UI face's points begin,
                // so it would fail the check.
                if (point == '\n') continue;
                EXPECT_TRUE(ui.contains(point) && menu.contains(point))
                    << "U+" << std::hex << point << " in \"" << text.get<std::string>() << "\" (" << key << ")";
            }
        }
    }
}

TEST(RenderAssetsSvg, DrawingKeepsItsAspectAnchoredTopLeft) {
    TempFolder folder;
    const std::string path = folder.path() + "/wide.svg";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the rasteriser opens it.
    std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                           "<rect width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>";
    Image image = infra::render_internal::RasterizeSvg(path.c_str(), 32, 32);
    ASSERT_NE(image.data, nullptr);
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 32);
    // Scale 0.32: the drawing covers 32 x 16.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Color c = GetImageColor(image, x, y);
            // The smaller ratio wins: 32 / 100 = 0.32 against 32 / 50 = 0.64. Rows 0 to 15 hold
            // the drawing and the rest stay transparent.
            if (y < 16) {
                ASSERT_EQ(c.a, 255) << x << "," << y;
                ASSERT_EQ(c.r, 255);
                ASSERT_EQ(c.g, 0);
            } else {
                ASSERT_EQ(c.a, 0) << x << "," << y;
            }
        }
    }
    UnloadImage(image);

    // Half-covered pixels come back with straight alpha.
    const std::string soft = folder.path() + "/soft.svg";
    std::ofstream(soft) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                           "<rect width=\"4\" height=\"4\" fill=\"#4080c0\" fill-opacity=\"0.5\"/></svg>";
    image = infra::render_internal::RasterizeSvg(soft.c_str(), 4, 4);
    ASSERT_NE(image.data, nullptr);
    const Color c = GetImageColor(image, 1, 1);
    EXPECT_NEAR(c.a, 128, 1);
    // Premultiplied red would be near 0x20, far outside the tolerance of 2. The tolerance absorbs
    // the rounding of 127.5 and of dividing the alpha back out.
    EXPECT_NEAR(c.r, 0x40, 2);
    EXPECT_NEAR(c.g, 0x80, 2);
    EXPECT_NEAR(c.b, 0xc0, 2);
    UnloadImage(image);
}

TEST(RenderAssetsSvg, UnreadableFilesGiveNoImage) {
    TempFolder folder;
    const std::string broken = folder.path() + "/broken.svg";
    std::ofstream(broken) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"";
    for (const std::string& path : {broken, folder.path() + "/missing.svg"}) {
        Image image = infra::render_internal::RasterizeSvg(path.c_str(), 16, 16);
        EXPECT_EQ(image.data, nullptr) << path;
    }
    EXPECT_EQ(infra::render_internal::RasterizeSvg(broken.c_str(), 0, 16).data, nullptr);
}

// Binary mode keeps line endings as they are on disk. A file that can't be opened reads as an
// empty string, so callers check that it exists first.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generators, run into an empty folder, write exactly the committed files.
TEST(RenderAssetsGenerators, RegeneratedFilesMatchTheCommittedOnes) {
    TempFolder folder;
    for (const char* tool : {"make_robot_atlas", "make_render_assets", "make_tutorial_art"}) {
        const std::string command = std::string(ZM_BINARY_DIR) + "/tools/" + tool + " " + folder.path();
        // A generator that fails ends the test here, as its leftover files would only add
        // misleading differences.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file()) continue;
        // The generators mirror the source tree below the folder they are given, so the relative
        // path alone finds the committed counterpart.
        const fs::path relative = fs::relative(entry.path(), folder.path());
        const fs::path committed = fs::path(ZM_SOURCE_DIR) / relative;
        ASSERT_TRUE(fs::exists(committed)) << relative;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
        EXPECT_TRUE(ReadBytes(entry.path()) == ReadBytes(committed)) << relative;
        ++files;
    }
    // Atlas and description, ten frames, two icons, the logo, ten SVG files, twelve emotes,
    // five chapter pictures and the course picture.
    EXPECT_EQ(files, 43);
}

}  // namespace

// The menu icons' catalogue and rasteriser, the menu faces' code points, the
// framebuffer scale, the brazier flicker and fire geometry, and the menu art
// generators, headless over files in a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/assets/menu_icons.h"
#include "infra/render/brazier/brazier_fire.h"
#include "infra/render/brazier/brazier_light.h"
#include "infra/render/terrain/vector_map_state.h"
#include "tests/build_paths.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;

// Checks the menu's rules without opening a window: icon lookup, placement and rasterising, face
// code points, framebuffer scale, and the brazier's gains and fire geometry. Icon tests write
// small SVG documents into an IconFolder and hand the resulting paths to the rasteriser, so the
// folder must outlive those calls. Brazier tests build anchors, lights and cameras in memory and
// compare the results with hand-computed edges. The last test works on real files: it runs the
// generator tools into an empty folder and compares their output byte for byte with the source
// tree.
class IconFolder {
public:
    IconFolder() {
        // The process id and the test's name keep runs and tests that overlap in time in separate
        // folders. current_test_info() is null outside a running test, so a folder has to be
        // created inside a test body.
        path_ = fs::temp_directory_path() / ("zm_menu_icons_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path_);
    }
    ~IconFolder() { fs::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = (path_ / name).string();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned. Binary mode keeps the length exact, which the size
        // limit cases need.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    fs::path path_;
};

std::string Svg(const std::string& size, const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size + ">" + body + "</svg>";
}

// A document of exactly `bytes` bytes: a filled square padded with a comment.
std::string SvgOfLength(size_t bytes) {
    const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                             "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" fill=\"#fff\"/><!--";
    const std::string tail = "--></svg>";
    // The padding is whatever head and tail leave over. The subtraction is unsigned, so bytes must
    // be at least the length of both together.
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

TEST(MenuIconsRules, TheCatalogueEndsAtIconThirtyOneAndPlayAgainSharesPlay) {
    EXPECT_STREQ(ri::MenuIconPath(0), "assets/ui/menu/icons/play.svg");
    EXPECT_STREQ(ri::MenuIconPath(18), "assets/ui/menu/icons/play.svg");
    EXPECT_STREQ(ri::MenuIconPath(31), "assets/ui/menu/icons/panels-top-left.svg");
    EXPECT_EQ(ri::MenuIconPath(32), nullptr);
    // The cast turns -1 into 4294967295, the largest index a caller could pass.
    EXPECT_EQ(ri::MenuIconPath(static_cast<uint32_t>(-1)), nullptr);
    EXPECT_EQ(ri::MenuIconSourceIndex(18), 0u);
    EXPECT_EQ(ri::MenuIconSourceIndex(17), 17u);
    EXPECT_EQ(ri::MenuIconSourceIndex(0), 0u);
}

TEST(MenuIconsRules, AWideDrawingIsScaledToFitAndCentredVertically) {
    // The smaller ratio wins: 128 / 300 = 0.4267 against 128 / 100 = 1.28. The drawing becomes 128
    // x 42.67, and half of the 85.33 rows left over puts it at y = 42.67.
    const ri::MenuIconPlacement wide = ri::PlaceMenuIcon(300.0, 100.0, 128);
    EXPECT_NEAR(wide.scale, 0.4267, 1e-4);
    EXPECT_NEAR(wide.x, 0.0, 1e-9);
    EXPECT_NEAR(wide.y, 42.67, 0.01);
    // Here the height decides: 96 / 48 = 2 against 96 / 24 = 4. The drawing is then 48 wide, which
    // leaves (96 - 48) / 2 = 24 on each side.
    const ri::MenuIconPlacement tall = ri::PlaceMenuIcon(24.0, 48.0, 96);
    EXPECT_DOUBLE_EQ(tall.scale, 2.0);
    EXPECT_DOUBLE_EQ(tall.x, 24.0);
}

TEST(MenuIconsRules, ARasterisedIconIsWhiteWithTheShapesCoverageCentred) {
    IconFolder folder;
    // A 300 x 100 drawing filled end to end: at 128 it covers rows 42.67 to 85.33.
    const std::string path = folder.Write("wide.svg", Svg("width=\"300\" height=\"100\"",
                                                         "<rect width=\"300\" height=\"100\" fill=\"#3a7\"/>"));
    Image image = ri::RasterizeMenuIcon(path.c_str(), 128);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(image.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const auto* px = static_cast<const unsigned char*>(image.data);
    // Pixels are four bytes each in rows of 128, with alpha in the fourth byte.
    auto alpha = [&](int x, int y) { return px[(y * 128 + x) * 4 + 3]; };
    // Colour must be white even where alpha is 0, and the green of the fill must be gone: the
    // shape lives in alpha alone.
    for (int i = 0; i < 128 * 128; ++i) {
        ASSERT_EQ(px[i * 4 + 0], 255);
        ASSERT_EQ(px[i * 4 + 1], 255);
        ASSERT_EQ(px[i * 4 + 2], 255);
    }
    EXPECT_EQ(alpha(64, 20), 0);
    EXPECT_EQ(alpha(64, 64), 255);
    EXPECT_EQ(alpha(0, 64), 255);
    EXPECT_EQ(alpha(64, 110), 0);
    // Row 42 spans 42 to 43 and the shape starts at 42.67, so about a third of it is covered and
    // alpha lies between the two extremes.
    EXPECT_GT(alpha(64, 42), 0);  // the partly covered first row
    EXPECT_LT(alpha(64, 42), 255);
    UnloadImage(image);
}

TEST(MenuIconsRules, FilesOutsideTheLimitsGiveNoImage) {
    IconFolder folder;
    const std::string square = Svg("width=\"24\" height=\"24\"", "<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\"/>");
    const std::string good = folder.Write("good.svg", square);
    struct Case {
        const char* what;
        std::string path;
        int size;
        bool made;
    };
    // Limits are tried from both sides: sizes 7 and 8, 512 and 513, and lengths 262144 (256 x
    // 1024) and 262145. The missing file's path is that of a written file with a suffix added, so
    // its folder does exist.
    const std::vector<Case> cases = {
        {"size 8", good, 8, true},
        {"size 512", good, 512, true},
        {"size 7", good, 7, false},
        {"size 513", good, 513, false},
        {"no path", std::string(), 128, false},
        {"missing file", folder.Write("x", "") + ".none", 128, false},
        {"empty file", folder.Write("empty.svg", ""), 128, false},
        {"256 KiB exactly", folder.Write("limit.svg", SvgOfLength(262144)), 64, true},
        {"one byte more", folder.Write("over.svg", SvgOfLength(262145)), 64, false},
        {"not SVG", folder.Write("text.svg", "plain words"), 128, false},
        {"no size", folder.Write("nosize.svg", Svg("", "<rect width=\"5\" height=\"5\"/>")), 128, false},
        {"too large", folder.Write("huge.svg", Svg("width=\"2000000\" height=\"10\"", "<rect width=\"5\" height=\"5\"/>")),
         128, false},
        {"nothing drawn", folder.Write("clear.svg", Svg("width=\"24\" height=\"24\"",
                                                        "<rect width=\"24\" height=\"24\" fill-opacity=\"0\"/>")),
         128, false},
    };
    for (const Case& c : cases) {
        // An empty path in the table stands for a null pointer, which is passed on as such.
        Image image = ri::RasterizeMenuIcon(c.path.empty() ? nullptr : c.path.c_str(), c.size);
        EXPECT_EQ(image.data != nullptr, c.made) << c.what;
        if (image.data != nullptr) {
            EXPECT_EQ(image.width, c.size) << c.what;
            UnloadImage(image);
        }
    }
}

TEST(MenuAssetsRules, TheMenuFacesCarry236CodePointsInTheirOrder) {
    ASSERT_EQ(ri::MenuFaceCodepointCount(), 236);
    const int* points = ri::MenuFaceCodepoints();
    EXPECT_EQ(points[0], 32);
    // Entry 0 is 32 and entry 223 is 255 = 32 + 223, as in an unbroken run of codes. The 12
    // entries after it make up the 236.
    EXPECT_EQ(points[223], 255);
    const std::vector<int> extras(points + 224, points + 236);
    EXPECT_EQ(extras, (std::vector<int>{8212, 8217, 8230, 339, 338, 8226, 8216, 8211, 376, 8220, 8221, 8364}));
}

TEST(MenuAssetsRules, TheFramebufferScaleIsTheLargerRatioOrOne) {
    struct Case {
        int sw, sh, rw, rh;
        float scale;
    };
    // The third case has unequal ratios, 1500 / 1000 = 1.5 and 1000 / 500 = 2, and the larger one
    // is expected. A zero in either the window size or the framebuffer size gives 1.
    const Case cases[] = {
        {1280, 720, 2560, 1440, 2.0f}, {1280, 720, 1280, 720, 1.0f}, {1000, 500, 1500, 1000, 2.0f},
        {0, 720, 2560, 1440, 1.0f},    {1280, 0, 2560, 1440, 1.0f},  {1280, 720, 0, 0, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ri::MenuFramebufferScaleOf(c.sw, c.sh, c.rw, c.rh), c.scale) << c.sw << "x" << c.sh;
    }
}

TEST(MenuAssetsRules, TheBrazierFlickerStaysWithinItsBoundsAndIsOneForNoTime) {
    EXPECT_EQ(ri::BrazierFlickerGain(NAN), 1.0f);
    EXPECT_EQ(ri::BrazierFlickerGain(INFINITY), 1.0f);
    // Both start outside the range being checked, so the first sample replaces them.
    float low = 2.0f, high = 0.0f;
    // Covers times from -52 to just under 52, negative ones included.
    for (int i = -4000; i < 4000; ++i) {
        const float g = ri::BrazierFlickerGain(static_cast<float>(i) * 0.013f);
        low = std::min(low, g);
        high = std::max(high, g);
    }
    EXPECT_GE(low, 0.85f);
    EXPECT_LE(high, 1.13f);
    // The bounds alone would also accept a constant gain, so the samples must reach below 0.95 and
    // above 1.03 too.
    EXPECT_LT(low, 0.95f) << "it flickers";
    EXPECT_GT(high, 1.03f);
    // Continuous: no jump between close times.
    for (float t = 0.0f; t < 20.0f; t += 0.05f) {
        EXPECT_LT(std::fabs(ri::BrazierFlickerGain(t + 0.001f) - ri::BrazierFlickerGain(t)), 0.01f) << t;
    }
}

TEST(MenuAssetsRules, GainsAreOneWithoutAnchorsAndTheFrameGainWithThem) {
    // No brazierScene is set on this state, and the setter and the readers must still work on it.
    ri::MapVisualRenderState none;
    ri::SetBrazierFrameTime(none, 3.0f);
    EXPECT_EQ(ri::BrazierFrameLightGain(none), 1.0f);
    EXPECT_TRUE(ri::BrazierAnchorsView(none).empty());
    EXPECT_FALSE(ri::ReadBrazierFireResourceStats(none).ready);

    ri::MapVisualRenderState state;
    state.brazierScene = std::make_shared<ri::BrazierSceneState>();
    // A stored gain that differs from 1 shows that the reader looks at the anchors first: with
    // none, 0.9 is ignored.
    state.brazierScene->frameLightGain = 0.9f;
    EXPECT_EQ(ri::BrazierFrameLightGain(state), 1.0f) << "no anchors";
    ri::BrazierAnchor anchor;
    anchor.hearthPoint = {100.0f, 50.0f};
    anchor.lightRadius = 96.0f;
    anchor.receiverLayerId = 7;
    state.brazierScene->anchors.push_back(anchor);
    // Setting the time replaces the stored 0.9 by the flicker gain for 2.5.
    ri::SetBrazierFrameTime(state, 2.5f);
    const float g = ri::BrazierFlickerGain(2.5f);
    EXPECT_EQ(ri::BrazierFrameLightGain(state), g);

    // The light copies the anchor's position and radius and uses the brazier's colour. From here
    // on, just its type and layer vary.
    application::MapLight light;
    light.position = {100.0f, 50.0f};
    light.radius = 96.0f;
    light.color = ri::kBrazierLightColor;
    light.type = application::MapLightType::Halo;
    EXPECT_EQ(ri::BrazierNativeLightGain(state, light), g);
    light.layer = 7;
    EXPECT_EQ(ri::BrazierNativeLightGain(state, light), g) << "on the receiver layer";
    light.type = application::MapLightType::Relief;
    EXPECT_EQ(ri::BrazierNativeLightGain(state, light), 1.0f) << "type 0 on the receiver layer";
    light.layer = 3;
    EXPECT_EQ(ri::BrazierNativeLightGain(state, light), 1.0f) << "another layer";

    Camera2D camera{};
    camera.zoom = 1.0f;
    EXPECT_EQ(ri::BrazierViewLightGain(state, camera, 640, 360), g);
    // With zoom 1 and no offset, the hearth is at 100 - (-1000) = 1100 on screen, and its radius
    // of 96 reaches back to 1004, still beyond 640.
    camera.target = {-1000.0f, 0.0f};  // the hearth 1100 pixels right of a 640-wide screen
    EXPECT_EQ(ri::BrazierViewLightGain(state, camera, 640, 360), 1.0f);
    // The target is -636, so the hearth is at 736 and the circle's left edge at 736 - 96 = 640.
    // Touching counts as visible.
    camera.target = {-(640.0f + 96.0f - 100.0f), 0.0f};  // the light circle just touches the right edge
    EXPECT_EQ(ri::BrazierViewLightGain(state, camera, 640, 360), g);
}

TEST(MenuAssetsRules, AFireTouchingTheViewsEdgeIsDrawnAndFragmentsNeedATime) {
    ri::BrazierAnchor a;
    a.flameWidth = 78.0f;
    a.flameHeight = 76.0f;
    a.baseDepth = 4.0f;
    // Horizontal extent -78..78; vertical -(max(164.1, 110.2) + 6)..10.
    EXPECT_TRUE(ri::detail::BrazierFireVisible(a, Rectangle{78.0f, 0.0f, 50.0f, 50.0f}));
    // Half a pixel further right than the touching case, the view no longer meets the fire.
    EXPECT_FALSE(ri::detail::BrazierFireVisible(a, Rectangle{78.5f, 0.0f, 50.0f, 50.0f}));
    EXPECT_TRUE(ri::detail::BrazierFireVisible(a, Rectangle{0.0f, 10.0f, 50.0f, 50.0f}));
    // This view ends at -300 + 129 = -171, just above the fire's top at -(164.1 + 6) = -170.1.
    EXPECT_FALSE(ri::detail::BrazierFireVisible(a, Rectangle{0.0f, -300.0f, 50.0f, 129.0f}));

    ri::detail::BrazierFragment f;
    EXPECT_FALSE(ri::detail::ResolveBrazierFragment(a, 0, NAN, f));
    // The fragments are not in step: at time 0 their ages differ.
    int drawn = 0;
    std::vector<float> tops;
    for (int i = 0; i < ri::kBrazierFragmentCount; ++i) {
        // A fragment may have nothing to draw at a given time, and f is read just for those that
        // resolve.
        if (!ri::detail::ResolveBrazierFragment(a, i, 0.0f, f)) continue;
        ++drawn;
        tops.push_back(f.quad.y);
        EXPECT_EQ(f.color.r, 255);
        EXPECT_LE(f.quad.y, 0.0f);
    }
    EXPECT_GT(drawn, 32);
    std::sort(tops.begin(), tops.end());
    // If the fragments moved in step, their tops would lie close together. Sorting makes the
    // spread the last top minus the first.
    EXPECT_GT(tops.back() - tops.front(), 40.0f);
}

// Reads the whole file without translating line ends. A file that can't be opened gives an empty
// string, so the caller checks first that the committed file exists.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The menu art and icon generators, run into an empty folder, write exactly the committed files.
TEST(MenuAssetsGenerators, RegeneratedArtworkAndIconsMatchTheCommittedFiles) {
    const fs::path folder = fs::temp_directory_path() / ("zm_menu_art_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const char* tool : {"make_menu_art", "make_menu_icons", "make_brazier_assets"}) {
        // The tools come from the build folder and take the output folder as their argument.
        // Normal output is dropped, while errors still reach the test's log.
        const std::string command = std::string(ZM_BINARY_DIR) + "/tools/" + tool + " " + folder.string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), folder);
        // A generated file's path below the temporary folder is also its path below the source
        // folder, so the tools must reproduce the repository's layout.
        const fs::path committed = fs::path(ZM_SOURCE_DIR) / relative;
        ASSERT_TRUE(fs::exists(committed)) << relative;
        // Comparing inside EXPECT_TRUE makes a failure print the file's name and not the bytes of
        // two pictures.
        EXPECT_TRUE(ReadBytes(entry.path()) == ReadBytes(committed)) << relative;
        ++files;
    }
    fs::remove_all(folder);
    // Six pictures and 31 icons.
    EXPECT_EQ(files, 37);
}

}  // namespace

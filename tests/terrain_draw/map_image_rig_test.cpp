#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infra/render/terrain/map_image.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::MapImage;

constexpr uint32_t kTreeChecksum = 3141592653u;

std::vector<std::string>& Warnings() {
    static std::vector<std::string> lines;
    return lines;
}

void RecordWarning(int level, const char* text, va_list args) {
    if (level < LOG_WARNING) return;
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), text, args);
    Warnings().push_back(buffer);
}

std::string RigRule(const char* asset, const char* texture, uint32_t checksum) {
    return std::string(R"({"asset": ")") + asset + R"(", "motion": "leaf-rig", "rig": {"texture": ")" + texture +
           R"(", "atlasSize": [32, 16], "sourceChecksum": )" + std::to_string(checksum) +
           R"(, "pieces": [{"sourceRect": [0, 0, 32, 16], "leaf": true}]}})";
}

// The living-world rules are read once per process, from the file the
// environment names, and rig paths are relative to the working folder: the
// suite runs in a folder of its own with rules and rig atlases written here.
class MapImagesLeafRig : public TerrainWindowTest {
public:
    static void SetUpTestSuite() {
        folder() = std::filesystem::temp_directory_path() / ("zm_leaf_rig_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder() / "assets" / "environment");
        auto write = [](const std::string& name, int w, int h) {
            Image image = GenImageColor(w, h, GREEN);
            ExportImage(image, (folder() / "assets" / "environment" / name).string().c_str());
            UnloadImage(image);
        };
        write("rig.png", 32, 16);
        write("small.png", 8, 8);
        std::ofstream(folder() / "assets" / "environment" / "broken.png") << "not a picture";
        std::ofstream(folder() / "living-world.json")
            << R"({"schema": 1, "assetWind": [)" << RigRule("tree", "assets/environment/rig.png", kTreeChecksum) << ","
            << RigRule("other", "assets/environment/rig.png", kTreeChecksum + 1) << ","
            << RigRule("gone", "assets/environment/none.png", kTreeChecksum) << ","
            << RigRule("small", "assets/environment/small.png", kTreeChecksum) << ","
            << RigRule("broken", "assets/environment/broken.png", kTreeChecksum) << "]}";
        previous() = std::filesystem::current_path();
        setenv("ZELMORAN_LIVING_WORLD_RULES", (folder() / "living-world.json").string().c_str(), 1);
        std::filesystem::current_path(folder());
    }

    static void TearDownTestSuite() {
        std::filesystem::current_path(previous());
        unsetenv("ZELMORAN_LIVING_WORLD_RULES");
        std::filesystem::remove_all(folder());
    }

private:
    static std::filesystem::path& folder() {
        static std::filesystem::path path;
        return path;
    }
    static std::filesystem::path& previous() {
        static std::filesystem::path path;
        return path;
    }
};

// A rule made for these very bytes brings its atlas, which stands without
// the asset's own decode or recorded size; any other rule leaves the asset's
// picture, with one warning when the rule applies but its atlas is unusable.
TEST_F(MapImagesLeafRig, AMatchingRigReplacesThePictureAndAnUnusableOneWarnsAndFallsBack) {
    struct Case {
        const char* asset;
        uint32_t checksum;
        int width;
        int warnings;  // of the rig's own
    };
    const Case cases[] = {
        {"tree", kTreeChecksum, 32, 0},
        {"other", kTreeChecksum, 16, 0},  // the rule is for other bytes
        {"gone", kTreeChecksum, 16, 1},
        {"small", kTreeChecksum, 16, 1},
        {"broken", kTreeChecksum, 16, 1},
    };
    for (const Case& c : cases) {
        application::MapVisual visual;
        application::MapAsset asset = render_fixtures::ImageAsset(c.asset, 16, 8, RED);
        asset.crc = c.checksum;
        if (c.width == 32) asset.height = 9;  // the rig's atlas needs no recorded size
        visual.assets.push_back(asset);
        auto& images = state.visualState;
        const int decodes = images.imageDecodes;
        Warnings().clear();
        SetTraceLogCallback(&RecordWarning);
        const Texture2D texture = MapImage(images, visual, c.asset);
        SetTraceLogCallback(nullptr);
        ASSERT_NE(texture.id, 0u) << c.asset;
        EXPECT_EQ(texture.width, c.width) << c.asset;
        EXPECT_EQ(images.imageDecodes - decodes, c.width == 32 ? 0 : 1) << c.asset;
        EXPECT_EQ(std::count(Warnings().begin(), Warnings().end(),
                             "SAKURA: leaf rig unavailable; original portable tree retained"),
                  static_cast<std::ptrdiff_t>(c.warnings))
            << c.asset;
        Image pixels = LoadImageFromTexture(texture);
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(pixels, 1, 1), c.width == 32 ? GREEN : RED, 0)) << c.asset;
        UnloadImage(pixels);
    }
}

}  // namespace
}  // namespace terrain_draw

#pragma once

// A real window under a private Xvfb with a temporary game folder as the
// working directory and content cache, and small hand-made vegetation caches:
// tiles of solid sprites, accents and pages sized for the case at hand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "tests/raylib/display.h"

namespace vegetation_gl {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;

// Rules with everything a case does not switch on turned off; one texel per world unit.
inline ri::VegetationRules PlainRules() {
    ri::VegetationRules rules;
    rules.texelsPerWorldUnit = 1.0f;
    rules.contact.outlineEnabled = false;
    rules.contact.contactShadows = false;
    return rules;
}

// A PNG of one colour as a map image asset.
inline application::MapAsset SolidAsset(const std::string& id, int width, int height, Color colour) {
    application::MapAsset asset;
    asset.id = id;
    asset.name = id;
    asset.category = "ZIV5 - Vegetation";
    asset.width = static_cast<uint32_t>(width);
    asset.height = static_cast<uint32_t>(height);
    Image image = GenImageColor(width, height, colour);
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    UnloadImage(image);
    asset.data = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    return asset;
}

inline application::MapDecor Sprite(const std::string& asset, float cx, float cy, float w, float h,
                                    uint32_t layer = 2) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = asset;
    decor.position = {cx, cy};
    decor.size = {w, h};
    return decor;
}

// A static tile over `world` (whole texels at one texel a unit) in page `page` at `atlas`.
inline ri::Tile StaticTile(Rectangle world, Vector2 atlas = {0.0f, 0.0f}, uint32_t page = 0, uint32_t layer = 2) {
    ri::Tile tile;
    tile.layer = layer;
    tile.world = world;
    tile.atlasPosition = atlas;
    tile.atlasPage = page;
    tile.texelWidth = static_cast<int32_t>(world.width);
    tile.texelHeight = static_cast<int32_t>(world.height);
    return tile;
}

// A page texel in top-down rows: render targets are read back bottom-up.
inline Color PageTexel(const Image& image, int x, int y) { return zm_test::PixelAt(image, x, image.height - 1 - y); }

class VegetationWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        folder_ = fs::temp_directory_path() /
                  ("zm_veg_gl_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "game" / "assets" / "vegetation");
        previous_ = fs::current_path();
        fs::current_path(folder_ / "game");
        setenv("LOCALAPPDATA", (folder_ / "local").c_str(), 1);
    }
    void TearDown() override {
        state.vegetationCache.reset();
        std::error_code ec;
        fs::current_path(previous_, ec);
        unsetenv("LOCALAPPDATA");
        fs::remove_all(folder_, ec);
        WindowTest::TearDown();
    }

    // A cache not yet baked, with one page of the given size.
    ri::VegetationCacheState& NewCache(const ri::VegetationRules& rules, int pageWidth = 64, int pageHeight = 64) {
        auto cache = std::make_shared<ri::VegetationCacheState>();
        cache->rules = rules;
        cache->texelsPerWorldUnit = rules.texelsPerWorldUnit;
        cache->ready = false;
        cache->atlases.resize(1);
        cache->atlases[0].width = pageWidth;
        cache->atlases[0].height = pageHeight;
        cache->cachedLayers = {2};
        state.vegetationCache = cache;
        return *cache;
    }
    void AddTile(ri::Tile tile) {
        state.vegetationCache->tiles.push_back(std::move(tile));
        state.vegetationCache->tileCount = static_cast<uint32_t>(state.vegetationCache->tiles.size());
    }
    fs::path ReportPath() const {
        return folder_ / "local" / "zelmoran" / "cache" / "diagnostics" / "vegetation-latest.json";
    }
    static double Frozen() { return 0.0; }

    fs::path folder_;
    fs::path previous_;
    application::MapVisual visual;
    ri::MapVisualRenderState state;
};

}  // namespace vegetation_gl

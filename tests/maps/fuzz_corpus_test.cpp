// The fuzz seeds are made by the map savers. This test checks that the
// committed seeds still read; with ZM_WRITE_FUZZ_CORPUS set it rewrites them
// from the current savers first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "infra/maps/image_size.h"
#include "infra/maps/map_container.h"
#include "infra/maps/map_files.h"
#include "tests/build_paths.h"
#include "tests/maps/image_fixtures.h"
#include "tests/maps/map_fixtures.h"
#include "tests/maps/temp_folder.h"
#include "tests/maps/visual_fixtures.h"

namespace {

using application::MapDocument;

std::map<std::string, std::vector<uint8_t>> MapSeeds() {
    std::map<std::string, std::vector<uint8_t>> seeds;
    auto save = [&](const std::string& name, const MapDocument& doc) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(infra::SerializeMap(doc, bytes)) << name;
        seeds[name] = bytes;
    };
    MapDocument tiles;
    tiles.map.width = 12;
    tiles.map.height = 6;
    tiles.map.tiles.assign(72, core::MapTile{});
    tiles.map.SetTile(1, 1, core::TileType::Solid, 0);
    tiles.map.SetTile(2, 1, core::TileType::NoHook, 0);
    tiles.map.SetTile(3, 4, core::TileType::TeleIn, 2);
    tiles.map.SetTile(8, 4, core::TileType::TeleOut, 2);
    tiles.map.SetTile(5, 5, core::TileType::Spawn, 0);
    save("tiles-small", tiles);
    save("tiles-default", MapDocument{});

    MapDocument vectors = map_fixtures::VectorDocument();
    application::ShapeAppearance look;
    look.fillColor = 0x80A0C0FFu;
    vectors.AddShape(map_fixtures::Box(0, 0, 96, 32), look);
    vectors.AddShape(map_fixtures::Circle(9, 400, 300, 60), {});
    core::MapShape tele = map_fixtures::Box(200, 0, 32, 32, 4);
    tele.flags = 1;
    vectors.AddShape(tele, {});
    save("vector", vectors);
    MapDocument regions = vectors;
    regions.AddShape(map_fixtures::Frame(600, 600), {});
    save("regions", regions);
    MapDocument world = regions;
    world.map.world = true;
    save("world", world);

    // Container framing around a plain map; its package is a few filler bytes.
    std::vector<uint8_t> container;
    EXPECT_TRUE(infra::AppendMapContainer(seeds["vector"], {0, 0, 0, 0, 0, 0, 0, 0}, container));
    seeds["container-framing"] = container;
    // A container that uses every section of the visual package.
    save("container-full", visual_fixtures::FullDocument());
    return seeds;
}

std::map<std::string, std::vector<uint8_t>> ImageSeeds() {
    return {{"png", test_images::MakePng()},
            {"png-interlaced", test_images::MakePng({.width = 3, .height = 5, .interlace = 1})},
            {"jpeg", test_images::MakeJpeg(64, 48)},
            {"jpeg-progressive", test_images::MakeJpeg(7, 9, 0xC2, false)}};
}

void WriteOrCompare(const std::filesystem::path& folder,
                    const std::map<std::string, std::vector<uint8_t>>& seeds) {
    if (std::getenv("ZM_WRITE_FUZZ_CORPUS")) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : seeds) TempFolder::Write(folder / name, bytes);
    }
    for (const auto& [name, bytes] : seeds) {
        EXPECT_EQ(TempFolder::Read(folder / name), bytes) << "stale seed " << name
                                                          << "; rerun with ZM_WRITE_FUZZ_CORPUS=1";
    }
}

const std::filesystem::path kCorpus = std::filesystem::path(ZM_SOURCE_DIR) / "tests" / "fuzz" / "corpus";

TEST(FuzzCorpus, MapSeedsComeFromTheSaversAndRead) {
    const auto seeds = MapSeeds();
    WriteOrCompare(kCorpus / "map_file", seeds);
    for (const auto& [name, bytes] : seeds) {
        infra::MapContainerParts parts;
        if (infra::SplitMapContainer(bytes.data(), bytes.size(), parts)) {
            MapDocument inner;
            EXPECT_TRUE(infra::DeserializeMap(inner, parts.inner, parts.innerSize)) << name;
            MapDocument whole;
            // The framing seed's package is filler; every other container loads.
            EXPECT_EQ(infra::DeserializeMap(whole, bytes.data(), bytes.size()), name != "container-framing")
                << name;
        } else {
            MapDocument doc;
            EXPECT_TRUE(infra::DeserializeMap(doc, bytes.data(), bytes.size())) << name;
        }
    }
}

TEST(FuzzCorpus, ImageSeedsAreValidHeaders) {
    const auto seeds = ImageSeeds();
    WriteOrCompare(kCorpus / "map_image_header", seeds);
    for (const auto& [name, bytes] : seeds) {
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_TRUE(infra::ImageSize(bytes, w, h)) << name;
    }
}

}  // namespace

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
#include "infra/maps/svg_map_import.h"
#include "tests/build_paths.h"
#include "tests/maps/image_fixtures.h"
#include "tests/maps/map_fixtures.h"
#include "tests/maps/temp_folder.h"
#include "tests/maps/visual_fixtures.h"

namespace {

using application::MapDocument;

// Declared ahead because MapSeeds calls both before their definitions.
MapDocument LargeArena();
MapDocument LargeTiles();

// Builds each map seed in memory, keyed by its file name. The bytes are compared with committed
// files, so the documents must come out the same on every run: nothing random and nothing that
// depends on the machine.
std::map<std::string, std::vector<uint8_t>> MapSeeds() {
    std::map<std::string, std::vector<uint8_t>> seeds;
    // A failed save is reported under the seed's name but does not stop the function, so the
    // remaining seeds are still built.
    auto save = [&](const std::string& name, const MapDocument& doc) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(infra::SerializeMap(doc, bytes)) << name;
        seeds[name] = bytes;
    };
    MapDocument tiles;
    tiles.map.width = 12;
    tiles.map.height = 6;
    // 72 is 12 × 6; the tile list has to match the width and height set above.
    tiles.map.tiles.assign(72, core::MapTile{});
    tiles.map.SetTile(1, 1, core::TileType::Solid, 0);
    tiles.map.SetTile(2, 1, core::TileType::NoHook, 0);
    // Both teleporter tiles carry the number 2, so the way in has a matching way out.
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
    // Each document starts as a copy of the one before: this one adds a frame to the vector
    // shapes, and the next differs from it only in the world flag. A change to an early shape
    // therefore makes several seeds stale at once.
    MapDocument regions = vectors;
    regions.AddShape(map_fixtures::Frame(600, 600), {});
    save("regions", regions);
    MapDocument world = regions;
    world.map.world = true;
    save("world", world);

    // Container framing around a plain map; its package is a few filler bytes.
    std::vector<uint8_t> container;
    // Needs the vector seed to be saved already; looking up a missing name here would quietly
    // insert an empty map.
    EXPECT_TRUE(infra::AppendMapContainer(seeds["vector"], {0, 0, 0, 0, 0, 0, 0, 0}, container));
    seeds["container-framing"] = container;
    // A container that uses every section of the visual package.
    save("container-full", visual_fixtures::FullDocument());
    save("arena-large", LargeArena());
    save("tiles-large", LargeTiles());
    return seeds;
}

// Seeds the size of the maps players make (tens of kilobytes), so that the
// fuzzer spends its time on whole maps and not only on headers.
MapDocument LargeArena() {
    MapDocument arena = map_fixtures::VectorDocument();
    arena.AddShape(map_fixtures::Box(0, 15000, 16000, 600), {});
    // 96 shapes on a grid of 12 columns and 8 rows. The last one, i = 95, lands at x = 400 + 11 ×
    // 1250 = 14150 and y = 800 + 7 × 1700 = 12700, still clear of the box at y = 15000.
    for (int i = 0; i < 96; ++i) {
        const float x = 400.0f + static_cast<float>(i % 12) * 1250.0f;
        const float y = 800.0f + static_cast<float>(i / 12) * 1700.0f;
        application::ShapeAppearance look;
        // Gives each shape its own colour. The step ends in a zero byte, so the lowest byte stays
        // FF: i = 1 gives 0x414A53FF. Even at i = 95 the sum fits in 32 bits.
        look.fillColor = 0x404850FFu + static_cast<uint32_t>(i) * 0x01020300u;
        // Every third shape is a box, which makes 32 boxes and 64 circles.
        if (i % 3 == 0) {
            arena.AddShape(map_fixtures::Box(x, y, 300.0f + static_cast<float>(i % 5) * 90.0f, 48, i % 2 ? 1 : 2),
                           look);
        } else {
            // Between 20 and 59 sides; i = 1 gives 27. The varying counts and sizes keep the
            // outlines from being copies of one another.
            const size_t sides = 20 + static_cast<size_t>(i * 7) % 40;
            arena.AddShape(map_fixtures::Circle(sides, x, y, 90.0f + static_cast<float>(i * 13 % 60)), look);
        }
    }
    core::MapShape tele = map_fixtures::Box(200, 14000, 64, 64, 4);
    tele.flags = 1;
    arena.AddShape(tele, {});
    arena.AddShape(map_fixtures::Frame(8000, 7000), {});
    return arena;
}

MapDocument LargeTiles() {
    MapDocument tiles;
    tiles.map.width = 320;
    tiles.map.height = 160;
    // One tile for each of the 320 × 160 = 51200 cells. The cast comes first so that the product
    // is computed as size_t.
    tiles.map.tiles.assign(static_cast<size_t>(tiles.map.width) * tiles.map.height, core::MapTile{});
    // Floors, ledges and pillars in a pattern that no run-length can fold away.
    for (int y = 0; y < tiles.map.height; ++y) {
        for (int x = 0; x < tiles.map.width; ++x) {
            // A value from 0 to 16 that looks irregular but is the same on every run. For x = 3, y
            // = 9 it is (21 + 117 + 5) % 17 = 7; row 9 is a multiple of 9 and 7 is below 9, so the
            // tile becomes solid.
            const int cell = (x * 7 + y * 13 + (x * y) % 11) % 17;
            // The bottom three rows are solid throughout. This case is tested first, so where a
            // row is a multiple of both 5 and 9, such as 45, a cell of 3 becomes Solid and not
            // NoHook.
            if (y >= tiles.map.height - 3 || (y % 9 == 0 && cell < 9)) {
                tiles.map.SetTile(x, y, core::TileType::Solid, 0);
            } else if (cell == 3 && y % 5 == 0) {
                tiles.map.SetTile(x, y, core::TileType::NoHook, 0);
            }
        }
    }
    // Placed after the loops, so that the pattern cannot overwrite these four tiles.
    tiles.map.SetTile(10, 100, core::TileType::Spawn, 0);
    tiles.map.SetTile(300, 140, core::TileType::Spawn, 0);
    tiles.map.SetTile(40, 60, core::TileType::TeleIn, 1);
    tiles.map.SetTile(200, 20, core::TileType::TeleOut, 1);
    return tiles;
}

// An arena drawn as an editor saves it: groups, transforms and curved paths.
std::string LargeSvg() {
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"2000\" viewBox=\"0 0 4000 2000\">\n"
        "  <rect id=\"solid-floor\" x=\"0\" y=\"1900\" width=\"4000\" height=\"100\" fill=\"#303840\"/>\n";
    for (int group = 0; group < 8; ++group) {
        // Spreads the groups over the drawing: group 4 moves to x = 4 × 480 + 40 = 1960 and y =
        // 200 + 1 × 500 = 700. The red part rises to 180 at most, within the range of a colour.
        svg += "  <g id=\"solid-block-" + std::to_string(group) + "\" transform=\"translate(" +
               std::to_string(group * 480 + 40) + " " + std::to_string(200 + group % 3 * 500) + ")\" fill=\"rgb(" +
               std::to_string(40 + group * 20) + ", 60, 90)\">\n";
        for (int i = 0; i < 14; ++i) {
            const int x = (i % 4) * 110;
            const int y = (i / 4) * 120;
            // One closed outline that mixes absolute and relative commands. The curves reach (x +
            // 80, y + 80), the relative arc goes 60 to the left, and the smooth curve returns to
            // (x, y). Paths 0, 5 and 10 of a group are named nohook, the others solid; group and
            // path number keep the ids unique.
            svg += "    <path id=\"" + std::string(i % 5 == 0 ? "nohook" : "solid") + "-" + std::to_string(group) + "-" +
                   std::to_string(i) + "\" d=\"M" + std::to_string(x) + " " + std::to_string(y) + " C" +
                   std::to_string(x + 30) + " " + std::to_string(y - 20) + " " + std::to_string(x + 60) + " " +
                   std::to_string(y - 20) + " " + std::to_string(x + 90) + " " + std::to_string(y) + " Q" +
                   std::to_string(x + 100) + " " + std::to_string(y + 40) + " " + std::to_string(x + 80) + " " +
                   std::to_string(y + 80) + " a30 20 0 0 1 -60 0 S" + std::to_string(x - 10) + " " +
                   std::to_string(y + 40) + " " + std::to_string(x) + " " + std::to_string(y) + "Z\"/>\n";
        }
        // The centre lies above the group's origin, but the smallest shift down is 200, so it
        // stays inside the drawing at y = 140. The fill comes from a style here, not from an
        // attribute as on the group.
        svg += "    <circle id=\"decor-" + std::to_string(group) + "\" cx=\"200\" cy=\"-60\" r=\"24\" " +
               "style=\"fill:#8ac; fill-opacity:0.6\"/>\n  </g>\n";
    }
    svg += "  <circle id=\"telein-1\" cx=\"300\" cy=\"1800\" r=\"40\"/>\n"
           "  <ellipse id=\"teleout-1\" cx=\"3700\" cy=\"300\" rx=\"50\" ry=\"30\" transform=\"rotate(20 3700 300)\"/>\n"
           "  <rect id=\"spawn-red\" x=\"100\" y=\"1800\" width=\"32\" height=\"32\"/>\n"
           "  <rect id=\"spawn-blue\" x=\"3860\" y=\"1800\" width=\"32\" height=\"32\"/>\n"
           "</svg>\n";
    return svg;
}

// Two variants of each format, with widths that differ from the heights.
std::map<std::string, std::vector<uint8_t>> ImageSeeds() {
    return {{"png", test_images::MakePng()},
            {"png-interlaced", test_images::MakePng({.width = 3, .height = 5, .interlace = 1})},
            {"jpeg", test_images::MakeJpeg(64, 48)},
            {"jpeg-progressive", test_images::MakeJpeg(7, 9, 0xC2, false)}};
}

// Shared by the tests below. The comparison runs in both modes, so a rewriting run also reads back
// what it wrote. Only the given names are visited: after renaming a seed, the old file has to be
// deleted by hand.
void WriteOrCompare(const std::filesystem::path& folder,
                    const std::map<std::string, std::vector<uint8_t>>& seeds) {
    // Setting the variable is enough, whatever its value, even an empty one.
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
        // Sorts the seeds by their bytes and not by name: what splits as a container is checked in
        // two ways, the rest is loaded directly.
        if (infra::SplitMapContainer(bytes.data(), bytes.size(), parts)) {
            MapDocument inner;
            // The map inside must load by itself, even when the package beside it is unusable.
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

TEST(FuzzCorpus, LargeSeedsAreTensOfKilobytesAndLoad) {
    const auto seeds = MapSeeds();
    for (const char* name : {"arena-large", "tiles-large"}) {
        // The lower bound catches a generator that shrinks and leaves the fuzzer with small maps
        // only.
        EXPECT_GE(seeds.at(name).size(), 10000u) << name;
    }
    const std::string svg = LargeSvg();
    // Must come before the load below, which reads the file from the corpus folder and not the
    // string built here.
    WriteOrCompare(kCorpus / "svg_map", {{"arena-large.svg", std::vector<uint8_t>(svg.begin(), svg.end())}});
    EXPECT_GE(svg.size(), 10000u);
    MapDocument doc;
    std::string error;
    ASSERT_TRUE(infra::LoadSvgMap(doc, kCorpus / "svg_map" / "arena-large.svg", error)) << error;
    // The drawing holds 8 × 14 = 112 paths, so an importer that dropped the curved ones would fall
    // short of 100.
    EXPECT_GT(doc.map.shapes.size(), 100u);
}

TEST(FuzzCorpus, ImageSeedsAreValidHeaders) {
    const auto seeds = ImageSeeds();
    WriteOrCompare(kCorpus / "map_image_header", seeds);
    for (const auto& [name, bytes] : seeds) {
        uint32_t w = 0;
        uint32_t h = 0;
        // Checks only that a size can be read from the header; the width and height themselves are
        // not compared.
        EXPECT_TRUE(infra::ImageSize(bytes, w, h)) << name;
    }
}

}  // namespace

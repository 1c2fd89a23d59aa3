// Hook surfaces (moss field, foliage sprites, the rules file) and cave acoustics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/audio/sound/cave_acoustics.h"
#include "infra/audio/sound/hook_surfaces.h"
#include "infra/render/moss_supports.h"
#include "test_images.h"
#include "tests/core/sim_fixtures.h"

namespace {

using infra::audio_detail::HookSurfaceHasVegetation;
using infra::audio_detail::ParseSurfaceRules;
using infra::audio_detail::SurfaceRules;

// ---- Rules file ----

bool SameRules(const SurfaceRules& a, const SurfaceRules& b) {
    // A field left out of this comparison goes unnoticed by each default check below, so a new
    // rule field has to be added here too. Exact float comparison is enough because a fallback
    // result should carry the very same default values.
    return a.enabled == b.enabled && a.natural == b.natural && a.replaceLegacyPlants == b.replaceLegacyPlants &&
           a.seed == b.seed && a.mossSpreadWorld == b.mossSpreadWorld && a.mossPatchWorld == b.mossPatchWorld;
}

// Falling back is all or nothing. A seed of 9 that would be readable on its own must be dropped
// when mossPatchWorld beside it is out of range, so a half-applied rules file can't come about.
TEST(HookAudioRules, AnyFaultInTheRulesFileGivesEveryDefault) {
    const SurfaceRules defaults;
    // The faults cover numbers out of range, a wrong JSON type, a cut-off object and a root that
    // is not an object. Seed 4294967296 is one more than a 32-bit unsigned value holds, while the
    // accepted text below uses the largest one that fits. Schema 7 is refused and schema 6 is
    // read.
    const char* faulty[] = {
        R"({"schema": 2, "seed": 7, "natural": false, "mossSpreadWorld": 70})",
        R"({"mossSpreadWorld": 7.5})",
        R"({"mossPatchWorld": 241, "seed": 9})",
        R"({"schema": 7, "seed": 9})",
        R"({"schema": 0})",
        R"({"schema": "1"})",
        R"({"enabled": "yes", "seed": 9})",
        R"({"seed": -1})",
        R"({"seed": 4294967296})",
        R"({"seed": 1.5})",
        R"({"seed": 9,)",
        R"([1, 2])",
        "",
    };
    for (const char* text : faulty) {
        EXPECT_TRUE(SameRules(ParseSurfaceRules(text), defaults)) << text;
    }
    // An unknown key, here "other" with an array as its value, does not count as a fault. The two
    // moss sizes are whole numbers that a float holds exactly, so they can be compared without a
    // tolerance.
    const SurfaceRules read = ParseSurfaceRules(
        R"({"schema": 6, "enabled": true, "natural": false, "replaceLegacyPlants": true, "seed": 4294967295,
            "mossSpreadWorld": 64, "mossPatchWorld": 24, "other": [1]})");
    EXPECT_FALSE(read.natural);
    EXPECT_TRUE(read.replaceLegacyPlants);
    // 4294967295 would not survive a detour through a signed 32-bit integer or a float, so this
    // also pins the width of the type the seed is read with.
    EXPECT_EQ(read.seed, 4294967295u);
    EXPECT_EQ(read.mossSpreadWorld, 64.0f);
    EXPECT_EQ(read.mossPatchWorld, 24.0f);
    // Missing keys are no fault either: each keeps its default, and an empty object ends up equal
    // to a default-made rule set.
    EXPECT_TRUE(SameRules(ParseSurfaceRules("{}"), defaults));
}

// ---- Cave acoustics ----

// Solid everywhere but a horizontal tunnel of `rows` tile rows starting at row 10.
core::GameMap Tunnel(int rows) {
    core::GameMap map;
    map.width = 40;
    map.height = 40;
    // Tiles are stored row by row, so the tile at column x, row y has the index x + y * 40. The
    // loop below then carves the tunnel by putting default tiles back.
    map.tiles.assign(40 * 40, core::MapTile{1, 0});
    // With 32-unit tiles, 4 rows open y 320 to 448 and 8 rows open y 320 to 576. More than 30 rows
    // would index past the 40-row map.
    for (int y = 10; y < 10 + rows; ++y) {
        for (int x = 0; x < 40; ++x) map.tiles[static_cast<size_t>(x + y * 40)] = core::MapTile{};
    }
    return map;
}

// A gap of 128 units counts as fully enclosed and one of 256 as half. Places where no gap can be
// measured give 0 instead of an error.
TEST(CaveAcoustics, EnclosureFollowsTheGapAboveAndBelow) {
    const core::GameMap tunnel4 = Tunnel(4);  // 128 units high
    const core::GameMap tunnel8 = Tunnel(8);  // 256 units high
    const core::GameMap open = simtest::FloorMap();
    struct Case {
        const char* what;
        const core::GameMap* map;
        core::Vec2 p;
        float enclosure;
    };
    // The tunnel points sit halfway up their gap: 384 between 320 and 448, and 448 between 320 and
    // 576. The rock point at y 200 falls in row 6, above the tunnel, and the map is only 40 * 32 =
    // 1280 units wide, far short of 200000.
    const Case cases[] = {
        {"closed 128-unit tunnel", &tunnel4, {640.0f, 384.0f}, 1.0f},
        {"256-unit tunnel", &tunnel8, {640.0f, 448.0f}, 0.5f},
        {"open air above a floor", &open, {300.0f, 300.0f}, 0.0f},
        {"inside rock", &tunnel4, {640.0f, 200.0f}, 0.0f},
        {"not finite", &tunnel4, {NAN, 384.0f}, 0.0f},
        {"beyond the world", &tunnel4, {200000.0f, 384.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        // A NaN result would fail here too, since a NaN difference is never within the tolerance.
        // The NaN position must therefore come out as a real 0.
        EXPECT_NEAR(infra::CaveEnclosure(*c.map, c.p), c.enclosure, 0.02f) << c.what;
    }
    // With no enclosure nothing is sent, even with the second argument at 1. Full enclosure still
    // sends 0.35 when that argument is 0, and half enclosure with it at 1 sends exactly the
    // enclosure, 0.5.
    EXPECT_FLOAT_EQ(infra::CaveReflectionSend(0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(infra::CaveReflectionSend(1.0f, 0.0f), 0.35f);
    EXPECT_FLOAT_EQ(infra::CaveReflectionSend(0.5f, 1.0f), 0.5f);
}

// The 128-unit tunnel above already reaches 1.0, so the narrower gap of 96 units can't explain a
// lower value here. The loss comes from the diagonals: going up 48 units at 45 degrees from (640,
// 400) also moves 48 sideways, to x 592 or 688, outside the roof's 608 to 672.
TEST(CaveAcoustics, OpenUpperDiagonalsHalveTheEnclosure) {
    // A 64-unit roof (x 608..672, y 320..352) over a full floor at y 448.
    core::GameMap roof;
    roof.width = 40;
    roof.height = 40;
    roof.tiles.assign(40 * 40, core::MapTile{});
    // Columns 19 and 20 start at x 608 and 640, which centres the roof over the probe at x 640.
    for (int x = 19; x < 21; ++x) roof.tiles[static_cast<size_t>(x + 10 * 40)] = core::MapTile{1, 0};
    for (int x = 0; x < 40; ++x) roof.tiles[static_cast<size_t>(x + 14 * 40)] = core::MapTile{1, 0};
    // From (640, 400) the gap is 96 units, the lower diagonals meet the floor
    // and the upper ones pass beside the roof.
    EXPECT_NEAR(infra::CaveEnclosure(roof, {640.0f, 400.0f}), 0.5f, 0.01f);
}

// ---- Vegetation ----

using hook_test::Png;

// The IHDR width and height of a PNG, rewritten (the decoder's header reader does not check the CRC).
std::shared_ptr<const std::vector<uint8_t>> Lying(std::shared_ptr<const std::vector<uint8_t>> png, uint32_t w, uint32_t h) {
    // The bytes are copied before they are changed, because the caller's image is shared with
    // other cases that need its true header.
    auto out = std::make_shared<std::vector<uint8_t>>(*png);
    // A PNG has an 8-byte signature, then the 4-byte length and 4-byte name of the IHDR chunk, so
    // the width starts at byte 16 and the height at byte 20, high byte first. A width of 30000 is
    // written as 0, 0, 117, 48. The input must hold at least 24 bytes.
    for (int i = 0; i < 4; ++i) {
        (*out)[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (24 - 8 * i));
        (*out)[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return out;
}

// The declared width and height are separate from the image bytes, so a test can make the two
// disagree.
application::MapVisual FoliageVisual(std::shared_ptr<const std::vector<uint8_t>> image, uint32_t width, uint32_t height) {
    application::MapVisual visual;
    application::MapAsset asset;
    asset.id = "fern";
    asset.name = "fern";
    asset.category = "ZIV5 - Vegetation";
    asset.width = width;
    asset.height = height;
    asset.data = std::move(image);
    visual.assets.push_back(asset);
    application::MapDecor decor;
    decor.layer = 3;  // foreground
    // The decor finds its asset by id. A test that changes the asset's id must change this
    // reference as well, or the sprite no longer points at any asset.
    decor.surface.asset = "fern";
    // The position is the sprite's centre, so with a size of 64 it covers 68 to 132 on both axes.
    decor.position = {100.0f, 100.0f};
    decor.size = {64.0f, 64.0f};
    visual.decor.push_back(decor);
    return visual;
}

TEST(HookAudioSurfaces, FoliageSpritesAreVegetatedWhereTheirImageIsOpaque) {
    const core::GameMap map = simtest::FloorMap();
    struct Case {
        const char* what;
        std::shared_ptr<const std::vector<uint8_t>> image;
        uint32_t width;
        uint32_t height;
        core::Vec2 p;
        bool vegetated;
    };
    const auto opaque = Png(8, 8, 255);
    // Position 140 lies 8 units past the sprite's right edge at 132. In the 4096 case header and
    // declaration agree, so the refusal can't come from a mismatch between them. The last image is
    // 64 equal bytes without a PNG signature.
    const Case cases[] = {
        {"opaque sprite", opaque, 8, 8, {100.0f, 100.0f}, true},
        {"outside the sprite", opaque, 8, 8, {140.0f, 100.0f}, false},
        {"transparent sprite", Png(8, 8, 0), 8, 8, {100.0f, 100.0f}, false},
        {"header larger than declared", Lying(opaque, 30000, 30000), 8, 8, {100.0f, 100.0f}, false},
        {"header smaller than declared", opaque, 16, 16, {100.0f, 100.0f}, false},
        {"declared beyond 2048", Lying(opaque, 4096, 8), 4096, 8, {100.0f, 100.0f}, false},
        {"not an image", std::make_shared<const std::vector<uint8_t>>(64, uint8_t{7}), 8, 8, {100.0f, 100.0f}, false},
    };
    for (const Case& c : cases) {
        const application::MapVisual visual = FoliageVisual(c.image, c.width, c.height);
        EXPECT_EQ(HookSurfaceHasVegetation(map, visual, c.p), c.vegetated) << c.what;
    }

    // Only vegetation assets count, and not on the background plane.
    application::MapVisual rock = FoliageVisual(opaque, 8, 8);
    rock.assets[0].category = "Rocks";
    EXPECT_FALSE(HookSurfaceHasVegetation(map, rock, {100.0f, 100.0f}));
    rock.assets[0].name = "ziv5-growth-ivy";  // a display name alone does not make it vegetation
    EXPECT_FALSE(HookSurfaceHasVegetation(map, rock, {100.0f, 100.0f}));
    // The category is still "Rocks" here, so the id alone is enough to make the asset vegetation,
    // which the display name was not.
    rock.assets[0].id = "ziv5-growth-ivy";
    rock.decor[0].surface.asset = "ziv5-growth-ivy";
    EXPECT_TRUE(HookSurfaceHasVegetation(map, rock, {100.0f, 100.0f}));
    rock.decor[0].layer = 1;
    EXPECT_FALSE(HookSurfaceHasVegetation(map, rock, {100.0f, 100.0f}));
    // Without any decor there is nothing to look up, and the answer is simply no.
    EXPECT_FALSE(HookSurfaceHasVegetation(map, application::MapVisual{}, {100.0f, 100.0f}));
}

// The suite's rules file (tests/hook_audio/living-world.json) gives "fern-top" a
// region over the sprite's upper half, "fern-sides" two regions at its sides and
// "banner" cloth motion.
TEST(HookAudioSurfaces, FoliageWithAWindRuleIsVegetatedOnlyInsideItsRegions) {
    const core::GameMap map = simtest::FloorMap();
    // The group varies to show that a wind rule outranks the category: "fern-top" counts inside
    // its region even as "Rocks", and does not count outside it even as vegetation.
    struct Case {
        const char* asset;
        const char* group;
        bool flipY;
        core::Vec2 p;
        bool vegetated;
    };
    // The 64-unit sprite is centred on (100, 100): v = 0.25 at y 84, 0.75 at y 116; u = 0.1 at x 74.4.
    const Case cases[] = {
        {"fern-top", "Rocks", false, {100.0f, 84.0f}, true},
        {"fern-top", "ZIV5 - Vegetation", false, {100.0f, 116.0f}, false},
        {"fern-top", "Rocks", true, {100.0f, 116.0f}, true},  // flipped, the lower half is the region
        {"fern-sides", "Rocks", false, {74.4f, 100.0f}, true},
        {"fern-sides", "ZIV5 - Vegetation", false, {100.0f, 100.0f}, false},
        {"banner", "ZIV5 - Vegetation", false, {100.0f, 100.0f}, false},
        {"fern", "ZIV5 - Vegetation", false, {100.0f, 116.0f}, true},  // no rule: the whole sprite
    };
    for (const Case& c : cases) {
        application::MapVisual visual = FoliageVisual(Png(8, 8, 255), 8, 8);
        // Id, name and decor reference change together, so both the rule and the asset are found
        // under the same name.
        visual.assets[0].id = c.asset;
        visual.assets[0].name = c.asset;
        visual.assets[0].category = c.group;
        visual.decor[0].surface.asset = c.asset;
        visual.decor[0].flipY = c.flipY;
        EXPECT_EQ(HookSurfaceHasVegetation(map, visual, c.p), c.vegetated) << c.asset << " at " << c.p.x << ", " << c.p.y;
    }
}

// A vector map of one generated-stone block with moss strips along its top edge.
struct MossMap {
    core::GameMap map;
    application::MapVisual visual;

    MossMap() {
        map.tiles.clear();
        map.vectorMode = true;
        map.shapes.push_back(simtest::Box(0.0f, 500.0f, 3000.0f, 700.0f, 1));
        // The shape was pushed straight into the list, so the flag marks the map's index as out of
        // date before the first query.
        map.indexDirty = true;
        application::ShapeAppearance look;
        look.material.kind = 1;
        look.material.enabled = true;
        visual.appearances.push_back(look);
        application::MapAsset moss;
        moss.id = "ziv5-growth-moss-a1";
        moss.name = moss.id;
        moss.category = "ZIV5 - Vegetation";
        visual.assets.push_back(moss);
        // Strips 32 wide at steps of 30 overlap by 2 units, so they form one unbroken line from x
        // -1 to 3001. They carry no image data.
        for (int i = 0; i < 100; ++i) {
            application::MapDecor strip;
            strip.layer = 2;  // the terrain plane
            strip.surface.asset = moss.id;
            strip.position = {15.0f + 30.0f * static_cast<float>(i), 505.0f};
            strip.size = {32.0f, 12.0f};
            visual.decor.push_back(strip);
        }
    }
    // Points just inside the block along the moss line.
    int Vegetated(float depth) const {
        int n = 0;
        // The loop takes 596 samples, from x 10 to 2985, and each hit adds 1. The bound used by
        // the caller below depends on this start, end and step.
        for (float x = 10.0f; x < 2990.0f; x += 5.0f) n += HookSurfaceHasVegetation(map, visual, {x, 500.0f + depth});
        return n;
    }
};

TEST(HookAudioSurfaces, TheMossFieldCoversStoneNearItsSupportsOnly) {
    MossMap moss;
    // A depth of 4 puts the samples at y 504, inside the strips' own 499 to 511. The lower bound
    // is loose because the pattern is patchy.
    const int near = moss.Vegetated(4.0f);
    EXPECT_GT(near, 20);
    EXPECT_LT(near, 596);  // patchy, not everywhere
    EXPECT_EQ(moss.Vegetated(150.0f), 0);  // far below the strips

    MossMap coloured;
    // The strips are still in place, so a count of 0 shows both that supports need the right
    // material and that the imageless strips don't count as foliage themselves.
    coloured.visual.appearances[0].material.kind = 2;  // not generated stone
    EXPECT_EQ(coloured.Vegetated(4.0f), 0);

    MossMap bare;
    bare.visual.decor.clear();
    EXPECT_EQ(bare.Vegetated(4.0f), 0);
    // The same stone without strips gets class 1 at a point the moss samples also visit.
    EXPECT_EQ(infra::audio_detail::ClassifyHookSurface(bare.map, bare.visual, {100.0f, 504.0f}), 1);
}

TEST(HookAudioSurfaces, TheSurfaceKeyChangesWithLayersAssetsAndDecor) {
    MossMap moss;
    // The key has to be repeatable for an unchanged visual, otherwise the inequalities below would
    // prove nothing. Each of them starts from a new copy, so exactly one change is responsible.
    const uint64_t key = infra::audio_detail::HookSurfaceKey(moss.visual);
    EXPECT_EQ(infra::audio_detail::HookSurfaceKey(moss.visual), key);
    application::MapVisual v = moss.visual;
    v.decor[3].rotation = 1.0f;
    EXPECT_NE(infra::audio_detail::HookSurfaceKey(v), key);
    v = moss.visual;
    v.layers[1].visible = false;
    EXPECT_NE(infra::audio_detail::HookSurfaceKey(v), key);
    v = moss.visual;
    v.assets[0].category = "Other";
    EXPECT_NE(infra::audio_detail::HookSurfaceKey(v), key);
    v = moss.visual;
    v.decor.pop_back();
    EXPECT_NE(infra::audio_detail::HookSurfaceKey(v), key);
}

// ---- Moss supports ----

application::MapDecor MossStrip(float x, float y, float width, float rotation = 0.0f, const char* asset = "moss-x") {
    application::MapDecor d;
    // This matches the layer set {2} used below; supports are built only from strips on a listed
    // layer.
    d.layer = 2;
    d.surface.asset = asset;
    d.position = {x, y};
    d.size = {width, 10.0f};
    d.rotation = rotation;
    return d;
}

TEST(HookAudioSurfaces, MossSupportsMergeNeighbouringStripsOnOneLine) {
    const std::set<uint32_t> layers{2};
    application::MapVisual v;
    // A 20-wide strip yields a support reaching 8.8 to each side of its centre. The first two end
    // at 8.8 and start at 15.2, a gap of 6.4 that is bridged, while the third starts at 91.2 and
    // stays apart. The strip at y 5 is on another line.
    v.decor = {MossStrip(0, 0, 20), MossStrip(24, 0, 20), MossStrip(100, 0, 20), MossStrip(0, 5, 20),
               MossStrip(0, 200, 20, 45.0f), MossStrip(300, 0, 20, 90.0f)};
    const auto supports = infra::render_internal::BuildMossSupports(v, layers, 7);
    // This must stop the test on a mismatch, since the lines below index up to element 4.
    ASSERT_EQ(supports.size(), 5u);
    // Horizontal lines in line-index order: y 0 (two capsules), then y 5.
    EXPECT_FLOAT_EQ(supports[0].a.x, -8.8f);
    EXPECT_FLOAT_EQ(supports[0].b.x, 32.8f);
    EXPECT_EQ(supports[0].decor, (std::vector<uint64_t>{0, 1}));
    EXPECT_FLOAT_EQ(supports[1].a.x, 91.2f);
    EXPECT_FLOAT_EQ(supports[2].a.y, 5.0f);
    // Then the vertical strip, then the diagonal one as a point.
    EXPECT_FALSE(supports[3].point);
    // The vertical strip comes after the diagonal one in the decor list but before it in the
    // result, so the output order follows orientation, not input.
    EXPECT_FLOAT_EQ(supports[3].a.x, 300.0f);
    EXPECT_TRUE(supports[4].point);
    EXPECT_EQ(supports[4].a, (core::Vec2{0.0f, 200.0f}));
    for (const auto& s : supports) EXPECT_EQ(s.seed, 7u);

    application::MapVisual faint;
    faint.decor = {MossStrip(0, 0, 20)};
    // The cut-off lies between these two opacities: 0.001 gives no support and 0.002 gives one.
    faint.decor[0].surface.opacity = 0.001f;
    EXPECT_TRUE(infra::render_internal::BuildMossSupports(faint, layers, 1).empty());
    faint.decor[0].surface.opacity = 0.002f;
    ASSERT_EQ(infra::render_internal::BuildMossSupports(faint, layers, 1).size(), 1u);
    EXPECT_TRUE(infra::render_internal::BuildMossSupports(v, {9}, 1).empty());

    application::MapVisual offset;
    offset.decor = {MossStrip(0, 0, 20, 0.0f, "moss-a")};
    offset.decor[0].size.y = 100.0f;
    // Unlike "moss-x", this asset shifts its support line away from the strip's centre, here by
    // 3.515625 for a height of 100, which is 9/256 of it. Flipping the strip mirrors the shift to
    // the other side.
    EXPECT_FLOAT_EQ(infra::render_internal::BuildMossSupports(offset, layers, 1)[0].a.y, 3.515625f);
    offset.decor[0].flipY = true;
    EXPECT_FLOAT_EQ(infra::render_internal::BuildMossSupports(offset, layers, 1)[0].a.y, -3.515625f);
}

}  // namespace

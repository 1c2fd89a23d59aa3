/*
 * Checks how a map document becomes fill triangles: which shapes are drawn, how they are grouped
 * into chunks, and which texture coordinates, colours and receivers their vertices get. Most tests
 * build a small document of boxes, pass its map and visual parts to BuildFillGeometry, and walk
 * the vertex range that a chunk names with first and count. Two tests call the colour and spike
 * depth functions directly, with expected values worked out by hand. The last one builds fill,
 * rims and material bands from two copies of a generated map and compares the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "application/spike_depth.h"
#include "infra/maps/rims/rim_geometry.h"
#include "infra/render/fill_geometry.h"
#include "infra/render/terrain_materials.h"
#include "infra/render/terrain_surfaces.h"
#include "tests/terrain/terrain_fixtures.h"

namespace {

using infra::render_internal::BuildFillGeometry;
using infra::render_internal::FillGeometry;
using infra::render_internal::VectorMapChunk;
using terrain_fixtures::Box;
using terrain_fixtures::DocumentOf;
using terrain_fixtures::Placed;
using terrain_fixtures::Surfaced;

// With the surface switched off the image is stretched once over the shape instead of repeated,
// and the chunk reports tiled as false.
application::ShapeAppearance Untiled(std::string name) {
    application::ShapeAppearance look = Surfaced(std::move(name));
    look.surface.enabled = false;
    return look;
}

// Material kind 2 is the spike material. The rotation is in degrees and sits in the surface part
// of the look, not in the material.
application::ShapeAppearance Spiked(float rotation) {
    application::ShapeAppearance look;
    look.material.enabled = true;
    look.material.kind = 2;
    look.material.cellSize = 32.0f;
    look.surface.rotation = rotation;
    return look;
}

// The vertex arrays are flat: two floats per vertex here, three in positions, four bytes in
// colors. The index is not checked, so callers keep it within the vertex count.
core::Vec2 Uv(const FillGeometry& fill, size_t vertex) {
    return {fill.texcoords[vertex * 2], fill.texcoords[vertex * 2 + 1]};
}
core::Vec2 Position(const FillGeometry& fill, size_t vertex) {
    return {fill.positions[vertex * 3], fill.positions[vertex * 3 + 1]};
}
// Packs the bytes with red highest and alpha lowest, so a result compares directly with a literal
// such as 0x961C31DC whatever the machine's byte order.
uint32_t ColorAt(const FillGeometry& fill, size_t vertex) {
    const uint8_t* c = &fill.colors[vertex * 4];
    return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 |
           static_cast<uint32_t>(c[2]) << 8 | c[3];
}

// The map holds a spawn (kind 6), a decor shape with flags 0xF2 and one with 0xF1, in that order.
// Just the last is drawn, as the two triangles of its box.
TEST(FillGeometry, SkipsSpawnsAndHiddenDecorShapes) {
    core::MapShape hidden = Box(0, 0, 32, 32, 0);
    hidden.flags = 0xF2;
    core::MapShape shown = Box(100, 0, 32, 32, 0);
    shown.flags = 0xF1;
    const application::MapDocument doc =
        DocumentOf({{Box(0, 0, 32, 32, 6), {}}, {hidden, {}}, {shown, Surfaced("x")}});
    const FillGeometry fill = BuildFillGeometry(doc.map, doc.visual);
    // Undrawn shapes still count, and shapeSurfaces keeps an entry for them, so both follow map
    // indices: the shown box stays at index 2.
    EXPECT_EQ(fill.shapeCount, 3u);
    ASSERT_EQ(fill.chunks.size(), 1u);
    EXPECT_EQ(fill.chunks[0].count, 6);
    EXPECT_EQ(fill.chunks[0].bounds, (core::MapBounds{100, 0, 132, 32}));
    EXPECT_EQ(fill.chunks[0].shape, -1);  // not solid: no receiver
    ASSERT_EQ(fill.shapeSurfaces.size(), 3u);
    EXPECT_EQ(fill.shapeSurfaces[2].asset, "x");

    // A map with nothing to draw gives empty arrays rather than a failure.
    const application::MapDocument spawns = DocumentOf({{Box(0, 0, 32, 32, 6), {}}});
    const FillGeometry none = BuildFillGeometry(spawns.map, spawns.visual);
    EXPECT_TRUE(none.chunks.empty());
    EXPECT_TRUE(none.positions.empty());
}

// Shapes may share a chunk when image name, tiling and cell agree. The second document lists its
// boxes out of order, so the chunks can match the expected list only if the builder sorts them.
TEST(FillGeometry, ChunksGroupByImageTilingAndCellInKeyOrder) {
    // Same surface, same cell: one chunk for both.
    const application::MapDocument together =
        DocumentOf({{Box(0, 0, 32, 32), Surfaced("rock")}, {Box(64, 0, 32, 32), Surfaced("rock")}});
    const FillGeometry one = BuildFillGeometry(together.map, together.visual);
    ASSERT_EQ(one.chunks.size(), 1u);
    EXPECT_EQ(one.chunks[0].count, 12);

    // Listed against their key order: name, then tiled, then cell x.
    const application::MapDocument doc = DocumentOf({{Box(600, 0, 32, 32), Surfaced("b")},
                                                     {Box(0, 0, 32, 32), Surfaced("b")},
                                                     {Box(0, 100, 32, 32), Surfaced("b")},
                                                     {Box(0, 200, 32, 32), Untiled("b")},
                                                     {Box(600, 200, 32, 32), Surfaced("a")}});
    const FillGeometry fill = BuildFillGeometry(doc.map, doc.visual);
    struct Expected {
        std::string material;
        bool tiled;
        float minX;
        int32_t count;
    };
    // "a" comes first although it is listed last, and untiled sorts before tiled. The boxes at y 0
    // and y 100 share a cell, which gives the one chunk of 12 vertices.
    const std::vector<Expected> expected{{"a", true, 600, 6}, {"b", false, 0, 6}, {"b", true, 0, 12},
                                         {"b", true, 600, 6}};
    ASSERT_EQ(fill.chunks.size(), expected.size());
    // Chunks must lie back to back in the vertex arrays without gaps: here they start at 0, 6, 12
    // and 24 and end at 30. The sizes checked after the loop rest on that sum.
    int32_t first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const VectorMapChunk& chunk = fill.chunks[i];
        EXPECT_EQ(chunk.material, expected[i].material) << i;
        EXPECT_EQ(chunk.tiled, expected[i].tiled) << i;
        // The bounds fit the shapes themselves, not the cell, so the box at 600 reports 600.
        EXPECT_EQ(chunk.bounds.minX, expected[i].minX) << i;
        EXPECT_EQ(chunk.count, expected[i].count) << i;
        EXPECT_EQ(chunk.first, first) << i;
        // Ordinary surfaces carry -1 here because their chunk may mix shapes; a spike chunk names
        // its one shape instead.
        EXPECT_EQ(chunk.batchShape, -1);
        EXPECT_EQ(chunk.layer, -1);
        EXPECT_EQ(chunk.stonePage, -1);
        first += chunk.count;
    }
    EXPECT_EQ(fill.positions.size(), static_cast<size_t>(first) * 3);
    EXPECT_EQ(fill.receivers.size(), static_cast<size_t>(first));
    // A receiver holds a map index as a float. The first vertices belong to "a", the fifth box in
    // the document, hence 4.
    EXPECT_EQ(fill.receivers[0], 4.0f);  // the solid shape receives its own light
}

// Kind 3 is the death area. Its contour is a strip along the four sides, six vertices a side,
// which makes the 24 that follow the 6 of the fill.
TEST(FillGeometry, DeathAreasGetABrighterContourUnlessSpiked) {
    const application::MapDocument doc = DocumentOf({{Box(0, 0, 64, 64, 3), {}}});
    const FillGeometry fill = BuildFillGeometry(doc.map, doc.visual);
    ASSERT_EQ(fill.chunks.size(), 1u);  // the fill and its strip share the empty-image batch
    ASSERT_EQ(fill.chunks[0].count, 6 + 24);
    for (size_t v = 0; v < 6; ++v) EXPECT_EQ(ColorAt(fill, v), 0x961C31DCu);
    const core::MapShape& area = doc.map.shapes[0];
    for (size_t v = 6; v < 30; ++v) {
        // From 0x961C31DC: 150 + 50 = 200 (C8), 28 + 65 = 93 (5D), 49 + 65 = 114 (72).
        EXPECT_EQ(ColorAt(fill, v), 0xC85D72DCu);  // +50, +65, +65, alpha kept
        EXPECT_TRUE(area.Contains(Position(fill, v)));
        const core::Vec2 p = Position(fill, v);
        // The distance to the nearest side. A strip vertex lies on the outline or exactly one
        // contour width inside it, also at the corners, where neighbouring strips meet at a point
        // such as (width, width).
        const float fromEdge = std::min({p.x, p.y, 64.0f - p.x, 64.0f - p.y});
        EXPECT_TRUE(fromEdge == 0.0f || fromEdge == infra::render_internal::kContourWidth) << fromEdge;
    }

    // The same area with spikes has no strip, and its batch belongs to shape 0 alone.
    const application::MapDocument spiked = DocumentOf({{Box(0, 0, 64, 64, 3), Spiked(0.0f)}});
    const FillGeometry plain = BuildFillGeometry(spiked.map, spiked.visual);
    ASSERT_EQ(plain.chunks.size(), 1u);
    EXPECT_EQ(plain.chunks[0].count, 6);
    EXPECT_EQ(plain.chunks[0].batchShape, 0);
    EXPECT_EQ(plain.chunks[0].shape, 0);  // a spike batch receives even when not solid
}

// An untiled image runs from 0 to 1 across the shape. A tiled one repeats at its asset's size,
// counted from the shape's own corner rather than the map's origin.
TEST(FillGeometry, SurfacesMapAcrossTheShapeOrAtTheImageSize) {
    application::MapDocument doc = DocumentOf({{Box(0, 0, 256, 128), Untiled("rock")},
                                               {Box(1000, 0, 64, 64), Surfaced("tile")},
                                               {Box(2000, 0, 64, 64), Surfaced("missing")}});
    // 32 by 16 on a box of 64 by 64: at its far corner u is 64 / 32 = 2 and v is 64 / 16 = 4.
    // Unequal sides would reveal swapped axes.
    application::MapAsset tile;
    tile.id = "tile";
    tile.width = 32;
    tile.height = 16;
    doc.visual.assets.push_back(tile);
    const FillGeometry fill = BuildFillGeometry(doc.map, doc.visual);
    ASSERT_EQ(fill.chunks.size(), 3u);  // missing, rock, tile
    ASSERT_EQ(fill.chunks[1].material, "rock");
    for (int32_t v = fill.chunks[1].first; v < fill.chunks[1].first + fill.chunks[1].count; ++v) {
        const core::Vec2 p = Position(fill, static_cast<size_t>(v));
        EXPECT_FLOAT_EQ(Uv(fill, static_cast<size_t>(v)).x, p.x / 256.0f);
        EXPECT_FLOAT_EQ(Uv(fill, static_cast<size_t>(v)).y, p.y / 128.0f);
    }
    for (int32_t v = fill.chunks[2].first; v < fill.chunks[2].first + fill.chunks[2].count; ++v) {
        const core::Vec2 p = Position(fill, static_cast<size_t>(v));
        EXPECT_FLOAT_EQ(Uv(fill, static_cast<size_t>(v)).x, (p.x - 1000.0f) / 32.0f);
        EXPECT_FLOAT_EQ(Uv(fill, static_cast<size_t>(v)).y, p.y / 16.0f);
    }
    // An image without an asset entry repeats every 128 units, so the box at 2000 reaches u = 0.5
    // on its right side at 2064.
    for (int32_t v = fill.chunks[0].first; v < fill.chunks[0].first + fill.chunks[0].count; ++v) {
        const core::Vec2 p = Position(fill, static_cast<size_t>(v));
        EXPECT_FLOAT_EQ(Uv(fill, static_cast<size_t>(v)).x, (p.x - 2000.0f) / 128.0f);
    }
}

TEST(FillGeometry, SpikeTexturesAnchorOnTheSidePickedByTheRotation) {
    struct Case {
        float rotation;
        float width;     // of the width x 256 box
        bool acrossX;    // u runs across x (anchor on a vertical side), else across y
        float sign;      // +1 from a minimum side, -1 from a maximum side
        float anchor;    // the anchor line
    };
    // Scale 32: half 16, so the anchor line lies 16 inside the anchor side
    // unless the spikes would not fit across; along runs at 1 / 96. Quarter
    // turns round half away from zero and wrap to 0..3.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 135 degrees is 1.5 quarter turns and rounds to 2, the right side: anchor 256 - 16 = 240,
    // with u growing leftwards. -90 is -1 and wraps to 3, the side of greatest y. NaN counts as no
    // rotation. A box 30 wide cannot hold two halves of 16, so its anchor line falls back to the
    // side itself at 0.
    for (const Case c : {Case{0, 256, true, 1, 16}, Case{90, 256, false, 1, 16}, Case{45, 256, false, 1, 16},
                         Case{135, 256, true, -1, 240}, Case{-90, 256, false, -1, 240}, Case{nan, 256, true, 1, 16},
                         Case{0, 30, true, 1, 0}}) {
        const application::MapDocument doc = DocumentOf({{Box(0, 0, c.width, 256), Spiked(c.rotation)}});
        const FillGeometry fill = BuildFillGeometry(doc.map, doc.visual);
        ASSERT_EQ(fill.chunks.size(), 1u);
        EXPECT_EQ(fill.chunks[0].batchShape, 0);
        ASSERT_EQ(fill.receivers.size(), 6u);
        for (size_t v = 0; v < fill.receivers.size(); ++v) {
            const core::Vec2 p = Position(fill, v);
            const float across = c.acrossX ? p.x : p.y;
            const float along = c.acrossX ? p.y : p.x;
            // For rotation 0 and width 256, u is (0 - 16) / 32 = -0.5 at the left side and (256 -
            // 16) / 32 = 7.5 at the right.
            EXPECT_FLOAT_EQ(Uv(fill, v).x, c.sign * (across - c.anchor) / 32.0f) << c.rotation << " " << c.width;
            EXPECT_FLOAT_EQ(Uv(fill, v).y, along / 96.0f) << c.rotation << " " << c.width;
        }
    }
}

// An image or a stone face takes the tint alone, a spike image takes the material's colour, and a
// plain fill multiplies its base colour by the tint. A fill colour of 0 means the default of the
// shape's kind.
TEST(FillGeometry, SurfaceColorsTakeTheTintOrItsProductWithTheBase) {
    using infra::terrain_surfaces::SurfaceColor;
    struct Case {
        const char* what;
        uint8_t kind;
        application::ShapeAppearance look;
        uint32_t color;
    };
    auto look = [](std::string asset, uint32_t tint, float opacity, uint32_t fill) {
        application::ShapeAppearance a;
        a.surface.asset = std::move(asset);
        a.surface.tint = tint;
        a.surface.opacity = opacity;
        a.fillColor = fill;
        return a;
    };
    // The tint is left white so that a result of 0x204060FF can come from the material colour
    // alone.
    application::ShapeAppearance spike = look("img", 0xFFFFFFFFu, 1.0f, 0);
    spike.material.enabled = true;
    spike.material.kind = 2;
    spike.material.color = 0x204060FFu;
    // Fill and tint differ in every channel, so neither the fill colour nor a product of the two
    // could pass for the tint.
    application::ShapeAppearance stone = look("", 0x11223344u, 1.0f, 0x55555555u);
    stone.material.enabled = true;
    stone.material.kind = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Opacity scales alpha and is cut to the range 0 to 1, with NaN taken as 0. For the image, 255
    // * 0.5 = 127.5 is cut down to 0x7F. For the product, 0x80FF40C0 times 0xFF8000FF gives red
    // 80, green 80 and blue 00, and the opacity of 2 counts as 1, leaving alpha at C0.
    for (const Case& c : {
             Case{"teleport entry of colour 0", 4, look("", 0x80FF40FFu, 1.0f, 0), 0x0F79236Eu},
             Case{"an image shows the tint", 1, look("img", 0x102030FFu, 0.5f, 0x12345678u), 0x1020307Fu},
             Case{"a spike image takes the material colour", 1, spike, 0x204060FFu},
             Case{"a stone face shows the tint", 1, stone, 0x11223344u},
             Case{"base colour times tint", 1, look("", 0xFF8000FFu, 2.0f, 0x80FF40C0u), 0x808000C0u},
             Case{"no opacity", 1, look("", 0xFFFFFFFFu, nan, 0), 0x2B425800u},
             Case{"negative opacity", 2, look("", 0xFFFFFFFFu, -1.0f, 0), 0x58304E00u},
         }) {
        core::MapShape shape = Box(0, 0, 32, 32, c.kind);
        EXPECT_EQ(SurfaceColor(shape, c.look), c.color) << c.what;
    }
}

// Depth is linear from 0.08 at a segment's edge to the tip and back down. At 24, halfway to the
// tip at 48, it is 0.08 + 0.92 / 2 = 0.54.
TEST(FillGeometry, SpikeDepthRisesFromItsFootToASeededTip) {
    application::TerrainMaterial m;
    m.spikeSpacing = 96.0f;
    m.spikeJitter = 0.0f;
    EXPECT_FLOAT_EQ(application::SpikeDepth(0.0f, m), 0.08f);
    EXPECT_FLOAT_EQ(application::SpikeDepth(48.0f, m), 1.0f);  // without jitter: tip mid-way, height 1
    EXPECT_FLOAT_EQ(application::SpikeDepth(24.0f, m), 0.54f);
    EXPECT_FLOAT_EQ(application::SpikeDepth(96.0f + 24.0f, m), 0.54f);
    // Negative positions continue the same pattern: -24 lies in segment -1, 72 from its start.
    // Rounding the segment towards zero would break this.
    EXPECT_FLOAT_EQ(application::SpikeDepth(-24.0f, m), application::SpikeDepth(72.0f, m));
    m.spikeSpacing = 2.0f;  // spikes are at least 8 apart
    // The spacing of 2 is raised to 8, which puts the tip at 4.
    EXPECT_FLOAT_EQ(application::SpikeDepth(4.0f, m), 1.0f);

    m.spikeSpacing = 96.0f;
    m.spikeJitter = 1.0f;
    m.seed = 7;
    // Both signs of the segment number are covered. Jitter moves the tip by up to 0.09 of a
    // segment either way and lowers it by up to 0.24, so the expected depth is computed from the
    // same hash and salts and then looked up at the tip's position.
    for (int k = -3; k < 3; ++k) {
        const uint32_t base = application::SpikeSegmentBase(k, m.seed);
        const float tip = 0.5f + (application::SpikeHash(base + application::kSpikeTipSalt) - 0.5f) * 0.18f;
        const float height = 1.0f - application::SpikeHash(base + application::kSpikeHeightSalt) * 0.24f;
        // A tolerance is needed because the position is multiplied by the spacing here and divided
        // by it again inside, which loses some float digits.
        EXPECT_NEAR(application::SpikeDepth((static_cast<float>(k) + tip) * 96.0f, m), height, 1e-4f) << k;
        EXPECT_GE(height, 0.76f);
    }
    // Segment numbers wrap modulo 2^32 before they are multiplied: -1 gives 2^32 - 1664525, and
    // 2^32 + 2 gives the same base as 2. Seed 0 leaves just the segment's part.
    EXPECT_EQ(application::SpikeSegmentBase(-1.0, 0), 0u - 1664525u);
    EXPECT_EQ(application::SpikeSegmentBase(4294967296.0 + 2.0, 0), 2u * 1664525u);
}

}  // namespace

namespace {

// Stricter than comparing floats with ==, since 0 and -0 differ in their bytes. It suits element
// types without padding, whose bytes are all set. Empty vectors are handled first because their
// data pointer may be null.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

TEST(FillGeometry, GeneratedMapBuildsTheSameBytesTwice) {
    const application::MapDocument doc = terrain_fixtures::GeneratedDocument(80);
    // With equal content at other addresses, an order that depended on pointers could show up as a
    // difference.
    const application::MapDocument copy = doc;  // other storage, same content

    const FillGeometry fill = BuildFillGeometry(doc.map, doc.visual);
    const FillGeometry again = BuildFillGeometry(copy.map, copy.visual);
    // Makes sure that several batches are compared, so that their order matters too.
    ASSERT_GT(fill.chunks.size(), 3u);
    EXPECT_TRUE(SameBytes(fill.positions, again.positions));
    EXPECT_TRUE(SameBytes(fill.texcoords, again.texcoords));
    EXPECT_TRUE(SameBytes(fill.receivers, again.receivers));
    EXPECT_TRUE(SameBytes(fill.colors, again.colors));
    // The counts have to agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(fill.chunks.size(), again.chunks.size());
    for (size_t i = 0; i < fill.chunks.size(); ++i) {
        EXPECT_EQ(fill.chunks[i].first, again.chunks[i].first);
        EXPECT_EQ(fill.chunks[i].material, again.chunks[i].material);
        EXPECT_EQ(fill.chunks[i].bounds, again.chunks[i].bounds);
        EXPECT_EQ(fill.chunks[i].shapes, again.chunks[i].shapes);
    }

    const infra::map_rims::Geometry rims = infra::map_rims::BuildGeometry(doc.map, doc.visual.rimStyle, {3, 5});
    const infra::map_rims::Geometry rimsAgain = infra::map_rims::BuildGeometry(copy.map, copy.visual.rimStyle, {3, 5});
    // Two empty results would also compare equal, so the map must really produce rims; the bands
    // below are guarded in the same way.
    ASSERT_FALSE(rims.vertices.empty());
    EXPECT_TRUE(SameBytes(rims.vertices, rimsAgain.vertices));
    ASSERT_EQ(rims.chunks.size(), rimsAgain.chunks.size());
    for (size_t i = 0; i < rims.chunks.size(); ++i) {  // field by field: the record has padding
        EXPECT_EQ(rims.chunks[i].first, rimsAgain.chunks[i].first);
        EXPECT_EQ(rims.chunks[i].count, rimsAgain.chunks[i].count);
        EXPECT_EQ(rims.chunks[i].bounds, rimsAgain.chunks[i].bounds);
        EXPECT_EQ(rims.chunks[i].rimBand, rimsAgain.chunks[i].rimBand);
        EXPECT_EQ(rims.chunks[i].shapes, rimsAgain.chunks[i].shapes);
    }

    const infra::terrain_materials::Geometry bands = infra::terrain_materials::BuildGeometry(doc.map, doc.visual);
    const infra::terrain_materials::Geometry bandsAgain =
        infra::terrain_materials::BuildGeometry(copy.map, copy.visual);
    ASSERT_FALSE(bands.vertices.empty());
    EXPECT_TRUE(SameBytes(bands.vertices, bandsAgain.vertices));
    ASSERT_EQ(bands.chunks.size(), bandsAgain.chunks.size());
    for (size_t i = 0; i < bands.chunks.size(); ++i) {  // field by field: the record holds a list
        EXPECT_EQ(bands.chunks[i].first, bandsAgain.chunks[i].first);
        EXPECT_EQ(bands.chunks[i].count, bandsAgain.chunks[i].count);
        EXPECT_EQ(bands.chunks[i].shape, bandsAgain.chunks[i].shape);
        EXPECT_EQ(bands.chunks[i].bounds, bandsAgain.chunks[i].bounds);
        EXPECT_EQ(bands.chunks[i].shapes, bandsAgain.chunks[i].shapes);
        // The list must be strictly ascending: sorted, with no two equal neighbours. The binary
        // search below relies on that order.
        const std::vector<int32_t>& listed = bands.chunks[i].shapes;
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()) &&
                    std::adjacent_find(listed.begin(), listed.end()) == listed.end());
        EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), bands.chunks[i].shape)) << "its last shape";
    }
    // Seams among the overlapping surfaces came through too.
    bool seam = false;
    // A zero mitre marks a vertex made by cutting a triangle. One is enough to show that the
    // generated map reaches the cutting code, so the byte comparison covers it as well.
    for (const infra::terrain_materials::Vertex& v : bands.vertices) seam = seam || (v.miter == core::Vec2{0, 0});
    EXPECT_TRUE(seam);
}

}  // namespace

/*
 * Exercises the editable map document, which keeps collision shapes in one list and their looks in
 * a parallel list under the same index. AddShape is the main path: it needs a map in vector mode,
 * checks the caps, prepares the outline, then appends shape and look together and raises the
 * revision. Several tests fill the shape list directly to get near a cap cheaply, which leaves the
 * looks behind until the next sync. The rest covers defaults, lookup past the end, copy and move
 * behaviour, and comparison of materials.
 */
#include "application/map_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using application::MapDocument;
using application::ShapeAppearance;

// The corners run clockwise on a screen whose y axis points down, the winding that preparation
// keeps.
core::MapShape Square(float x, float y, float size = 32.0f) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    return shape;
}

// Stands in for shapes already in a map; AddShape only counts their points.
core::MapShape PointsOnly(size_t count) {
    core::MapShape shape;
    shape.type = 1;
    shape.points.resize(count);
    return shape;
}

MapDocument VectorDocument() {
    MapDocument doc;
    // The grid is filled with default tiles, which convert to no shapes at all, so callers start
    // in vector mode with an empty list. The cast widens the product before it is multiplied out.
    doc.map.tiles.assign(static_cast<size_t>(doc.map.width) * doc.map.height, core::MapTile{});
    // EXPECT is used because the ASSERT macros return without a value and don't compile in a
    // function that returns a document.
    EXPECT_TRUE(doc.map.ConvertToVector());
    EXPECT_TRUE(doc.map.shapes.empty());
    return doc;
}

TEST(MapDocument, NewDocumentHasTheDefaultLayersAndNothingElse) {
    const MapDocument doc;
    EXPECT_EQ(doc.map.width, 500);
    EXPECT_EQ(doc.map.height, 500);
    EXPECT_EQ(doc.map.revision, 1u);
    EXPECT_FALSE(doc.map.vectorMode);
    ASSERT_EQ(doc.visual.layers.size(), 3u);
    const struct {
        uint32_t id;
        const char* name;
        application::LayerPlane plane;
        float parallax;
    } expected[] = {{1, "Background", application::LayerPlane::Background, 0.7f},
                    {2, "Terrain decor", application::LayerPlane::Terrain, 1.0f},
                    {3, "Foreground", application::LayerPlane::Foreground, 1.0f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.visual.layers[i].id, expected[i].id);
        EXPECT_EQ(doc.visual.layers[i].name, expected[i].name);
        EXPECT_EQ(doc.visual.layers[i].plane, expected[i].plane);
        EXPECT_EQ(doc.visual.layers[i].parallax, expected[i].parallax);
        EXPECT_TRUE(doc.visual.layers[i].visible);
        EXPECT_EQ(doc.visual.layers[i].lightColor, 0x0A1227FFu);
    }
    EXPECT_TRUE(doc.visual.appearances.empty());
    EXPECT_TRUE(doc.visual.assets.empty());
    EXPECT_TRUE(doc.visual.decor.empty());
    EXPECT_TRUE(doc.visual.drawings.empty());
    EXPECT_TRUE(doc.visual.lights.empty());
    EXPECT_TRUE(doc.editor.templates.empty());
    EXPECT_TRUE(doc.editor.optionA);
    EXPECT_FALSE(doc.editor.optionB);
    EXPECT_EQ(doc.visual.backgroundTop, 0x152539FFu);
    EXPECT_EQ(doc.visual.backgroundBottom, 0x080E19FFu);
    EXPECT_EQ(doc.visual.ambienceDensity, 0.2f);
    EXPECT_EQ(doc.visual.rimStyle.solidColor, 0x7AAA94FFu);
    EXPECT_EQ(doc.visual.rimStyle.noHookColor, 0x9B87B0FFu);
}

TEST(MapDocument, AddShapeAppendsPreparedShapeAndAppearance) {
    MapDocument doc = VectorDocument();
    // Read after the conversion, so the later check measures the single step that AddShape itself
    // adds.
    const uint32_t revision = doc.map.revision;
    ShapeAppearance look;
    look.fillColor = 0xAABBCCFFu;
    // Given counter-clockwise on screen: preparation reverses it.
    core::MapShape square;
    square.type = 2;
    square.points = {{0, 0}, {0, 32}, {32, 32}, {32, 0}};
    ASSERT_TRUE(doc.AddShape(square, look));
    ASSERT_EQ(doc.map.shapes.size(), 1u);
    EXPECT_TRUE(doc.map.shapes[0].isRectangle);
    // Four corners split into two triangles of three entries each.
    EXPECT_EQ(doc.map.shapes[0].triangles.size(), 6u);
    EXPECT_EQ(doc.map.revision, revision + 1);
    EXPECT_TRUE(doc.map.indexDirty);
    ASSERT_EQ(doc.visual.appearances.size(), 1u);
    EXPECT_EQ(doc.visual.appearances[0].fillColor, 0xAABBCCFFu);
    // The new shape is found by the map's queries.
    EXPECT_TRUE(doc.map.IsSolid(16, 16));
}

TEST(MapDocument, AddShapeRefusals) {
    {
        // A fresh document is still a tile map, and that alone refuses a sound square; the
        // revision stays at 1 because nothing changed.
        MapDocument tiles;
        EXPECT_FALSE(tiles.AddShape(Square(0, 0), {}));
        EXPECT_TRUE(tiles.map.shapes.empty());
        EXPECT_TRUE(tiles.visual.appearances.empty());
        EXPECT_EQ(tiles.map.revision, 1u);
    }
    {
        MapDocument doc = VectorDocument();
        core::MapShape flat;
        flat.type = 1;
        // Three points on one line enclose no area, so there is nothing to triangulate.
        flat.points = {{0, 0}, {10, 0}, {20, 0}};
        EXPECT_FALSE(doc.AddShape(flat, {}));
        core::MapShape badType = Square(0, 0);
        badType.type = 7;
        EXPECT_FALSE(doc.AddShape(badType, {}));
        EXPECT_TRUE(doc.map.shapes.empty());
    }
}

TEST(MapDocument, ShapeCapIs8192) {
    MapDocument doc = VectorDocument();
    core::MapShape prepared = Square(0, 0);
    ASSERT_TRUE(core::PrepareShape(prepared));
    // Preparing one square and copying it 8191 times spares that many AddShape calls. It also
    // bypasses the appearance list, so the 8192 looks expected below come from AddShape bringing
    // that list up to the shape count.
    doc.map.shapes.assign(core::kMaxMapShapes - 1, prepared);
    EXPECT_TRUE(doc.AddShape(Square(64, 0), {}));
    EXPECT_EQ(doc.map.shapes.size(), 8192u);
    const uint32_t revision = doc.map.revision;
    EXPECT_FALSE(doc.AddShape(Square(128, 0), {}));
    EXPECT_EQ(doc.map.shapes.size(), 8192u);
    EXPECT_EQ(doc.visual.appearances.size(), 8192u);
    EXPECT_EQ(doc.map.revision, revision);
}

TEST(MapDocument, PointCapIs65536OverAllShapes) {
    MapDocument doc = VectorDocument();
    // 65532 points already present: a square brings the map to exactly 65536.
    doc.map.shapes.assign(127, PointsOnly(512));
    // 127 * 512 is 65024, so this last shape holds 508 points; the four corners of the square then
    // make 65536.
    doc.map.shapes.push_back(PointsOnly(65532 - 127 * 512));
    EXPECT_TRUE(doc.AddShape(Square(0, 0), {}));
    EXPECT_FALSE(doc.AddShape(Square(64, 0), {}));

    MapDocument over = VectorDocument();
    over.map.shapes.assign(127, PointsOnly(512));
    // One point more than above: 65533 + 4 = 65537 is over the cap, and the shape count stays at
    // 127 + 1.
    over.map.shapes.push_back(PointsOnly(65533 - 127 * 512));
    EXPECT_FALSE(over.AddShape(Square(0, 0), {}));
    EXPECT_EQ(over.map.shapes.size(), 128u);
}

TEST(MapDocument, FailedAddShapeStillTrimsTheAppearanceList) {
    MapDocument doc = VectorDocument();
    ASSERT_TRUE(doc.AddShape(Square(0, 0), {}));
    // Five looks for one shape break the pairing on purpose. The refused call below must still cut
    // the list back to one, so the sync can't depend on the shape being accepted.
    doc.visual.appearances.resize(5);
    core::MapShape broken;
    broken.points = {{0, 0}, {1, 1}};
    EXPECT_FALSE(doc.AddShape(broken, {}));
    EXPECT_EQ(doc.visual.appearances.size(), 1u);

    // A tile map has no shapes, so a sync empties the list.
    MapDocument tiles;
    tiles.visual.appearances.resize(3);
    tiles.SyncShapeAppearances();
    EXPECT_TRUE(tiles.visual.appearances.empty());
}

TEST(MapDocument, ShapeLookupPastTheEndGivesTheSharedDefault) {
    MapDocument doc = VectorDocument();
    ShapeAppearance look;
    look.fillColor = 5;
    ASSERT_TRUE(doc.AddShape(Square(0, 0), look));
    EXPECT_EQ(doc.visual.Shape(0).fillColor, 5u);
    const ShapeAppearance& past = doc.visual.Shape(1);
    // Comparing addresses shows that different indices past the end give the very same object, not
    // a fresh default per call. SIZE_MAX also catches a bounds check that adds to the index and
    // wraps.
    EXPECT_EQ(&past, &doc.visual.Shape(SIZE_MAX));
    EXPECT_EQ(past.fillColor, 0u);
    EXPECT_EQ(past.surface.scale, (core::Vec2{1, 1}));
    EXPECT_EQ(past.surface.opacity, 1.0f);
    EXPECT_EQ(past.surface.tint, 0xFFFFFFFFu);
    EXPECT_TRUE(past.surface.enabled);
    EXPECT_EQ(past.material.cellSize, 32.0f);
    EXPECT_EQ(past.material.seed, 1u);
    EXPECT_EQ(past.material.color, 0x9DB7D0FFu);
    EXPECT_EQ(past.stoneLink, 0u);
}

// Image bytes sit behind a shared pointer to const data. Copying a document therefore copies a
// pointer and not the megabytes, and neither copy can change the bytes under the other through it.
TEST(MapDocument, CopiesShareImageBytes) {
    auto doc = std::make_unique<MapDocument>();
    application::MapAsset asset;
    asset.id = "big";
    asset.data = std::make_shared<const std::vector<uint8_t>>(2 * 1024 * 1024, uint8_t{0x5A});
    doc->visual.assets.push_back(asset);
    const MapDocument copy = *doc;
    ASSERT_EQ(copy.visual.assets.size(), 1u);
    EXPECT_EQ(copy.visual.assets[0].data.get(), doc->visual.assets[0].data.get());
    // Clearing the local asset and destroying the first document drops the other owners, so the
    // checks below read bytes that the copy alone keeps alive.
    asset = {};
    doc.reset();
    ASSERT_TRUE(copy.visual.assets[0].data);
    EXPECT_EQ(copy.visual.assets[0].data->size(), 2u * 1024 * 1024);
    EXPECT_EQ((*copy.visual.assets[0].data)[12345], 0x5A);
}

TEST(MapDocument, MoveLeavesTheSourceEmpty) {
    MapDocument doc = VectorDocument();
    ASSERT_TRUE(doc.AddShape(Square(0, 0), {}));
    // If the document lost its move constructor, this line would still compile as a copy, and the
    // two checks on the source are what would notice.
    MapDocument moved = std::move(doc);
    EXPECT_EQ(moved.map.shapes.size(), 1u);
    EXPECT_EQ(moved.visual.appearances.size(), 1u);
    EXPECT_TRUE(doc.map.shapes.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(doc.visual.appearances.empty());
}

TEST(TerrainMaterial, ComparesEveryFieldByValue) {
    const application::TerrainMaterial a;
    application::TerrainMaterial b;
    EXPECT_TRUE(a == b);
    b.toneC = 0.41f;
    EXPECT_FALSE(a == b);
    // Assigning back first makes the text the single difference in the next comparison.
    b = a;
    b.secondaryAsset = "x";
    EXPECT_FALSE(a == b);
    application::TerrainMaterial nanA;
    application::TerrainMaterial nanB;
    nanA.edgeDepth = std::numeric_limits<float>::quiet_NaN();
    nanB.edgeDepth = nanA.edgeDepth;
    // Both materials hold the same NaN, so a bytewise comparison would call them equal; comparing
    // field by field as floats does not. The next line also rules out a shortcut for comparing an
    // object with itself. Code that uses == to detect changes will see such a material as changed
    // each time.
    EXPECT_FALSE(nanA == nanB);
    EXPECT_FALSE(nanA == nanA);
}

}  // namespace

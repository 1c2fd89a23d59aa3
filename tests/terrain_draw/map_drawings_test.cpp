/*
 * Checks how map drawings become triangles and how a map's visual state keeps them between
 * preparations. Strokes and polygons turn into position and colour lists, which end up either in
 * one mesh per layer or, for large terrain layers of filled polygons, in chunks. The window tests
 * prepare the same state repeatedly and look at what was rebuilt. They raise the map revision to
 * make a preparation look at changed drawings, since edited drawings alone do not cause it.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "infra/render/terrain/map_drawings.h"
#include "infra/render/terrain/map_visual_preparation.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::AppendDrawingTriangles;
using infra::render_internal::AtmosphereVertexAlpha;
using infra::render_internal::DrawingBatch;
using infra::render_internal::DrawingChunkBytes;
using infra::render_internal::IsDrawingChunkLayer;
using infra::render_internal::PrepareMapVisual;
using MapDrawings = TerrainWindowTest;

application::MapDrawing Stroke(std::vector<core::Vec2> points, float width, bool closed) {
    application::MapDrawing d;
    d.points = std::move(points);
    d.width = width;
    d.closed = closed;
    return d;
}

application::MapDrawing Polygon(uint32_t layer, std::vector<core::Vec2> points, uint32_t colour = 0x336699FFu) {
    application::MapDrawing d;
    d.layer = layer;
    d.color = colour;
    d.closed = true;
    d.filled = true;
    d.points = std::move(points);
    return d;
}

// A small triangle centred at (x, y).
application::MapDrawing Triangle(uint32_t layer, float x, float y) {
    // Reaches 4 units to each side, so a triangle at (300, 20) has minX 296 and maxY 24, which the
    // chunk bounds below rely on.
    return Polygon(layer, {{x - 4.0f, y - 4.0f}, {x + 4.0f, y - 4.0f}, {x, y + 4.0f}});
}

application::DecorLayer Layer(uint32_t id, application::LayerPlane plane, const char* name = "Decor") {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = name;
    layer.plane = plane;
    return layer;
}

TEST(MapDrawingsGeometry, StrokesAreDiscsAndSegmentQuadsAndPolygonsAreFans) {
    struct Case {
        const char* name;
        application::MapDrawing drawing;
        size_t vertices;
    };
    // Each point of a stroke gives a disc of 8 triangles and each segment a quad of 2, so two
    // points make 16 + 2. Closing the stroke adds a segment back to the start. A segment of 0.0005
    // gives no quad, but its discs remain. A fan over n points has n - 2 triangles.
    const Case cases[] = {
        {"open stroke of 2 points", Stroke({{0, 0}, {10, 0}}, 4.0f, false), (16 + 2) * 3},
        {"closed stroke of 2 points", Stroke({{0, 0}, {10, 0}}, 4.0f, true), (16 + 4) * 3},
        {"zero-length segment", Stroke({{5, 5}, {5.0005f, 5}}, 4.0f, false), 16 * 3},
        {"one point", Stroke({{0, 0}}, 4.0f, false), 0},
        {"filled pentagon", Polygon(1, {{0, 0}, {10, 0}, {12, 8}, {5, 12}, {-2, 8}}), 3 * 3},
        {"filled with 2 points", Polygon(1, {{0, 0}, {10, 0}}), 0},
    };
    for (const Case& c : cases) {
        DrawingBatch batch;
        AppendDrawingTriangles(batch, c.drawing, nullptr);
        // Three floats of position and four colour bytes for each vertex.
        EXPECT_EQ(batch.positions.size(), c.vertices * 3) << c.name;
        EXPECT_EQ(batch.colors.size(), c.vertices * 4) << c.name;
    }

    // The first disc fans out from the point at radius half the width; the
    // segment's quad stands half the width off the segment.
    DrawingBatch batch;
    AppendDrawingTriangles(batch, Stroke({{0, 0}, {10, 0}}, 4.0f, false), nullptr);
    EXPECT_FLOAT_EQ(batch.positions[3], 2.0f);  // second vertex: (r, 0)
    EXPECT_NEAR(batch.positions[4], 0.0f, 1e-6f);
    // Triangles come in the order of the path, so the quad begins right behind the first point's
    // disc: 8 triangles x 3 vertices x 3 floats = 72.
    const size_t segment = 8 * 3 * 3;  // after the first disc
    EXPECT_NEAR(batch.positions[segment + 0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(batch.positions[segment + 1], 2.0f);
    EXPECT_FLOAT_EQ(batch.positions[segment + 3], 10.0f);
    EXPECT_FLOAT_EQ(batch.positions[segment + 7], -2.0f);  // third vertex (10, -2)
}

// Three stacked bands with alphas 100, 200, 100: the shared edges average to
// 150 and the outer edges fade to 0; one opaque band spoils the layer.
TEST_F(MapDrawings, AtmosphereBandsBlendAtSharedEdgesAndFadeOutside) {
    std::map<uint32_t, Mesh> meshes;
    application::MapVisual visual;
    visual.layers = {Layer(7, application::LayerPlane::Background, "ZIV5 - Atmosphere - Haze")};
    // Points run top left, bottom left, bottom right, top right, so entries 0 and 3 of each alpha
    // array belong to the top edge and 1 and 2 to the bottom one.
    auto band = [](float top, float bottom, uint32_t alpha) {
        return Polygon(7, {{0, top}, {0, bottom}, {50, bottom}, {50, top}}, 0x8090A000u | alpha);
    };
    visual.drawings = {band(0, 10, 100), band(10, 20, 200), band(20, 30, 100)};
    const auto alphas = AtmosphereVertexAlpha(visual);
    ASSERT_EQ(alphas.size(), 3u);
    // The top edge has no band above it and fades to 0, while the bottom one is shared with the
    // next band: (100 + 200) / 2 = 150.
    EXPECT_EQ(alphas.at(0), (std::array<uint8_t, 4>{0, 150, 150, 0}));
    EXPECT_EQ(alphas.at(1), (std::array<uint8_t, 4>{150, 150, 150, 150}));
    EXPECT_EQ(alphas.at(2), (std::array<uint8_t, 4>{150, 0, 0, 150}));

    // The layer's mesh carries them: the top band's fan starts at its top left.
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual = visual;
    infra::render_internal::BuildDrawingMeshes(meshes, doc.visual);
    ASSERT_EQ(meshes.count(7), 1u);
    const Mesh& mesh = meshes.at(7);
    // Three bands of four points, each a fan of two triangles.
    ASSERT_EQ(mesh.vertexCount, 3 * 2 * 3);
    EXPECT_EQ(mesh.colors[3], 0);                 // p0 of the top band
    EXPECT_EQ(mesh.colors[4 * 2 + 3], 150);       // p2, on the shared edge
    EXPECT_EQ(mesh.colors[0], 0x80);              // its own colour stays
    // Raylib meshes own buffers that the map's destructor does not release, so each is unloaded
    // before the entries go.
    for (auto& [id, m] : meshes) UnloadMesh(m);
    meshes.clear();

    // The bands are unchanged here, so the layer's name alone decides whether blending applies.
    application::MapVisual plainName = visual;
    plainName.layers[0].name = "Haze";
    EXPECT_TRUE(AtmosphereVertexAlpha(plainName).empty());
    application::MapVisual opaque = visual;
    opaque.drawings.push_back(band(30, 40, 255));
    EXPECT_TRUE(AtmosphereVertexAlpha(opaque).empty());
    // A lone band shares no edge with another, so there is nothing to blend and the result is
    // empty.
    application::MapVisual single = visual;
    single.drawings.resize(1);
    EXPECT_TRUE(AtmosphereVertexAlpha(single).empty());
}

TEST(MapDrawingsGeometry, LargeTerrainLayersOfFilledPolygonsAreChunked) {
    application::MapVisual visual;
    visual.layers = {Layer(2, application::LayerPlane::Terrain)};
    // 63 polygons stay one short of the limit, and the next one tips the layer over.
    for (int i = 0; i < 63; ++i) visual.drawings.push_back(Triangle(2, 10.0f * i, 0.0f));
    EXPECT_FALSE(IsDrawingChunkLayer(visual, 2)) << "63 polygons";
    visual.drawings.push_back(Triangle(2, 700.0f, 0.0f));
    EXPECT_TRUE(IsDrawingChunkLayer(visual, 2)) << "64 polygons";

    struct Case {
        const char* name;
        void (*edit)(application::MapVisual&);
    };
    // Each edit breaks one condition of a layer that would otherwise be chunked. The added stroke
    // leaves the 64 polygons in place, yet one drawing of another kind is enough. The parallax
    // must be exactly 1, and in the last case the drawings still name layer 2 when no layer has
    // that id.
    const Case unchunked[] = {
        {"an open stroke among them", [](application::MapVisual& v) { v.drawings.push_back(Stroke({{0, 0}, {5, 5}}, 2, false)); v.drawings.back().layer = 2; }},
        {"background plane", [](application::MapVisual& v) { v.layers[0].plane = application::LayerPlane::Background; }},
        {"parallax not 1", [](application::MapVisual& v) { v.layers[0].parallax = 0.99999f; }},
        {"atmosphere", [](application::MapVisual& v) { v.layers[0].name = "ZIV5 - Atmosphere - Low"; }},
        {"unknown layer", [](application::MapVisual& v) { v.layers[0].id = 3; }},
    };
    // Works on a copy, so the edits do not add up from case to case.
    for (const Case& c : unchunked) {
        application::MapVisual edited = visual;
        c.edit(edited);
        EXPECT_FALSE(IsDrawingChunkLayer(edited, 2)) << c.name;
    }
}

// 64 polygons: chunks and no layer mesh; 63: a layer mesh and no chunks.
// Drawings 33 to 64 of one cell go to a second chunk, and a small drawing in
// another 256-unit cell starts a chunk of its own.
TEST_F(MapDrawings, ChunkedLayersGetChunksInsteadOfALayerMesh) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.layers = {Layer(2, application::LayerPlane::Terrain)};
    // Centres run from x = 20 to 144 and stay inside the first cell, so only the number of
    // drawings can split them later.
    for (int i = 0; i < 63; ++i) doc.visual.drawings.push_back(Triangle(2, 20.0f + 2.0f * i, 20.0f));
    auto& visual = state.visualState;
    EXPECT_EQ(DrawingChunkBytes(visual), 0u);
    PrepareMapVisual(visual, doc.map, doc.visual);
    ASSERT_EQ(visual.drawingMeshes.count(2), 1u);
    EXPECT_EQ(visual.drawingMeshes.at(2).vertexCount, 63 * 3);
    // The chunk holder exists even when no layer is chunked, so an empty layer list and not a null
    // pointer means no chunks.
    ASSERT_TRUE(visual.drawingChunks);
    EXPECT_TRUE(visual.drawingChunks->layers.empty());
    // Counts chunk memory alone: the layer mesh just built adds nothing.
    EXPECT_EQ(DrawingChunkBytes(visual), 0u);

    doc.visual.drawings.push_back(Triangle(2, 20.0f, 20.0f));
    doc.visual.drawings.push_back(Triangle(2, 300.0f, 20.0f));  // the next cell over
    ++doc.map.revision;
    PrepareMapVisual(visual, doc.map, doc.visual);
    // The layer's earlier mesh must be gone, otherwise its drawings would be shown twice, once
    // from the mesh and once from the chunks.
    EXPECT_EQ(visual.drawingMeshes.count(2), 0u);
    ASSERT_EQ(visual.drawingChunks->layers.count(2), 1u);
    const auto& chunks = visual.drawingChunks->layers.at(2);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].drawings.size(), 32u);
    EXPECT_EQ(chunks[1].drawings.size(), 32u);
    // Chunks refer to drawings by index in the document: 0 to 31 in the first, 32 to 63 in the
    // second, and 64 alone in the next cell.
    EXPECT_EQ(chunks[1].drawings.front(), 32u);
    EXPECT_EQ(chunks[2].drawings, std::vector<uint64_t>{64});
    EXPECT_FLOAT_EQ(chunks[2].minX, 296.0f);
    EXPECT_FLOAT_EQ(chunks[2].maxY, 24.0f);
    // 16 bytes a vertex, 12 for the position and 4 for the colour, for 65 triangles of three
    // vertices: 3120.
    EXPECT_EQ(DrawingChunkBytes(visual), 16u * 65u * 3u);
}

// Only the drawings' content moves the drawing hash; the drawings are looked
// at again only when the layer keys change in the same call.
TEST_F(MapDrawings, DrawingsAreRebuiltWhenTheirHashChangesUnderNewLayerKeys) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.layers = {Layer(1, application::LayerPlane::Background)};
    doc.visual.drawings = {Polygon(1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}})};
    const uint64_t layerHash = infra::render_internal::MapLayerHash(doc.visual.layers);
    // The layer hash goes into the drawing hash, so a changed layer would move it too. The test
    // checks below that the layer hash stays put, which leaves the moved point as the cause.
    const uint64_t before = infra::render_internal::MapDrawingHash(layerHash, doc.visual.drawings);
    auto& visual = state.visualState;
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_EQ(visual.drawingHash, before);
    ASSERT_EQ(visual.drawingMeshes.count(1), 1u);
    EXPECT_NE(visual.drawingMaterial.maps, nullptr);

    doc.visual.drawings[0].points[2] = {20, 20};
    EXPECT_EQ(infra::render_internal::MapLayerHash(doc.visual.layers), layerHash);
    const uint64_t after = infra::render_internal::MapDrawingHash(layerHash, doc.visual.drawings);
    EXPECT_NE(after, before);
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_EQ(visual.drawingHash, before) << "same keys: the drawings are not looked at";
    // Float 6 is the x of the third vertex, which is point 2 of the polygon, so it shows whether
    // the mesh was rebuilt.
    EXPECT_FLOAT_EQ(visual.drawingMeshes.at(1).vertices[6], 10.0f);

    // A new revision changes the layer keys, and the edit made before the previous call is now
    // picked up.
    ++doc.map.revision;
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_EQ(visual.drawingHash, after);
    EXPECT_FLOAT_EQ(visual.drawingMeshes.at(1).vertices[6], 20.0f);
}

// Chunk memory that cannot be had leaves the drawings the map showed, with
// one warning, instead of leaving the preparation.
TEST_F(MapDrawings, OutOfMemoryWhileChunkingKeepsThePreviousDrawings) {
    application::MapDocument doc = map_fixtures::VectorDocument();
    doc.visual.layers = {Layer(2, application::LayerPlane::Terrain), Layer(3, application::LayerPlane::Foreground)};
    for (int i = 0; i < 64; ++i) doc.visual.drawings.push_back(Triangle(2, 20.0f + i, 20.0f));
    // A second layer drawn from an ordinary mesh shows whether a failure in the chunks also holds
    // back the meshes.
    doc.visual.drawings.push_back(Polygon(3, {{0, 0}, {10, 0}, {10, 10}}));
    auto& visual = state.visualState;
    PrepareMapVisual(visual, doc.map, doc.visual);
    ASSERT_TRUE(visual.drawingChunks);
    // The holder's address and the mesh's vertex array id are remembered to tell kept objects from
    // rebuilt ones with equal content.
    const auto* chunksBefore = visual.drawingChunks.get();
    const unsigned meshBefore = visual.drawingMeshes.at(3).vaoId;
    const uint64_t hashBefore = visual.drawingHash;

    // Static because the log callback is a plain function pointer, and a lambda that captured a
    // local could not be passed. It is cleared since it outlives the test and would carry lines
    // into a repeated run.
    static std::vector<std::string> warnings;
    warnings.clear();
    SetTraceLogCallback([](int level, const char* text, va_list args) {
        // Raylib also logs ordinary uploads at lower levels, which would spoil the count of one
        // warning.
        if (level < LOG_WARNING) return;
        char buffer[512];
        std::vsnprintf(buffer, sizeof(buffer), text, args);
        warnings.push_back(buffer);
    });
    // Each request for chunk memory now fails. Both layers get a new drawing, so both would have
    // something to rebuild.
    infra::render_internal::SetDrawingChunkAllocator([](unsigned int) -> void* { return nullptr; });
    doc.visual.drawings.push_back(Triangle(2, 40.0f, 40.0f));
    doc.visual.drawings.push_back(Polygon(3, {{0, 0}, {20, 0}, {20, 20}}));
    ++doc.map.revision;
    PrepareMapVisual(visual, doc.map, doc.visual);
    // Allocator and log callback are global, so they are put back before the first assertion that
    // can leave the test early.
    infra::render_internal::SetDrawingChunkAllocator(nullptr);
    SetTraceLogCallback(nullptr);

    EXPECT_EQ(visual.drawingChunks.get(), chunksBefore);
    EXPECT_EQ(visual.drawingMeshes.at(3).vaoId, meshBefore);
    // Still the one triangle of before. A rebuilt mesh would hold two, or 6 vertices.
    EXPECT_EQ(visual.drawingMeshes.at(3).vertexCount, 3);
    // The old hash must stay as well. If the new one were stored, the next preparation would take
    // the drawings for up to date and keep showing the old ones.
    EXPECT_EQ(visual.drawingHash, hashBefore);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 tests whether the text starts with the prefix.
    EXPECT_EQ(warnings[0].rfind("DRAWINGS: ", 0), 0u) << warnings[0];

    // The next change of keys builds them.
    ++doc.map.revision;
    PrepareMapVisual(visual, doc.map, doc.visual);
    EXPECT_NE(visual.drawingHash, hashBefore);
    // The 65 polygons of layer 2 share one cell, so its first chunk is filled to the limit of 32.
    EXPECT_EQ(visual.drawingChunks->layers.at(2).front().drawings.size(), 32u);
}

}  // namespace
}  // namespace terrain_draw

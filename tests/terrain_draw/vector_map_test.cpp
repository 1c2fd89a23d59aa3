/*
 * Checks when preparing a map document for drawing rebuilds its GPU meshes and when it leaves them
 * alone, and how the platform shading file is read. A typical preparation test calls Prepare from
 * the fixture, takes a snapshot of the build counters in the shared render state, changes one
 * thing in the document and calls Prepare again. The differences show which of fill, rims and
 * materials were redone. The shading test needs no render state: it writes small JSON files to a
 * temporary folder and compares the parsed values and the warning.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "tests/terrain_draw/terrain_draw_fixture.h"

namespace terrain_draw {
namespace {

using infra::render_internal::VectorMapRenderState;

// A snapshot of the state's counters, taken so that tests can compare differences instead of
// absolute numbers.
struct Counts {
    int fill = 0;
    int rimBuilds = 0;
    int rimMesh = 0;
    int materialBuilds = 0;
    int materialMesh = 0;
};

// The values are matched to the fields of Counts by position. All five are ints, so swapping two
// of them would still compile and make a test watch the wrong counter.
Counts CountsOf(const VectorMapRenderState& s) {
    return {s.fillGeneration, s.rimBuilds, s.rimMeshGeneration, s.materialBuilds, s.materialMeshGeneration};
}

using VectorMapPreparation = TerrainWindowTest;

TEST_F(VectorMapPreparation, FirstCallBuildsEverythingAndASecondRebuildsNothing) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    Prepare(known.doc);
    EXPECT_NE(state.terrainShader.id, 0u);
    EXPECT_EQ(state.terrainShader.locs[SHADER_LOC_MATRIX_MODEL], GetShaderLocation(state.terrainShader, "matModel"));
    // GetShaderLocation gives -1 for a uniform that the shader lacks, so the equality above would
    // also hold with -1 on both sides. This line rules that out.
    EXPECT_GE(state.terrainShader.locs[SHADER_LOC_MATRIX_MODEL], 0);
    EXPECT_EQ(state.fillGeneration, 1);
    EXPECT_EQ(state.rimBuilds, 1);
    EXPECT_EQ(state.materialBuilds, 1);
    EXPECT_GT(state.fillMesh.vertexCount, 0);
    EXPECT_NE(state.fillMesh.vaoId, 0u);
    EXPECT_EQ(state.fillShapeCount, known.doc.map.shapes.size());
    EXPECT_EQ(state.contentSignature, infra::render_internal::VectorMapContentSignature(known.doc.map, known.doc.visual));
    // Fill normals carry the receiver shape in z.
    for (int k = 0; k < state.fillMesh.vertexCount; ++k) {
        // Normals are packed as three floats per vertex, so x is at k * 3 and y at k * 3 + 1.
        // ASSERT stops at the first bad vertex instead of reporting each one.
        ASSERT_EQ(state.fillMesh.normals[k * 3], 0.0f);
        ASSERT_EQ(state.fillMesh.normals[k * 3 + 1], 0.0f);
    }
    const Counts first = CountsOf(state);
    Prepare(known.doc);
    const Counts second = CountsOf(state);
    EXPECT_EQ(std::tie(second.fill, second.rimBuilds, second.rimMesh, second.materialBuilds, second.materialMesh),
              std::tie(first.fill, first.rimBuilds, first.rimMesh, first.materialBuilds, first.materialMesh));

    // A copy of the map at new storage with the same content builds nothing either.
    const application::MapDocument copy = known.doc;
    Prepare(copy);
    const Counts third = CountsOf(state);
    EXPECT_EQ(third.fill, first.fill);
    EXPECT_EQ(third.rimBuilds, first.rimBuilds);
    EXPECT_EQ(third.materialBuilds, first.materialBuilds);
}

TEST_F(VectorMapPreparation, ARimColourChangeRebuildsTheRimsOnly) {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    Prepare(known.doc);
    const Counts before = CountsOf(state);
    known.doc.visual.rimStyle.solidColor = 0x204060FFu;
    Prepare(known.doc);
    const Counts after = CountsOf(state);
    // A new colour costs one rim build and one rim mesh, while the fill and the materials keep
    // their counters.
    EXPECT_EQ(after.rimBuilds, before.rimBuilds + 1);
    EXPECT_EQ(after.rimMesh, before.rimMesh + 1);
    EXPECT_EQ(after.fill, before.fill);
    EXPECT_EQ(after.materialBuilds, before.materialBuilds);
    EXPECT_EQ(state.rimStyle.solidColor, 0x204060FFu);
}

TEST_F(VectorMapPreparation, MovingOnePointAddsOneFillGeneration) {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    Prepare(known.doc);
    const Counts before = CountsOf(state);
    // Edits a copy and hands it back through ReplaceShape. Writing into the shape directly leaves
    // the revision unchanged, as the test on reused storage asserts.
    core::MapShape moved = known.doc.map.shapes[known.block];
    moved.points[0].x -= 4.0f;
    ASSERT_TRUE(known.doc.map.ReplaceShape(known.block, moved));
    Prepare(known.doc);
    // The second call must find the edit already taken in. With a single call, code that rebuilds
    // in each frame after an edit would pass as well.
    Prepare(known.doc);
    const Counts after = CountsOf(state);
    EXPECT_EQ(after.fill, before.fill + 1);
    EXPECT_EQ(after.rimBuilds, before.rimBuilds + 1);
}

TEST_F(VectorMapPreparation, ANanRimWidthTakesTheFullPathButRebuildsNothing) {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    // NaN is unequal to itself, so a plain comparison of the stored rim style with the document's
    // would see a change on each call.
    known.doc.visual.rimStyle.width = std::numeric_limits<float>::quiet_NaN();
    Prepare(known.doc);
    const Counts before = CountsOf(state);
    for (int frame = 0; frame < 3; ++frame) Prepare(known.doc);
    const Counts after = CountsOf(state);
    EXPECT_EQ(after.fill, before.fill);
    EXPECT_EQ(after.rimBuilds, before.rimBuilds);
    EXPECT_EQ(after.materialBuilds, before.materialBuilds);
}

TEST_F(VectorMapPreparation, ATileMapLeavesTheStateUntouched) {
    application::MapDocument tiles;
    // Guards the premise: a default document is a tile map. If that changed, the checks below
    // would test something else.
    ASSERT_FALSE(tiles.map.vectorMode);
    Prepare(tiles);
    EXPECT_EQ(state.terrainShader.id, 0u);
    EXPECT_EQ(state.fillGeneration, 0);
    EXPECT_FALSE(state.rimBuilt);
}

// A new arena may reuse the old shape storage and revision; forgetting the
// hints makes the content decide.
TEST_F(VectorMapPreparation, ANewMapAtTheOldAddressAndRevisionIsRebuilt) {
    render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    Prepare(known.doc);
    const Counts before = CountsOf(state);
    // Both values are noted before the edits, so the assertions below can prove that the address
    // and the revision really stayed the same while the content changed.
    const void* storage = known.doc.map.shapes.data();
    const uint32_t revision = known.doc.map.revision;
    known.doc.map.shapes[known.block].points[0].x -= 8.0f;
    known.doc.map.shapes[known.block].points[3].x -= 8.0f;
    // The two point edits change the geometry; this one changes a material, so all three build
    // counters are expected to move.
    known.doc.visual.appearances[known.platform].material.edgeDepth = 6.0f;
    ASSERT_EQ(known.doc.map.shapes.data(), storage);
    ASSERT_EQ(known.doc.map.revision, revision);
    infra::render_internal::ForgetVectorMapHints(state);
    Prepare(known.doc);
    const Counts after = CountsOf(state);
    EXPECT_EQ(after.fill, before.fill + 1);
    EXPECT_EQ(after.rimBuilds, before.rimBuilds + 1);
    EXPECT_EQ(after.materialBuilds, before.materialBuilds + 1);
}

TEST_F(VectorMapPreparation, UnloadLeavesANewStateAndASecondUnloadFindsNothing) {
    // The document is a temporary that is gone after this statement, so the unload below has only
    // the state to work with.
    Prepare(render_fixtures::BuildKnownMap().doc);
    infra::render_internal::UnloadVectorMap(state);
    EXPECT_EQ(state.terrainShader.id, 0u);
    EXPECT_EQ(state.fillMesh.vaoId, 0u);
    EXPECT_EQ(state.rimMesh.vaoId, 0u);
    EXPECT_FALSE(state.rimBuilt);
    EXPECT_TRUE(state.visualState.images.empty());
    infra::render_internal::UnloadVectorMap(state);
    Prepare(render_fixtures::BuildKnownMap().doc);
    // The count is 1 and not 2, because unloading also resets the generation counters.
    EXPECT_EQ(state.fillGeneration, 1);
}

struct ShadingCase {
    const char* name;
    const char* text;  // null: no file
    infra::render_internal::PlatformShading expected;
    // Kept apart from the expected values because a missing file and a rejected file both give the
    // defaults, but only the rejected one warns.
    bool warns;
};

TEST(VectorMapPlatformShading, InvalidFilesFallBackToTheDefaultsWithOneWarning) {
    // The order is top brightness, bottom brightness, exponent and the enabled flag as 1 or 0, as
    // the valid case shows. A key left out keeps its default: the partial file changes the
    // exponent to 4 and nothing else. The value 1e39 is a valid double but lies above the float
    // maximum of about 3.4e38.
    const infra::render_internal::PlatformShading defaults{1.3f, 0.55f, 2.8f, 1.0f};
    const ShadingCase cases[] = {
        {"missing", nullptr, defaults, false},
        {"valid", R"({"topBrightness": 1.5, "bottomBrightness": 0.4, "exponent": 3, "enabled": false})",
         {1.5f, 0.4f, 3.0f, 0.0f}, false},
        {"partial", R"({"exponent": 4})", {1.3f, 0.55f, 4.0f, 1.0f}, false},
        {"bottom too dark", R"({"bottomBrightness": 0.05})", defaults, true},
        {"top below bottom", R"({"topBrightness": 0.5, "bottomBrightness": 0.6})", defaults, true},
        {"exponent too large", R"({"exponent": 12.5})", defaults, true},
        {"overflows a float", R"({"topBrightness": 1e39})", defaults, true},
        {"wrong type", R"({"enabled": "yes"})", defaults, true},
        {"comments", "// note\n{\"exponent\": 3}", defaults, true},
        {"not an object", "[1, 2]", defaults, true},
    };
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                              ("zm_platform_shading_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const ShadingCase& c : cases) {
        const std::filesystem::path file = folder / "platform-shading.json";
        // All cases use the same file name, so the previous file has to go first. Removing a file
        // that does not exist is no error.
        std::filesystem::remove(file);
        // The stream is a temporary, closed and flushed at the end of this statement, so the read
        // below sees the whole text.
        if (c.text != nullptr) std::ofstream(file) << c.text;
        std::string warning;
        const auto got = infra::render_internal::ReadPlatformShading(file.string(), &warning);
        EXPECT_EQ(got, c.expected) << c.name;
        // The whole text is compared, so a second warning appended to the first would fail too.
        EXPECT_EQ(warning, c.warns ? "LIGHT: invalid platform-shading.json; using defaults" : "") << c.name;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace terrain_draw

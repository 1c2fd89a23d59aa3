/*
 * Checks the JSON report that describes a vegetation cache state, the fallback that gives such a
 * state up, the read access for the rest of the renderer, and the patch jobs that deform moving
 * plants. States are filled in by hand, without planning or baking, so every number in a report
 * can be traced to a line of the test. A state is reported once in its life, which is why tests
 * that expect another report build another state. The report is found through an environment
 * variable and the build file through the working directory, and the fixture redirects both.
 */
#include "infra/render/vegetation/vegetation_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"

namespace {

using namespace infra::render_internal;
namespace fs = std::filesystem;

// A private content cache (LOCALAPPDATA) and working directory (for "BUILD.json").
class VegetationReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id gives each test process its own folder, and whatever an earlier run left
        // there is removed before use.
        root = fs::temp_directory_path() / ("zm_vegetation_report_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work");
        previous = fs::current_path();
        fs::current_path(root / "work");
        setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
        // A rules file named in the environment of the machine would change the reported override
        // flag, so the variable is cleared.
        unsetenv("ZELMORAN_VEGETATION_RULES");
    }
    void TearDown() override {
        // The working directory is inside the folder that is removed next, so it has to be left
        // first.
        fs::current_path(previous);
        unsetenv("LOCALAPPDATA");
        fs::remove_all(root);
    }
    fs::path ReportPath() const { return root / "local" / "zelmoran" / "cache" / "diagnostics" / "vegetation-latest.json"; }
    // Reads the file afresh on each call. If no report was written the parse throws, which fails
    // the test that asked for it.
    nlohmann::json Read() const {
        std::ifstream file(ReportPath());
        return nlohmann::json::parse(file);
    }
    fs::path root;
    fs::path previous;
};

TEST_F(VegetationReport, TheReportHoldsTheStateOnceAndOnlyOnce) {
    VegetationCacheState state;
    state.mapRevision = 12;
    state.supports = 3;
    state.tileCount = 5;
    state.cacheBytes = 4096;
    state.retainedSourceSprites = 2;
    state.rules.replaceLegacyPlants = true;
    ReportVegetation(state);
    ASSERT_TRUE(fs::exists(ReportPath()));
    const nlohmann::json report = Read();
    EXPECT_EQ(report["schema"], 1);
    EXPECT_EQ(report["mapRevision"], 12);
    EXPECT_EQ(report["ready"], true);
    EXPECT_EQ(report["fallback"], false);
    EXPECT_EQ(report["error"], "");
    EXPECT_EQ(report["supports"], 3);
    EXPECT_EQ(report["tiles"], 5);
    EXPECT_EQ(report["cacheBytes"], 4096);
    // The budgets are 64 MiB for the whole cache and 4 MiB for live shadows, written out in bytes.
    EXPECT_EQ(report["budgetBytes"], 67108864);
    EXPECT_EQ(report["liveShadowBudgetBytes"], 4194304);
    EXPECT_EQ(report["replaceLegacyPlants"], true);
    EXPECT_EQ(report["retainedSourceSprites"], 2);
    EXPECT_EQ(report["rulesOverride"], false);
    // The working directory is empty, so the rules file is reported as absent. No build file
    // exists either, and then the two build keys are left out entirely instead of being written
    // empty.
    EXPECT_EQ(report["runtimeFiles"]["assets/config/vegetation.json"], false);
    EXPECT_FALSE(report.contains("buildVersion"));
    EXPECT_FALSE(report.contains("buildCommit"));
    // The exact count catches a key that is added or lost without the checks above noticing. With
    // a build file present the build keys come on top.
    EXPECT_EQ(report.size(), 20u);

    // With the file gone, a second write by the same state would show. There must be none.
    fs::remove(ReportPath());
    ReportVegetation(state);
    EXPECT_FALSE(fs::exists(ReportPath()));
}

TEST_F(VegetationReport, BuildFileDecidesTheBuildKeys) {
    struct Case {
        const char* text;
        bool written;
        const char* version;
        const char* commit;
    };
    // A missing key becomes an empty string and the report is still written. A version that is not
    // a string, a document that is not an object, or broken JSON suppresses the whole report. That
    // differs from having no build file at all, where the report is written without the build
    // keys.
    const Case cases[] = {
        {R"({"version": "1.4.0", "commit": "abc123"})", true, "1.4.0", "abc123"},
        {R"({"commit": "abc123"})", true, "", "abc123"},
        {R"({})", true, "", ""},
        {R"({"version": 3})", false, "", ""},
        {R"([])", false, "", ""},
        {R"({"version": )", false, "", ""},
    };
    for (const Case& c : cases) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the report code opens the file.
        std::ofstream("BUILD.json") << c.text;
        fs::remove(ReportPath());
        // A new state for each case, since one that has already reported would write nothing.
        VegetationCacheState state;
        ReportVegetation(state);
        ASSERT_EQ(fs::exists(ReportPath()), c.written) << c.text;
        if (!c.written) continue;
        const nlohmann::json report = Read();
        EXPECT_EQ(report["buildVersion"], c.version) << c.text;
        EXPECT_EQ(report["buildCommit"], c.commit) << c.text;
    }
}

TEST_F(VegetationReport, FallbackGivesTheCacheUpAndReportsWhatWasReached) {
    VegetationCacheState state;
    state.ready = false;
    state.supports = 4;
    state.plants = 6;
    state.tileCount = 9;
    state.cacheBytes = 1000;
    state.liveShadowBytes = 10;
    state.cachedLayers = {2};
    state.tiles.resize(9);
    state.atlases.resize(2);
    state.glowAnchors = {{1, 2}};
    state.accents.resize(3);
    // The order inside matters: the report still shows 9 tiles, 6 plants and 4 supports, while the
    // state ends with no tiles and no plants, so the counts are written before they are cleared.
    // The byte totals are already zero in the report, because a cache that was given up holds no
    // pages.
    Fallback(state);
    const nlohmann::json report = Read();
    EXPECT_EQ(report["ready"], true);
    EXPECT_EQ(report["fallback"], true);
    EXPECT_EQ(report["cacheBytes"], 0);
    EXPECT_EQ(report["liveShadowBytes"], 0);
    EXPECT_EQ(report["error"], "La vegetation de cette carte depasse le budget de preparation.");
    EXPECT_EQ(report["plants"], 6);
    EXPECT_EQ(report["tiles"], 9);
    EXPECT_EQ(report["supports"], 4);
    EXPECT_TRUE(state.tiles.empty());
    EXPECT_TRUE(state.atlases.empty());
    EXPECT_TRUE(state.cachedLayers.empty());
    EXPECT_TRUE(state.glowAnchors.empty());
    EXPECT_EQ(state.plants, 0u);
    EXPECT_EQ(state.tileCount, 0u);
    // The accents outlive the fallback; the tiles, atlases, cached layers and glow anchors do not.
    EXPECT_EQ(state.accents.size(), 3u);

    VegetationCacheState pending;
    // A failure noted earlier takes precedence over the general budget message, and the statistics
    // pass the same text on.
    pending.pendingFailure = "La verification graphique de la mousse a echoue sur cet appareil.";
    Fallback(pending);
    EXPECT_EQ(pending.error, pending.pendingFailure);
    EXPECT_EQ(GetVegetationStats(pending).error, pending.pendingFailure);
    EXPECT_TRUE(GetVegetationStats(pending).fallback);
}

TEST_F(VegetationReport, WithoutAStateTheViewsAreEmpty) {
    // A render state that has not been prepared has no cache object. The views must then be empty,
    // the signature 0 and the statistics ready, so that callers need no check of their own.
    MapVisualRenderState visual;
    EXPECT_TRUE(VegetationAccentsView(visual).empty());
    EXPECT_TRUE(VegetationGlowAnchorsView(visual).empty());
    EXPECT_TRUE(VegetationMossAnchorsView(visual).empty());
    EXPECT_EQ(VegetationGenerationSignature(visual), 0u);
    const VegetationStats stats = GetVegetationStats(visual);
    EXPECT_TRUE(stats.ready);
    EXPECT_FALSE(stats.fallback);
    EXPECT_EQ(stats.tileCount, 0u);

    visual.vegetationCache = std::make_shared<VegetationCacheState>();
    visual.vegetationCache->contentSignature = 77;
    visual.vegetationCache->glowAnchors = {{3, 4}};
    EXPECT_EQ(VegetationGenerationSignature(visual), 77u);
    EXPECT_EQ(VegetationGlowAnchorsView(visual).size(), 1u);
}

TEST_F(VegetationReport, PatchJobsDeformOnlyTheirActivePlantsIntoTheirOwnSlots) {
    VegetationCacheState state;
    Tile tile;
    tile.animated = true;
    // The plant hangs from the top edge of its tile: its anchor is at y = 100 and its axis points
    // down over the full height of 40.
    tile.world = {100, 100, 20, 40};
    tile.wind.anchor = {110, 100};
    tile.wind.axis = {0, 1};
    tile.wind.reach = 40.0f;
    tile.wind.amplitude = 3.0f;
    state.tiles.push_back(std::move(tile));
    Texture2D atlas{};
    atlas.width = 64;
    atlas.height = 64;
    // Three jobs that differ in one respect each: the first is active with a valid tile, the
    // second is idle, and the third names tile 7 although tile 0 is the only one.
    state.patchJobs = {{0, atlas, {2, 2, 20, 40}, true}, {0, atlas, {2, 2, 20, 40}, false},
                       {7, atlas, {2, 2, 20, 40}, true}};
    state.patchMeshes.resize(3);
    // The count of 99 is a marker that no job produces here. If it is still there afterwards, the
    // slot was not written.
    state.patchMeshes[1].vertexCount = 99;  // an idle slot keeps what it holds
    state.patchMeshes[2].vertexCount = 99;  // as does a job whose tile is gone
    // The range asks for ten jobs where three exist, so the end has to be held at the size of the
    // list.
    RunVegetationPatchJobs(state, 0, 10, 1.5f);
    const WindPatchMesh& mesh = state.patchMeshes[0];
    ASSERT_GT(mesh.vertexCount, 0u);
    // The mesh is made of quads, four vertices each, and every vertex takes four floats: the
    // texture coordinate along x comes first and the world y last.
    EXPECT_EQ(mesh.vertexCount % 4u, 0u);
    EXPECT_FALSE(mesh.overflowed);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const float* vertex = &mesh.vertices[v * 4];
        EXPECT_GE(vertex[0], 2.0f / 64.0f - 1e-6f);  // texture coordinates inside the source rectangle
        // The source rectangle starts at 2 and is 20 wide in an atlas of 64, so its right edge is
        // 22 / 64.
        EXPECT_LE(vertex[0], 22.0f / 64.0f + 1e-6f);
        EXPECT_GE(vertex[3], 100.0f - 1e-3f);          // the root end stays on the tile
    }
    EXPECT_EQ(state.patchMeshes[1].vertexCount, 99u);
    EXPECT_EQ(state.patchMeshes[2].vertexCount, 99u);
}

}  // namespace

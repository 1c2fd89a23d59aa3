#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "infra/render/flora/gl/flora_preparation.h"
#include "tests/flora/flora_maps.h"
#include "tests/flora_window/flora_vegetation_stand_in.h"
#include "tests/flora_window/flora_window_fixture.h"

namespace {

namespace ri = infra::render_internal;
using flora_window::FloraWindowTest;
using flora_window::ScopedVegetationLink;
using flora_window::VegetationStandIn;

application::MapVisual GrowingVisual(const std::string& id = "ziv5-growth-fern", const std::string& category = "") {
    application::MapVisual visual;
    application::MapAsset asset;
    asset.id = id;
    asset.category = category;
    visual.assets.push_back(asset);
    return visual;
}

class FloraPrep : public FloraWindowTest {
protected:
    void SetUp() override {
        FloraWindowTest::SetUp();
        link_ = std::make_unique<ScopedVegetationLink>(vegetation_);
    }
    void TearDown() override {
        // The state goes first, while the link and the base fixture are still in place, because
        // the flora it holds was made under both. Left to member destruction it would outlive
        // them.
        state_ = ri::MapVisualRenderState{};
        link_.reset();
        FloraWindowTest::TearDown();
    }
    // Only valid once Prepare has filled state_.flora; before that, or right after the state is
    // replaced, this dereferences an empty pointer.
    ri::FloraRenderState& Flora() { return *state_.flora; }
    void Prepare() { ri::PrepareFlora(state_, map_, visual_); }

    VegetationStandIn vegetation_;
    std::unique_ptr<ScopedVegetationLink> link_;
    ri::MapVisualRenderState state_;
    core::GameMap map_ = flora_fixtures::Arena();
    application::MapVisual visual_ = GrowingVisual();
};

TEST_F(FloraPrep, AnUnchangedMapKeepsItsFloraAndAnEditRegrowsTheSamePlants) {
    Prepare();
    ASSERT_TRUE(state_.flora);
    const ri::FloraRenderState& f = Flora();
    ASSERT_EQ(f.error, "");
    ASSERT_FALSE(f.plants.empty());
    EXPECT_EQ(f.counters.atlasesLoaded, 5u);
    EXPECT_EQ(f.counters.plants, f.plants.size());
    // Strictly ascending keys mean the plants are sorted and no key occurs twice.
    for (size_t i = 1; i < f.plants.size(); ++i) EXPECT_LT(f.plants[i - 1].key, f.plants[i].key);
    for (const ri::FloraInstance& p : f.plants) EXPECT_FALSE(p.giant);
    EXPECT_EQ(vegetation_.planned.size(), f.plants.size());
    EXPECT_EQ(f.counters.occlusionEntries, f.plants.size());
    EXPECT_EQ(f.springs.size(), f.plants.size());
    EXPECT_FLOAT_EQ(f.counters.minCentreMoss, 1.0f);

    const uint32_t rebuilds = f.counters.rebuilds;
    const uint32_t probes = vegetation_.probes;
    Prepare();
    EXPECT_EQ(f.counters.rebuilds, rebuilds);
    EXPECT_EQ(vegetation_.probes, probes);

    // Copied because f shows the regrown plants after the next Prepare. Only the revision changes,
    // so keys and positions must come out the same.
    const std::vector<ri::FloraInstance> before = f.plants;
    ++map_.revision;
    Prepare();
    EXPECT_EQ(f.counters.rebuilds, rebuilds + 1);
    ASSERT_EQ(f.plants.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(f.plants[i].key, before[i].key);
        EXPECT_EQ(f.plants[i].position, before[i].position);
    }
    vegetation_.generation = 0x5eee;  // a new vegetation generation rebuilds too
    Prepare();
    EXPECT_EQ(f.counters.rebuilds, rebuilds + 2);
}

TEST_F(FloraPrep, OnlyVegetationAssetsEnableFlora) {
    struct Case {
        const char* id;
        const char* category;
        bool grows;
    };
    // The id needs the whole prefix including its last hyphen, even with nothing after it, while
    // the category has to match exactly: one trailing space is enough to fail.
    for (const Case c : {Case{"ziv5-growth-", "", true}, Case{"fern", "ZIV5 - Vegetation", true},
                         Case{"fern", "ZIV5 - Vegetation ", false}, Case{"ziv5-growth", "Imported", false}}) {
        SCOPED_TRACE(c.id + std::string(" / ") + c.category);
        // A fresh state per case keeps counters and the remembered catalog attempt from leaking
        // into the next one.
        state_ = ri::MapVisualRenderState{};
        visual_ = GrowingVisual(c.id, c.category);
        Prepare();
        Prepare();
        const ri::FloraRenderState& f = Flora();
        EXPECT_EQ(f.enabled, c.grows);
        EXPECT_EQ(!f.plants.empty(), c.grows);
        EXPECT_EQ(f.counters.atlasesLoaded, c.grows ? 5u : 0u);
        EXPECT_TRUE(f.catalogTried);
        // A map without vegetation looks at its assets again every frame.
        EXPECT_EQ(f.counters.rebuilds, c.grows ? 1u : 2u);
    }
}

TEST_F(FloraPrep, AMissingCatalogStopsFloraForTheLifeOfTheState) {
    const std::filesystem::path catalog = Pack() / "catalog.json";
    const std::filesystem::path kept = Pack() / "catalog.kept";
    std::filesystem::rename(catalog, kept);
    Prepare();
    EXPECT_EQ(Flora().error, "Flora catalog missing");
    EXPECT_TRUE(Flora().plants.empty());
    std::filesystem::rename(kept, catalog);
    // The new revision would normally cause a rebuild, yet the first error must stand although the
    // catalog is back in place.
    ++map_.revision;
    Prepare();
    EXPECT_EQ(Flora().error, "Flora catalog missing");
    EXPECT_TRUE(Flora().plants.empty());
    EXPECT_EQ(Flora().counters.atlasesLoaded, 0u);
}

TEST_F(FloraPrep, ABrokenSheetLeavesThePermanentAtlasError) {
    // A blank 20 by 20 image takes the place of one flora sheet, so that atlas is refused and 5 -
    // 1 = 4 are loaded.
    Image sheet = GenImageColor(20, 20, BLANK);
    WritePackImage("flora-sheet-2.png", sheet);
    UnloadImage(sheet);
    Prepare();
    EXPECT_EQ(Flora().error, "A flora atlas could not be loaded");
    EXPECT_EQ(Flora().counters.atlasesLoaded, 4u);  // the others still load
    ++map_.revision;
    Prepare();
    EXPECT_EQ(Flora().error, "A flora atlas could not be loaded");
    EXPECT_TRUE(Flora().plants.empty());
}

TEST_F(FloraPrep, AProbeWithoutUsableMossIsSilentAndAFailedOneIsReported) {
    vegetation_.probeWorks = false;
    // Generation 0 together with a failing probe counts as no usable moss: every candidate is
    // rejected and no error is set.
    vegetation_.generation = 0;
    Prepare();
    EXPECT_EQ(Flora().error, "");
    EXPECT_TRUE(Flora().plants.empty());
    EXPECT_GT(Flora().counters.candidates, 0u);
    EXPECT_EQ(Flora().counters.rejected, Flora().counters.candidates);

    // The same failing probe under a nonzero generation is a real failure. The changed generation
    // is also what makes Prepare run again, as the map revision stays put.
    vegetation_.generation = 7;
    Prepare();
    EXPECT_EQ(Flora().error, "Visible moss could not be verified for the new flora");
    EXPECT_TRUE(Flora().plants.empty());

    vegetation_.probeWorks = true;
    vegetation_.generation = 8;
    Prepare();
    EXPECT_EQ(Flora().error, "");
    EXPECT_FALSE(Flora().plants.empty());

    // Probing still succeeds here; the planning of the attachment pixels fails, which has its own
    // message and must leave no plants behind.
    vegetation_.planWorks = false;
    ++map_.revision;
    Prepare();
    EXPECT_EQ(Flora().error, "The moss attachment pixels could not be prepared");
    EXPECT_TRUE(Flora().plants.empty());
}

TEST_F(FloraPrep, FeetStayOnlyOnDenseVisibleMoss) {
    struct Sample {
        uint8_t centre;
        float mean;
        bool kept;
    };
    // A foot is kept from centre alpha 200 and mean moss 0.55 upwards, both inclusive, so the rows
    // sit just below and on each limit. The NaN row checks that a mean that compares false with
    // everything is rejected, not let through.
    const std::vector<Sample> samples{{199, 0.9f, false},
                                      {200, 0.5499f, false},
                                      {200, 0.55f, true},
                                      {255, std::numeric_limits<float>::quiet_NaN(), false},
                                      {255, 0.9f, true}};
    // Counts the probes across the whole Prepare, so the five rows repeat in turn. The lambda
    // holds both locals by reference and must not be called after this test body ends.
    size_t next = 0;
    vegetation_.moss = [&](const ri::VegetationFootProbe&) {
        const Sample& s = samples[next++ % samples.size()];
        ri::VegetationFootSample out;
        out.centreAlpha = s.centre;
        out.meanMoss = s.mean;
        return out;
    };
    Prepare();
    const ri::FloraRenderState& f = Flora();
    const uint32_t candidates = f.counters.candidates;
    ASSERT_GT(candidates, 0u);
    uint32_t rejected = 0;
    // Replays the same cycle: three of the five rows are rejected, so 12 candidates would give 3 +
    // 3 + 2 = 8.
    for (uint32_t i = 0; i < candidates; ++i) rejected += samples[i % samples.size()].kept ? 0 : 1;
    EXPECT_EQ(f.counters.rejected, rejected);
    ASSERT_FALSE(f.plants.empty());
    EXPECT_FLOAT_EQ(f.counters.minCentreMoss, 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(f.counters.minMeanMoss, 0.55f);
    // Each probe sits at its candidate's foot root, flat along its ground.
    ASSERT_EQ(vegetation_.probed.size(), candidates);
    // A wall swaps the two extents: 3 is the half-size across the surface, and 2 to 12 the
    // half-size along it.
    for (const ri::VegetationFootProbe& p : vegetation_.probed) {
        const bool flat = p.halfHeight == 3.0f && p.halfWidth >= 2.0f && p.halfWidth <= 12.0f;
        const bool standing = p.halfWidth == 3.0f && p.halfHeight >= 2.0f && p.halfHeight <= 12.0f;
        EXPECT_TRUE(flat || standing) << p.halfWidth << " x " << p.halfHeight;
    }
}

// ---- The summary, on plants placed by hand ----

ri::FloraInstance Plant(core::Vec2 at, uint32_t family, float size) {
    // Width, height and foot depth are fixed whatever the size, so a test can tell which results
    // depend on size and which on the drawn box. The key stays at its default.
    ri::FloraInstance p;
    p.position = at;
    p.family = family;
    p.size = size;
    p.width = 20.0f;
    p.height = 30.0f;
    p.footDepth = 2.0f;
    return p;
}

ri::FloraCatalog GlowCatalog() {
    ri::FloraCatalog catalog;
    ri::FloraFamily plain;
    plain.emission = 0.3f;  // above the strength cap
    plain.color = 0x80FF40FFu;
    ri::FloraFamily dark;
    dark.emission = 0.0f;
    catalog.families = {plain, dark};
    return catalog;
}

TEST(FloraPrepSummary, ColonyGlowGathersByItsGroupIn112UnitCells) {
    const ri::FloraCatalog catalog = GlowCatalog();
    std::vector<ri::FloraInstance> plants;
    // Divided by 112, the x values 10 and 111.9 fall in cell 0 and 112 in cell 1, so three plants
    // of one group give two anchors. The unlit plant adds none.
    for (const float x : {10.0f, 111.9f, 112.0f}) {
        ri::FloraInstance p = Plant({x, 500.0f}, 0, 20.0f);
        p.colonyCandidate = true;
        p.group = 42;
        plants.push_back(p);
    }
    ri::FloraInstance unlit = Plant({50.0f, 500.0f}, 1, 20.0f);
    plants.push_back(unlit);
    const std::vector<ri::FloraGlowAnchor> anchors = ri::BuildFloraGlowAnchors(plants, catalog);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_LT(anchors[0].group, anchors[1].group);
    const ri::FloraGlowAnchor& pair = anchors[0].position.x < 100.0f ? anchors[0] : anchors[1];
    EXPECT_FLOAT_EQ(pair.position.x, (10.0f + 111.9f) / 2.0f);
    EXPECT_FLOAT_EQ(pair.position.y, 500.0f - 20.0f * 0.46f);
    EXPECT_FLOAT_EQ(pair.strength, 0.25f);
    EXPECT_FLOAT_EQ(pair.radius, 86.0f);
    EXPECT_EQ(pair.color, 0x80FF40FFu);
    EXPECT_EQ(pair.surfaceRadius, 0.0f);
}

TEST(FloraPrepSummary, GlowPointsRiseByPlantKind) {
    ri::FloraCatalog catalog = GlowCatalog();
    catalog.families[1].emission = 0.1f;
    catalog.families[1].fungus = true;
    struct Case {
        const char* what;
        ri::FloraInstance plant;
        core::Vec2 glow;
        float radius;
        float surface;
    };
    ri::FloraInstance moss = Plant({0, 100}, 0, 40.0f);
    moss.mossRooted = moss.attached = true;
    ri::FloraInstance wall = Plant({0, 100}, 1, 40.0f);
    wall.attached = true;
    wall.angle = 90.0f;
    ri::FloraInstance giant = Plant({0, 100}, 0, 200.0f);
    giant.giant = true;
    ri::FloraInstance tiny = Plant({0, 100}, 0, 2.0f);
    // The rise depends on kind and size: the moss-borne plant gets 5, the wall fungus 40 x 0.36 =
    // 14.4 along its outward +x, the giant 200 x 0.21 = 42. The tiny one would get 2 x 0.46 = 0.92
    // and is held at 5.
    for (const Case& c : {Case{"moss-borne", moss, {0, 95}, 86, 32}, Case{"fungus on a wall", wall, {14.4f, 100}, 96, 0},
                          Case{"giant", giant, {0, 58}, 120, 0}, Case{"tiny", tiny, {0, 95}, 86, 0}}) {
        const auto anchors = ri::BuildFloraGlowAnchors({c.plant}, catalog);
        ASSERT_EQ(anchors.size(), 1u) << c.what;
        EXPECT_NEAR(anchors[0].position.x, c.glow.x, 1e-4f) << c.what;
        EXPECT_NEAR(anchors[0].position.y, c.glow.y, 1e-4f) << c.what;
        EXPECT_EQ(anchors[0].radius, c.radius) << c.what;
        EXPECT_EQ(anchors[0].surfaceRadius, c.surface) << c.what;
    }
}

TEST(FloraPrepSummary, CountsLowPlantsAndGivesEachSeedHeadRecordAnAnchor) {
    ri::FloraRenderState f;
    ri::FloraFamily dandelion;
    dandelion.seedHead = true;
    dandelion.color = 0xFFFFFFFFu;
    ri::FloraFamily grass;
    grass.atlas = 1;
    f.catalog.families = {dandelion, grass};
    ri::FloraSpriteCell& cell = f.cells[ri::FloraCellIndex(0, 0, 0)];
    for (int k = 0; k < 3; ++k) {
        ri::FloraSeedHeadRecord r;
        r.min = {0.1f * k, 0.1f};
        r.max = {0.1f * k + 0.2f, 0.3f};
        r.centre = {0.1f * k + 0.1f, 0.2f};
        cell.heads.push_back(r);
    }
    // 37.4 and 37.5 lie on either side of the limit for a low plant. The order dandelion, grass,
    // dandelion leaves a gap that firstHead has to mark with -1.
    f.plants = {Plant({0, 100}, 0, 37.4f), Plant({100, 100}, 1, 37.5f), Plant({200, 100}, 0, 50.0f)};
    f.plants[2].flipped = true;
    ri::SummarizeFlora(f);
    EXPECT_EQ(f.counters.low, 1u);
    EXPECT_EQ(f.counters.families, 2u);
    EXPECT_EQ(f.drawLists[0], (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(f.drawLists[1], (std::vector<uint32_t>{1}));
    ASSERT_EQ(f.heads.anchors.size(), 6u);
    EXPECT_EQ(f.liveHeads.size(), 6u);
    EXPECT_EQ(f.counters.recordHeads, 6u);
    EXPECT_EQ(f.firstHead, (std::vector<int32_t>{0, -1, 3}));
    EXPECT_EQ(f.heads.states.size(), 6u);
    // A mirrored plant takes its heads' centres mirrored: head 0 at u = 0.9.
    const ri::FloraInstance& flipped = f.plants[2];
    // Head 0 has u = 0.1, mirrored to 0.9, so it lies 0.4 x 20 = 8 right of the root and 0.8 x 30
    // = 24 above it.
    const core::Vec2 root = ri::FloraFootRoot(flipped);
    EXPECT_NEAR(f.heads.anchors[3].position.x, root.x + (0.9f - 0.5f) * flipped.width, 1e-4f);
    EXPECT_NEAR(f.heads.anchors[3].position.y, root.y + (0.2f - 1.0f) * flipped.height, 1e-4f);
    EXPECT_EQ(f.heads.anchors[4].seed, 0x9E3779B9u ^ flipped.key);
    EXPECT_NEAR(f.heads.anchors[0].size.x, 0.2f * 20.0f * 0.4f, 1e-5f);
}

TEST(FloraPrepSummary, AFootRectangleCoversTheFootBoxDownToTheRoot) {
    ri::FloraInstance p = Plant({100.0f, 50.0f}, 0, 30.0f);  // pivot (0.5, 1), foot box (0.4, 0.9)..(0.6, 1)
    // The box spans 0.2 x 20 = 4 around x = 100 and ends at the root, 50 + 2 = 52.
    const Rectangle upright = ri::FloraFootRectangle(p);
    EXPECT_FLOAT_EQ(upright.x, 98.0f);
    EXPECT_FLOAT_EQ(upright.y, 50.0f);  // the root is 2 below the position; 2 above it is the top
    EXPECT_FLOAT_EQ(upright.width, 4.0f);
    EXPECT_FLOAT_EQ(upright.height, 2.0f);
    p.attached = true;
    p.angle = 90.0f;  // on a wall open to +x: the root moves 2 to -x
    // Turned by 90 degrees the extents swap: 98 to 100 across the wall and 48 to 52 along it.
    const Rectangle wall = ri::FloraFootRectangle(p);
    EXPECT_NEAR(wall.x, 98.0f, 1e-4f);
    EXPECT_NEAR(wall.y, 48.0f, 1e-4f);
    EXPECT_NEAR(wall.width, 2.0f, 1e-4f);
    EXPECT_NEAR(wall.height, 4.0f, 1e-4f);
}

}  // namespace

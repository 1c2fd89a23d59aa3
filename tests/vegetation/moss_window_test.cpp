// The moss cushions on the GPU, in a real window under a private Xvfb: the
// moss resources, the foot probe and the accent root filter, measured over a
// stone floor with moss supports built here. The moss texture is a plain
// picture written into a temporary game folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "infra/render/living/botanical_accent.h"
#include "infra/render/moss_supports.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/accent_roots.h"
#include "infra/render/vegetation/foot_probe.h"
#include "infra/render/vegetation/moss_probe.h"
#include "infra/render/vegetation/moss_resources.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_plan.h"
#include "tests/raylib/display.h"
#include "tests/vegetation/vegetation_fixtures.h"

namespace fs = std::filesystem;
namespace ri = infra::render_internal;
namespace fx = vegetation_fixtures;

namespace {

// Differs from 0, which a foot uses to ask for the default layer, so a sample reporting 2 shows
// that the default was resolved.
constexpr uint32_t kMossLayer = 2;
constexpr float kLedge = 100.0f;  // the floor's top, where the moss support runs

// Makes a level support. The layer goes into the seed field, which is what the probe matches a
// foot's layer against. The colour is written with red in the highest byte and alpha in the
// lowest, so 0x00FF00FF is opaque green; alpha is a separate factor from 0 to 1.
ri::MossCapsule Support(float x0, float x1, float y, uint32_t layer = kMossLayer, uint32_t colour = 0x5A8A3CFFu,
                        float alpha = 1.0f) {
    ri::MossCapsule support;
    support.seed = layer;
    support.a = {x0, y};
    support.b = {x1, y};
    support.colour = colour;
    support.alpha = alpha;
    return support;
}

// Solid stone below the ledge from x = -2000 to 500, then a stone-faced
// shape of `tailType` to x = 900.
struct Scene {
    explicit Scene(uint8_t tailType = 3) {
        map = fx::VectorMap({{-2000.0f, kLedge, 500.0f, 1000.0f}});
        map.shapes.push_back(fx::Block(500.0f, kLedge, 900.0f, 1000.0f, tailType));
        // Made after the tail shape is added, because the visual is derived from the shapes the
        // map holds at this point.
        visual = fx::StoneVisual(map);
        cache = std::make_shared<ri::VegetationCacheState>();
        // The probe refuses a cache whose map revision differs from the map's, so a test that
        // changes the map must bring the two together again.
        cache->mapRevision = map.revision;
        // An arbitrary mark that a successful probe hands back as its generation signature, which
        // lets a test tell it from the 0 of a refused call.
        cache->contentSignature = 0x5EEDull;
        cache->mossSupports = {Support(-1000.0f, 900.0f, kLedge)};
        // The scene and the render state share one cache object, so what a test changes through
        // cache is what the next probe reads.
        state.vegetationCache = cache;
    }
    // Clears the samples first, so nothing measured by an earlier call can pass for a new result.
    // Although const, a call still moves the counters in the shared cache.
    bool Probe(const std::vector<ri::VegetationFootProbe>& probes, std::vector<ri::VegetationFootSample>& samples,
               ri::VegetationFootProbeStats* stats = nullptr) const {
        samples.clear();
        return ri::ProbeVegetationFeet(state, map, visual, probes, samples, stats);
    }

    core::GameMap map;
    application::MapVisual visual;
    std::shared_ptr<ri::VegetationCacheState> cache;
    ri::MapVisualRenderState state;
};

// A square foot with the same half size both ways. Layer 0 stands for the layer of the first
// support.
ri::VegetationFootProbe Foot(float x, float y, float half = 3.0f, uint32_t layer = 0) {
    return {x, y, half, half, layer};
}

// Feet every 10 units just under the ledge, over the plain stone.
std::vector<ri::VegetationFootProbe> LedgeFeet(float from = -900.0f, float to = 400.0f) {
    std::vector<ri::VegetationFootProbe> feet;
    // The steps are whole numbers that a float holds exactly, so the end is included: -900 to 400
    // gives 131 feet. They stop 100 units before the tail shape begins.
    for (float x = from; x <= to; x += 10.0f) feet.push_back(Foot(x, kLedge + 2.0f));
    return feet;
}

// The height of 12 matters to the tests: a kept accent is buried by 0.3 of it, 3.6 units.
ri::BotanicalAccent MossAccent(core::Vec2 root) {
    ri::BotanicalAccent accent;
    accent.layer = kMossLayer;
    accent.position = root;
    accent.width = 10.0f;
    accent.height = 12.0f;
    accent.grounded = true;
    return accent;
}

// Gives each test an open window and a game folder of its own as the working directory, with a
// plain 1024 by 1024 moss picture in it. Tests may overwrite or delete that picture, since the
// folder goes away with the test.
class MossWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The process id and the test name together keep tests that run at the same time out of
        // each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("zm_moss_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "assets" / "vegetation");
        // Remembered before the move, because TearDown needs it to get back.
        previous_ = fs::current_path();
        fs::current_path(folder_);
        // Has to follow the change of directory, as the texture path is resolved against the
        // working directory.
        WriteMoss(1024, 1024);
    }
    void TearDown() override {
        std::error_code ec;
        // Leaves the folder before deleting it. The error code overloads report trouble without
        // throwing, so the window is closed even if the cleanup fails.
        fs::current_path(previous_, ec);
        fs::remove_all(folder_, ec);
        WindowTest::TearDown();
    }
    static void WriteMoss(int width, int height) {
        // One flat colour, so that a colour measured in the moss can be traced back to the picture
        // by plain arithmetic.
        Image image = GenImageColor(width, height, Color{96, 150, 70, 255});
        ASSERT_TRUE(ExportImage(image, ri::kMossTexturePath));
        UnloadImage(image);
    }

private:
    fs::path folder_;
    fs::path previous_;
};

// The foot probe's cases, on the same window and folder.
class FootProbe : public MossWindow {};

// Measured colours hold red in the lowest byte and alpha in the highest, the reverse of the
// support colours written in these tests.
uint32_t Red(uint32_t colour) { return colour & 0xFFu; }
uint32_t Green(uint32_t colour) { return (colour >> 8) & 0xFFu; }

TEST_F(MossWindow, MossResourcesAreMadeOnceWithTheTextureSqueezedToItsLimit) {
    // Replaces the picture from SetUp with one too wide and too low, so that both sides have to be
    // resized to reach 1024.
    WriteMoss(2048, 512);
    ri::VegetationCacheState state;
    // Two triangles and two stray floats: the stray part makes no vertex.
    state.groundTriangles = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 0, 0, 10, 10, 0, 0, 10, 0, 7, 7};
    ASSERT_TRUE(ri::InitializeMoss(state)) << state.error;
    EXPECT_TRUE(state.error.empty());
    EXPECT_EQ(state.mossTexture.width, 1024);
    EXPECT_EQ(state.mossTexture.height, 1024);
    EXPECT_GT(state.mossTexture.mipmaps, 1);
    EXPECT_EQ(state.coverageTarget.texture.width, ri::kMossCoverageSide);
    EXPECT_EQ(state.coverageTarget.texture.height, ri::kMossCoverageSide);
    EXPECT_EQ(state.coverageTarget.depth.id, 0u);
    // A vertex takes three floats and a triangle nine: of the 20 floats given, 18 make two
    // triangles and the last two are left over.
    EXPECT_EQ(state.terrainMesh.vertexCount, 6);
    EXPECT_EQ(state.terrainMesh.triangleCount, 2);
    EXPECT_NE(state.terrainMesh.vaoId, 0u);
    // Four colour bytes per vertex: index 23 is the alpha of the sixth and last vertex, so the
    // colours are filled to the end.
    EXPECT_EQ(state.terrainMesh.colors[4 * 5 + 3], 255);

    const unsigned int shader = state.mossShader.id;
    const unsigned int texture = state.mossTexture.id;
    // A second call must keep the GPU objects it finds. Unchanged ids show that neither the shader
    // nor the texture was loaded again.
    ASSERT_TRUE(ri::InitializeMoss(state));
    EXPECT_EQ(state.mossShader.id, shader);
    EXPECT_EQ(state.mossTexture.id, texture);
}

TEST_F(MossWindow, WithoutGroundOrPictureTheMossResourcesSayWhatIsMissing) {
    {
        ri::VegetationCacheState state;
        // Empty ground is no failure: the shader and texture are still made, and the mesh simply
        // stays without vertices or a GPU object.
        ASSERT_TRUE(ri::InitializeMoss(state)) << state.error;
        EXPECT_EQ(state.terrainMesh.vertexCount, 0);
        EXPECT_EQ(state.terrainMesh.vaoId, 0u);
        EXPECT_EQ(state.mossTexture.width, 1024);  // a 1024 picture stays as it is
    }
    fs::remove(ri::kMossTexturePath);
    ri::VegetationCacheState state;
    // Set beforehand to show that a failure replaces an older message instead of keeping it or
    // adding to it.
    state.error = "an earlier message";
    EXPECT_FALSE(ri::InitializeMoss(state));
    EXPECT_EQ(state.error, "La texture de mousse manque ou est illisible. Reinstalle la mise a jour.");
    // The accent filter reports the same failure and keeps its accents.
    ri::VegetationCacheState planned;
    planned.accents = {MossAccent({0.0f, 104.0f})};
    EXPECT_FALSE(ri::FilterAccentRoots(planned, core::GameMap{}, application::MapVisual{}));
    EXPECT_EQ(planned.error, "La texture de mousse manque ou est illisible. Reinstalle la mise a jour.");
    EXPECT_EQ(planned.accents.size(), 1u);
}

TEST_F(FootProbe, FeetAlongTheSupportStandInDenseMossAndFeetFarAwayInNone) {
    const Scene scene;
    std::vector<ri::VegetationFootSample> near, far, below;
    ASSERT_TRUE(scene.Probe(LedgeFeet(), near));
    size_t dense = 0;
    for (const ri::VegetationFootSample& s : near) {
        // Density varies along the ledge, so a single bare foot proves nothing. The test counts
        // the dense ones, 200 of 255 or more, and asks for at least one.
        if (s.centreAlpha >= 200) ++dense;
        EXPECT_EQ(s.layer, kMossLayer);
        EXPECT_LE(s.centreAlpha, 255u);
        EXPECT_EQ(s.centreAlpha, s.centreColour >> 24);
    }
    EXPECT_GT(dense, 0u);

    // 300 units down the support's painted box is far behind: nothing is drawn.
    std::vector<ri::VegetationFootProbe> deep = LedgeFeet();
    for (ri::VegetationFootProbe& foot : deep) foot.y += 300.0f;
    ASSERT_TRUE(scene.Probe(deep, far));
    // 45 units down the painted box still meets the window, but no cushion reaches that far.
    std::vector<ri::VegetationFootProbe> beyond = LedgeFeet();
    for (ri::VegetationFootProbe& foot : beyond) foot.y += 45.0f;
    ASSERT_TRUE(scene.Probe(beyond, below));
    for (size_t i = 0; i < deep.size(); ++i) {
        EXPECT_EQ(far[i].centreAlpha, 0u);
        EXPECT_EQ(far[i].meanMoss, 0.0f);
        EXPECT_EQ(far[i].stoneFraction, 1.0f);  // all 49 points on the floor
        EXPECT_EQ(below[i].centreAlpha, 0u);
        EXPECT_EQ(below[i].meanMoss, 0.0f);
    }
}

TEST_F(FootProbe, MossOverAShapeThatIsNotSolidStoneIsNotReported) {
    std::vector<ri::VegetationFootProbe> feet = LedgeFeet(520.0f, 880.0f);
    std::vector<ri::VegetationFootSample> solid, death;
    // Both scenes have the same support, feet and stone facing; the shape type alone differs. The
    // dense feet in the first scene show that the zeros in the second come from the type and not
    // from a gap in the moss.
    ASSERT_TRUE(Scene(1).Probe(feet, solid));
    ASSERT_TRUE(Scene(3).Probe(feet, death));
    size_t dense = 0;
    for (size_t i = 0; i < feet.size(); ++i) {
        if (solid[i].centreAlpha >= 200) ++dense;
        EXPECT_EQ(death[i].centreAlpha, 0u);
        EXPECT_EQ(death[i].centreColour, 0u);
        EXPECT_EQ(death[i].stoneFraction, 0.0f);
    }
    EXPECT_GT(dense, 0u);
}

TEST_F(FootProbe, TheSupportsColourAndTintAlphaShowInTheMoss) {
    Scene scene;
    // Pure green at half alpha: full cover can reach 255 x 0.5 = 127.5, which rounds to 128.
    scene.cache->mossSupports = {Support(-1000.0f, 900.0f, kLedge, kMossLayer, 0x00FF00FFu, 0.5f)};
    std::vector<ri::VegetationFootSample> samples;
    ASSERT_TRUE(scene.Probe(LedgeFeet(), samples));
    size_t seen = 0;
    for (const ri::VegetationFootSample& s : samples) {
        EXPECT_LE(s.centreAlpha, 128u);  // cover x tint alpha 0.5
        // Thinly covered feet are left out of the colour checks, and the count at the end makes
        // sure that some feet were checked.
        if (s.centreAlpha < 64) continue;
        ++seen;
        // Without red in the support the moss keeps only the shadow's trace of it.
        EXPECT_LE(Red(s.centreColour), 6u);
        EXPECT_GT(Green(s.centreColour), 20u);
    }
    EXPECT_GT(seen, 0u);
}

TEST_F(FootProbe, FullMossShowsThePicturesColourThroughThePigment) {
    Scene scene;
    // A white support multiplies by one in each channel, so it leaves the picture's own colour to
    // be measured.
    scene.cache->mossSupports = {Support(-1000.0f, 900.0f, kLedge, kMossLayer, 0xFFFFFFFFu)};
    std::vector<ri::VegetationFootSample> samples;
    ASSERT_TRUE(scene.Probe(LedgeFeet(), samples));
    // Where the cover is whole the colour is the picture's (96, 150, 70) times
    // the pigment (0.9, 0.94, 1) and shared light factors, the dry tone
    // shifting the channels by at most (0.66, 0.65, 0.52).
    const double green = (150.0 * 0.94) / (96.0 * 0.9);
    const double blue = 70.0 / (96.0 * 0.9);
    size_t full = 0;
    for (const ri::VegetationFootSample& s : samples) {
        if (s.centreAlpha != 255) continue;
        ++full;
        const double r = Red(s.centreColour);
        // Keeps the divisions below away from zero, and from reds so dark that rounding to a byte
        // would swamp the ratio.
        ASSERT_GT(r, 20.0);
        // The dry tone can lower green against red by 0.65 / 0.66, about 0.985, and blue by 0.52 /
        // 0.66, about 0.79. The small constants leave room for rounding, so green to red must lie
        // between about 1.57 and 1.67.
        EXPECT_GE(Green(s.centreColour) / r, green * 0.985 - 0.04);
        EXPECT_LE(Green(s.centreColour) / r, green + 0.04);
        EXPECT_GE(((s.centreColour >> 16) & 0xFFu) / r, blue * 0.52 / 0.66 - 0.03);
        EXPECT_LE(((s.centreColour >> 16) & 0xFFu) / r, blue + 0.03);
    }
    EXPECT_GT(full, 0u);
}

TEST_F(FootProbe, ASeedOf65521GrowsTheMossOfSeedZero) {
    Scene scene;
    const std::vector<ri::VegetationFootProbe> feet = LedgeFeet();
    std::vector<ri::VegetationFootSample> zero, wrapped, other;
    // The seed is read from the cache rules at each probe, so one scene can be measured three
    // times. The results match a seed reduced modulo 65521, where 65521 becomes 0 and 12345 stays
    // as it is.
    scene.cache->rules.seed = 0;
    ASSERT_TRUE(scene.Probe(feet, zero));
    scene.cache->rules.seed = 65521;
    ASSERT_TRUE(scene.Probe(feet, wrapped));
    scene.cache->rules.seed = 12345;
    ASSERT_TRUE(scene.Probe(feet, other));
    size_t differ = 0;
    for (size_t i = 0; i < feet.size(); ++i) {
        EXPECT_EQ(zero[i].centreColour, wrapped[i].centreColour) << i;
        EXPECT_EQ(zero[i].meanMoss, wrapped[i].meanMoss) << i;
        if (zero[i].centreColour != other[i].centreColour) ++differ;
    }
    // Without this, a probe that ignored the seed altogether would pass the equality checks above.
    EXPECT_GT(differ, 0u);
}

TEST_F(FootProbe, InvalidFeetKeepAZeroedSampleWithTheirLayer) {
    Scene scene;
    // Lies exactly over the first support but belongs to layer 7. It comes second, so the default
    // layer is still the first support's.
    scene.cache->mossSupports.push_back(Support(-1000.0f, 900.0f, kLedge, 7));
    std::vector<ri::VegetationFootProbe> feet = LedgeFeet();
    const size_t plain = feet.size();
    // The same feet through the default layer, the first support's, and through layer 7.
    for (size_t i = 0; i < plain; ++i) feet.push_back({feet[i].x, feet[i].y, 3.0f, 3.0f, kMossLayer});
    // The braces copy the values into a temporary before the vector grows, so reading from the
    // same vector here is sound. Afterwards the feet lie in three runs of 131, with the invalid
    // ones from index 393 on.
    for (size_t i = 0; i < plain; ++i) feet.push_back({feet[i].x, feet[i].y, 3.0f, 3.0f, 7});
    // Four ways to be invalid: no size, too large a size, a position too far out, and a half
    // height that is not a number. One bad foot does not fail the call, and its sample keeps its
    // place so that indices still match.
    feet.push_back(Foot(0.0f, 102.0f, 0.0f));
    feet.push_back(Foot(0.0f, 102.0f, 65.0f));
    feet.push_back(Foot(100001.0f, 102.0f));
    feet.push_back({0.0f, 102.0f, 3.0f, NAN, 0});
    std::vector<ri::VegetationFootSample> samples;
    ASSERT_TRUE(scene.Probe(feet, samples));
    ASSERT_EQ(samples.size(), feet.size());
    for (size_t i = 0; i < plain; ++i) {
        EXPECT_EQ(samples[i].layer, kMossLayer);
        EXPECT_EQ(samples[i].centreColour, samples[plain + i].centreColour);
        EXPECT_EQ(samples[2 * plain + i].layer, 7u);
    }
    for (size_t i = 3 * plain; i < feet.size(); ++i) {
        EXPECT_EQ(samples[i].layer, kMossLayer) << i;
        EXPECT_EQ(samples[i].centreAlpha, 0u) << i;
        EXPECT_EQ(samples[i].centreColour, 0u) << i;
        EXPECT_EQ(samples[i].meanMoss, 0.0f) << i;
        EXPECT_EQ(samples[i].stoneFraction, 0.0f) << i;
    }
}

TEST_F(FootProbe, TheProbeRefusesWhatItCannotMeasure) {
    Scene scene;
    ri::VegetationFootProbeStats stats;
    std::vector<ri::VegetationFootSample> samples;
    // An empty request succeeds without touching the GPU counters, so the later count of one call
    // belongs to the full request alone.
    ASSERT_TRUE(scene.Probe({}, samples, &stats));
    EXPECT_EQ(stats.probes, 0u);
    EXPECT_EQ(scene.cache->probeCalls, 0u);

    // One foot over the limit fails the whole request instead of measuring the first 4096.
    const std::vector<ri::VegetationFootProbe> tooMany(ri::kMaxFootProbes + 1, Foot(0.0f, 102.0f));
    EXPECT_FALSE(scene.Probe(tooMany, samples, &stats));
    EXPECT_EQ(stats.probes, 0u);
    EXPECT_EQ(stats.batches, 0u);
    EXPECT_EQ(stats.generationSignature, 0u);

    const std::vector<ri::VegetationFootProbe> most(ri::kMaxFootProbes, Foot(0.0f, 102.0f));
    ASSERT_TRUE(scene.Probe(most, samples, &stats));
    EXPECT_EQ(samples.size(), most.size());
    EXPECT_EQ(stats.probes, 4096u);
    // The full 4096 feet do not fit in one grid and are split in two. The cache counts this as one
    // call but two batches.
    EXPECT_EQ(stats.batches, 2u);
    EXPECT_EQ(stats.generationSignature, 0x5EEDull);
    EXPECT_EQ(scene.cache->probeCalls, 1u);
    EXPECT_EQ(scene.cache->probeBatches, 2u);
    EXPECT_EQ(scene.cache->probesRendered, 4096u);
    // Both batches measure the same foot alike.
    EXPECT_EQ(samples.front().centreColour, samples.back().centreColour);

    const std::vector<ri::VegetationFootProbe> one{Foot(0.0f, 102.0f)};
    scene.map.revision += 1;
    EXPECT_FALSE(scene.Probe(one, samples, &stats));
    // The number asked for is reported even though the call fails, unlike the oversized request
    // above, which reports 0.
    EXPECT_EQ(stats.probes, 1u);
    scene.cache->mapRevision = scene.map.revision;
    EXPECT_TRUE(scene.Probe(one, samples, &stats));

    struct Refusal {
        const char* name;
        void (*spoil)(ri::VegetationCacheState&);
    };
    const Refusal refusals[] = {
        {"fell back", [](ri::VegetationCacheState& c) { c.fallback = true; }},
        {"disabled", [](ri::VegetationCacheState& c) { c.rules.enabled = false; }},
        {"not natural", [](ri::VegetationCacheState& c) { c.rules.natural = false; }},
        {"no supports", [](ri::VegetationCacheState& c) { c.mossSupports.clear(); }},
    };
    for (const Refusal& refusal : refusals) {
        // A new scene for each case, so that one spoilt setting cannot hide whether the next is
        // refused on its own.
        Scene spoilt;
        refusal.spoil(*spoilt.cache);
        EXPECT_FALSE(spoilt.Probe(one, samples, &stats)) << refusal.name;
        // The stats object still holds values from earlier calls, so a zero here shows that a
        // refusal also resets the signature.
        EXPECT_EQ(stats.generationSignature, 0u) << refusal.name;
    }
    Scene bare;
    // Drops the render state's reference only; the probe then finds no cache at all and must
    // refuse instead of reading through a null pointer.
    bare.state.vegetationCache.reset();
    EXPECT_FALSE(bare.Probe(one, samples, &stats));
}

TEST_F(MossWindow, AccentsStayWhereTheyRootInDenseMossOnStone) {
    Scene scene;
    for (float x = -900.0f; x <= 400.0f; x += 10.0f) scene.cache->accents.push_back(MossAccent({x, kLedge + 4.0f}));
    // Over the open air above the ledge nothing roots, however dense the moss.
    for (float x = -900.0f; x <= 400.0f; x += 10.0f) scene.cache->accents.push_back(MossAccent({x, kLedge - 20.0f}));
    ASSERT_TRUE(ri::FilterAccentRoots(*scene.cache, scene.map, scene.visual));
    const std::vector<ri::BotanicalAccent>& kept = scene.cache->accents;
    ASSERT_FALSE(kept.empty());
    float lowest = 1.0f;
    for (const ri::BotanicalAccent& accent : kept) {
        EXPECT_EQ(accent.position.y, kLedge + 4.0f);
        EXPECT_GE(accent.rootCoverage, 0.55f);
        EXPECT_LE(accent.rootCoverage, 1.0f);
        EXPECT_FLOAT_EQ(accent.rootBurial, 0.3f * 12.0f);
        lowest = std::min(lowest, accent.rootCoverage);
    }
    // The minimum is taken over the accents that were kept, not over those that were dropped.
    EXPECT_FLOAT_EQ(scene.cache->minimumRootCoverage, lowest);
    // The accents went in with rising x, so a sorted result shows that filtering keeps their
    // order.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.position.x < b.position.x;
    }));
}

TEST_F(MossWindow, AnAccentTakesAtMost96SupportsAndLaterPassesMeasureTheRest) {
    // A rooted spot first, found with the single long support.
    Scene found;
    for (float x = -900.0f; x <= 400.0f; x += 10.0f) found.cache->accents.push_back(MossAccent({x, kLedge + 4.0f}));
    ASSERT_TRUE(ri::FilterAccentRoots(*found.cache, found.map, found.visual));
    ASSERT_FALSE(found.cache->accents.empty());
    const core::Vec2 root = found.cache->accents.front().position;

    // The same ledge cut into 96 short supports around the root draws the same moss there.
    const auto pieces = [&](int count) {
        std::vector<ri::MossCapsule> supports;
        for (int i = 0; i < count; ++i) {
            // Pieces one unit long, laid end to end from 48 left of the root: 96 of them reach 48
            // to the right, and the 97th runs on from there.
            const float x0 = root.x - 48.0f + static_cast<float>(i);
            supports.push_back(Support(x0, x0 + 1.0f, kLedge));
        }
        return supports;
    };
    Scene ninetySix;
    ninetySix.cache->mossSupports = pieces(96);
    ninetySix.cache->accents = {MossAccent(root)};
    ASSERT_TRUE(ri::FilterAccentRoots(*ninetySix.cache, ninetySix.map, ninetySix.visual));
    EXPECT_EQ(ninetySix.cache->accents.size(), 1u);

    Scene ninetySeven;
    ninetySeven.cache->mossSupports = pieces(97);
    ninetySeven.cache->accents = {MossAccent(root)};
    ASSERT_TRUE(ri::FilterAccentRoots(*ninetySeven.cache, ninetySeven.map, ninetySeven.visual));
    // Too many supports near one accent drops that accent, while the filter as a whole still
    // succeeds. With none left the minimum coverage is 0.
    EXPECT_TRUE(ninetySeven.cache->accents.empty());
    EXPECT_EQ(ninetySeven.cache->minimumRootCoverage, 0.0f);

    // One more accent than the grid has whole cells: the last is measured in a second pass.
    Scene crowd;
    crowd.cache->accents.assign(ri::kProbeGridCells + 1, MossAccent(root));
    // The copies are otherwise identical, so the angle marks the last one and shows that it kept
    // its place through the second pass.
    crowd.cache->accents.back().angle = 33.0f;
    ASSERT_TRUE(ri::FilterAccentRoots(*crowd.cache, crowd.map, crowd.visual));
    ASSERT_EQ(crowd.cache->accents.size(), ri::kProbeGridCells + 1);
    EXPECT_EQ(crowd.cache->accents.back().angle, 33.0f);
    EXPECT_EQ(crowd.cache->accents.back().rootCoverage, crowd.cache->accents.front().rootCoverage);
}

TEST_F(MossWindow, TheProbeGridIsDrawnAndReadTopLeftFirst) {
    ri::MossProbe probe;
    ASSERT_TRUE(ri::OpenMossProbe(probe));
    EXPECT_EQ(probe.grid.depth.id, 0u);
    EXPECT_GE(probe.at.supports, 0);
    EXPECT_LT(probe.at.terrainCoverage, 0);  // the probe variant reads no mask
    ri::BeginProbePass(probe, ri::VegetationRules{});
    // Puts raylib's default shader back while the pass is still open, so the rectangle is drawn in
    // its plain colour.
    EndShaderMode();
    // Cell 65 is the second cell of the second row; a plain quad stands in for moss.
    DrawRectangle(ri::ProbeCellX(65), ri::ProbeCellY(65), ri::kProbeCell, ri::kProbeCell, Color{10, 20, 30, 40});
    Image image = ri::EndProbePass(probe);
    ri::CloseMossProbe(probe);
    ASSERT_NE(image.data, nullptr);
    // Pixel (10, 10) is the centre of cell 65, seven pixels in from the left and the top. The
    // bytes return exactly as drawn, so the pass writes them unblended: ordinary alpha blending
    // would turn red 10 at alpha 40 into about 2.
    EXPECT_EQ(ri::ProbePixel(image, 7 + 3, 7 + 3), 0x281E140Au);  // red in the lowest byte
    // Row 245 is where row 10 would land if a picture 256 high were read upside down.
    EXPECT_EQ(ri::ProbePixel(image, 7 + 3, 256 - 7 - 4), 0u);
    EXPECT_EQ(ri::ProbePixel(image, 3, 3), 0u);
    UnloadImage(image);
}

TEST_F(MossWindow, ThePlanKeepsTheAccentsTheMossRootsAndReportsAMossFailureAsItself) {
    core::GameMap map = fx::VectorMap({{-1000.0f, 200.0f, 3000.0f, 600.0f}});
    application::MapVisual visual = fx::StoneVisual(map);
    visual.assets.push_back(fx::VegetationAsset("moss-a-strip"));
    // The strips are 40 wide and 30 apart, so they overlap into continuous moss just above the
    // stone's top at 200.
    for (float x = 0.0f; x <= 1500.0f; x += 30.0f) visual.decor.push_back(fx::Decor("moss-a-strip", x, 198.0f, 40.0f, 10.0f));
    const auto planned = [&] {
        // Each plan starts from a new state. Moss resources are made once per state, so a reused
        // one would not notice that the picture is gone.
        auto state = std::make_shared<ri::VegetationCacheState>();
        state->mapRevision = map.revision;
        ri::Plan(*state, map, visual, ri::LivingWorldRules{});
        return state;
    };

    const auto state = planned();
    ASSERT_FALSE(state->fallback) << state->error;
    ASSERT_GT(state->accentsBuilt, 0u);
    // Accents are counted as built before the root filter runs, so the kept ones may be fewer but
    // never more.
    EXPECT_LE(state->accents.size(), state->accentsBuilt);
    EXPECT_EQ(state->plants, state->accents.size());
    uint32_t byKind = 0;
    for (const uint32_t count : state->accentKinds) byKind += count;
    // The counts per kind must agree with the accents that remain after filtering, not with those
    // first built.
    EXPECT_EQ(byKind, state->plants);
    for (const ri::BotanicalAccent& accent : state->accents) {
        EXPECT_GE(accent.rootCoverage, state->rules.accents.mossCover);
        EXPECT_GE(accent.rootCoverage, state->minimumRootCoverage);
    }

    fs::remove(ri::kMossTexturePath);
    const auto failed = planned();
    EXPECT_TRUE(failed->fallback);
    EXPECT_EQ(failed->error, "La texture de mousse manque ou est illisible. Reinstalle la mise a jour.");
}

}  // namespace

// The lighting of one dust particle: which source is its primary, what an
// occlusion test changes, and which sources count towards the sums.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "infra/render/world/living_world_effects.h"

namespace dust_lighting_test {
namespace {

namespace ri = infra::render_internal;
using ri::DustOcclusion;

// Particle at the origin; weights intensity x (1 - d / radius)^2.
ri::DustLightingSource Source(float x, float intensity, uint64_t key, float red, bool occlusion = false) {
    ri::DustLightingSource s;
    s.position = {x, 0.0f};
    s.radius = 100.0f;
    s.intensity = intensity;
    s.red = red;
    s.key = key;
    s.testOcclusion = occlusion;
    return s;
}

constexpr float kWeightA = 0.81f;   // (10, 0), intensity 1
constexpr float kWeightB = 1.805f;  // (5, 0), intensity 2

std::vector<ri::DustLightingSource> ThreeSources(bool occlusion = false) {
    return {Source(10.0f, 1.0f, 1, 100.0f, occlusion), Source(5.0f, 2.0f, 2, 200.0f, occlusion),
            Source(500.0f, 5.0f, 3, 50.0f, occlusion)};
}

// Answers by source key; every source not named is visible.
struct Sight {
    std::map<uint64_t, DustOcclusion> answers;
    std::vector<uint64_t> asked;
    ri::DustOcclusionTest Test() {
        return [this](const ri::DustLightingSource& s, core::Vec2) {
            asked.push_back(s.key);
            const auto it = answers.find(s.key);
            return it == answers.end() ? DustOcclusion::Visible : it->second;
        };
    }
};

TEST(DustLighting, ThePrimaryIsTheLastLightWhileItReachesAndHasRoomElseTheStrongest) {
    struct Case {
        const char* name;
        uint64_t sourceKey;
        bool firstEligible;
        bool secondEligible;
        int32_t primary;
    };
    const Case cases[] = {
        {"new particle: the strongest", 0, true, true, 1},
        {"lit by the weaker one before: it stays", 1, true, true, 0},
        {"the last light has no room: the strongest", 1, false, true, 1},
        {"a light out of reach that lit it before", 3, true, true, 1},
        {"the strongest has no room: the next", 0, true, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<ri::DustLightingSource> sources = ThreeSources();
        sources[0].eligible = c.firstEligible;
        sources[1].eligible = c.secondEligible;
        ri::DustParticle p;
        p.sourceKey = c.sourceKey;
        Sight sight;
        const ri::DustLightingResult r =
            ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test());
        EXPECT_EQ(r.kind, 1) << c.name;
        EXPECT_EQ(r.primary, c.primary) << c.name;
        // A light without room still adds its light; the one out of reach adds none.
        EXPECT_NEAR(r.weight, kWeightA + kWeightB, 1e-4f) << c.name;
        EXPECT_NEAR(r.red, 100.0f * kWeightA + 200.0f * kWeightB, 1e-2f) << c.name;
    }

    std::vector<ri::DustLightingSource> sources = ThreeSources();
    ri::DustParticle far;
    far.position = {-400.0f, 0.0f};
    Sight sight;
    const ri::DustLightingResult r = ri::EvaluateDustLighting(nullptr, far, sources.data(), 3, false, sight.Test());
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.primary, -1);
}

TEST(DustLighting, AHiddenPrimaryGivesWayAndAnUntestableOneKeepsTheParticleUndrawn) {
    const ri::DustParticle p;
    {
        // The strongest is behind terrain: the other one lights it alone.
        std::vector<ri::DustLightingSource> sources = ThreeSources(true);
        Sight sight;
        sight.answers[2] = DustOcclusion::Blocked;
        const ri::DustLightingResult r = ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test());
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.primary, 0);
        EXPECT_NEAR(r.weight, kWeightA, 1e-4f);
        EXPECT_EQ(sight.asked, (std::vector<uint64_t>{2, 1}));
    }
    {
        // A second light whose ray cannot be spent is left out of the sums.
        std::vector<ri::DustLightingSource> sources = ThreeSources(true);
        Sight sight;
        sight.answers[1] = DustOcclusion::Untested;
        const ri::DustLightingResult r = ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test());
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.primary, 1);
        EXPECT_NEAR(r.weight, kWeightB, 1e-4f);
    }
    {
        // No ray for the primary: kept undrawn, with nothing summed.
        std::vector<ri::DustLightingSource> sources = ThreeSources(true);
        Sight sight;
        sight.answers[2] = DustOcclusion::Untested;
        const ri::DustLightingResult r = ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test());
        EXPECT_EQ(r.kind, 2);
        EXPECT_EQ(r.primary, -1);
        EXPECT_EQ(r.weight, 0.0f);
        EXPECT_EQ(r.red, 0.0f);
    }
    {
        // Sources that do not ask for a test are never asked.
        std::vector<ri::DustLightingSource> sources = ThreeSources(false);
        Sight sight;
        sight.answers[2] = DustOcclusion::Blocked;
        const ri::DustLightingResult r = ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test());
        EXPECT_EQ(r.primary, 1);
        EXPECT_TRUE(sight.asked.empty());
    }
}

TEST(DustLighting, OnlyActiveSourcesOfTheParticlesLayerCountAndSporesSeeOnlyPlainLights) {
    std::vector<ri::DustLightingSource> sources = ThreeSources();
    sources[0].layerId = 7;  // a decor layer's light
    sources[1].active = false;
    ri::DustParticle p;
    Sight sight;
    EXPECT_EQ(ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test()).kind, 0);

    p.layerId = 7;
    ri::DustLightingResult r = ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, false, sight.Test());
    EXPECT_EQ(r.primary, 0);
    EXPECT_NEAR(r.weight, kWeightA, 1e-4f);
    // A spore counts the plain light at parallax 1 whatever its own layer.
    EXPECT_EQ(ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, true, sight.Test()).kind, 0);
    sources[1].active = true;
    r = ri::EvaluateDustLighting(nullptr, p, sources.data(), 3, true, sight.Test());
    EXPECT_EQ(r.primary, 1);
    EXPECT_NEAR(r.weight, kWeightB, 1e-4f);

    // The candidates found by the classification stand for the scan, unless they overflowed.
    ri::DustEvaluation ev;
    ev.particle = p;
    ev.candidateCount = 1;
    ev.candidateSource[0] = 0;
    ev.candidateWeight[0] = 0.5f;
    r = ri::EvaluateDustLighting(&ev, p, sources.data(), 3, false, sight.Test());
    EXPECT_EQ(r.weight, 0.5f);
    ev.candidateOverflow = true;
    r = ri::EvaluateDustLighting(&ev, p, sources.data(), 3, false, sight.Test());
    EXPECT_NEAR(r.weight, kWeightA, 1e-4f);
}

}  // namespace
}  // namespace dust_lighting_test

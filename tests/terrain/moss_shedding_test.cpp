#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "infra/render/moss_shedding.h"

namespace {

using infra::render_internal::BuildMossSheddingProbes;
using infra::render_internal::KeepMossAnchors;
using infra::render_internal::MossCapsule;
using infra::render_internal::VegetationFootSample;

MossCapsule Capsule(uint32_t seed, core::Vec2 a, core::Vec2 b) {
    MossCapsule capsule;
    capsule.seed = seed;
    capsule.a = a;
    capsule.b = b;
    return capsule;
}

// A capsule of 0.001 or less stands upright with one step; a single step's
// centre is the mid-point's own cell; a long capsule gets 24 steps of three
// points.
TEST(VisualLayerMossProbes, StepsAndSidesFollowTheCapsulesLength) {
    const auto tiny = BuildMossSheddingProbes({Capsule(9, {10.0f, 10.0f}, {10.0005f, 10.0f})});
    ASSERT_EQ(tiny.probes.size(), 3u);
    std::set<std::pair<float, float>> at;
    for (const auto& p : tiny.probes) {
        at.emplace(p.x, p.y);
        EXPECT_EQ(p.layer, 9u);
        EXPECT_FLOAT_EQ(p.halfWidth, 3.0f);
        EXPECT_FLOAT_EQ(p.halfHeight, 3.0f);
    }
    EXPECT_EQ(at.count({10.00025f, 4.0f}), 1u) << "6 units above along the normal (0, 1)";
    EXPECT_EQ(at.count({10.00025f, 16.0f}), 1u);

    struct Case {
        float length;
        size_t probes;
    };
    for (const Case c : {Case{48.0f, 3}, Case{49.0f, 1 + 6}, Case{1152.0f, 1 + 72}, Case{3000.0f, 1 + 72}}) {
        const auto long_ = BuildMossSheddingProbes({Capsule(1, {0.0f, 100.0f}, {c.length, 100.0f})});
        EXPECT_EQ(long_.probes.size(), c.probes) << "length " << c.length;
    }
}

// Points of one capsule in one 4-unit cell count once (the first made);
// another capsule there has its own.
TEST(VisualLayerMossProbes, OneCandidatePerCapsuleAndCell) {
    const auto probes = BuildMossSheddingProbes({Capsule(1, {0.5f, 0.5f}, {1.5f, 0.5f}),
                                                 Capsule(2, {0.5f, 0.5f}, {1.5f, 0.5f})});
    std::set<std::tuple<uint32_t, int, int>> cells;
    for (const auto& p : probes.probes) {
        EXPECT_TRUE(cells.emplace(p.layer, int(std::floor(p.x / 4)), int(std::floor(p.y / 4))).second);
    }
    EXPECT_EQ(probes.probes.size(), 6u);  // the mid-point and the two side points of each
}

// Beyond 4096 candidates the probes are the smallest by kind, then hash:
// every mid-point comes before any point along a capsule.
TEST(VisualLayerMossProbes, TheKeptProbesAreMidPointsFirstThenByHash) {
    std::vector<MossCapsule> capsules;
    for (uint32_t i = 0; i < 1000; ++i) {
        const float y = 40.0f * static_cast<float>(i);
        capsules.push_back(Capsule(i, {0.0f, y}, {100.0f, y}));  // 3 steps: 10 candidates each
    }
    const auto kept = BuildMossSheddingProbes(capsules);
    ASSERT_EQ(kept.probes.size(), 4096u);
    ASSERT_EQ(kept.hashes.size(), 4096u);
    for (size_t i = 0; i < 1000; ++i) {
        EXPECT_FLOAT_EQ(kept.probes[i].x, 50.0f) << i;  // the mid-points
    }
    for (size_t i = 1000; i + 1 < kept.hashes.size(); ++i) {
        ASSERT_LE(kept.hashes[i], kept.hashes[i + 1]) << i;
    }
    for (size_t i = 0; i + 1 < 1000; ++i) ASSERT_LE(kept.hashes[i], kept.hashes[i + 1]) << i;
}

// Anchors keep the probe's place, the sampled colour word as it came and
// the candidate's hash, where the centre and the window both show moss.
TEST(VisualLayerMossProbes, AnchorsAreTheProbesThatShowMoss) {
    const auto probes = BuildMossSheddingProbes({Capsule(3, {0.0f, 0.0f}, {60.0f, 0.0f})});
    ASSERT_EQ(probes.probes.size(), 7u);
    struct Case {
        uint8_t centre;
        float mean;
    };
    const Case cases[] = {{200, 0.3f}, {199, 0.9f}, {255, 0.29f}, {255, NAN}};  // only the first shows moss
    std::vector<VegetationFootSample> samples(probes.probes.size());
    for (size_t i = 0; i < 4; ++i) {
        samples[i].centreAlpha = cases[i].centre;
        samples[i].meanMoss = cases[i].mean;
        samples[i].centreColour = 0xFF203040u + cases[i].centre;
    }
    const auto anchors = KeepMossAnchors(probes, samples);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].colour, 0xFF203040u + 200u);
    EXPECT_FLOAT_EQ(anchors[0].x, probes.probes[0].x);
    EXPECT_EQ(anchors[0].hash, probes.hashes[0]);

    samples.pop_back();
    EXPECT_TRUE(KeepMossAnchors(probes, samples).empty()) << "a sample missing";
}

}  // namespace

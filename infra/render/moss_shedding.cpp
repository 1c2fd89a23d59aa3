/*
 * Turns moss capsules into a bounded list of probe points, then turns the samples taken at those
 * points into anchors. BuildMossSheddingProbes gathers candidates, orders them by kind and cell
 * hash, and cuts the list down to the probe limit. Its two output vectors run in parallel, and
 * KeepMossAnchors pairs sample i with probe i and hash i. The samples must therefore be in the
 * same order as the probes.
 */
#include "infra/render/moss_shedding.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace infra::render_internal {
namespace {

constexpr float kCellScale = 0.25f;  // 4-unit cells
constexpr float kShortest = 0.001f;
constexpr float kStepLength = 48.0f;
constexpr int kMostSteps = 24;
constexpr float kSideOffset = 6.0f;
constexpr float kProbeHalfSize = 3.0f;  // the foot probe reads its box as half sizes, as for every caller
constexpr uint32_t kCentreCoverage = 200;
constexpr float kMeanCoverage = 0.3f;

struct Candidate {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t capsule = 0;
    uint32_t hash = 0;
    uint32_t kind = 0;  // 0 a capsule's mid-point, 1 a point along it
};

// Depends on the cell and the seed alone, so a place keeps its hash whatever order the capsules
// come in. The arithmetic is unsigned, where wrapping is well defined, also for negative cells.
uint32_t CellHash(int32_t cellX, int32_t cellY, uint32_t capsule) {
    uint32_t u = static_cast<uint32_t>(cellX) * 0x9E3779B9u ^ static_cast<uint32_t>(cellY) * 0x85EBCA6Bu ^ capsule;
    u = (u ^ u >> 16) * 0x7FEB352Du;
    u = (u ^ u >> 15) * 0x846CA68Bu;
    return u ^ u >> 16;
}

}  // namespace

MossSheddingProbes BuildMossSheddingProbes(const std::vector<MossCapsule>& capsules) {
    std::vector<Candidate> candidates;
    std::set<std::tuple<uint32_t, int32_t, int32_t>> seen;
    auto add = [&](float x, float y, uint32_t capsule, uint32_t kind) {
        if (candidates.size() >= kMossSheddingCandidates) return;
        // Floor rather than a plain cast, which would fold the cells on both sides of zero into
        // one: x = -1 falls in cell -1, x = 1 in cell 0.
        const int32_t cellX = static_cast<int32_t>(std::floor(x * kCellScale));
        const int32_t cellY = static_cast<int32_t>(std::floor(y * kCellScale));
        // The first candidate in a cell wins. Capsules with equal seeds share their cells, so an
        // overlap between them yields one candidate.
        if (!seen.emplace(capsule, cellX, cellY).second) return;
        candidates.push_back(Candidate{x, y, capsule, CellHash(cellX, cellY, capsule), kind});
    };
    for (const MossCapsule& capsule : capsules) {
        const float dx = capsule.b.x - capsule.a.x;
        const float dy = capsule.b.y - capsule.a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        float nx = 0.0f;
        float ny = 1.0f;
        // A point support has no direction to divide by; it keeps the normal (0, 1), which puts
        // its side points straight above and below.
        if (length > kShortest) {
            nx = -dy / length;
            ny = dx / length;
        }
        const uint32_t id = capsule.seed;
        // Added before the steps so that its cell is claimed as kind 0.
        add((capsule.a.x + capsule.b.x) * 0.5f, (capsule.a.y + capsule.b.y) * 0.5f, id, 0);
        // A length of 100 gives ceil(2.08) = 3 steps, at 1/6, 1/2 and 5/6 of the way; the middle
        // one repeats the mid-point and is dropped. The lower bound gives a zero-length capsule
        // one step.
        const int steps = std::clamp(static_cast<int>(std::ceil(length / kStepLength)), 1, kMostSteps);
        for (int i = 0; i < steps; ++i) {
            const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(steps);
            const float px = capsule.a.x + dx * t;
            const float py = capsule.a.y + dy * t;
            add(px - kSideOffset * nx, py - kSideOffset * ny, id, 1);
            add(px, py, id, 1);
            add(px + kSideOffset * nx, py + kSideOffset * ny, id, 1);
        }
    }
    // Sorting by hash scatters the places that survive the cut, instead of favouring the capsules
    // that came first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& l, const Candidate& r) {
        return std::tie(l.kind, l.hash) < std::tie(r.kind, r.hash);
    });
    if (candidates.size() > kMossSheddingProbes) candidates.resize(kMossSheddingProbes);

    MossSheddingProbes out;
    out.probes.reserve(candidates.size());
    out.hashes.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        out.probes.push_back(VegetationFootProbe{c.x, c.y, kProbeHalfSize, kProbeHalfSize, c.capsule});
        out.hashes.push_back(c.hash);
    }
    return out;
}

std::vector<VegetationMossAnchor> KeepMossAnchors(const MossSheddingProbes& probes,
                                                  const std::vector<VegetationFootSample>& samples) {
    std::vector<VegetationMossAnchor> anchors;
    if (samples.size() != probes.probes.size()) return anchors;
    for (size_t i = 0; i < samples.size(); ++i) {
        const VegetationFootSample& s = samples[i];
        // The negated comparison also rejects a mean that is not a number.
        if (s.centreAlpha < kCentreCoverage || !(s.meanMoss >= kMeanCoverage)) continue;
        anchors.push_back(
            VegetationMossAnchor{probes.probes[i].x, probes.probes[i].y, s.centreColour, probes.hashes[i]});
    }
    return anchors;
}

}  // namespace infra::render_internal

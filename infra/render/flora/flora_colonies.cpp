/*
 * Plants dense single-family colonies along long floors and admits giants, in two phases. The
 * builder proposes rows of plants per bed; the elections later take such candidates, keep those
 * whose moss readings are high enough and merge them into an existing plant list. The builder does
 * not set those moss readings, so they have to be filled in between the two phases. Colonies
 * should be elected before giants, because the giant election spares colony plants it finds in the
 * list. Both elections leave the list sorted by key.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "infra/maps/rims/exposed_edges.h"
#include "infra/render/flora/flora_placement.h"

namespace infra::render_internal {
namespace {

using core::Vec2;

// Bed keys use this constant and not the map seed, so a bed's place, family and spacing are the
// same for each seed; only the plants' own keys change.
constexpr uint32_t kBedSeed = 20523496u;
constexpr size_t kMaxColonyCandidates = 2048;
constexpr float kMinBedLength = 200.0f;
// Compared with the family's base height in the catalog, before any random or rule scaling.
constexpr float kColonyFamilyHeight = 15.0f;
constexpr size_t kMinRunMembers = 8;
// Usually the stricter of the two run limits: at exactly 18 units apart eight plants span only
// 126, and it takes eleven to reach 180.
constexpr float kMinRunSpan = 176.0f;
// Kept squared so it can be compared with LengthSquared without a root.
constexpr float kColonyApartSquared = 640.0f * 640.0f;
constexpr float kColonyClearSquared = 24.0f * 24.0f;
constexpr float kGiantApartSquared = 1000.0f * 1000.0f;
constexpr uint32_t kMaxGiants = 2;
// What the foot probe must have found under an elected plant.
constexpr float kMinCentreMoss = 200.0f / 255.0f;
constexpr float kMinMeanMoss = 0.55f;

// A stretch of floor for one colony. Its key orders the beds, seeds the draws made for it and
// becomes the group of its plants.
struct Bed {
    Vec2 start;
    Vec2 end;
    uint32_t key = 0;
};

// Neighbouring plants of one group with no large gap between them. The span is the horizontal
// distance from first to last and is filled in when the run is closed.
struct Run {
    std::vector<FloraInstance> members;
    float span = 0.0f;
    uint32_t group = 0;
};

bool OnMoss(const FloraInstance& plant) {
    return plant.centreMoss >= kMinCentreMoss && plant.meanMoss >= kMinMeanMoss;
}

// Projects p onto the line and clamps to the ends, so beyond an end the distance is to that end
// point. For a segment from (0,0) to (100,0) and p at (130,40) the result is 30² + 40² = 2500. A
// segment of zero length is treated as its start point.
float DistanceToSegmentSquared(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const float length = core::LengthSquared(d);
    const float t = length > 0.0f ? std::clamp(core::Dot(p - a, d) / length, 0.0f, 1.0f) : 0.0f;
    return core::LengthSquared(p - (a + d * t));
}

void SortByKey(std::vector<FloraInstance>& flora) {
    std::stable_sort(flora.begin(), flora.end(),
                     [](const FloraInstance& p, const FloraInstance& q) { return p.key < q.key; });
}

// Flat floor edges with open air above, joined along each line where one ends at the next's start.
std::vector<FloraSupport> MergedFloors(const core::GameMap& map) {
    // Segments are grouped by rounded slope and intercept, so only those on the same line can be
    // joined. The ordered map also gives the lines a fixed order, whatever order the edges arrive
    // in.
    std::map<std::pair<int32_t, int32_t>, std::vector<FloraSupport>> lines;
    for (const map_rims::Edge& e : map_rims::ExposedEdges(map, false)) {
        Vec2 l = e.a, r = e.b;
        if (r.x < l.x) std::swap(l, r);
        const float run = r.x - l.x;
        // Rejects steep edges, and those under one unit wide before the slope division below.
        if (run < 1.0f || std::fabs(r.y - l.y) > 0.3f * run) continue;
        const Vec2 mid = (l + r) * 0.5f;
        // y grows downwards: one unit below the middle must be solid and two units above it open,
        // which rules out ceilings.
        if (!map.IsSolid(mid.x, mid.y + 1.0f) || map.IsSolid(mid.x, mid.y - 2.0f)) continue;
        const float k = (r.y - l.y) / run;
        const std::pair<int32_t, int32_t> line{static_cast<int32_t>(std::lroundf(4096.0f * k)),
                                               static_cast<int32_t>(std::lroundf((l.y - k * l.x) * 1024.0f))};
        lines[line].push_back({l, r});
    }
    std::vector<FloraSupport> merged;
    for (auto& [line, segments] : lines) {
        std::sort(segments.begin(), segments.end(), [](const FloraSupport& p, const FloraSupport& q) {
            return std::tie(p.a.x, p.b.x) < std::tie(q.a.x, q.b.x);
        });
        const size_t first = merged.size();
        for (const FloraSupport& s : segments) {
            // Ends within 0.1 unit count as touching. The size check keeps a segment from being
            // joined to the last one of the previous line.
            if (merged.size() > first && core::LengthSquared(merged.back().b - s.a) < 0.01f) {
                merged.back().b = s.b;
            } else {
                merged.push_back(s);
            }
        }
    }
    return merged;
}

// Splits each long floor into equal parts and centres one bed in each. A floor 2000 wide gives
// three parts of about 667 with a bed 480 wide in each; one 300 wide gives a single bed of 246.
// With two or more parts the pitch is above 480, so beds of one floor do not overlap.
std::vector<Bed> Beds(const std::vector<FloraSupport>& floors) {
    std::vector<Bed> beds;
    for (const FloraSupport& floor : floors) {
        const Vec2 l = floor.a, r = floor.b;
        const float length = r.x - l.x;
        if (length < kMinBedLength) continue;
        auto at = [&](float x) { return Vec2{x, l.y + (x - l.x) * (r.y - l.y) / length}; };
        const float count = std::max(1.0f, std::ceil(length / 960.0f));
        const float half = 0.82f * length < 480.0f ? 0.41f * length : 240.0f;
        const float pitch = length / count;
        for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
            const Vec2 centre = at(l.x + (static_cast<float>(i) + 0.5f) * pitch);
            // Keeps 12 units free at the floor's ends. At a length of 961 the first centre is
            // 240.25, so the bed would otherwise start only 0.25 from the edge.
            beds.push_back({at(std::max(centre.x - half, l.x + 12.0f)), at(std::min(centre.x + half, r.x - 12.0f)),
                            flora::Key(centre, kBedSeed)});
        }
    }
    // Hash order means that when the candidate cap is reached, the beds left out are not simply
    // those furthest along the map.
    std::stable_sort(beds.begin(), beds.end(), [](const Bed& p, const Bed& q) { return p.key < q.key; });
    return beds;
}

}  // namespace

std::vector<FloraInstance> BuildFloraColonyCandidates(const core::GameMap& map, const FloraCatalog& catalog,
                                                      uint32_t seed, const FloraRules& rules) {
    if (!flora::Grows(map, catalog, rules)) return {};
    const std::vector<Bed> beds = Beds(MergedFloors(map));
    std::vector<uint32_t> eligible;
    for (uint32_t i = 0; i < catalog.families.size(); ++i) {
        if (!catalog.families[i].giant && catalog.families[i].height <= kColonyFamilyHeight) eligible.push_back(i);
    }
    std::vector<FloraInstance> plants;
    // Must come before the modulo by the number of eligible families below.
    if (eligible.empty()) return plants;
    for (const Bed& bed : beds) {
        if (plants.size() >= kMaxColonyCandidates) break;
        // Uniform, not by weight: a colony is one family whatever its rarity elsewhere.
        const uint32_t family = eligible[flora::Mix(bed.key ^ 0xb07au) % eligible.size()];
        const FloraFamily& f = catalog.families[family];
        const Vec2 d = bed.end - bed.start;
        // Counts gaps, not plants: a bed 246 wide has 13 gaps and so up to 14 plants.
        const uint32_t n = std::max(1u, static_cast<uint32_t>(std::floor(d.x / 18.0f)));
        for (uint32_t i = 0; i <= n; ++i) {
            if (plants.size() >= kMaxColonyCandidates) break;
            // Each property below hashes q with its own constant. No generator state is carried
            // along, so a refused plant does not alter the next one.
            const uint32_t q = flora::Mix((i * 0x9e3779b9u) ^ bed.key);
            // Shifts a plant by at most 0.09 of a gap; the clamp holds the first and last on the
            // bed.
            const float t = std::clamp(
                ((flora::Unit(q ^ 0x301u) - 0.5f) * 0.18f + static_cast<float>(i)) / static_cast<float>(n), 0.0f, 1.0f);
            FloraInstance plant;
            plant.position = bed.start + d * t;
            plant.family = family;
            plant.variant = flora::Mix(q ^ 0xa913u) % 3;
            plant.key = flora::Key(plant.position, seed);
            plant.group = bed.key;
            plant.flipped = (flora::Mix(q ^ 0x51f1u) & 1u) != 0;
            plant.colonyCandidate = true;
            // Variant and flip must be set before this call, which picks and mirrors the body by
            // them, and Clear needs the resulting width and height.
            flora::SizePlant(plant, f, f.height * rules.sizeScale * (0.82f + 0.38f * flora::Unit(q ^ 0x633fu)));
            if (flora::Clear(map, plant)) plants.push_back(plant);
        }
    }
    return plants;
}

// Cuts each group's moss-rooted plants into runs, then places the longest runs first until the
// limit is met. Only whole runs are admitted, so a colony with a bare stretch in it either splits
// or drops out.
void ElectMossRootedFloraColonies(std::vector<FloraInstance>& flora, const std::vector<FloraInstance>& candidates,
                                  uint32_t limit) {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<FloraInstance>> groups;
    for (const FloraInstance& c : candidates) {
        if (c.colonyCandidate && !c.giant && !c.attached && c.body.measured && OnMoss(c)) {
            groups[{c.group, c.family}].push_back(c);
        }
    }
    std::vector<Run> runs;
    // Needs at least one member, since it reads front and back. It leaves an empty run with group
    // 0, so the group must be set again before reuse.
    auto close = [&](Run& run) {
        run.span = run.members.back().position.x - run.members.front().position.x;
        if (run.members.size() >= kMinRunMembers && run.span >= kMinRunSpan) runs.push_back(std::move(run));
        run = Run{};
    };
    for (auto& [id, members] : groups) {
        std::sort(members.begin(), members.end(), [](const FloraInstance& p, const FloraInstance& q) {
            return std::tie(p.position.x, p.position.y, p.key) < std::tie(q.position.x, q.position.y, q.key);
        });
        Run run;
        run.group = id.first;
        for (const FloraInstance& q : members) {
            if (run.members.empty()) {
                run.members.push_back(q);
                continue;
            }
            // Refers into run.members, so it must not be read once close has moved them or
            // push_back has reallocated them.
            const FloraInstance& l = run.members.back();
            if (q.position.x - l.position.x > 42.0f || std::fabs(q.position.y - l.position.y) > 14.0f) {
                close(run);
                run.group = id.first;
                run.members.push_back(q);
            } else if (!flora::Conflict(q, l)) {
                // A plant too close to the last one kept is skipped without ending the run; the
                // next gap is still measured from the kept plant.
                run.members.push_back(q);
            }
        }
        if (!run.members.empty()) close(run);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& p, const Run& q) {
        return p.span != q.span ? p.span > q.span : p.group < q.group;
    });
    std::vector<Vec2> centres;
    for (const Run& run : runs) {
        if (centres.size() >= limit) break;
        const Vec2 a = run.members.front().position;
        const Vec2 b = run.members.back().position;
        const Vec2 centre = (a + b) * 0.5f;
        const bool apart = std::all_of(centres.begin(), centres.end(), [&](Vec2 c) {
            return core::LengthSquared(c - centre) >= kColonyApartSquared;
        });
        // Moves on instead of stopping, because a shorter run further away may still fit.
        if (!apart) continue;
        // Removes loose plants within 24 units of the line from first to last member. This has to
        // precede the insert, or the run would clear its own members.
        std::erase_if(flora, [&](const FloraInstance& p) {
            return !p.attached && !p.giant && DistanceToSegmentSquared(p.position, a, b) < kColonyClearSquared;
        });
        flora.insert(flora.end(), run.members.begin(), run.members.end());
        centres.push_back(centre);
    }
    SortByKey(flora);
}

// Takes the giants in the order given, at most two per call. Ordinary plants in the way are
// removed, while colony plants and giants closer than 1000 units block the newcomer.
void ElectMossRootedFloraGiants(std::vector<FloraInstance>& flora, const std::vector<FloraInstance>& giants,
                                uint32_t budget) {
    const uint32_t most = std::min(budget, kMaxGiants);
    uint32_t admitted = 0;
    for (const FloraInstance& g : giants) {
        if (admitted >= most) break;
        if (!OnMoss(g)) continue;
        const bool blocked = std::any_of(flora.begin(), flora.end(), [&](const FloraInstance& p) {
            if (p.giant && core::LengthSquared(p.position - g.position) < kGiantApartSquared) return true;
            return p.colonyCandidate && (p.key == g.key || (!p.giant && flora::Conflict(g, p)));
        });
        if (blocked) continue;
        std::erase_if(flora, [&](const FloraInstance& p) {
            // The same key usually means the same spot, so an ordinary plant there gives way and
            // the key stays unique.
            return p.key == g.key || (!p.giant && flora::Conflict(g, p));
        });
        // Added at once, so the next giant is also measured against this one.
        flora.push_back(g);
        ++admitted;
    }
    SortByKey(flora);
}

}  // namespace infra::render_internal

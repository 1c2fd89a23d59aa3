/*
 * Decides which plants stand on the map and rebuilds what is derived from them when the map's
 * shape storage, its revision or the vegetation generation changes. A rebuild empties the shared
 * FloraRenderState, loads the catalogue and atlases on the first need, gathers candidates and
 * drops those whose feet miss the moss. The survivors go through the colony election, lose their
 * giants, are sorted by key and get their foot occlusion planned before they are stored. The draw
 * lists and seed heads then refer to plants by index, so a later change to the plant list needs
 * SummarizeFlora again.
 */
#include "infra/render/flora/gl/flora_preparation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "infra/render/flora/gl/flora_atlas.h"
#include "infra/render/moss_supports.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

constexpr char kVegetationCollection[] = "ZIV5 - Vegetation";
constexpr char kGrowthPrefix[] = "ziv5-growth-";
constexpr float kGlowCell = 112.0f;
// Far below the float maximum, so the difference of two clamped coordinates, at most 2e30, stays
// finite. It also serves as the starting value of the bounding box search.
constexpr float kCoordinateLimit = 1e30f;

float Clamp30(float v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); }

// Such a plant grows sideways: its foot probe, glow point and fallback head run along x instead of
// y, and the sign of its angle gives the direction.
bool TiltedPrepared(const FloraInstance& p) { return p.attached && !p.mossRooted; }

// With y pointing down, a positive angle turns clockwise on screen: {0, -1} turned by 90 degrees
// becomes {1, 0}, which agrees with the positive-angle branches for tilted plants below.
core::Vec2 RotatePrepared(core::Vec2 v, float degrees) {
    const float a = degrees * 0.017453292f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Null for a family index outside the catalogue; the callers skip such a plant or leave it out of
// their result.
const FloraFamily* FamilyOf(const FloraCatalog& catalog, const FloraInstance& plant) {
    return plant.family < catalog.families.size() ? &catalog.families[plant.family] : nullptr;
}

// Without a linked vegetation generation this is 0, so a link that later reports another number
// counts as a change and causes a rebuild.
uint64_t Generation(const MapVisualRenderState& state) {
    const FloraVegetationLink& link = CurrentFloraVegetationLink();
    return link.generation ? link.generation(state) : 0;
}

// Clears the results of the last placement but not the catalogue, the atlas attempt flags or the
// error text, which outlive a single map.
void ResetContents(FloraRenderState& f) {
    f.plants.clear();
    f.glow.clear();
    f.tracks = {};
    f.lastUpdate = -1.0f;
    f.feet.signature = 0;
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<VegetationFootOcclusionPatch>().swap(f.feet.patches);
    f.heads.anchors.clear();
    f.heads.states.clear();
    f.liveHeads.clear();
    f.firstHead.clear();
    f.heads.ResetSeeds();
    FloraCounters& c = f.counters;
    c.plants = c.families = c.cells = c.giants = c.tilted = c.low = 0;
    c.candidates = c.rejected = c.probeBatches = c.occlusionEntries = c.giantCandidates = 0;
    c.plantsDrawn = c.seedsInFlight = 0;
    c.minCentreMoss = c.minMeanMoss = 0.0f;
}

std::vector<FloraSupport> MossSupportsOf(const application::MapVisual& visual) {
    std::set<uint32_t> layers;
    for (const application::DecorLayer& layer : visual.layers) {
        // A parallax of 1 means the layer moves with the map, so moss on it keeps its place under
        // the plants. The comparison has a tolerance because the value is a float.
        if (layer.visible && !layer.hiddenInGame && std::fabs(layer.parallax - 1.0f) < 0.0001f &&
            layer.plane != application::LayerPlane::Foreground) {
            layers.insert(layer.id);
        }
    }
    std::vector<FloraSupport> supports;
    for (const MossCapsule& capsule : BuildMossSupports(visual, layers, kFloraSeed)) {
        supports.push_back({capsule.a, capsule.b});
    }
    return supports;
}

// The probe is a thin box around the foot, reaching as far as the wider side of the base. With
// width 40, pivotX 0.5, baseLeft 0.3 and baseRight 0.6 the reach is 0.2, so the half extents are 8
// by 3; a tilted plant swaps them.
VegetationFootProbe FootProbe(const FloraInstance& plant) {
    const core::Vec2 root = FloraFootRoot(plant);
    const float reach = std::max(std::fabs(plant.body.baseRight - plant.body.pivotX),
                                 std::fabs(plant.body.baseLeft - plant.body.pivotX));
    const float r = std::clamp(plant.width * reach, 2.0f, 12.0f);
    VegetationFootProbe probe;
    probe.x = root.x;
    probe.y = root.y;
    probe.halfWidth = TiltedPrepared(plant) ? 3.0f : r;
    probe.halfHeight = TiltedPrepared(plant) ? r : 3.0f;
    return probe;
}

// Keeps the plants standing on visible moss and writes what the probe saw into them.
std::vector<FloraInstance> KeepMossFeet(const std::vector<FloraInstance>& candidates,
                                        const std::vector<VegetationFootSample>& samples) {
    std::vector<FloraInstance> kept;
    // Samples are matched to candidates by index, so a different count makes the pairing
    // meaningless and no plant is kept.
    if (samples.size() != candidates.size()) return kept;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const VegetationFootSample& s = samples[i];
        // The centre needs an alpha of at least 200 of 255, about 0.78, and the mean at least
        // 0.55. A mean that is not finite is rejected before it can reach the counters.
        if (s.centreAlpha <= 199 || !std::isfinite(s.meanMoss) || s.meanMoss < 0.55f) continue;
        FloraInstance plant = candidates[i];
        plant.centreMoss = static_cast<float>(s.centreAlpha) / 255.0f;
        plant.meanMoss = s.meanMoss;
        kept.push_back(plant);
    }
    return kept;
}

// Fills the anchors, states, live heads and release bends so that one index means the same head in
// all four. Each anchor pushed needs its live head pushed with it, and a plant's heads must stay
// next to each other because ReleasePlant walks them as one run.
void BuildHeads(FloraRenderState& f) {
    f.liveHeads.clear();
    f.springs.assign(f.plants.size(), FloraLateralSpring{});
    f.firstHead.assign(f.plants.size(), -1);
    std::vector<FloraHeadAnchor> anchors;
    for (uint32_t i = 0; i < f.plants.size(); ++i) {
        const FloraInstance& plant = f.plants[i];
        const FloraFamily* family = FamilyOf(f.catalog, plant);
        if (family == nullptr || !family->seedHead) continue;
        const FloraSpriteCell* cell = FloraCellOf(f, plant);
        const core::Vec2 root = FloraFootRoot(plant);
        // A seed plant without recorded heads gets a single one at 80 percent of its size. Record
        // -1 marks it, its size is zero, and firstHead stays -1.
        if (cell == nullptr || cell->heads.empty()) {
            const float up = 0.8f * plant.size;
            const core::Vec2 offset = TiltedPrepared(plant) ? core::Vec2{plant.angle > 0.0f ? up : -up, 0.0f}
                                                    : core::Vec2{0.0f, -up};
            anchors.push_back({root + offset, plant.key, family->color, i, {0.0f, 0.0f}});
            f.liveHeads.push_back({i, -1});
            continue;
        }
        for (uint32_t j = 0; j < cell->heads.size(); ++j) {
            const FloraSeedHeadRecord& record = cell->heads[j];
            if (f.firstHead[i] < 0) f.firstHead[i] = static_cast<int32_t>(anchors.size());
            // A flipped plant mirrors the head across the sprite, so a centre at 0.3 moves to 0.7.
            const float u = plant.flipped ? 1.0f - record.centre.x : record.centre.x;
            const core::Vec2 local{(u - plant.body.pivotX) * plant.width,
                                   (record.centre.y - plant.body.pivotY) * plant.height};
            // These are used as half extents when seeds are scattered, so 0.4 of the box makes the
            // ellipse span 80 percent of it.
            const core::Vec2 size{(record.max.x - record.min.x) * plant.width * 0.4f,
                                  (record.max.y - record.min.y) * plant.height * 0.4f};
            // Mixing in the head index gives the heads of one plant different seeds; head 0 keeps
            // the plant's key itself.
            anchors.push_back({root + RotatePrepared(local, plant.angle), (j * 0x9E3779B9u) ^ plant.key, family->color, i,
                               size});
            f.liveHeads.push_back({i, static_cast<int32_t>(j)});
        }
    }
    f.heads.anchors = std::move(anchors);
    f.heads.states.assign(f.heads.anchors.size(), FloraHeadSystem::State{});
    f.heads.ResetSeeds();
    f.releaseBends.assign(f.liveHeads.size(), core::Vec2{});
    f.counters.recordHeads = static_cast<uint32_t>(
        std::count_if(f.liveHeads.begin(), f.liveHeads.end(), [](const FloraLiveHead& h) { return h.record != -1; }));
}

}  // namespace

bool FloraEnabledFor(const application::MapVisual& visual) {
    for (const application::MapAsset& asset : visual.assets) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (asset.category == kVegetationCollection || asset.id.rfind(kGrowthPrefix, 0) == 0) return true;
    }
    return false;
}

// Averages the glow points of each group, in doubles so that sums of many large coordinates lose
// little precision. Colour comes from the strongest emitter and radius from the widest member.
std::vector<FloraGlowAnchor> BuildFloraGlowAnchors(const std::vector<FloraInstance>& plants,
                                                   const FloraCatalog& catalog) {
    struct Accumulator {
        double x = 0.0;
        double y = 0.0;
        uint32_t count = 0;
        float emission = -1.0f;
        uint32_t color = 0;
        float radius = 0.0f;
        bool mossBorne = false;
    };
    std::map<uint32_t, Accumulator> groups;
    for (const FloraInstance& plant : plants) {
        const FloraFamily* family = FamilyOf(catalog, plant);
        // Besides far or non-finite positions this drops families that do not glow; the negated
        // comparison also rejects an emission that is NaN.
        if (family == nullptr || !std::isfinite(plant.position.x) || !std::isfinite(plant.position.y) ||
            std::fabs(plant.position.x) > 100000.0f || std::fabs(plant.position.y) > 100000.0f ||
            !(family->emission > 0.0f)) {
            continue;
        }
        core::Vec2 glow = plant.position;
        if (plant.mossRooted) {
            glow.y -= 5.0f;
        } else {
            const float height = plant.size > 0.0f ? plant.size : plant.height;
            // The glow sits partway up the plant. At size 40 a fungus glows at 14.4, while another
            // plant would reach 18.4 and is held at 18 unless it is a giant.
            const float h = std::clamp(height * (family->fungus ? 0.36f : 0.46f), 5.0f, plant.giant ? 42.0f : 18.0f);
            if (TiltedPrepared(plant)) {
                glow.x += plant.angle > 0.0f ? h : -h;
            } else {
                glow.y -= h;
            }
        }
        uint32_t key = plant.group;
        if (plant.colonyCandidate) {
            // Colonies are split into columns along x only. The step through a signed integer is
            // needed for negative positions: x = -10 gives cell -1, which wraps to a valid
            // unsigned value, while converting a negative float straight to unsigned is undefined.
            const auto cell = static_cast<uint32_t>(static_cast<int32_t>(std::floor(plant.position.x / kGlowCell)));
            key = flora::Mix(plant.group ^ (cell * 0x9E3779B9u));
        }
        Accumulator& a = groups[key];
        a.x += glow.x;
        a.y += glow.y;
        ++a.count;
        // On equal emission the later plant sets the colour, so the result depends on the order of
        // the plants.
        if (family->emission >= a.emission) {
            a.emission = family->emission;
            a.color = family->color;
        }
        a.radius = std::max(a.radius, plant.giant ? 120.0f : family->fungus ? 96.0f : 86.0f);
        // One moss-rooted member is enough to give the whole group its surface radius.
        a.mossBorne = a.mossBorne || plant.mossRooted;
    }
    std::vector<FloraGlowAnchor> anchors;
    for (const auto& [key, a] : groups) {
        FloraGlowAnchor anchor;
        anchor.position = {static_cast<float>(a.x / a.count), static_cast<float>(a.y / a.count)};
        anchor.radius = a.radius;
        anchor.strength = std::min(a.emission, 0.25f);
        anchor.color = a.color;
        anchor.group = key;
        anchor.surfaceRadius = a.mossBorne ? 32.0f : 0.0f;
        anchors.push_back(anchor);
    }
    return anchors;
}

// Also correct for an empty plant list, which PrepareFlora uses to empty the draw lists left from
// an earlier placement.
void SummarizeFlora(FloraRenderState& f) {
    FloraCounters& c = f.counters;
    c.plants = static_cast<uint32_t>(f.plants.size());
    for (auto& list : f.drawLists) list.clear();
    std::set<uint32_t> families;
    std::set<std::pair<uint32_t, uint32_t>> cells;
    c.giants = c.tilted = c.low = 0;
    for (uint32_t i = 0; i < f.plants.size(); ++i) {
        const FloraInstance& plant = f.plants[i];
        families.insert(plant.family);
        cells.insert({plant.family, plant.variant});
        c.giants += plant.giant ? 1 : 0;
        c.tilted += plant.attached ? 1 : 0;
        c.low += plant.size < 15.0f * c.sizeUnit ? 1 : 0;
        const FloraFamily* family = FamilyOf(f.catalog, plant);
        // A plant with an unknown family or an atlas index out of range is counted but enters no
        // draw list.
        if (family != nullptr && family->atlas < kFloraAtlasCount) f.drawLists[family->atlas].push_back(i);
    }
    c.families = static_cast<uint32_t>(families.size());
    c.cells = static_cast<uint32_t>(cells.size());
    f.glow = BuildFloraGlowAnchors(f.plants, f.catalog);
    BuildHeads(f);
}

// Takes the lowest slice of the root box, turns its corners with the plant and returns the upright
// box around them, so a turned foot gets a somewhat larger rectangle than its own area.
Rectangle FloraFootRectangle(const FloraInstance& plant) {
    const FloraSpriteBody& b = plant.body;
    const float x0 = (b.root.left - b.pivotX) * plant.width;
    const float x1 = (b.root.right - b.pivotX) * plant.width;
    const float bottom = (b.root.bottom - b.pivotY) * plant.height;
    // The slice is at most 2.5 units high and never rises above the root box. With height 50,
    // pivotY 1, root from 0.9 to 1 and footDepth 4, bottom is 0 and top is the larger of -2.5 and
    // -5, so -2.5.
    const float top = std::max(bottom - std::min(plant.footDepth, 2.5f), (b.root.top - b.pivotY) * plant.height);
    const core::Vec2 root = FloraFootRoot(plant);
    float minX = kCoordinateLimit, minY = kCoordinateLimit, maxX = -kCoordinateLimit, maxY = -kCoordinateLimit;
    for (const core::Vec2 corner : {core::Vec2{x0, top}, core::Vec2{x1, top}, core::Vec2{x1, bottom},
                                    core::Vec2{x0, bottom}}) {
        const core::Vec2 p = root + RotatePrepared(corner, plant.angle);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    minX = Clamp30(minX);
    minY = Clamp30(minY);
    maxX = Clamp30(maxX);
    maxY = Clamp30(maxY);
    return {minX, minY, maxX - minX, maxY - minY};
}

void PrepareFlora(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual) {
    // Loading the atlases needs the graphics context that comes with the window; nothing is
    // recorded yet, so a later call starts afresh.
    if (!IsWindowReady()) return;
    if (!state.flora) state.flora = std::make_shared<FloraRenderState>();
    FloraRenderState& f = *state.flora;

    const void* storage = map.shapes.data();
    const uint64_t generation = Generation(state);
    // True while the catalogue was read without error but the atlases were not attempted, as after
    // a map without flora. The early return is then skipped even if the inputs are the same.
    const bool forced = f.catalogTried && f.error.empty() && !f.atlasesTried;
    if (storage == f.shapeStorage && map.revision == f.revision && generation == f.generation && f.catalogTried &&
        !forced) {
        return;
    }
    // The inputs are recorded before the work, so a failed probe or occlusion plan is not repeated
    // until one of them changes.
    f.shapeStorage = storage;
    f.revision = map.revision;
    f.generation = generation;
    f.enabled = FloraEnabledFor(visual);
    ++f.counters.rebuilds;
    // With every atlas loaded, an old error can only concern an earlier placement, so the new one
    // may try again. A catalogue or atlas failure does not pass this test and keeps flora off.
    if (f.catalogTried && f.atlasesTried && f.counters.atlasesLoaded == kFloraAtlasCount) f.error.clear();
    ResetContents(f);

    if (!f.catalogTried) {
        f.catalogTried = true;
        LoadFloraCatalog(DataFile(std::string(kFloraArtPackDirectory) + "catalog.json"), f.catalog, f.error);
    }
    if (!f.enabled || !f.error.empty()) return;
    if (!f.atlasesTried) {
        f.atlasesTried = true;
        for (uint32_t sheet = 0; sheet < kFloraAtlasCount; ++sheet) {
            // The remaining sheets are still tried after a failure, and the first error text is
            // the one kept.
            if (!LoadCompactAtlas(f, sheet) && f.error.empty()) f.error = "A flora atlas could not be loaded";
        }
        if (!f.error.empty()) return;
    }

    std::vector<FloraInstance> plants = BuildFlora(map, f.catalog, MossSupportsOf(visual), kFloraSeed, FloraRules{});
    for (const FloraInstance& p : BuildFloraColonyCandidates(map, f.catalog, kFloraSeed, FloraRules{})) {
        plants.push_back(p);
    }
    f.counters.candidates = static_cast<uint32_t>(plants.size());

    std::vector<VegetationFootProbe> probes;
    probes.reserve(plants.size());
    // One probe per plant in the same order, which KeepMossFeet relies on to match the samples.
    for (const FloraInstance& plant : plants) probes.push_back(FootProbe(plant));
    std::vector<VegetationFootSample> samples;
    VegetationFootProbeStats stats;
    const FloraVegetationLink& link = CurrentFloraVegetationLink();
    // The plant list was emptied above, so a failed probe leaves no flora and counts every
    // candidate as rejected. An error is recorded only if the probe reported a generation
    // signature.
    if (!link.probeFeet || !link.probeFeet(state, map, visual, probes, samples, &stats)) {
        f.counters.rejected = f.counters.candidates;
        if (stats.generationSignature != 0) f.error = "Visible moss could not be verified for the new flora";
        return;
    }
    f.counters.probeBatches = stats.batches;
    std::vector<FloraInstance> kept = KeepMossFeet(plants, samples);
    f.counters.rejected = f.counters.candidates - static_cast<uint32_t>(kept.size());

    std::vector<FloraInstance> colonists;
    std::vector<FloraInstance> rest;
    // Giant colony candidates go with the rest, not into the election's colonist list.
    for (FloraInstance& p : kept) (p.colonyCandidate && !p.giant ? colonists : rest).push_back(std::move(p));
    ElectMossRootedFloraColonies(rest, colonists, 4);

    const size_t before = rest.size();
    // Giants are removed after the election, so they are still in the list it receives, but none
    // is stored.
    std::erase_if(rest, [](const FloraInstance& p) { return p.giant; });
    f.counters.giantCandidates = static_cast<uint32_t>(before - rest.size());
    // Sorting by key makes the indices, and with them the draw list and head order, follow the
    // plants themselves and not the order they were found in. Equal keys keep their incoming
    // order.
    std::stable_sort(rest.begin(), rest.end(), [](const FloraInstance& p, const FloraInstance& q) {
        return p.key < q.key;
    });
    if (rest.empty()) {
        SummarizeFlora(f);
        return;
    }

    std::vector<Rectangle> feet;
    feet.reserve(rest.size());
    for (const FloraInstance& plant : rest) feet.push_back(FloraFootRectangle(plant));
    if (!link.planFootOcclusion) {
        f.counters.rejected = f.counters.candidates;
        return;
    }
    if (!link.planFootOcclusion(state, feet, f.feet)) {
        f.counters.rejected = f.counters.candidates;
        f.error = "The moss attachment pixels could not be prepared";
        return;
    }

    // Stored only once the occlusion plan has succeeded, so no plant is shown without its moss
    // over the foot.
    f.plants = std::move(rest);
    f.counters.occlusionEntries = static_cast<uint32_t>(f.feet.patches.size());
    f.counters.minCentreMoss = 1.0f;
    f.counters.minMeanMoss = 1.0f;
    for (const FloraInstance& plant : f.plants) {
        f.counters.minCentreMoss = std::min(f.counters.minCentreMoss, plant.centreMoss);
        f.counters.minMeanMoss = std::min(f.counters.minMeanMoss, plant.meanMoss);
    }
    SummarizeFlora(f);
}

}  // namespace infra::render_internal

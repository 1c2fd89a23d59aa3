#pragma once
// Where foliage can shed leaves and moss fragments: anchors at the points a
// map shows foliage, with the artwork's colour there and a seed for the shed
// particles, and a flat index of their 64-unit cells that the shedding reads
// by a rectangle of cells. Built once per map content; main thread only.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "core/vec2.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/living/vegetation_influence.h"
#include "infra/render/moss_shedding.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::render_internal {

struct FoliageColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

struct FoliageAnchor {
    core::Vec2 position{0.0f, 0.0f};
    FoliageColor color;
    uint32_t seed = 0;
    bool hanging = false;        // a hanging plant lets more leaves go at once
    float cooldownUntil = 0.0f;  // scene seconds
    bool moss = false;
};

// A colour averaged over the visible pixels of a rectangle and their
// weighted centre as fractions of the whole image; invalid (all zero, alpha
// 0) when no pixel counted.
struct FoliageSample {
    FoliageColor color;
    float u = 0.0f;
    float v = 0.0f;
};

struct FoliageCell {
    int32_t x = 0;
    int32_t y = 0;
};

struct FoliageSpatialIndex {
    struct Entry {
        int32_t cellX = 0;
        int32_t cellY = 0;
        uint32_t anchorIndex = 0;
    };
    std::vector<Entry> entries;  // by cellY, cellX, then anchorIndex
};

inline constexpr size_t kMaxFoliageAnchors = 32768;
inline constexpr int kFoliageQueryCells = 256;

// Averages at most about 2048 pixels of an RGBA8 image over rect (image
// pixels), skipping transparent (alpha below 24) and near-black ones, and
// multiplies the colour by tint, whose alpha the sample takes.
FoliageSample SampleFoliagePixels(const Image& image, Rectangle rect, FoliageColor tint);

// The anchors of the placed accents, one where each accent's sprite shows
// most (sampled from the accent atlas, read only when there are accents),
// then those of the visual's wind-animated foliage decor: each region of a
// qualifying item sampled in up to 6 × 6 cells of its image, every image
// decoded once; at most 32768 anchors.
std::vector<FoliageAnchor> BuildFoliageAnchors(const application::MapVisual& visual,
                                               const std::vector<BotanicalAccent>& accents = {});

// One moss anchor per place the vegetation cache found moss, in its order.
std::vector<FoliageAnchor> MossFoliageAnchors(const std::vector<VegetationMossAnchor>& moss);

FoliageCell FoliageCellOf(core::Vec2 position);
void BuildFoliageIndex(const std::vector<FoliageAnchor>& anchors, FoliageSpatialIndex& index);

struct FoliageQueryCounts {
    int cells = 0;
    int scanned = 0;
    int hits = 0;
};

// Visits the anchors of the cells (cx0..cx1, cy0..cy1, inclusive) row by row
// from the top, asking hit(anchorIndex, anchor) of each; stops when scanLimit
// entries were scanned, hitLimit hits counted or 256 cells read.
template <typename Hit>
FoliageQueryCounts QueryFoliageIndex(const FoliageSpatialIndex& index, const std::vector<FoliageAnchor>& anchors,
                                     int32_t cx0, int32_t cx1, int32_t cy0, int32_t cy1, int scanLimit, int hitLimit,
                                     Hit&& hit) {
    FoliageQueryCounts counts;
    const std::vector<FoliageSpatialIndex::Entry>& entries = index.entries;
    if (entries.empty()) return counts;
    for (int64_t cy = cy0; cy <= cy1; ++cy) {
        for (int64_t cx = cx0; cx <= cx1; ++cx) {
            ++counts.cells;
            const auto below = [](const FoliageSpatialIndex::Entry& e, const FoliageCell& c) {
                return e.cellY != c.y ? e.cellY < c.y : e.cellX < c.x;
            };
            const FoliageCell cell{static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
            for (auto it = std::lower_bound(entries.begin(), entries.end(), cell, below);
                 it != entries.end() && it->cellX == cell.x && it->cellY == cell.y; ++it) {
                if (counts.scanned >= scanLimit || counts.hits >= hitLimit) return counts;
                ++counts.scanned;
                if (it->anchorIndex < anchors.size() && hit(it->anchorIndex, anchors[it->anchorIndex])) ++counts.hits;
            }
            if (counts.cells >= kFoliageQueryCells) return counts;
        }
    }
    return counts;
}

// ---- Reactions: the frame's disturbances of foliage and the shed particles ----

inline constexpr size_t kShedLeafSlots = 448;
inline constexpr size_t kReactionEvents = 48;
inline constexpr size_t kReactionPlayers = 16;
inline constexpr size_t kReactionProjectiles = 64;
inline constexpr size_t kReactionExplosions = 64;

// One leaf or moss fragment; its motion follows in closed form from these.
struct ShedLeaf {
    core::Vec2 origin{0.0f, 0.0f};
    core::Vec2 velocity{0.0f, 0.0f};
    float spawnTime = 0.0f;
    float lifetime = 1.8f;
    float fall = 52.0f;
    float phase = 0.0f;
    float size = 2.3f;
    float spin = 2.0f;
    FoliageColor color;  // alpha 0: an empty slot
    bool moss = false;
};

struct ReactionEvent {
    VegetationInfluence influence;
    float startTime = 0.0f;
    bool alive = false;
    float waveFront = -1.0f;
    uint32_t leafBudget = 0;
    uint32_t mossBudget = 0;
};

struct BrushTracker {
    core::Vec2 lastContact{0.0f, 0.0f};
    core::Vec2 shedPoint{0.0f, 0.0f};
    float cooldown = 0.0f;
    int32_t spawnCounter = 0;
    bool valid = false;
};

struct VegetationProjectileTrail {
    core::Vec2 lastPosition{0.0f, 0.0f};
    int32_t id = 0;
    int32_t owner = -1;
    bool valid = false;
    std::array<core::Vec2, kInfluencePathPoints> points{};
    uint32_t pointCount = 0;
};

struct ExplosionSeen {
    core::Vec2 position{0.0f, 0.0f};
    float time = 0.0f;
    int32_t id = -1;
    bool active = false;
};

struct VegetationReactionState {
    std::vector<FoliageAnchor> foliageAnchors;
    FoliageSpatialIndex foliageIndex;
    std::vector<FoliageAnchor> mossAnchors;
    FoliageSpatialIndex mossIndex;
    VegetationInteractionFrame frame;
    std::array<ShedLeaf, kShedLeafSlots> leaves{};
    std::array<uint32_t, kShedLeafSlots> freeSlots{};
    uint32_t freeCount = 0;
    std::array<ReactionEvent, kReactionEvents> events{};
    std::array<BrushTracker, kReactionPlayers> brushTrackers{};
    std::array<VegetationInfluence, kReactionPlayers> brushInfluences{};
    std::array<bool, kReactionPlayers> brushActive{};
    std::array<VegetationProjectileTrail, kReactionProjectiles> trails{};
    std::array<VegetationInfluence, kReactionProjectiles> trailInfluences{};
    std::array<bool, kReactionProjectiles> trailActive{};
    std::array<ExplosionSeen, kReactionExplosions> explosionsSeen{};
    std::array<float, kReactionProjectiles> nextTrailShed{};
    // What the anchors were built from.
    const void* mapStorage = nullptr;
    const void* decorStorage = nullptr;
    const void* assetStorage = nullptr;
    const void* accentsData = nullptr;
    size_t decorCount = 0;
    size_t assetCount = 0;
    size_t accentCount = 0;
    uint32_t mapRevision = 0;
    unsigned long long generationSignature = 0;
    const void* mossData = nullptr;
    size_t mossCount = 0;
    float sceneTime = 0.0f;
    uint32_t eventCounter = 0;  // events ever added
    uint32_t leafCounter = 0;   // particles ever released
    bool effectsEnabled = false;
};

// Brings the slot's state to this frame: rebuilt when the map's content
// changed, reset on a jump of the scene time (backwards, or over 1 s), its
// frame refilled. Particles are released only while `effects` is on;
// disturbances are listed either way. A time that is not finite changes
// nothing. `moss` may be null.
void PrepareVegetationReactions(std::shared_ptr<VegetationReactionState>& state, const core::GameState& game,
                                const application::MapVisual& visual, const std::vector<BotanicalAccent>& accents,
                                float time, float dt, bool effects,
                                unsigned long long generationSignature, const std::vector<VegetationMossAnchor>* moss);

// Forgets the disturbances and particles under way; the anchors stay.
void ForgetVegetationReactions(const std::shared_ptr<VegetationReactionState>& state);

// The state's frame, or null without a state.
const VegetationInteractionFrame* VegetationReactionFrame(const std::shared_ptr<VegetationReactionState>& state);

// Where a particle is at the state's scene time.
struct ShedLeafMotion {
    bool live = false;
    core::Vec2 position{0.0f, 0.0f};
    float fade = 0.0f;  // 0..1, the last 0.65 s fade out
    float angle = 0.0f;
    float flutter = 0.0f;
};
ShedLeafMotion ShedLeafMotionAt(const ShedLeaf& leaf, float now);

// The live particles that meet view (world units) as triangles of the
// current batch.
void DrawVegetationReactionLeaves(const std::shared_ptr<VegetationReactionState>& state, Rectangle view);

struct MossFragmentInspection {
    core::Vec2 origin{0.0f, 0.0f};
    core::Vec2 position{0.0f, 0.0f};
    FoliageColor color;
    float fade = 0.0f;
};
std::vector<MossFragmentInspection> MossFragmentsForInspection(const std::shared_ptr<VegetationReactionState>& state);

struct VegetationReactionStats {
    uint32_t anchors = 0;
    uint32_t liveParticles = 0;
    uint32_t liveEvents = 0;
    uint32_t mossAnchors = 0;
    uint32_t liveMossFragments = 0;
};
VegetationReactionStats ReadVegetationReactionStats(const std::shared_ptr<VegetationReactionState>& state);

// Whether moss fragments are drawn (true at start); returns the previous value.
bool SetMossFragmentsDrawingForTesting(bool enabled);

namespace detail {
// Releases up to budget particles from one anchor and returns how many:
// none while it cools down unless forced. A brushed shed rises from the
// contact's height.
uint32_t ShedAnchor(VegetationReactionState& state, FoliageAnchor& anchor, core::Vec2 contact, core::Vec2 direction,
                    uint32_t budget, bool brushed, bool force);
}  // namespace detail

}  // namespace infra::render_internal

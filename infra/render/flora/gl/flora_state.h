#pragma once

// The flora of the loaded map as the renderer keeps it: the catalog, the
// placed plants in key order, their compact atlases and sprite cells, the seed
// heads with their flying seeds, the springs players lean plants with, and the
// moss patches drawn over their feet. One state per visual-layer state,
// created by the first preparation with a window and refilled at every
// rebuild.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/vec2.h"
#include "infra/render/flora/flora_catalog.h"
#include "infra/render/flora/flora_glow_anchor.h"
#include "infra/render/flora/flora_placement.h"
#include "infra/render/vegetation/foot_occlusion.h"
#include "infra/render/vegetation_foot.h"
#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
}
namespace core {
struct GameMap;
}

namespace infra::render_internal {

struct MapVisualRenderState;
struct VegetationInfluence;

inline constexpr uint32_t kFloraSheetCells = 18;  // 3 columns by 6 rows
inline constexpr uint32_t kFloraSpriteCells = kFloraAtlasCount * kFloraSheetCells;
inline constexpr uint32_t kFloraSeedSlots = 96;
inline constexpr uint32_t kFloraPlayerTracks = 16;
inline constexpr uint32_t kFloraGlyphs = 8;
inline constexpr float kFloraSizeUnit = 2.5f;
inline constexpr const char* kFloraArtPackDirectory = "assets/artpacks/ziv5_flora_v1/";

// One seed head cut out of a dandelion sprite; boxes in the placed sprite's unit square.
struct FloraSeedHeadRecord {
    Rectangle paint{};  // in the seed atlas
    Vector2 min{};
    Vector2 max{};
    Vector2 centre{};
    Vector2 attach{};  // where the head sits on its stem
};

// One cell of a compact atlas.
struct FloraSpriteCell {
    Rectangle atlas{};      // the placed sprite in the compact texture
    Rectangle source{};     // the trimmed body in the source sheet
    Rectangle stemPaint{};  // the bare stem in the seed atlas, seed cells only
    float aspect = 0.67f;
    FloraSpriteBody body;
    std::vector<FloraSeedHeadRecord> heads;
};

struct FloraHeadAnchor {
    core::Vec2 position;
    uint32_t seed = 0;
    uint32_t color = 0;  // 0xRRGGBBAA
    uint32_t plant = 0;
    core::Vec2 size;  // the head's extent; zero for a whole-plant head
};

struct FloraSeed {
    core::Vec2 position;
    core::Vec2 velocity;
    float birth = 0.0f;
    float lifetime = 0.0f;  // 0 or less: free
    float rotation = 0.0f;
    float scale = 1.0f;
    uint32_t color = 0xC9F4D9FFu;
};

struct FloraHeadSystem {
    struct State {
        float releaseTime = 0.0f;
        core::Vec2 push;
        bool released = false;
    };
    std::vector<FloraHeadAnchor> anchors;
    std::vector<State> states;
    std::array<FloraSeed, kFloraSeedSlots> seeds{};
    uint32_t cursor = 0;

    // Sheds head `anchor`: marks it bare and spawns its seeds into free slots.
    void Release(uint32_t anchor, float now, core::Vec2 push, bool particles);
    void ResetSeeds();
};

struct FloraLiveHead {
    uint32_t plant = 0;
    int32_t record = -1;  // -1: the whole plant is the head
};

struct FloraLateralSpring {
    core::Vec2 offset;
    core::Vec2 velocity;
    core::Vec2 target;
    float time = 0.0f;
    bool initialised = false;
};

struct FloraPlayerTrack {
    core::Vec2 last;
    uint32_t continuity = 0;
    bool valid = false;
};

// What the flora reads of the baked vegetation cache at drawing time.
struct FloraVegetationView {
    bool ready = false;     // baking has finished (or nothing reads as ready)
    bool present = false;   // a cache exists for this map
    bool fallback = false;
    uint64_t signature = 0;
    uint32_t atlasCount = 0;  // static atlases
};

// The vegetation cache's services the flora builds on; by default the baked
// vegetation cache's own. An empty entry stops the flora where it needs it,
// with no plants (probe, plan), no push (influence) or nothing drawn (view).
struct FloraVegetationLink {
    std::function<uint64_t(const MapVisualRenderState&)> generation;
    std::function<bool(const MapVisualRenderState&, const core::GameMap&, const application::MapVisual&,
                       const std::vector<VegetationFootProbe>&, std::vector<VegetationFootSample>&,
                       VegetationFootProbeStats*)>
        probeFeet;
    std::function<bool(const MapVisualRenderState&, const std::vector<Rectangle>&, VegetationFootOcclusionPlan&)>
        planFootOcclusion;
    std::function<core::Vec2(const VegetationInfluence&, core::Vec2)> sampleInfluence;
    std::function<FloraVegetationView(const MapVisualRenderState&)> view;
    // Static atlas `index` of the cache; id 0 when there is none.
    std::function<Texture2D(const MapVisualRenderState&, uint32_t)> atlas;
};

// Installs the link every flora step reads from then on; returns the previous one.
FloraVegetationLink SetFloraVegetationLink(FloraVegetationLink link);
const FloraVegetationLink& CurrentFloraVegetationLink();

struct FloraCounters {
    uint32_t plants = 0;
    uint32_t families = 0;
    uint32_t cells = 0;
    uint32_t giants = 0;
    uint32_t tilted = 0;
    uint32_t low = 0;
    uint32_t atlasesLoaded = 0;
    uint32_t plantsDrawn = 0;
    uint32_t seedsInFlight = 0;
    uint32_t rebuilds = 0;
    uint32_t candidates = 0;
    uint32_t rejected = 0;
    uint32_t probeBatches = 0;
    uint32_t occlusionEntries = 0;
    uint32_t giantCandidates = 0;
    uint32_t recordHeads = 0;
    bool glyphsLoaded = false;
    float sizeUnit = kFloraSizeUnit;
    float minCentreMoss = 0.0f;
    float minMeanMoss = 0.0f;
    uint64_t gpuBytes = 0;
};

struct FloraRenderState {
    FloraRenderState() = default;
    FloraRenderState(const FloraRenderState&) = delete;
    FloraRenderState& operator=(const FloraRenderState&) = delete;
    // Unloads the textures while the window is still open.
    ~FloraRenderState();

    FloraCatalog catalog;
    std::vector<FloraInstance> plants;  // ascending key
    std::vector<FloraGlowAnchor> glow;  // ascending group key
    std::array<Texture2D, kFloraAtlasCount> atlases{};
    std::array<FloraSpriteCell, kFloraSpriteCells> cells{};
    std::array<std::vector<uint32_t>, kFloraAtlasCount> drawLists;
    Texture2D seedAtlas{};
    std::array<Rectangle, kFloraGlyphs> glyphs{};
    FloraHeadSystem heads;
    std::vector<FloraLiveHead> liveHeads;
    std::vector<core::Vec2> releaseBends;  // one per live head
    std::vector<FloraLateralSpring> springs;  // one per plant
    std::vector<int32_t> firstHead;  // one per plant, -1 for none
    VegetationFootOcclusionPlan feet;
    std::array<FloraPlayerTrack, kFloraPlayerTracks> tracks{};
    FloraCounters counters;
    std::string error;  // empty while healthy
    const void* shapeStorage = nullptr;
    uint32_t revision = 0;
    uint64_t generation = 0;
    float lastUpdate = -1.0f;
    bool catalogTried = false;
    bool atlasesTried = false;
    bool enabled = false;
    // The next drawing also paints a corner of each of its textures in each
    // of its lights (DrawFloraWarmPaintsInNextFrame).
    bool warmPaintsPending = false;
};

inline uint32_t FloraCellIndex(uint32_t atlas, uint32_t row, uint32_t column) {
    return atlas * kFloraSheetCells + row * 3 + column;
}

// The sprite cell a plant is drawn from; null when its family is unknown.
const FloraSpriteCell* FloraCellOf(const FloraRenderState& state, const FloraInstance& plant);

}  // namespace infra::render_internal

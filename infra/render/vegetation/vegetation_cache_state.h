#pragma once

// The baked vegetation cache of one map generation: the rules in force, the
// signatures that decide when it is rebuilt, the plan (moss supports, accents,
// tiles, atlas pages, live shadows), the GPU objects of the baking and the
// counters of the preparation report. Shared by the visual-layer state and
// replaced whole when the content changes.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/vec2.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_grids.h"
#include "infra/render/moss_shedding.h"
#include "infra/render/moss_supports.h"
#include "infra/render/vegetation/vegetation_rules.h"
#include "infra/render/vegetation/vegetation_stats.h"
#include "infra/render/vegetation/vegetation_tiles.h"
#include "raylib_core/raylib.h"

namespace application {
struct MapVisual;
}
namespace core {
struct GameMap;
}

namespace infra::render_internal {

inline constexpr size_t kVegetationIdentityRing = 8;

struct VegetationCacheState : VegetationStats {
    struct Atlas {
        RenderTexture2D target{};
        // While packing: 2048 and the used height; after it, the used extent
        // rounded up to a multiple of 4.
        int32_t width = 0;
        int32_t height = 0;
    };

    // One moving plant to deform this frame.
    struct PatchJob {
        uint32_t tile = 0;
        Texture2D atlas{};
        Rectangle source{};
        bool active = false;
    };

    VegetationCacheState() = default;
    VegetationCacheState(const VegetationCacheState&) = delete;
    VegetationCacheState& operator=(const VegetationCacheState&) = delete;
    // With a window open it releases every GPU object it holds.
    ~VegetationCacheState();

    // Unloads the baking objects, zeroes the current scratch count and frees
    // the ground triangles; nothing without a window.
    void ReleaseBaking();

    uint64_t identitySignature = 0;
    uint64_t contentSignature = 0;
    std::array<uint64_t, kVegetationIdentityRing> recentIdentities{};
    int32_t identityWrites = 0;
    VegetationRules rules;
    // Drawing and probing counters of the baking side.
    uint32_t contactComposites = 0;
    uint32_t probeCalls = 0;
    uint32_t probeBatches = 0;
    uint32_t probesRendered = 0;
    std::string pendingFailure;
    bool reported = false;
    uint32_t mapRevision = 0;

    std::vector<Atlas> atlases;
    std::vector<Tile> tiles;
    std::set<uint32_t> cachedLayers;
    std::set<uint32_t> mossLayers;
    std::set<uint32_t> terrainLayers;
    std::vector<Atlas> liveShadowAtlases;
    std::vector<PatchJob> patchJobs;
    std::vector<WindPatchMesh> patchMeshes;  // one per patch job
    Shader liveShadowShader{};
    Texture2D liveShadowTexture{};
    std::vector<float> receiverPlan;
    std::vector<MossCapsule> mossSupports;
    std::vector<float> groundTriangles;  // (x, y, 0) per vertex
    std::vector<BotanicalAccent> accents;
    std::vector<core::Vec2> glowAnchors;
    std::vector<VegetationMossAnchor> mossAnchors;

    // The baking objects.
    Shader mossShader{};
    Shader accentShader{};
    Shader contactShader{};
    RenderTexture2D colourScratch{};
    RenderTexture2D shadowScratch{};
    RenderTexture2D rootBedTarget{};
    RenderTexture2D coverageTarget{};
    Texture2D mossTexture{};
    Texture2D accentTexture{};
    Mesh terrainMesh{};
    Material terrainMaterial{};
};

// The 64-bit content key of the cache. The quick form folds in the addresses
// of the map's shapes, the appearances and the decor: cheap, and it changes
// whenever those containers are replaced. The full form folds in their
// contents instead. Both cover the living-world rules, the vegetation rules,
// the assets and the decor layers.
uint64_t Signature(const core::GameMap& map, const application::MapVisual& visual, const VegetationRules& rules,
                   const LivingWorldRules& living, bool quick);
uint64_t Signature(const core::GameMap& map, const application::MapVisual& visual, const VegetationRules& rules,
                   bool quick);

// Whether the identity is one of the state's recent ones.
bool KnowsIdentity(const VegetationCacheState& state, uint64_t identity);
// Makes the identity current and enters it in the ring of recent ones.
void RememberIdentity(VegetationCacheState& state, uint64_t identity);

}  // namespace infra::render_internal

/*
 * Publishes the outcome of vegetation preparation and serves the cache to its readers. A state
 * that cannot be prepared goes through Fallback, which frees its GPU resources, empties its tile,
 * anchor and layer lists, and has the report written midway, before the last counters are cleared.
 * A flag in the state keeps the report from being written twice. The accessors taking a
 * MapVisualRenderState accept one without a cache and then answer with defaults or an empty list.
 * Patch jobs go the other way and write meshes into the state, one slot per job.
 */
#include "infra/render/vegetation/vegetation_report.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "infra/content/atomic_write.h"
#include "infra/content/cache_directory.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/botanical_accents.h"
#include "infra/render/vegetation/live_shadows.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "raylib_core/rlgl.h"
#include "infra/files/data_folders.h"

namespace infra::render_internal {
namespace {

using nlohmann::json;

constexpr char kBudgetFailure[] = "La vegetation de cette carte depasse le budget de preparation.";

// The error_code overload makes a failed lookup, such as a denied folder, count as false instead
// of throwing out of the report.
bool RegularFile(const char* path) {
    std::error_code error;
    return std::filesystem::is_regular_file(DataPath(path), error);
}

// False when "BUILD.json" is there but cannot be used; a missing one adds nothing.
bool AddBuild(json& report) {
    std::ifstream file("BUILD.json", std::ios::binary);
    if (!file.is_open()) return true;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    // Exceptions are off for this parse, so malformed text comes back as a discarded value and
    // leaves by the same exit as JSON that is not an object.
    const json build = json::parse(text, nullptr, false);
    if (build.is_discarded() || !build.is_object()) return false;
    std::string version;
    // The two keys are held to different rules: a version that is not a string makes the file
    // unusable, which drops the whole report, while a commit of another type is recorded as an
    // empty string.
    if (const auto it = build.find("version"); it != build.end()) {
        if (!it->is_string()) return false;
        version = it->get<std::string>();
    }
    std::string commit;
    if (const auto it = build.find("commit"); it != build.end() && it->is_string()) commit = it->get<std::string>();
    report["buildVersion"] = version;
    report["buildCommit"] = commit;
    return true;
}

// An id of 0 marks a target that holds no GPU texture. Clearing the list afterwards means a second
// call finds nothing to free twice.
void Unload(std::vector<VegetationCacheState::Atlas>& atlases) {
    for (VegetationCacheState::Atlas& atlas : atlases) {
        if (atlas.target.id != 0) UnloadRenderTexture(atlas.target);
    }
    atlases.clear();
}

template <typename T>
const std::vector<T>& Empty() {
    // One static list per element type, so the views can return a reference that outlives the call
    // even when there is no cache.
    static const std::vector<T> none;
    return none;
}

}  // namespace

void ReportVegetation(VegetationCacheState& state) {
    if (state.reported) return;
    // Set before any work, so a report that fails further down is not tried again for this state.
    state.reported = true;
    const VegetationRules& rules = state.rules;
    json report = json::object();
    report["schema"] = 1;
    report["mapRevision"] = state.mapRevision;
    report["ready"] = state.ready;
    report["fallback"] = state.fallback;
    report["error"] = state.error;
    report["natural"] = rules.natural;
    report["enabled"] = rules.enabled;
    report["supports"] = state.supports;
    report["plants"] = state.plants;
    report["tiles"] = state.tileCount;
    report["cacheBytes"] = state.cacheBytes;
    report["budgetBytes"] = rules.byteBudget;
    report["liveShadowBytes"] = state.liveShadowBytes;
    report["liveShadowBudgetBytes"] = kLiveShadowBudgetBytes;
    report["liveShadowTiles"] = state.liveShadowTiles;
    report["maximumShadowReceiverTriangles"] = state.maxReceiverTriangles;
    report["replaceLegacyPlants"] = rules.replaceLegacyPlants;
    report["retainedSourceSprites"] = state.retainedSourceSprites;
    // Records just whether the variable is set; its value stays out of the report.
    report["rulesOverride"] = std::getenv("ZELMORAN_VEGETATION_RULES") != nullptr;
    report["runtimeFiles"] = {
        {"assets/config/vegetation.json", RegularFile("assets/config/vegetation.json")},
        {"assets/vegetation/moss-cushions-v2.png", RegularFile("assets/vegetation/moss-cushions-v2.png")},
        {kAccentAtlasPath, RegularFile(kAccentAtlasPath)},
    };
    if (!AddBuild(report)) return;
    const std::filesystem::path folder = content::CacheDirectory();
    // Without a base folder the cache path is relative: there is no cache to write to.
    if (folder.is_relative()) return;
    std::string text;
    // dump throws on strings that are not valid UTF-8, which the error or build texts could hold;
    // the report is then dropped rather than letting the exception reach the caller.
    try {
        text = report.dump(2);
    } catch (const json::exception&) {
        return;
    }
    content::AtomicWrite(folder / "diagnostics" / "vegetation-latest.json",
                         std::vector<uint8_t>(text.begin(), text.end()));
}

// A specific pendingFailure wins over the general budget message. The order below matters: flush,
// free, clear, report, then zero the remaining counters.
void Fallback(VegetationCacheState& state) {
    state.error = state.pendingFailure.empty() ? std::string(kBudgetFailure) : state.pendingFailure;
    TraceLog(LOG_WARNING, "VEGETATION: preparation failed: %s", state.error.c_str());
    const bool window = IsWindowReady();
    // Draws still queued in the batch may refer to the textures and shader freed below, so they
    // are submitted first.
    if (window) rlDrawRenderBatchActive();
    state.ReleaseBaking();
    if (window) {
        // raylib hands out its default shader's id when a shader fails to load; that one is shared
        // with all other drawing and must not be unloaded here.
        if (state.liveShadowShader.id != 0 && state.liveShadowShader.id != rlGetShaderIdDefault()) {
            UnloadShader(state.liveShadowShader);
        }
        state.liveShadowShader = Shader{};
        if (state.liveShadowTexture.id != 0) UnloadTexture(state.liveShadowTexture);
        state.liveShadowTexture = Texture2D{};
        Unload(state.liveShadowAtlases);
        // Swapping with an empty vector gives the memory back, whereas clear would keep the
        // capacity.
        std::vector<float>().swap(state.receiverPlan);
    }
    Unload(state.atlases);
    state.tiles.clear();
    state.glowAnchors.clear();
    state.mossAnchors.clear();
    state.mossAnchorCount = 0;
    state.cachedLayers.clear();
    // Ready together with fallback means preparation is over, not that there are tiles to draw.
    state.ready = true;
    state.fallback = true;
    state.cacheBytes = 0;
    state.liveShadowBytes = 0;
    // Reported before the counters below are zeroed, so the file still shows how many plants and
    // tiles were planned, while cacheBytes and liveShadowBytes already read 0.
    ReportVegetation(state);
    state.plants = 0;
    state.accentKinds = {};
    state.staticAtlasCount = 0;
    state.tileCount = 0;
    state.bakedTileCount = 0;
    state.cachedDecorCount = 0;
}

// Returning the state as its base class copies just the counters, not the tiles or atlases.
VegetationStats GetVegetationStats(const VegetationCacheState& s) { return s; }

VegetationStats GetVegetationStats(const MapVisualRenderState& visualState) {
    // Default statistics have ready set and fallback clear, so a missing cache does not look like
    // one still being prepared.
    if (visualState.vegetationCache == nullptr) return {};
    return GetVegetationStats(*visualState.vegetationCache);
}

// The reference points into the cache itself, so it must not be held across a change of that list
// or the end of the cache. The two views below work the same way.
const std::vector<BotanicalAccent>& VegetationAccentsView(const MapVisualRenderState& visualState) {
    return visualState.vegetationCache ? visualState.vegetationCache->accents : Empty<BotanicalAccent>();
}

const std::vector<core::Vec2>& VegetationGlowAnchorsView(const MapVisualRenderState& visualState) {
    return visualState.vegetationCache ? visualState.vegetationCache->glowAnchors : Empty<core::Vec2>();
}

const std::vector<VegetationMossAnchor>& VegetationMossAnchorsView(const MapVisualRenderState& visualState) {
    return visualState.vegetationCache ? visualState.vegetationCache->mossAnchors : Empty<VegetationMossAnchor>();
}

uint64_t VegetationGenerationSignature(const MapVisualRenderState& visualState) {
    return visualState.vegetationCache ? visualState.vegetationCache->contentSignature : 0;
}

void RunVegetationPatchJobs(VegetationCacheState& state, size_t begin, size_t end, float timeSeconds) {
    const application::WindSettings& wind = LivingRules().wind;
    // Clamped to both arrays, since job i writes mesh i. With 50 jobs and 50 meshes, a range of 40
    // to 64 handles 40 to 49, and a range starting at 50 does nothing.
    end = std::min({end, state.patchJobs.size(), state.patchMeshes.size()});
    for (size_t i = begin; i < end; ++i) {
        const VegetationCacheState::PatchJob& job = state.patchJobs[i];
        // A skipped job leaves its mesh slot as it was, so the active flag has to be consulted
        // before that slot is used.
        if (!job.active || job.tile >= state.tiles.size()) continue;
        WindPatchMesh& mesh = state.patchMeshes[i];
        // Emptied first, so nothing from an earlier build of this slot is carried into the new
        // mesh.
        mesh = WindPatchMesh{};
        const Tile& tile = state.tiles[job.tile];
        BuildWindPatchMesh(wind, job.atlas.width, job.atlas.height,
                           {job.source.x, job.source.y, job.source.width, job.source.height},
                           {tile.world.x, tile.world.y, tile.world.width, tile.world.height}, tile.wind, timeSeconds,
                           mesh, WindMeshMode::Merged);
    }
}

}  // namespace infra::render_internal

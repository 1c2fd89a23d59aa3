/*
 * Collects what the world passes have drawn into one flat record, and writes two diagnostic logs
 * that stay off unless an environment variable names their output. ReadWorldCensus copies figures
 * out of the render state without changing it, WorldCensusJson formats them, and LogWorldCensus
 * replaces a JSON file with the result at most once a second. LogShotTrace is independent of the
 * census and appends one text line per call. The logs keep their path, last write time and open
 * stream in function statics, so these are shared by the whole process.
 */
#include "infra/render/world/world_census.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/flora/gl/flora_state.h"
#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/state/render_state.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/map_ambience.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/render/world/living_world_effects.h"
#include "infra/render/world/sakura_petals.h"

namespace infra::render_internal {
namespace {

// Layers whose name begins with this text are counted as atmosphere in addition to their plane.
constexpr char kAtmospherePrefix[] = "ZIV5 - Atmosphere - ";

}  // namespace

WorldCensus ReadWorldCensus(const RenderState& state, const application::MapVisual& visual) {
    WorldCensus c;
    c.cameraX = state.camera.target.x;
    c.cameraY = state.camera.target.y;
    c.offsetX = state.camera.offset.x;
    c.offsetY = state.camera.offset.y;
    c.zoom = state.camera.zoom;
    // The liquid figures come from LevelLiquidScene() and not from the vector map state, so they
    // are filled in even when the next check returns early.
    c.liquidBasins = LevelLiquidScene().basinCount;
    c.liquidDrips = LevelLiquidScene().dripCount;
    // Without a vector map state the remaining counts stay at 0, and the camera and liquid figures
    // are still valid.
    if (!state.vectorMap) return c;
    const VectorMapRenderState& map = *state.vectorMap;
    const MapVisualRenderState& vs = map.visualState;
    // With braziers the frame draws the brazier scene's visual, whose layer
    // ids the tally counts by.
    const application::MapVisual& drawn =
        vs.brazierScene && !vs.brazierScene->anchors.empty() ? vs.brazierScene->visual : visual;
    c.frames = vs.tally.frames;
    for (const application::DecorLayer& layer : drawn.layers) {
        // The layer id indexes decorByLayer, so ids past the tally's size are skipped.
        if (layer.id >= WorldPassTally::kLayers) continue;
        const uint64_t n = vs.tally.decorByLayer[layer.id];
        switch (layer.plane) {
            case application::LayerPlane::Background: c.decorBackground += n; break;
            case application::LayerPlane::Terrain: c.decorTerrain += n; break;
            case application::LayerPlane::Foreground: c.decorForeground += n; break;
        }
        // rfind with position 0 tests the start of the name alone. A background layer with this
        // prefix and n = 40 adds 40 to decorBackground and 40 to atmosphere, so the two must not
        // be summed.
        if (layer.name.rfind(kAtmospherePrefix, 0) == 0) c.atmosphere += n;
    }
    c.windDecor = vs.tally.windDecor;
    if (vs.stoneTextures) {
        c.stonePages = vs.stoneTextures->EntryCount();
        c.stoneBytes = vs.stoneTextures->Bytes();
    }
    if (map.staticLights) {
        // Halos are a subset: three sources of which one is a Halo give staticLights 3 and halos
        // 1.
        for (const application::StaticLightSource& light : map.staticLights->field.sources) {
            ++c.staticLights;
            if (light.type == application::MapLightType::Halo) ++c.halos;
        }
        c.haloDraws = map.staticLights->exactHalo.haloDrawCalls;
    }
    c.pointLights = vs.tally.pointLights;
    c.braziers = BrazierAnchorsView(vs).size();
    c.brazierFires = vs.tally.brazierFires;
    if (vs.flora) c.floraPlants = vs.flora->counters.plantsDrawn;
    // Statistics of the optional systems are requested just when their state exists; otherwise
    // their fields keep 0.
    if (vs.vegetationCache) {
        const VegetationStats vegetation = GetVegetationStats(vs);
        c.mossSupports = vegetation.supports;
        c.vegetationTiles = vegetation.tilesDrawn;
    }
    if (vs.sakuraPetals) {
        const SakuraPetalDiagnostics petals = ReadSakuraPetalDiagnostics(vs);
        c.petals = petals.petalsDrawn;
        c.carpetPages = petals.carpetPagesDrawn;
    }
    if (vs.dust) {
        for (size_t plane = 0; plane < 3; ++plane) c.dust += vs.dust->pools[plane].count;
    }
    if (vs.ambient) c.ambience = vs.ambient->count;
    return c;
}

// The field names are fixed literals that need no JSON escaping. A new counter in WorldCensus
// appears in the output once it is added to this table.
std::string WorldCensusJson(const WorldCensus& c) {
    const std::pair<const char*, uint64_t> fields[] = {
        {"frames", c.frames},
        {"decorBackground", c.decorBackground},
        {"decorTerrain", c.decorTerrain},
        {"decorForeground", c.decorForeground},
        {"atmosphere", c.atmosphere},
        {"windDecor", c.windDecor},
        {"stonePages", c.stonePages},
        {"stoneBytes", c.stoneBytes},
        {"staticLights", c.staticLights},
        {"halos", c.halos},
        {"haloDraws", c.haloDraws},
        {"pointLights", c.pointLights},
        {"braziers", c.braziers},
        {"brazierFires", c.brazierFires},
        {"floraPlants", c.floraPlants},
        {"mossSupports", c.mossSupports},
        {"vegetationTiles", c.vegetationTiles},
        {"liquidBasins", c.liquidBasins},
        {"liquidDrips", c.liquidDrips},
        {"petals", c.petals},
        {"carpetPages", c.carpetPages},
        {"dust", c.dust},
        {"ambience", c.ambience},
    };
    std::string out = "{";
    for (const auto& [name, value] : fields) {
        // The text holds just the opening brace before the first field, so a size above 1 means a
        // separator is due.
        if (out.size() > 1) out += ", ";
        out += "\"";
        out += name;
        out += "\": ";
        out += std::to_string(value);
    }
    char camera[160];
    // The text begins with a comma because the table above always puts fields before it.
    std::snprintf(camera, sizeof camera, ", \"cameraX\": %.2f, \"cameraY\": %.2f, \"offsetX\": %.2f, \"offsetY\": %.2f, \"zoom\": %.5f",
                  static_cast<double>(c.cameraX), static_cast<double>(c.cameraY), static_cast<double>(c.offsetX),
                  static_cast<double>(c.offsetY), static_cast<double>(c.zoom));
    return out + camera + "}\n";
}

void LogWorldCensus(const RenderState& state, const application::MapVisual& visual) {
    // The variable is read on the first call and the pointer kept, so setting it later in the run
    // has no effect.
    static const char* const path = std::getenv("ZELMORAN_WORLD_CENSUS");
    if (path == nullptr || path[0] == '\0') return;
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last{};
    const Clock::time_point now = Clock::now();
    // A default time point stands for "not written yet" and lets the first call through. The time
    // is stored before the write, so a failed write also waits a second before the next attempt.
    if (last != Clock::time_point{} && now - last < std::chrono::seconds(1)) return;
    last = now;
    // Written aside and renamed, so a reader never sees half a file.
    const std::filesystem::path target(path);
    std::filesystem::path aside = target;
    aside += ".part";
    {
        // The inner block closes the stream before the rename. If the write has failed by the
        // check, the previous census stays in place.
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << WorldCensusJson(ReadWorldCensus(state, visual));
        if (!out) return;
    }
    // The error_code overload reports failure without throwing. The code is ignored, so a failed
    // rename leaves the old target until a later write succeeds.
    std::error_code ec;
    std::filesystem::rename(aside, target, ec);
}

void LogShotTrace(const core::GameState& game, const RenderState& state) {
    // The lambda runs once, on the first call, and opens the file for appending, so earlier traces
    // are kept. A null result, from an unset variable or a failed open, turns the trace off for
    // the rest of the run.
    static std::FILE* const trace = [] {
        const char* path = std::getenv("ZELMORAN_SHOT_TRACE");
        return path != nullptr && path[0] != '\0' ? std::fopen(path, "a") : nullptr;
    }();
    if (trace == nullptr) return;
    const Camera2D& c = state.camera;
    // A zoom that is not above 0 is written as 1, the same fallback BuildVisibleWorldBounds uses.
    std::fprintf(trace, "%.5f %.2f %.2f %.2f %.2f %.5f", static_cast<double>(state.frameStep),
                 static_cast<double>(c.target.x), static_cast<double>(c.target.y), static_cast<double>(c.offset.x),
                 static_cast<double>(c.offset.y), static_cast<double>(c.zoom > 0.0f ? c.zoom : 1.0f));
    // Inactive entries are left out, so the number of groups varies from line to line. A
    // projectile at (10, 20) moving at (300, 0) adds " P 10.00 20.00 300.00 0.00".
    for (const core::ProjectileSnapshot& p : game.projectiles) {
        if (p.active) {
            std::fprintf(trace, " P %.2f %.2f %.2f %.2f", static_cast<double>(p.position.x),
                         static_cast<double>(p.position.y), static_cast<double>(p.velocity.x),
                         static_cast<double>(p.velocity.y));
        }
    }
    for (const core::ExplosionMarker& m : game.explosions) {
        if (m.active) std::fprintf(trace, " M %.2f %.2f", static_cast<double>(m.position.x), static_cast<double>(m.position.y));
    }
    for (const ExplosionRenderState& e : state.projectileEffects.explosions) {
        if (e.active) {
            std::fprintf(trace, " E %.2f %.2f %.4f", static_cast<double>(e.position.x), static_cast<double>(e.position.y),
                         static_cast<double>(e.age));
        }
    }
    std::fputc('\n', trace);
    // Flushing after the newline lets another process follow the trace frame by frame, and keeps
    // the finished lines if the program stops abruptly.
    std::fflush(trace);
}

}  // namespace infra::render_internal

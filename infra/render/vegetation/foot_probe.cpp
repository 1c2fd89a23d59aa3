/*
 * Measures the moss under plant feet by drawing a small moss window for each valid foot into a
 * grid on the GPU, reading the grid back and averaging its alpha over the points that lie on
 * stone. ProbeVegetationFeet works in batches: begin a pass, draw the cells, end the pass to get
 * the image, then call MeasureFootProbes. Drawing and measuring must agree that cell j belongs to
 * probe first + j. The probe and a moss texture loaded just for this call are released on success
 * and on failure alike.
 */
#include "infra/render/vegetation/foot_probe.h"

#include <algorithm>
#include <cmath>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/moss_probe.h"
#include "infra/render/vegetation/moss_resources.h"
#include "infra/render/vegetation/vegetation_cache_state.h"

namespace infra::render_internal {
namespace {

constexpr float kMaxFootCoordinate = 100000.0f;
// The 7 by 7 points that MeasureFootProbes visits, with dx and dy from -3 to 3.
constexpr float kFootPoints = 49.0f;
// The probe window spans 7/6 of each half size around the centre, so the 7
// pixels of a cell row sit a third of the half size apart.
constexpr float kWindowScale = 7.0f / 6.0f;

bool CanProbe(const MapVisualRenderState& visualState, const core::GameMap& map) {
    if (!IsWindowReady()) return false;
    const VegetationCacheState* cache = visualState.vegetationCache.get();
    if (cache == nullptr || cache->fallback) return false;
    if (!cache->rules.enabled || !cache->rules.natural) return false;
    if (cache->mossSupports.empty()) return false;
    // The supports were planned for one revision of the map; on another they would be measured
    // against stone that may have moved.
    return map.revision == cache->mapRevision;
}

}  // namespace

bool ValidFootProbe(const VegetationFootProbe& probe) {
    const auto finite = [](float v) { return std::isfinite(v); };
    return finite(probe.x) && finite(probe.y) && std::fabs(probe.x) <= kMaxFootCoordinate &&
           std::fabs(probe.y) <= kMaxFootCoordinate && finite(probe.halfWidth) && finite(probe.halfHeight) &&
           probe.halfWidth > 0.0f && probe.halfHeight > 0.0f && probe.halfWidth <= kMaxFootHalfSize &&
           probe.halfHeight <= kMaxFootHalfSize;
}

void MeasureFootProbes(const Image& grid, const std::vector<VegetationFootProbe>& probes, size_t first, size_t count,
                       const ShapePointIndex& index, const core::GameMap& map, const application::MapVisual& visual,
                       std::vector<VegetationFootSample>& samples) {
    std::vector<uint32_t> scratch;
    for (size_t j = 0; j < count; ++j) {
        const VegetationFootProbe& probe = probes[first + j];
        if (!ValidFootProbe(probe) || !ProbeCellInside(grid, j)) continue;
        VegetationFootSample& sample = samples[first + j];
        // Three pixels in from the corner of a 7 pixel cell is its middle, so cx + dx stays inside
        // the cell.
        const int cx = ProbeCellX(j) + 3;
        const int cy = ProbeCellY(j) + 3;
        // Off stone the centre colour and alpha are not written.
        if (StoneAt(index, map, visual, {probe.x, probe.y}, true, scratch)) {
            sample.centreColour = ProbePixel(grid, cx, cy);
            sample.centreAlpha = sample.centreColour >> 24;
        }
        int points = 0;
        float sum = 0.0f;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                // With halfWidth 6 the points lie at -6, -4, -2, 0, 2, 4 and 6. The window is then
                // 14 units wide, so its 7 pixels of 2 units have their centres at these same
                // places.
                const core::Vec2 p{probe.x + probe.halfWidth * static_cast<float>(dx) / 3.0f,
                                   probe.y + probe.halfHeight * static_cast<float>(dy) / 3.0f};
                if (!StoneAt(index, map, visual, p, true, scratch)) continue;
                ++points;
                sum += static_cast<float>(ProbeAlpha(grid, cx + dx, cy + dy)) / 255.0f;
            }
        }
        // Points off stone count for the fraction but not for the mean: 14 stone points of full
        // alpha give meanMoss 1 and stoneFraction 14 / 49, about 0.29.
        sample.meanMoss = points > 0 ? sum / static_cast<float>(points) : 0.0f;
        sample.stoneFraction = static_cast<float>(points) / kFootPoints;
    }
}

bool ProbeVegetationFeet(const MapVisualRenderState& visualState, const core::GameMap& map,
                         const application::MapVisual& visual, const std::vector<VegetationFootProbe>& probes,
                         std::vector<VegetationFootSample>& samples, VegetationFootProbeStats* stats) {
    if (stats != nullptr) *stats = VegetationFootProbeStats{};
    if (probes.size() > kMaxFootProbes) return false;
    if (stats != nullptr) stats->probes = static_cast<uint32_t>(probes.size());
    // Comes before CanProbe, so an empty request succeeds even without a window or cache.
    if (probes.empty()) return true;
    if (!CanProbe(visualState, map)) return false;
    VegetationCacheState& cache = *visualState.vegetationCache;
    if (stats != nullptr) stats->generationSignature = cache.contentSignature;

    MossProbe probe;
    if (!OpenMossProbe(probe)) return false;
    Texture2D texture = cache.mossTexture;
    Texture2D ownTexture{};
    // The cache's own moss texture is borrowed when it is loaded. Otherwise one is loaded for this
    // call, and ownTexture.id tells release whether there is something to unload.
    if (texture.id == 0) {
        if (LoadMossTexture(ownTexture) != MossTextureLoad::Loaded) {
            if (ownTexture.id != 0) UnloadTexture(ownTexture);
            CloseMossProbe(probe);
            return false;
        }
        texture = ownTexture;
    }
    const auto release = [&] {
        CloseMossProbe(probe);
        if (ownTexture.id != 0) UnloadTexture(ownTexture);
    };

    samples.resize(probes.size());
    ++cache.probeCalls;
    const ShapePointIndex index(map);
    // CanProbe has refused a cache without supports, so front() exists. Its seed serves as the
    // layer of probes that name none.
    const uint32_t firstLayer = cache.mossSupports.front().seed;
    MossSupportSelection selection;
    for (size_t first = 0; first < probes.size(); first += kFootProbeBatch) {
        // 5000 probes run as batches of 2048, 2048 and 904.
        const size_t count = std::min(kFootProbeBatch, probes.size() - first);
        BeginProbePass(probe, cache.rules);
        for (size_t j = 0; j < count; ++j) {
            const VegetationFootProbe& foot = probes[first + j];
            const uint32_t layer = foot.layer != 0 ? foot.layer : firstLayer;
            samples[first + j].layer = layer;
            // The cell stays undrawn but keeps its index, so the cells after it still match their
            // probes.
            if (!ValidFootProbe(foot)) continue;
            const float hw = kWindowScale * foot.halfWidth;
            const float hh = kWindowScale * foot.halfHeight;
            const Rectangle window{foot.x - hw, foot.y - hh, 2.0f * hw, 2.0f * hh};
            if (!SelectMossSupports(cache.mossSupports, layer, window, cache.rules.mossSpread, selection)) continue;
            if (selection.count > 0) DrawProbeCell(probe, texture, selection, window, j);
        }
        Image image = EndProbePass(probe);
        if (image.data == nullptr) {
            // Results of earlier batches are dropped too, so a caller never gets a half measured
            // list.
            samples.clear();
            release();
            return false;
        }
        ++cache.probeBatches;
        cache.probesRendered += static_cast<uint32_t>(count);
        if (stats != nullptr) ++stats->batches;
        MeasureFootProbes(image, probes, first, count, index, map, visual, samples);
        UnloadImage(image);
    }
    release();
    return true;
}

}  // namespace infra::render_internal

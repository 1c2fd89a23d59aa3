#include "infra/render/vegetation/accent_roots.h"

#include <algorithm>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/vegetation/moss_probe.h"
#include "infra/render/vegetation/moss_resources.h"
#include "infra/render/vegetation/vegetation_cache_state.h"

namespace infra::render_internal {
namespace {

// An 8-bit alpha at the root at least this dense keeps the accent for measuring.
constexpr int kRootAlpha = 200;
// Palette cells above this hang from their support and never turn.
constexpr uint32_t kLastStandingCell = 5;
// The probe reaches 7 world units around the root: 2 units a pixel.
constexpr float kRootWindowHalf = 7.0f;
constexpr float kRootPointStep = 2.0f;

}  // namespace

void EvaluateAccentRoots(const Image& grid, const std::vector<BotanicalAccent>& accents, size_t first, size_t count,
                         const ShapePointIndex& index, const core::GameMap& map, const application::MapVisual& visual,
                         const VegetationRules& rules, std::vector<BotanicalAccent>& kept, float& minimumCoverage) {
    std::vector<uint32_t> scratch;
    for (size_t j = 0; j < count; ++j) {
        if (!ProbeCellInside(grid, j)) continue;
        const int cx = ProbeCellX(j) + 3;
        const int cy = ProbeCellY(j) + 3;
        if (ProbeAlpha(grid, cx, cy) < kRootAlpha) continue;

        BotanicalAccent accent = accents[first + j];
        int points = 0;
        float sum = 0.0f, sx = 0.0f, sy = 0.0f;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const float ox = kRootPointStep * static_cast<float>(dx);
                const float oy = kRootPointStep * static_cast<float>(dy);
                const core::Vec2 p{accent.position.x + ox, accent.position.y + oy};
                if (!StoneAt(index, map, visual, p, false, scratch)) continue;
                const float a = static_cast<float>(ProbeAlpha(grid, cx + dx, cy + dy)) / 255.0f;
                ++points;
                sum += a;
                sx += ox * a;
                sy += oy * a;
            }
        }
        if (points == 0) continue;
        const float coverage = sum / static_cast<float>(points);
        accent.rootCoverage = coverage;
        if (coverage < rules.accents.mossCover) continue;

        // A standing accent off the floor turns away from the side its moss lies on.
        if (accent.kind <= kLastStandingCell && !accent.grounded) {
            if (accent.verticalSupport) {
                accent.angle += sx >= 0.0f ? -90.0f : 90.0f;
            } else if (sy < 0.0f) {
                accent.angle += 180.0f;
            }
        }
        accent.rootBurial = std::min(0.3f * accent.height, rules.accents.rootBurial);
        minimumCoverage = std::min(minimumCoverage, coverage);
        kept.push_back(accent);
    }
}

bool FilterAccentRoots(VegetationCacheState& state, const core::GameMap& map, const application::MapVisual& visual) {
    if (state.accents.empty()) return true;
    // Planned without a window, nothing can be measured and nothing may be drawn.
    if (!IsWindowReady()) return false;
    if (!InitializeMoss(state)) return false;
    MossProbe probe;
    if (!OpenMossProbe(probe)) return false;

    const ShapePointIndex index(map);
    std::vector<BotanicalAccent> kept;
    float minimumCoverage = 1.0f;
    MossSupportSelection selection;
    // The grid holds 2,304 whole cells: later accents are measured in further passes.
    for (size_t first = 0; first < state.accents.size(); first += kProbeGridCells) {
        const size_t count = std::min(kProbeGridCells, state.accents.size() - first);
        BeginProbePass(probe, state.rules);
        for (size_t j = 0; j < count; ++j) {
            const BotanicalAccent& accent = state.accents[first + j];
            const Rectangle window{accent.position.x - kRootWindowHalf, accent.position.y - kRootWindowHalf,
                                   2.0f * kRootWindowHalf, 2.0f * kRootWindowHalf};
            // More candidates than the shader takes leave the cell empty, which drops the accent.
            if (!SelectMossSupports(state.mossSupports, accent.layer, window, state.rules.mossSpread, selection)) {
                continue;
            }
            if (selection.count > 0) DrawProbeCell(probe, state.mossTexture, selection, window, j);
        }
        Image image = EndProbePass(probe);
        if (image.data == nullptr) {
            CloseMossProbe(probe);
            return false;
        }
        EvaluateAccentRoots(image, state.accents, first, count, index, map, visual, state.rules, kept,
                            minimumCoverage);
        UnloadImage(image);
    }
    CloseMossProbe(probe);

    state.accents = std::move(kept);
    state.minimumRootCoverage = state.accents.empty() ? 0.0f : minimumCoverage;
    return true;
}

}  // namespace infra::render_internal

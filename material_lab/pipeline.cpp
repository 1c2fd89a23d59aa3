/*
 * Takes an Input through validation, paving, geometry, initial state and rules, then encodes the
 * images. generate drives the sequence and returns an error before touching the cache when
 * detail::validate or pave refuses. With keepStages set, Cache carries results from one call to
 * the next: a step can be reused only if the step before it was, and a matching prefix of rules
 * lets the work resume from the state saved after it. Without keepStages the steps are all run
 * again and the initial state is consumed instead of kept.
 */
#include "material_lab/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "material_lab/paving.h"
#include "material_lab/rules.h"
#include "material_lab/surface.h"

namespace material_lab {

namespace {

constexpr unsigned kPavingBudget = 200000;
constexpr std::int32_t kMaxImageSide = 4096;
// These two equal the grid limits that pave applies through its own constants; raising them here
// alone would leave pave refusing the grid.
constexpr std::int32_t kMaxPipelineGridSide = 2048;
constexpr std::int64_t kMaxPipelineGridCells = 65536;
constexpr std::int64_t kMaxWindowPixels = 1048576;
constexpr float kMaxEdge = 200000.0f;

// An empty list stands for cells one unit wide. Otherwise n cells need n + 1 positions that start
// at 0 and strictly increase, such as 0, 1, 2.5, 4 for three columns.
bool validEdges(std::vector<float> const& edges, std::int32_t count) {
    if (edges.empty()) return true;
    if (edges.size() != static_cast<std::size_t>(count) + 1 || edges[0] != 0.0f) return false;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        if (!std::isfinite(edges[i]) || !(edges[i] > edges[i - 1]) || edges[i] > kMaxEdge) return false;
    }
    return true;
}

std::int64_t rasterSide(std::vector<float> const& edges, std::int32_t count, float resolution) {
    const float last = edges.empty() ? static_cast<float>(count) : edges.back();
    const float product = last * resolution;
    return static_cast<std::int64_t>(std::ceil(product));
}

// The order counts, since the paving draws its random numbers in list order.
bool sameFormats(std::vector<Format> const& a, std::vector<Format> const& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].weight != b[i].weight ||
            a[i].enabled != b[i].enabled) {
            return false;
        }
    }
    return true;
}

bool sameMask(Mask const& a, Mask const& b) {
    return a.width == b.width && a.height == b.height && a.cells == b.cells && a.seams == b.seams;
}

// Exact comparison, so the smallest parameter change ends the reusable prefix. The identifier
// counts as well because the cached preview stores it.
bool sameRule(Rule const& a, Rule const& b) {
    if (a.identifier != b.identifier || a.kind != b.kind || a.enabled != b.enabled ||
        a.parameters.size() != b.parameters.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.parameters.size(); ++i) {
        if (a.parameters[i] != b.parameters[i]) return false;
    }
    return true;
}

// Kinds whose preview shows the heights, and the one that shows the normals.
Image previewImage(detail::State const& state, RuleKind kind, detail::Geometry const& geometry) {
    switch (kind) {
        case RuleKind::Relief:
        case RuleKind::Chipping:
        case RuleKind::MicroSurface: return detail::scalarImage(*state.height, geometry);
        case RuleKind::LightData: return detail::normalImage(state, geometry);
        default: return detail::colorImage(state, geometry);
    }
}

}  // namespace

namespace detail {

// Resolution and edges are checked before rasterSide multiplies them, and the window after that,
// since it is measured against the raster. Formats, paving settings and the size of the cell array
// are left to pave.
std::string validate(Input const& input) {
    Image const* source = input.sourceTexture.get();
    if (!source || source->width < 1 || source->width > kMaxImageSide || source->height < 1 ||
        source->height > kMaxImageSide ||
        source->pixels.size() != static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height)) {
        return "Texture source absente ou invalide";
    }
    if (!std::isfinite(input.resolution) || !(input.resolution >= 0.125f && input.resolution <= 128.0f)) {
        return "Resolution hors limites (0.125..128)";
    }
    Mask const& mask = input.mask;
    if (mask.width < 1 || mask.width > kMaxPipelineGridSide || mask.height < 1 || mask.height > kMaxPipelineGridSide ||
        static_cast<std::int64_t>(mask.width) * mask.height > kMaxPipelineGridCells ||
        !validEdges(input.columnEdges, mask.width) || !validEdges(input.rowEdges, mask.height)) {
        return "Grille invalide";
    }
    const std::int64_t rasterWidth = rasterSide(input.columnEdges, mask.width, input.resolution);
    const std::int64_t rasterHeight = rasterSide(input.rowEdges, mask.height, input.resolution);
    std::int64_t x = input.windowX;
    std::int64_t y = input.windowY;
    std::int64_t width = input.windowWidth;
    std::int64_t height = input.windowHeight;
    // A zero width asks for the whole raster and is accepted only when the other three window
    // fields are zero too.
    if (width == 0) {
        if (x != 0 || y != 0 || height != 0) return "Fenetre incomplete";
        width = rasterWidth;
        height = rasterHeight;
    }
    // In 64 bits, so that a window near the integer limit cannot wrap around into range.
    const std::int64_t pixels = width * height;
    // Planes are optional; a given one has one byte per pixel of the window, not of the raster.
    const auto planeFits = [&](std::vector<std::uint8_t> const& plane) {
        return plane.empty() || static_cast<std::int64_t>(plane.size()) == pixels;
    };
    // The pixel limit is tighter than the two side limits together: 1024 x 1024 and 4096 x 256
    // just fit, 4096 x 4096 does not.
    if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide || x < 0 || y < 0 ||
        x + width > rasterWidth || y + height > rasterHeight || pixels > kMaxWindowPixels ||
        !planeFits(input.coveragePlane) || !planeFits(input.jointPlane)) {
        return "Raster exceeds budget";
    }
    if (input.material.rules.size() > static_cast<std::size_t>(kMaxRulesPerMaterial)) {
        return "Maximum de 16 règles par matériau";
    }
    std::vector<RuleDefinition> const& table = ruleDefinitions();
    for (Rule const& rule : input.material.rules) {
        auto entry = std::find_if(table.begin(), table.end(),
                                  [&](RuleDefinition const& candidate) { return candidate.kind == rule.kind; });
        if (entry == table.end()) return kUnknownRuleKind;
        RuleDefinition const& definition = *entry;
        // Rule functions index their parameters directly, as applyPointLighting does up to p[11],
        // so the count has to match the table. Disabled rules are checked like the others.
        if (rule.parameters.size() != definition.parameters.size()) {
            return "Paramètres manquants ou inconnus : " + definition.label;
        }
        for (std::size_t k = 0; k < rule.parameters.size(); ++k) {
            Parameter const& parameter = definition.parameters[k];
            const float value = rule.parameters[k];
            // NaN would pass both range comparisons, hence the separate finite test.
            if (!std::isfinite(value) || value < parameter.minimum || value > parameter.maximum) {
                return "Paramètre invalide : " + parameter.label + " (" + definition.label + ")";
            }
        }
    }
    return {};
}

void apply(State& state, Rule const& rule, Geometry const& geometry) {
    if (!rule.enabled) return;
    // A state may carry its own geometry, which then takes the place of the one passed in.
    Geometry const& g = state.geometryOverride ? *state.geometryOverride : geometry;
    // Lighting reads the normals, which a run without stages may have deferred, so they are
    // resolved first.
    if (rule.kind == RuleKind::Lighting || rule.kind == RuleKind::PointLighting) resolveNormals(state, g);
    switch (rule.kind) {
        case RuleKind::BaseColor: applyBaseColor(state, rule, g); break;
        case RuleKind::Edges: applyEdges(state, rule, g); break;
        case RuleKind::Imperfections: applyImperfections(state, rule, g); break;
        case RuleKind::Relief: applyRelief(state, rule, g); break;
        case RuleKind::LightData: applyLightData(state, rule, g); break;
        case RuleKind::Lighting: applyLighting(state, rule, g); break;
        case RuleKind::Chipping: applyChipping(state, rule, g); break;
        case RuleKind::PointLighting: applyPointLighting(state, rule, g); break;
        case RuleKind::PaintedSurface: applyPaintedSurface(state, rule, g); break;
        case RuleKind::RoughContours: applyRoughContours(state, rule, g); break;
        case RuleKind::MicroSurface: applyMicroSurface(state, rule, g); break;
        case RuleKind::StoneShapes: applyStoneShapes(state, rule, g); break;
    }
}

}  // namespace detail

// Holds results next to the inputs they came from, so that the next call can compare. tilingValid
// is raised only once the geometry has been dealt with too; initialStateValid speaks for
// initialState alone.
struct Pipeline::Cache {
    bool tilingValid = false;
    bool initialStateValid = false;
    Mask mask;
    std::vector<Format> formats;
    std::uint32_t seed = 0;
    PavingSettings paving;
    float resolution = 0.0f;
    Tiling tiling;
    std::vector<std::uint8_t> jointPlane;
    detail::Geometry geometry;
    std::shared_ptr<const Image> sourceTexture;
    std::uint64_t sourceRevision = 0;
    detail::State initialState;
    std::vector<Rule> rules;
    // states[k] is the state after rules[k], and previews[k] is its image. Disabled rules get
    // entries as well, so the indexes line up. A run without stages leaves both lists empty
    // although it stores its rules.
    std::vector<detail::State> states;
    std::vector<StagePreview> previews;
};

Pipeline::Pipeline() : cache_(std::make_unique<Cache>()) {}

// Defined here because unique_ptr needs the complete Cache type to delete it.
Pipeline::~Pipeline() = default;

Output Pipeline::generate(Input const& input) {
    const auto started = std::chrono::steady_clock::now();
    Output output;
    // Moves output away, so it may only be called as the final return. The exits all go through
    // it, which gives failures a duration too.
    auto finish = [&]() -> Output {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Counting in nanoseconds keeps the fraction: 1500000 ns become 1.5 ms.
        output.milliseconds =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0;
        return std::move(output);
    };

    output.error = detail::validate(input);
    if (!output.error.empty()) return finish();

    Cache& cache = *cache_;
    const bool stages = input.keepStages;

    // Without stages this is false from the first condition on, so such a run paves anew.
    const bool tilingReused = stages && cache.tilingValid && sameMask(input.mask, cache.mask) &&
                              input.seed == cache.seed && sameFormats(input.formats, cache.formats) &&
                              input.paving.sizePreference == cache.paving.sizePreference &&
                              input.paving.diversity == cache.paving.diversity;
    if (!tilingReused) {
        Tiling tiling = pave(input.mask, input.formats, input.seed, kPavingBudget, input.paving);
        // The cache has not been changed yet, so after a failed paving a stage call with the
        // former inputs can still find its tiling.
        if (!tiling.ok) {
            output.error = tiling.message;
            output.tiling = std::move(tiling);
            return finish();
        }
        // Until the geometry is rebuilt from the new tiling, nothing cached after it may be reused.
        cache.tilingValid = false;
        cache.initialStateValid = false;
        cache.tiling = std::move(tiling);
        cache.mask = input.mask;
        cache.formats = input.formats;
        cache.seed = input.seed;
        cache.paving = input.paving;
    }

    const bool geometryReused = tilingReused && input.resolution == cache.resolution &&
                                input.cutOut == cache.geometry.cutOut && input.columnEdges.empty() &&
                                input.rowEdges.empty() && input.windowWidth == 0 && input.coveragePlane.empty() &&
                                input.jointPlane == cache.jointPlane;
    if (!geometryReused) {
        // The initial state is built from the geometry and goes stale with it.
        cache.initialStateValid = false;
        cache.geometry = detail::makeGeometry(input, cache.tiling);
        cache.jointPlane = input.jointPlane;
        cache.resolution = input.resolution;
    }
    // A run without stages sets this as well, so a stage call that follows with the same paving
    // inputs can take over the tiling.
    cache.tilingValid = true;

    // The texture is compared by pointer, not by its pixels. A change of pixels behind the same
    // pointer is noticed only if sourceRevision changes with it.
    const bool initialReused = geometryReused && cache.initialStateValid &&
                               input.sourceTexture == cache.sourceTexture &&
                               input.sourceRevision == cache.sourceRevision;
    if (!initialReused) {
        cache.initialStateValid = false;
        cache.initialState = detail::initialState(input, cache.geometry);
        cache.sourceTexture = input.sourceTexture;
        cache.sourceRevision = input.sourceRevision;
        cache.initialStateValid = true;
    }

    std::vector<Rule> const& rules = input.material.rules;
    std::size_t reused = 0;
    // The saved states descend from the initial state, so once that is rebuilt none of them can be
    // used.
    if (initialReused) {
        while (reused < rules.size() && reused < cache.rules.size() && sameRule(rules[reused], cache.rules[reused])) {
            ++reused;
        }
    }
    // Only stage calls fill these, so a prefix is there whenever it matched.
    if (reused > cache.states.size()) reused = cache.states.size();
    // Drops what lies past the matching prefix. With 5 rules of which the third changed, reused is
    // 2, states 0 and 1 stay, and rules 2 to 4 run again.
    cache.states.resize(std::min(cache.states.size(), reused));
    cache.previews.resize(std::min(cache.previews.size(), reused));

    detail::State state;
    if (stages) {
        // A copy, so that the rules below leave the cached state as it is. With reused at 2 the
        // work resumes from states[1].
        state = reused == 0 ? cache.initialState : cache.states[reused - 1];
    } else {
        // Moved rather than copied, as this run keeps no stages. The cached member is then reset
        // and marked invalid, which makes the next call build it again.
        state = std::move(cache.initialState);
        cache.initialState = detail::State{};
        cache.initialStateValid = false;
        state.deferNormals = true;
        state.occlusionWanted = false;
        // Occlusion is requested only for an enabled lighting rule; the occlusion image itself is
        // written only with stages.
        for (Rule const& rule : rules) {
            if (rule.enabled && (rule.kind == RuleKind::Lighting || rule.kind == RuleKind::PointLighting)) {
                state.occlusionWanted = true;
            }
        }
    }

    // The two counts add up to the number of rules; applied ones include disabled rules that were
    // passed through without effect.
    output.reusedRules = static_cast<std::int32_t>(reused);
    output.appliedRules = static_cast<std::int32_t>(rules.size() - reused);
    for (std::size_t k = reused; k < rules.size(); ++k) {
        detail::apply(state, rules[k], cache.geometry);
        if (!stages) continue;
        cache.states.push_back(state);
        // Looked up again after each rule, in case the state now has its own geometry.
        detail::Geometry const& g = state.geometryOverride ? *state.geometryOverride : cache.geometry;
        cache.previews.push_back(StagePreview{rules[k].identifier, rules[k].kind, previewImage(state, rules[k].kind, g)});
    }
    cache.rules = rules;
    output.tiling = cache.tiling;

    // Shows the colours before the first rule. It needs stages, because otherwise the initial
    // state has been moved out of the cache.
    if (stages) output.baseColor = detail::colorImage(cache.initialState, cache.geometry);
    detail::Geometry const& g = state.geometryOverride ? *state.geometryOverride : cache.geometry;
    // Must come before normalImage, since a run without stages defers the normals and may have had
    // no lighting rule to resolve them.
    detail::resolveNormals(state, g);
    output.color = detail::colorImage(state, g);
    if (stages) output.height = detail::scalarImage(*state.height, g);
    output.normal = detail::normalImage(state, g);
    if (stages) {
        output.occlusion = detail::scalarImage(*state.occlusion, g);
        output.edge = detail::scalarImage(*state.edge, g);
    }
    output.stages = cache.previews;
    output.ok = true;
    return finish();
}

}  // namespace material_lab

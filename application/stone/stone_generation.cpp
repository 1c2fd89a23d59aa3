/*
 * Bakes one page of stone into a colour image, a normal image and a list of block rectangles.
 * GenerateStone lays out the outline, selects the page and has BuildStoneInput check the request
 * and fill the pipeline's input; a failure there or in the pipeline returns early with the error
 * text. BuildStoneInput describes the same boundary twice, as a coarse cell mask and as per-pixel
 * coverage. Lengths pass between world units, cells (world less the layout origin, divided by
 * cellSize) and page pixels, so each comparison needs both sides in one unit.
 */
#include "application/stone/stone_generation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "application/stone/stone_edges.h"
#include "application/stone/stone_interior.h"
#include "material_lab/pipeline.h"

namespace application {
namespace {

constexpr char kOutOfRange[] = "Plateforme, page ou taille du materiau hors limites.";
constexpr char kBadOutline[] = "Contour invalide.";
constexpr char kBadFootprint[] = "Contour de liaison invalide.";
constexpr char kBadInteriorField[] = "Contour d'assombrissement invalide.";
constexpr char kBadSource[] = "Texture source invalide ou trop grande.";

constexpr size_t kMinRingPoints = 3;
constexpr size_t kMaxSegments = 1048576;  // 16 MiB of segments
// At four bytes a pixel this allows 1,048,576 pixels, as many as 1024 by 1024.
constexpr size_t kMaxSourceBytes = 4194304;
constexpr size_t kMaxGridLines = 2049;
constexpr int64_t kMaxGridCells = 65536;
// The step doubles per attempt, so the coarsest grid tried uses a step of 2048 cells.
constexpr int kGridAttempts = 12;
constexpr uint8_t kStoneKind = 1;
constexpr material_lab::Pixel kFallbackSource{22, 30, 58, 255};

// The finite test also turns away NaN, which the later casts to integers could not handle.
bool FiniteWithin(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

bool SegmentsInRange(const std::vector<StoneBoundary>& segments) {
    return std::all_of(segments.begin(), segments.end(), [](const StoneBoundary& s) {
        return FiniteWithin(s.x0, kMaxStoneCoordinate) && FiniteWithin(s.y0, kMaxStoneCoordinate) &&
               FiniteWithin(s.x1, kMaxStoneCoordinate) && FiniteWithin(s.y1, kMaxStoneCoordinate);
    });
}

// Breaks must rise by at least three points and the last must equal the outline size. With 8
// points, breaks 4 and 8 pass; 2 and 8 fail on a short ring, and 4 and 7 fail because the last
// point belongs to no ring. A request without breaks passes whatever its outline.
bool RingBreaksValid(const StoneRequest& request) {
    if (request.ringBreaks.empty()) return true;
    size_t previous = 0;
    for (uint16_t brk : request.ringBreaks) {
        if (brk > request.outline.size() || brk < previous + kMinRingPoints) return false;
        previous = brk;
    }
    return previous == request.outline.size();
}

// The outline must have segments, but the seams may be empty. Sizes are compared first, so an
// oversized list is refused without a walk through it.
bool FootprintValid(const StoneFootprint& footprint) {
    return !footprint.outline.empty() && footprint.outline.size() <= kMaxSegments &&
           footprint.seams.size() <= kMaxSegments && SegmentsInRange(footprint.outline) &&
           SegmentsInRange(footprint.seams);
}

bool InteriorFieldValid(const StoneInteriorField& field) {
    const auto within = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return !field.segments.empty() && field.segments.size() <= kMaxSegments && within(field.range, 8.0f, 2048.0f) &&
           within(field.strength, 0.0f, 1.0f) && SegmentsInRange(field.segments);
}

// The source picture as a material image; null when it is unusable.
std::shared_ptr<const material_lab::Image> SourceTexture(const StoneImage& image) {
    auto texture = std::make_shared<material_lab::Image>();
    // A wholly empty image means that no source was given and yields a single fallback pixel. A
    // zero side together with pixels, or with a non-zero other side, is refused below.
    if (image.width == 0 && image.height == 0 && image.pixels.empty()) {
        texture->width = 1;
        texture->height = 1;
        texture->pixels = {kFallbackSource};
        return texture;
    }
    // The exact size match is what keeps the four-byte reads in the copy loop inside the buffer.
    if (image.width < 1 || image.width > kMaxStoneImageSide || image.height < 1 ||
        image.height > kMaxStoneImageSide ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * 4 ||
        image.pixels.size() > kMaxSourceBytes) {
        return nullptr;
    }
    texture->width = image.width;
    texture->height = image.height;
    texture->pixels.resize(image.pixels.size() / 4);
    for (size_t i = 0; i < texture->pixels.size(); ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        texture->pixels[i] = {p[0], p[1], p[2], p[3]};
    }
    return texture;
}

// Does segment p-q pass through the cell [a, b]? The cell is shrunk a little
// on every side so that a segment running along an edge or touching a corner
// does not count.
bool Crosses(core::Vec2 p, core::Vec2 q, core::Vec2 a, core::Vec2 b, float* enter = nullptr,
             float* leave = nullptr) {
    // The margin is at most 1% of the shorter side, so a tiny cell is not turned inside out: a
    // side of 0.005 gives 0.00005 instead of 0.0001.
    const float d = std::min({0.0001f, 0.01f * (b.x - a.x), 0.01f * (b.y - a.y)});
    float t0 = 0.0f, t1 = 1.0f;
    const float from[2] = {p.x, p.y};
    const float delta[2] = {q.x - p.x, q.y - p.y};
    const float lo[2] = {a.x + d, a.y + d};
    const float hi[2] = {b.x - d, b.y - d};
    // Narrows the segment's parameter range axis by axis; the segment crosses if some range is
    // left. From (0, 0.5) to (4, 0.5) against the cell (1, 0) to (2, 1), y sets no limit and x
    // leaves about 0.25 to 0.5.
    for (int axis = 0; axis < 2; ++axis) {
        // A segment almost parallel to this axis's borders would divide by nearly zero, so its
        // position alone decides.
        if (std::fabs(delta[axis]) < 1e-7f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
            continue;
        }
        const float ta = (lo[axis] - from[axis]) / delta[axis];
        const float tb = (hi[axis] - from[axis]) / delta[axis];
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
    }
    // The early return above leaves these outputs unwritten, so they are meaningful only when the
    // result is true.
    if (enter) *enter = t0;
    if (leave) *leave = t1;
    return t0 <= t1;
}

// Marks every pixel of the plane that segment p-q (in pixel units) passes
// through, walking the pixel grid from the segment's clipped start.
void CoverBoundary(std::vector<uint8_t>& plane, int width, int height, core::Vec2 p, core::Vec2 q) {
    float t0 = 0.0f, t1 = 1.0f;
    // Clipping to a window one pixel larger than the plane keeps the walk short for segments that
    // start far off the page. Pixels in that margin are walked but not marked.
    const core::Vec2 low{-1.0f, -1.0f};
    const core::Vec2 high{static_cast<float>(width) + 1.0f, static_cast<float>(height) + 1.0f};
    if (!Crosses(p, q, low, high, &t0, &t1)) return;
    const core::Vec2 delta = q - p;
    const core::Vec2 start = p + delta * t0;
    const core::Vec2 end = p + delta * t1;
    const core::Vec2 dir = end - start;
    int64_t ix = static_cast<int64_t>(std::floor(start.x));
    int64_t iy = static_cast<int64_t>(std::floor(start.y));
    const int64_t endX = static_cast<int64_t>(std::floor(end.x));
    const int64_t endY = static_cast<int64_t>(std::floor(end.y));
    const float inf = std::numeric_limits<float>::infinity();
    // A zero step has an infinite border parameter, so that axis does not advance. For a segment
    // of no length both are infinite, and the walk marks one pixel and stops.
    const int stepX = dir.x > 0.0f ? 1 : (dir.x < 0.0f ? -1 : 0);
    const int stepY = dir.y > 0.0f ? 1 : (dir.y < 0.0f ? -1 : 0);
    // Parameters along start-end at which the walk reaches the next x and y border.
    float nextX = stepX == 0 ? inf
                             : ((static_cast<float>(ix) + (stepX > 0 ? 1.0f : 0.0f)) - start.x) / dir.x;
    float nextY = stepY == 0 ? inf
                             : ((static_cast<float>(iy) + (stepY > 0 ? 1.0f : 0.0f)) - start.y) / dir.y;
    const float stepTX = stepX == 0 ? inf : 1.0f / std::fabs(dir.x);
    const float stepTY = stepY == 0 ? inf : 1.0f / std::fabs(dir.y);
    // A straight line crosses each column or row border at most once, so this many turns suffice.
    // The cap also ends the walk should rounding make it miss the end pixel.
    const int64_t limit = int64_t{width} + height + 8;
    for (int64_t visited = 0; visited < limit; ++visited) {
        if (ix >= 0 && iy >= 0 && ix < width && iy < height) plane[size_t(iy) * size_t(width) + size_t(ix)] = 1;
        // The second test stops the walk when the next border lies beyond the segment's end, even
        // if the end pixel was not matched.
        if ((ix == endX && iy == endY) || std::min(nextX, nextY) > 1.0f) break;
        if (nextX < nextY) {
            ix += stepX;
            nextX += stepTX;
        } else if (nextY < nextX) {
            iy += stepY;
            nextY += stepTY;
        } else {
            // Both borders are reached together at a corner, so the walk moves diagonally and
            // leaves out the two pixels that are touched only at that corner.
            ix += stepX;
            iy += stepY;
            nextX += stepTX;
            nextY += stepTY;
        }
    }
}

// Grid lines through every cut, the lines between as close to `step` cells
// apart as fits.
std::vector<float> Axis(std::vector<float> cuts, float step) {
    std::sort(cuts.begin(), cuts.end());
    // Only exactly equal cuts merge. Two that differ slightly both stay, with one narrow cell
    // between them.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<float> lines;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const float a = cuts[i];
        const float b = cuts[i + 1];
        // Cuts 0 and 5 with a step of 2 give 2.5, rounded to 3 cells, with lines at 0, 1.67, 3.33
        // and 5. Each interval adds its lower cut unchanged but not its upper one, which the next
        // interval or the line after the loop supplies.
        const long n = std::max(1L, std::lround((b - a) / step));
        for (long j = 0; j < n; ++j) lines.push_back(a + static_cast<float>(j) * (b - a) / static_cast<float>(n));
    }
    if (!cuts.empty()) lines.push_back(cuts.back());
    return lines;
}

// Counts the edges crossed by a ray from m towards larger x; an odd count is inside. A ring within
// a ring therefore makes a hole, whichever way either is wound. Comparing the ends with one strict
// and one inclusive side counts a shared vertex once and skips horizontal edges, which would
// divide by zero.
bool InsideByParity(const std::vector<StoneBoundary>& segments, core::Vec2 m) {
    bool inside = false;
    for (const StoneBoundary& s : segments) {
        if ((s.y0 > m.y) != (s.y1 > m.y) && s.x0 + (m.y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0) > m.x) {
            inside = !inside;
        }
    }
    return inside;
}

StoneImage Convert(const material_lab::Image& image) {
    StoneImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(image.pixels.size() * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const material_lab::Pixel& p = image.pixels[i];
        out.pixels[i * 4 + 0] = p.r;
        out.pixels[i * 4 + 1] = p.g;
        out.pixels[i * 4 + 2] = p.b;
        out.pixels[i * 4 + 3] = p.a;
    }
    return out;
}

// The block formats stone pages are paved with, preferring long two-row blocks.
std::vector<material_lab::Format> StoneFormats() {
    return {{1, 1, 0.08f, true}, {2, 1, 0.22f, true}, {3, 1, 0.16f, true}, {1, 2, 0.12f, true},
            {2, 2, 0.65f, true}, {3, 2, 0.95f, true}, {4, 2, 1.5f, true},  {5, 2, 1.15f, true},
            {6, 2, 0.65f, true}, {7, 2, 0.45f, true}};
}

}  // namespace

namespace stone_detail {

material_lab::Material TunedStoneMaterial(const TerrainMaterial& material) {
    using material_lab::RuleKind;
    // Stone reads three general terrain fields in its own way: toneA as relief, toneB as wear and
    // spikeJitter as variation. A wear of 0.4 gives stains of 0.1 and chips of 0.24, and both
    // scale linearly with it.
    const float relief = material.toneA;
    const float wear = material.toneB;
    const float variation = material.spikeJitter;
    // Divided first, in single precision, so every machine bakes the same page.
    const float stains = (wear / 0.4f) * 0.1f;
    const float chips = (wear / 0.4f) * 0.24f;
    material_lab::Material tuned = material_lab::defaultMaterial();
    for (material_lab::Rule& rule : tuned.rules) {
        // Values in the rule table's parameter order; the rest keep their defaults.
        std::vector<float> values;
        switch (rule.kind) {
            case RuleKind::BaseColor: values = {0.0f, 0.98f, 0.0f, 0.72f, 0.025f}; break;
            case RuleKind::Edges: values = {0.08f, 0.95f, 1.0f, 1.7f, 0.35f, 0.6f, 0.7f, 0.25f}; break;
            case RuleKind::Imperfections:
                values = {stains, 0.04f, 0.65f, 1.0f, 0.28f, 1.1f, 0.18f, 0.65f, 0.6f, 0.3f, 0.4f};
                break;
            case RuleKind::Relief:
                values = {relief, 0.18f, 0.32f, 0.1f, 0.48f, 0.38f, 1.4f, 0.08f, 0.05f, 0.8f};
                break;
            case RuleKind::LightData: values = {1.2f, 0.42f}; break;
            // A disabled rule supplies no values, so the copy below leaves its parameters alone.
            case RuleKind::Lighting: rule.enabled = false; break;
            case RuleKind::Chipping: values = {chips, 0.16f, 0.2f, 0.05f, 1.2f}; break;
            case RuleKind::PointLighting: rule.enabled = false; break;
            case RuleKind::PaintedSurface:
                values = {variation, 0.8f, 0.38f, 0.28f, 0.13f, 0.55f, 0.04f, -12.0f, 0.01f, 1.0f};
                break;
            case RuleKind::RoughContours: values = {0.85f, 0.06f, 1.1f, 0.3f, 0.15f, 0.55f}; break;
            case RuleKind::MicroSurface: values = {0.14f, 0.1f, 0.3f, 0.015f, 0.75f, 0.16f, 0.04f, 1.0f}; break;
            case RuleKind::StoneShapes: values = {0.9f, 0.45f, 0.7f, 0.0f, 1.0f, 0.9f, 0.008f, 0.1f}; break;
        }
        // Values go in by position, so their order matters. The shorter length wins: missing
        // values leave the defaults in place and surplus ones are not written past the rule's
        // parameters.
        std::copy_n(values.begin(), std::min(values.size(), rule.parameters.size()), rule.parameters.begin());
    }
    return tuned;
}

// All checks come before the first write to input, so on failure only error has changed. The
// caller must supply the layout and page computed for this same request, because page pixels and
// grid cells are both placed from them.
bool BuildStoneInput(const StoneRequest& request, const StoneLayout& layout, const StonePage& page,
                     material_lab::Input& input, std::string& error) {
    const TerrainMaterial& material = request.material;
    if (layout.columns <= 0 || layout.rows <= 0 || layout.cellPixels <= 0 || page.width <= 0 || page.height <= 0 ||
        material.kind != kStoneKind) {
        error = kOutOfRange;
        return false;
    }
    // The breaks are checked even when a footprint is present and its outline replaces the
    // request's own.
    if (!RingBreaksValid(request)) {
        error = kBadOutline;
        return false;
    }
    const StoneFootprint* footprint = request.footprint.get();
    if (footprint && !FootprintValid(*footprint)) {
        error = kBadFootprint;
        return false;
    }
    if (request.interiorField && !InteriorFieldValid(*request.interiorField)) {
        error = kBadInteriorField;
        return false;
    }
    // A shared image takes precedence over the one embedded in the request.
    const StoneImage& source = request.sharedSourceImage ? *request.sharedSourceImage : request.sourceImage;
    std::shared_ptr<const material_lab::Image> texture = SourceTexture(source);
    if (!texture) {
        error = kBadSource;
        return false;
    }

    input = material_lab::Input{};
    input.formats = StoneFormats();
    input.paving.sizePreference = 0.65f;
    input.paving.diversity = 0.72f;
    input.keepStages = false;
    input.cutOut = false;
    input.sourceRevision = 0;
    input.material = TunedStoneMaterial(material);
    input.seed = material.seed;
    input.sourceTexture = std::move(texture);
    // Each level halves the pixels per cell: 64 at level 0 becomes 16 at level 2.
    input.resolution = static_cast<float>(layout.cellPixels) / static_cast<float>(1 << request.level);
    input.windowX = page.x;
    input.windowY = page.y;
    input.windowWidth = page.width;
    input.windowHeight = page.height;

    // The region's outline, or the shape's own ring edges, in world units.
    const std::vector<StoneBoundary> boundary = footprint ? footprint->outline : StoneRingEdges(request);
    const float cell = material.cellSize;
    const core::Vec2 origin{layout.originX, layout.originY};
    // The layout's own borders are always cuts, so the grid reaches across the whole layout.
    std::vector<float> verticalCuts = {0.0f, layout.width / cell};
    std::vector<float> horizontalCuts = {0.0f, layout.height / cell};
    for (const StoneBoundary& s : boundary) {
        // Exactly vertical and horizontal edges become grid lines, so cells end on a straight side
        // instead of being cut by it. With a cell size of 32 and an origin of 0, an edge at x = 48
        // adds a cut at 1.5. Slanted edges add none and show up as crossed cells.
        if (s.x0 == s.x1) verticalCuts.push_back((s.x0 - origin.x) / cell);
        if (s.y0 == s.y1) horizontalCuts.push_back((s.y0 - origin.y) / cell);
    }
    std::vector<StoneBoundary> seams;  // cell units
    if (footprint) {
        for (const StoneBoundary& s : footprint->seams) {
            const StoneBoundary c{(s.x0 - origin.x) / cell, (s.y0 - origin.y) / cell, (s.x1 - origin.x) / cell,
                                  (s.y1 - origin.y) / cell};
            seams.push_back(c);
            // Both ends of a seam become cuts, slanted seams included. Axis passes cuts through
            // unchanged, and the exact comparisons in the seam flags below rely on that.
            verticalCuts.push_back(c.x0);
            verticalCuts.push_back(c.x1);
            horizontalCuts.push_back(c.y0);
            horizontalCuts.push_back(c.y1);
        }
    }

    // Coarser grids until the lines fit the pipeline's limits.
    std::vector<float> columnEdges, rowEdges;
    float step = 1.0f;
    for (int attempt = 0; attempt < kGridAttempts; ++attempt, step *= 2.0f) {
        columnEdges = Axis(verticalCuts, step);
        rowEdges = Axis(horizontalCuts, step);
        // Widened to 64 bits before multiplying, so that a large grid cannot overflow the product.
        const int64_t cells = (int64_t(columnEdges.size()) - 1) * (int64_t(rowEdges.size()) - 1);
        if (columnEdges.size() <= kMaxGridLines && rowEdges.size() <= kMaxGridLines && cells <= kMaxGridCells) break;
    }

    material_lab::Mask& mask = input.mask;
    mask.width = static_cast<int32_t>(columnEdges.size()) - 1;
    mask.height = static_cast<int32_t>(rowEdges.size()) - 1;
    // Coarser steps remove only the lines between cuts, so a grid with very many cuts can still be
    // too large after the last attempt. The cell array is then left empty and the fill loop does
    // not run.
    const bool gridFits = mask.width > 0 && mask.height > 0 &&
                          int64_t(mask.width) * mask.height <= kMaxGridCells;
    mask.cells.assign(gridFits ? size_t(mask.width) * size_t(mask.height) : 0, 0);
    if (gridFits && !seams.empty()) mask.seams.assign(mask.cells.size(), 0);
    for (int32_t r = 0; gridFits && r < mask.height; ++r) {
        for (int32_t c = 0; c < mask.width; ++c) {
            const core::Vec2 a{columnEdges[c] * cell + origin.x, rowEdges[r] * cell + origin.y};
            const core::Vec2 b{columnEdges[c + 1] * cell + origin.x, rowEdges[r + 1] * cell + origin.y};
            const core::Vec2 m{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
            // A cell is 0 outside, 1 inside by its centre, or 2 when the boundary passes through
            // it. The 2 overrides both others, so a thin point that misses the centre is still
            // recorded.
            uint8_t value = InsideByParity(boundary, m) ? 1 : 0;
            for (const StoneBoundary& s : boundary) {
                if (Crosses({s.x0, s.y0}, {s.x1, s.y1}, a, b)) {
                    value = 2;
                    break;
                }
            }
            const size_t index = size_t(r) * size_t(mask.width) + size_t(c);
            const float left = columnEdges[c], right = columnEdges[c + 1];
            const float top = rowEdges[r], bottom = rowEdges[r + 1];
            for (const StoneBoundary& s : seams) {
                // The flag goes to the cell on the left of a vertical seam, and below to the cell
                // above a horizontal one. A seam at x = 3 from y = 0 to 2 flags the cells that end
                // at 3 within those rows; one that merely touches a cell's corner does not count.
                if (s.x0 == s.x1 && s.x0 == right && std::max(s.y0, s.y1) > top && std::min(s.y0, s.y1) < bottom) {
                    mask.seams[index] |= material_lab::kSeamRight;
                }
                if (s.y0 == s.y1 && s.y0 == bottom && std::max(s.x0, s.x1) > left && std::min(s.x0, s.x1) < right) {
                    mask.seams[index] |= material_lab::kSeamDown;
                }
                // Only slanted seams get here, because straight ones lie on grid lines and Crosses
                // ignores those. Cells outside the shape stay 0.
                if (value != 0 && Crosses({s.x0, s.y0}, {s.x1, s.y1}, {left, top}, {right, bottom})) value = 2;
            }
            mask.cells[index] = value;
        }
    }

    // Coverage: a scanline fill of the boundary through the pixel centres,
    // then every pixel the boundary passes through.
    const int32_t width = page.width;
    const int32_t height = page.height;
    // World units per page pixel: a cell of 32 at 16 pixels per cell gives 2.
    const float u = cell / input.resolution;
    input.coveragePlane.assign(size_t(width) * size_t(height), 0);
    std::vector<float> crossings;
    for (int32_t j = 0; j < height; ++j) {
        const float y = page.worldY + (static_cast<float>(j) + 0.5f) * u;
        crossings.clear();
        for (const StoneBoundary& s : boundary) {
            // Uses the same end rule as InsideByParity, so a closed ring yields an even number of
            // crossings and the sorted list splits into inside spans.
            if ((s.y0 > y) != (s.y1 > y)) crossings.push_back(s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0));
        }
        std::sort(crossings.begin(), crossings.end());
        uint8_t* row = &input.coveragePlane[size_t(j) * size_t(width)];
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Finds the first pixel whose centre is at or beyond the crossing. Crossings at 1.2
            // and 3.6 pixels give 1 and 4, which fills pixels 1 to 3 with centres 1.5 to 3.5. One
            // rule for both ends keeps adjoining spans from overlapping or leaving a gap.
            const float from = std::ceil((crossings[k] - page.worldX) / u - 0.5f);
            const float to = std::ceil((crossings[k + 1] - page.worldX) / u - 0.5f);
            // Clamped while still a float, since a crossing far off the page might not fit the
            // integer type.
            const int32_t i0 = static_cast<int32_t>(std::clamp(from, 0.0f, static_cast<float>(width)));
            const int32_t i1 = static_cast<int32_t>(std::clamp(to, 0.0f, static_cast<float>(width)));
            for (int32_t i = i0; i < i1; ++i) row[i] = 1;
        }
    }
    const auto toPixels = [&](float x, float y) { return core::Vec2{(x - page.worldX) / u, (y - page.worldY) / u}; };
    for (const StoneBoundary& s : boundary) {
        // Adds the edge pixels whose centre lies outside the shape, which the fill leaves at 0.
        CoverBoundary(input.coveragePlane, width, height, toPixels(s.x0, s.y0), toPixels(s.x1, s.y1));
    }

    // Joints: covered pixels within a half width of a seam.
    if (!seams.empty()) {
        input.jointPlane.assign(input.coveragePlane.size(), 0);
        // The floor of three quarters of a pixel keeps joints visible at coarse levels. With a
        // cell of 32, a pixel size of 2 gives 1.5, while a pixel size of 0.5 gives 0.96 from the
        // cell.
        const float h = std::max(0.75f * u, 0.03f * cell);
        // Reads the footprint's seams in world units, not the cell-unit copies used for the mask.
        // A non-empty copy implies that the footprint exists.
        for (const StoneBoundary& s : footprint->seams) {
            const core::Vec2 a{s.x0, s.y0};
            const core::Vec2 ab = core::Vec2{s.x1, s.y1} - a;
            const float length2 = core::LengthSquared(ab);
            // Skips seams without length, which would divide by zero in the projection; the
            // negated test catches NaN too.
            if (!(length2 > 0.0f)) continue;
            const auto firstPixel = [&](float world, float origin0, int32_t size) {
                // These two helpers bound the pixels near the seam, the first inclusive and the
                // second exclusive, both clamped to the page. The bounds may be slightly generous,
                // as the distance test makes the final choice.
                return std::clamp(static_cast<int64_t>(std::floor((world - origin0) / u - 0.5f)), int64_t{0},
                                  int64_t{size});
            };
            const auto lastPixel = [&](float world, float origin0, int32_t size) {
                return std::clamp(static_cast<int64_t>(std::ceil((world - origin0) / u - 0.5f)) + 1, int64_t{0},
                                  int64_t{size});
            };
            const int64_t i0 = firstPixel(std::min(s.x0, s.x1) - h, page.worldX, width);
            const int64_t i1 = lastPixel(std::max(s.x0, s.x1) + h, page.worldX, width);
            const int64_t j0 = firstPixel(std::min(s.y0, s.y1) - h, page.worldY, height);
            const int64_t j1 = lastPixel(std::max(s.y0, s.y1) + h, page.worldY, height);
            for (int64_t j = j0; j < j1; ++j) {
                for (int64_t i = i0; i < i1; ++i) {
                    const size_t index = size_t(j) * size_t(width) + size_t(i);
                    // Depends on finished coverage, so this pass has to follow both the fill and
                    // the edge walk.
                    if (input.coveragePlane[index] != 1) continue;
                    const core::Vec2 p{page.worldX + (static_cast<float>(i) + 0.5f) * u,
                                       page.worldY + (static_cast<float>(j) + 0.5f) * u};
                    // Clamping the projection measures pixels past either end from that end point,
                    // which gives the joint round ends.
                    const float t = std::clamp(core::Dot(p - a, ab) / length2, 0.0f, 1.0f);
                    const core::Vec2 nearest = a + ab * t;
                    if (core::LengthSquared(p - nearest) <= h * h) input.jointPlane[index] = 1;
                }
            }
        }
    }

    // Moved only now because the mask loops read the local lists. GenerateStone uses the moved
    // ones to place the blocks.
    input.columnEdges = std::move(columnEdges);
    input.rowEdges = std::move(rowEdges);
    return true;
}

}  // namespace stone_detail

// Produces one page per call, chosen by the request's page index and level. The images and blocks
// are filled in only after the pipeline reports success.
StoneBake GenerateStone(const StoneRequest& request) {
    StoneBake bake;
    const StoneLayout layout = LayoutStone(request.outline, request.material);
    const StonePage page = PageStone(layout, request.pageIndex, request.level);
    material_lab::Input input;
    if (!stone_detail::BuildStoneInput(request, layout, page, input, bake.error)) return bake;
    material_lab::Pipeline pipeline;
    material_lab::Output output = pipeline.generate(input);
    bake.ok = output.ok;
    bake.error = std::move(output.error);
    if (!bake.ok) return bake;
    bake.color = Convert(output.color);
    bake.normal = Convert(output.normal);
    const std::vector<material_lab::Block>& blocks = output.tiling.blocks;
    bake.blockCount = static_cast<int32_t>(blocks.size());
    bake.blocks.reserve(blocks.size());
    const std::vector<float>& columns = input.columnEdges;
    const std::vector<float>& rows = input.rowEdges;
    const float cell = request.material.cellSize;
    for (const material_lab::Block& block : blocks) {
        // Blocks are stored as grid line indices, not lengths, so the far side is looked up too.
        // With columns 0, 1, 2.5 and 4, a block at 1 with width 2 spans 1 to 4; a cell of 32 and
        // an origin of 100 place it from 132 to 228.
        bake.blocks.push_back({layout.originX + columns[block.x] * cell, layout.originY + rows[block.y] * cell,
                               layout.originX + columns[block.x + block.width] * cell,
                               layout.originY + rows[block.y + block.height] * cell});
    }
    // Runs once the images and block rectangles are in the bake, and is not reached after a
    // failure.
    stone_detail::ApplyStoneInterior(request, layout, page, bake);
    return bake;
}

}  // namespace application

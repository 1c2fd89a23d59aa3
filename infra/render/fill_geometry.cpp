/*
 * Turns the map's shapes into one flat triangle list, cut into chunks that share an image and
 * material. BuildFillGeometry works in two passes. The first walks the shapes in index order,
 * finds each one's batch by FillKey, sets the batch's texture transform and then adds vertices,
 * which take the transform, receiver and shape current at that moment. The second walks the
 * batches in key order and appends their arrays, so a chunk needs only a first vertex and a count.
 * Setting the transform after adding vertices would leave them with the previous shape's
 * coordinates.
 */
#include "infra/render/fill_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "application/spike_depth.h"
#include "application/terrain_material_signature.h"
#include "core/tile_type.h"
#include "infra/render/terrain_surfaces.h"

namespace infra::render_internal {
namespace {

// The width and height a batch starts with, replaced when its image is found among the visual's
// assets.
constexpr float kDefaultImageSide = 128.0f;
constexpr float kMinSurfaceScale = 0.01f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinContourEdge = 0.001f;
constexpr uint8_t kSpawnKind = 6;
// Decor-only shapes with these flags are editor helpers, never drawn.
constexpr uint8_t kHiddenDecorMask = 0xFD;
constexpr uint8_t kHiddenDecorFlags = 0xF0;

enum class MaterialClass : uint8_t { None, Stone, Spike, Shared };

using Color = std::array<uint8_t, 4>;

// Shapes with equal keys share a batch. The comparison begins with the image, so chunks of one
// image end up next to each other in the output.
struct FillKey {
    std::string image;
    bool tiled = false;
    int32_t cellX = 0;
    int32_t cellY = 0;
    int32_t batchShape = -1;
    uint64_t signature = 0;
    float rotation = 0.0f;
    bool nonSolid = false;

    bool operator<(const FillKey& o) const {
        return std::tie(image, tiled, cellX, cellY, batchShape, signature, rotation, nonSolid) <
               std::tie(o.image, o.tiled, o.cellX, o.cellY, o.batchShape, o.signature, o.rotation, o.nonSolid);
    }
};

struct FillBatch {
    std::vector<float> positions;
    std::vector<float> texcoords;
    // One entry per vertex, against three positions, two texture coordinates and four colour
    // bytes, so its size serves as the vertex count.
    std::vector<float> receivers;
    std::vector<uint8_t> colors;
    core::MapBounds bounds;
    bool empty = true;
    bool usesSurfaceUv = false;
    bool perShape = false;
    // Index of the shape that vertices added now belong to, or -1 for those that are neither solid
    // nor spikes.
    int32_t receiver = -1;
    // Set anew for each shape, as are the image and the transform, and read only while that
    // shape's vertices are added.
    const core::MapShape* shape = nullptr;  // none for contour strips
    const std::string* image = nullptr;
    std::vector<int32_t> shapes;  // ascending, each once
    float imageWidth = kDefaultImageSide;
    float imageHeight = kDefaultImageSide;
    // Surface coordinates: (a, b; c, d) applied to the point minus the origin.
    core::Vec2 origin{0.0f, 0.0f};
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
};

bool IsSolidKind(uint8_t type) {
    return type == static_cast<uint8_t>(core::TileType::Solid) ||
           type == static_cast<uint8_t>(core::TileType::NoHook);
}

int32_t CellOf(float v) { return static_cast<int32_t>(std::floor(v * (1.0f / kFillCellSize))); }

void AddShape(FillBatch& batch, int32_t index) {
    // Shapes arrive in ascending order, so comparing with the last entry is enough to keep the
    // list free of duplicates. The same shape can come twice, when its fill and its contour land
    // in one batch.
    if (batch.shapes.empty() || batch.shapes.back() != index) batch.shapes.push_back(index);
}

void AddVertex(FillBatch& batch, core::Vec2 p, const Color& color) {
    batch.positions.insert(batch.positions.end(), {p.x, p.y, 0.0f});
    batch.colors.insert(batch.colors.end(), color.begin(), color.end());
    batch.receivers.push_back(static_cast<float>(batch.receiver));
    float u = 0.0f;
    float v = 0.0f;
    // Without an image, a surface texture or a material of its own, the vertex has nothing to
    // sample, and its coordinates stay (0, 0). Contour strips get there through their null shape.
    if (batch.shape != nullptr && batch.image != nullptr &&
        (!batch.image->empty() || batch.usesSurfaceUv || batch.perShape)) {
        const float dx = p.x - batch.origin.x;
        const float dy = p.y - batch.origin.y;
        u = batch.a * dx + batch.b * dy;
        v = batch.c * dx + batch.d * dy;
    }
    batch.texcoords.insert(batch.texcoords.end(), {u, v});
    // The first vertex sets the bounds; growing them from their initial value could pull in a
    // point that no vertex has.
    if (batch.empty) {
        batch.bounds = {p.x, p.y, p.x, p.y};
        batch.empty = false;
    } else {
        batch.bounds.minX = std::min(batch.bounds.minX, p.x);
        batch.bounds.minY = std::min(batch.bounds.minY, p.y);
        batch.bounds.maxX = std::max(batch.bounds.maxX, p.x);
        batch.bounds.maxY = std::max(batch.bounds.maxY, p.y);
    }
}

// Lays a quad of two triangles along each edge, on one side only. For an outline wound like (0, 0)
// to (10, 0) the strip extends toward larger y. Corners are not joined.
void AddContour(FillBatch& batch, const core::MapShape& shape, const Color& color) {
    for (size_t i = 0; i < shape.points.size(); ++i) {
        const core::Vec2 p = shape.points[i];
        const core::Vec2 q = shape.points[shape.NextPointIndex(i)];
        const core::Vec2 d = q - p;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // Also keeps the division by the length below away from zero when two points coincide.
        if (len < kMinContourEdge) continue;
        const core::Vec2 n = core::Vec2{-d.y / len, d.x / len} * kContourWidth;
        for (const core::Vec2 at : {p, q, q + n, p, q + n, p + n}) AddVertex(batch, at, color);
    }
}

// Builds the matrix that rotates an offset by minus the surface rotation and then divides by the
// size of one image repeat. With no rotation, scale 1 and a tiled image 128 wide, a point 64 units
// right of the origin gets u = 0.5.
void SetSurfaceTransform(FillBatch& batch, const core::MapShape& shape, const application::MapSurface& surface) {
    const float theta = surface.rotation * -kDegreesToRadians;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // Zero, negative and NaN scales all fail the comparison and become 0.01, so the divisions
    // below have a usable divisor.
    float sx = surface.scale.x > kMinSurfaceScale ? surface.scale.x : kMinSurfaceScale;
    float sy = surface.scale.y > kMinSurfaceScale ? surface.scale.y : kMinSurfaceScale;
    if (surface.enabled) {
        sx *= batch.imageWidth;
        sy *= batch.imageHeight;
    } else {
        // An untiled image spans the shape's bounds once.
        const float width = shape.bounds.maxX - shape.bounds.minX;
        const float height = shape.bounds.maxY - shape.bounds.minY;
        // A shape at most 1 unit wide keeps the bare scale as its divisor, which avoids dividing
        // by a vanishing width; the height is treated alike.
        if (width > 1.0f) sx *= width;
        if (height > 1.0f) sy *= height;
    }
    batch.origin = {shape.bounds.minX + surface.offset.x, shape.bounds.minY + surface.offset.y};
    batch.a = c / sx;
    batch.b = -s / sx;
    batch.c = s / sy;
    batch.d = c / sy;
}

// Spike textures run across the outline from one anchor side (picked by the
// surface rotation in quarter turns) and along it once per spike spacing.
void SetSpikeTransform(FillBatch& batch, const core::MapShape& shape, const application::ShapeAppearance& look) {
    const application::TerrainMaterial& m = look.material;
    const float scale = m.cellSize;
    const float repeat = m.spikeSpacing;
    const float spacing = repeat > application::kMinSpikeSpacing ? repeat : application::kMinSpikeSpacing;
    const float jitter = std::clamp(m.spikeJitter, 0.0f, 1.0f);
    const float rotation = look.surface.rotation;
    int quarter = 0;
    if (std::isfinite(rotation)) {
        // The remainder takes the sign of the rotation: -90 gives -1, which becomes 3, the same
        // side as 270.
        quarter = static_cast<int>(std::lround(rotation / 90.0f) % 4);
        if (quarter < 0) quarter += 4;
    }
    const core::MapBounds& b = shape.bounds;
    const bool alongY = quarter == 0 || quarter == 2;
    const float start = alongY ? b.minY : b.minX;
    const float end = alongY ? b.maxY : b.maxX;
    const float across = alongY ? b.maxX - b.minX : b.maxY - b.minY;

    // Finds the deepest reach of the spikes within the shape, as a fraction of the cell size. Both
    // ends are sampled because the outline can cut a spike before its tip.
    float peak = std::max(application::SpikeDepth(end, m), application::SpikeDepth(start, m));
    // Each segment has one tip. Without jitter it sits in the middle at full height: with a
    // spacing of 24, segment 2 has its tip at 60. Jitter shifts the tip and lowers it.
    for (double k = std::floor(static_cast<double>(start / spacing)); k * spacing < end; k += 1.0) {
        const uint32_t base = application::SpikeSegmentBase(k, m.seed);
        const float tip =
            (static_cast<float>(k) + 0.5f + (application::SpikeHash(base + application::kSpikeTipSalt) - 0.5f) *
                                                0.18f * jitter) *
            spacing;
        // A tip beyond the outline would raise the peak for a spike the shape doesn't show at full
        // depth.
        if (!(tip > start && tip < end)) continue;
        peak = std::max(peak, 1.0f - application::SpikeHash(base + application::kSpikeHeightSalt) * 0.24f * jitter);
    }

    // Half the cell size held between 16 and 32, with a margin of half that. A cell size of 40
    // gives 20 and 10, one of 20 gives 16 and 8.
    float half = scale / 2.0f;
    float margin = scale / 4.0f;
    if (half < 16.0f) {
        half = 16.0f;
        margin = 8.0f;
    } else if (half > 32.0f) {
        half = 32.0f;
        margin = 16.0f;
    }
    // The texture's zero moves inward only if the shape has room for the peak and the margin. With
    // a cell size of 40 and a peak of 1, a shape 60 wide gets an inset of 20 and one 48 wide gets
    // none.
    const float inset = peak * scale + margin < across ? half : 0.0f;
    // Clears what SetSurfaceTransform left. Each case then sets one factor for u, measured from
    // the anchor side inward, and one factor for v is set after the switch.
    batch.a = batch.b = batch.c = batch.d = 0.0f;
    switch (quarter) {
        case 0: batch.origin = {b.minX + inset, 0.0f}; batch.a = 1.0f / scale; break;
        case 1: batch.origin = {0.0f, b.minY + inset}; batch.b = 1.0f / scale; break;
        case 2: batch.origin = {b.maxX - inset, 0.0f}; batch.a = -1.0f / scale; break;
        default: batch.origin = {0.0f, b.maxY - inset}; batch.b = -1.0f / scale; break;
    }
    // The origin is 0 on this axis, so v counts from the world's zero and not from the shape's
    // bounds: with a spacing of 24, y = 48 gives v = 2. Neighbouring shapes with equal spacing
    // therefore continue the same row.
    if (alongY) {
        batch.d = 1.0f / repeat;
    } else {
        batch.c = 1.0f / repeat;
    }
}

const application::MapAsset* FindAsset(const application::MapVisual& visual, const std::string& id) {
    for (const application::MapAsset& asset : visual.assets) {
        if (asset.id == id) return &asset;
    }
    return nullptr;
}

// Red is in the top byte and alpha in the lowest: 0x112233FF gives 17, 34, 51, 255.
Color ColorOf(uint32_t rgba) {
    return {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
            static_cast<uint8_t>(rgba)};
}

}  // namespace

FillGeometry BuildFillGeometry(const core::GameMap& map, const application::MapVisual& visual) {
    FillGeometry fill;
    // Counts the skipped shapes too, so that shape indices in the chunks and receivers match the
    // map's.
    fill.shapeCount = map.shapes.size();
    std::map<FillKey, FillBatch> batches;

    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        if (shape.type == kSpawnKind) continue;
        // The mask ignores bit 0x02, so flags 0xF0 and 0xF2 both hide the shape.
        if (shape.type == 0 && (shape.flags & kHiddenDecorMask) == kHiddenDecorFlags) continue;
        const core::Vec2 center = shape.Center();
        // A shape goes whole into the cell of its centre, however far it extends; the chunk's
        // bounds therefore come from its vertices and not from the cell.
        const int32_t cellX = CellOf(center.x);
        const int32_t cellY = CellOf(center.y);
        const application::ShapeAppearance& look = visual.Shape(i);
        const application::TerrainMaterial& m = look.material;
        const bool solid = IsSolidKind(shape.type);
        const int32_t index = static_cast<int32_t>(i);

        MaterialClass kind = MaterialClass::None;
        FillKey key;
        key.image = look.surface.asset;
        key.tiled = look.surface.enabled;
        key.cellX = cellX;
        key.cellY = cellY;
        key.nonSolid = !solid;
        // Spikes apply to a shape of any type, the other materials only to solid ones. A material
        // that doesn't apply leaves the signature at 0, so such shapes are grouped by image,
        // tiling, cell and solidity alone.
        if (m.enabled && (m.kind == 2 || solid)) {
            kind = m.kind == 1 ? MaterialClass::Stone : m.kind == 2 ? MaterialClass::Spike : MaterialClass::Shared;
            key.signature = application::TerrainMaterialSignature(m);
            // The rotation separates batches only where toneC is in use; otherwise shapes turned
            // differently can still share one.
            key.rotation = m.toneC > 0.0f ? look.surface.rotation : 0.0f;
            // Stone and spike shapes each get a batch of their own.
            if (kind != MaterialClass::Shared) key.batchShape = index;
        }

        // References into a std::map survive later insertions, so this one stays valid when the
        // contour's batch is added below.
        FillBatch& batch = batches[key];
        batch.perShape = kind == MaterialClass::Stone || kind == MaterialClass::Spike;
        batch.shape = &shape;
        batch.image = &look.surface.asset;
        batch.receiver = solid || kind == MaterialClass::Spike ? index : -1;
        batch.usesSurfaceUv = kind != MaterialClass::None && m.toneC > 0.0f && !m.secondaryAsset.empty();
        const std::string& imageName = look.surface.asset.empty() ? m.secondaryAsset : look.surface.asset;
        if (const application::MapAsset* asset = FindAsset(visual, imageName)) {
            batch.imageWidth = static_cast<float>(asset->width);
            batch.imageHeight = static_cast<float>(asset->height);
        }
        SetSurfaceTransform(batch, shape, look.surface);
        // Runs second because it replaces the origin and all four factors just set.
        if (kind == MaterialClass::Spike) SetSpikeTransform(batch, shape, look);
        // A stone batch with a layout is cut into pages whose own coordinates replace these: its layout transform changes nothing.

        const Color color = ColorOf(terrain_surfaces::SurfaceColor(shape, look));
        const size_t verticesBefore = batch.receivers.size();
        // Rectangles are preferred here, each as two triangles, and the triangle list serves only
        // shapes without them.
        if (!shape.rectangles.empty()) {
            for (const core::MapBounds& r : shape.rectangles) {
                for (const core::Vec2 at : {core::Vec2{r.minX, r.minY}, core::Vec2{r.maxX, r.minY},
                                            core::Vec2{r.maxX, r.maxY}, core::Vec2{r.minX, r.minY},
                                            core::Vec2{r.maxX, r.maxY}, core::Vec2{r.minX, r.maxY}}) {
                    AddVertex(batch, at, color);
                }
            }
        } else {
            for (uint16_t point : shape.triangles) AddVertex(batch, shape.points[point], color);
        }
        if (batch.receivers.size() > verticesBefore) AddShape(batch, index);

        // Death and teleport areas show their edge as a brighter strip.
        if (shape.type > static_cast<uint8_t>(core::TileType::NoHook) && kind != MaterialClass::Spike) {
            FillKey contourKey;
            contourKey.tiled = true;
            contourKey.cellX = cellX;
            contourKey.cellY = cellY;
            contourKey.nonSolid = true;
            // May be the very batch the shape was filled into, if that has no image or material
            // and is tiled. Clearing the shape is harmless then, as the next shape sets it again.
            FillBatch& strip = batches[contourKey];
            strip.shape = nullptr;
            // Each sum is held at 255, since a wrapped byte would turn a bright channel dark: 200
            // + 65 stays 255 instead of 9. Alpha is kept.
            const Color bright{static_cast<uint8_t>(std::min(color[0] + 50, 255)),
                               static_cast<uint8_t>(std::min(color[1] + 65, 255)),
                               static_cast<uint8_t>(std::min(color[2] + 65, 255)), color[3]};
            const size_t stripBefore = strip.receivers.size();
            AddContour(strip, shape, bright);
            if (strip.receivers.size() > stripBefore) AddShape(strip, index);
        }
    }

    // Counts vertices, not floats: batches of 6 and 12 vertices start at 0 and 6.
    int32_t total = 0;
    for (const auto& [key, batch] : batches) {
        // A key whose shapes gave no vertices, such as an outline of nothing but tiny edges, makes
        // no chunk.
        if (batch.empty) continue;
        VectorMapChunk chunk;
        chunk.first = total;
        chunk.count = static_cast<int32_t>(batch.receivers.size());
        chunk.bounds = batch.bounds;
        chunk.material = key.image;
        chunk.tiled = key.tiled;
        chunk.batchShape = key.batchShape;
        // The receiver of the last shape put into the batch. In a batch of several shapes the
        // per-vertex receivers tell them apart.
        chunk.shape = batch.receiver;
        chunk.shapes = batch.shapes;
        fill.chunks.push_back(std::move(chunk));
        total += chunk.count;
        fill.positions.insert(fill.positions.end(), batch.positions.begin(), batch.positions.end());
        fill.receivers.insert(fill.receivers.end(), batch.receivers.begin(), batch.receivers.end());
        fill.texcoords.insert(fill.texcoords.end(), batch.texcoords.begin(), batch.texcoords.end());
        fill.colors.insert(fill.colors.end(), batch.colors.begin(), batch.colors.end());
    }

    fill.shapeSurfaces.reserve(map.shapes.size());
    // One surface per map shape, hidden ones included, so the list can be indexed by shape.
    for (size_t i = 0; i < map.shapes.size(); ++i) fill.shapeSurfaces.push_back(visual.Shape(i).surface);
    return fill;
}

}  // namespace infra::render_internal

/*
 * Turns a map's vector drawings into coloured triangle meshes: fans for closed, filled outlines,
 * and quads with round discs for strokes. BuildDrawingMeshes merges each layer into one mesh,
 * while BuildDrawingChunks cuts large polygon layers of the terrain into small pieces that can be
 * culled; both ask IsDrawingChunkLayer, so they agree on who takes a layer. Atmosphere layers made
 * of plain bands first get corner alphas from SmoothLayer, which turns their steps into a ramp. A
 * mesh owns both CPU arrays and GL buffers, so releasing one depends on whether the window is
 * still open, and waiting draws are flushed before chunks are replaced.
 */
#include "infra/render/terrain/map_drawings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <tuple>
#include <utility>

#include "infra/render/terrain/map_decor.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Eight steps of a quarter pi make the full circle, so this count and the angle below change
// together.
constexpr int kDiscSegments = 8;
constexpr float kQuarterPi = 0.78539816f;
constexpr float kShortestSegment = 0.001f;
constexpr size_t kChunkLayerMinimum = 64;
constexpr size_t kChunkDrawings = 32;
constexpr double kChunkCell = 256.0;
constexpr float kChunkSide = 512.0f;

DrawingAllocator gChunkAllocator = nullptr;

// Memory from here is later freed by UnloadMesh or MemFree, so a replacement allocator must hand
// out blocks that raylib can free.
void* ChunkAlloc(unsigned int size) { return gChunkAllocator != nullptr ? gChunkAllocator(size) : MemAlloc(size); }

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The colour is 0xRRGGBBAA: 0x11223344 gives red 0x11, green 0x22, blue 0x33 and alpha 0x44.
Rgba Unpack(uint32_t rgba) {
    return Rgba{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16), static_cast<uint8_t>(rgba >> 8),
                static_cast<uint8_t>(rgba)};
}

// Three floats and four bytes go in per vertex, always together; UploadBatch takes the vertex
// count from the positions alone and relies on the colours being in step.
void Vertex(DrawingBatch& batch, core::Vec2 p, Rgba c) {
    batch.positions.insert(batch.positions.end(), {p.x, p.y, 0.0f});
    batch.colors.insert(batch.colors.end(), {c.r, c.g, c.b, c.a});
}

void Triangle(DrawingBatch& batch, core::Vec2 a, core::Vec2 b, core::Vec2 c, Rgba colour) {
    Vertex(batch, a, colour);
    Vertex(batch, b, colour);
    Vertex(batch, c, colour);
}

core::Vec2 Offset(core::Vec2 p, float dx, float dy) { return core::Vec2{p.x + dx, p.y + dy}; }

// Fans out from point 0, giving n - 2 triangles without an index buffer: five points make 3
// triangles, or 9 vertices. Fewer than three points add nothing. Corner alphas, when given,
// replace the drawing's own for the first four points only.
void AppendFan(DrawingBatch& batch, const application::MapDrawing& drawing, const std::array<uint8_t, 4>* alphas) {
    const Rgba base = Unpack(drawing.color);
    auto at = [&](size_t i) {
        Rgba c = base;
        if (alphas != nullptr && i < 4) c.a = (*alphas)[i];
        Vertex(batch, drawing.points[i], c);
    };
    for (size_t j = 2; j < drawing.points.size(); ++j) {
        at(0);
        at(j - 1);
        at(j);
    }
}

void AppendStroke(DrawingBatch& batch, const application::MapDrawing& drawing) {
    const Rgba colour = Unpack(drawing.color);
    const float w = drawing.width;
    const float r = 0.5f * w;
    const std::vector<core::Vec2>& points = drawing.points;
    for (size_t i = 0; i < points.size(); ++i) {
        const core::Vec2 p = points[i];
        // A disc at every point rounds the joints between segments and the ends of an open stroke.
        for (int k = 1; k <= kDiscSegments; ++k) {
            const float a0 = static_cast<float>(k - 1) * kQuarterPi;
            const float a1 = static_cast<float>(k) * kQuarterPi;
            Triangle(batch, p, Offset(p, r * std::cos(a0), r * std::sin(a0)), Offset(p, r * std::cos(a1), r * std::sin(a1)),
                     colour);
        }
        const bool last = i + 1 == points.size();
        // An open stroke has no segment after its last point; a closed one goes on to join it to
        // the first.
        if (last && !drawing.closed) break;
        const core::Vec2 q = last ? points[0] : points[i + 1];
        const float dx = q.x - p.x;
        const float dy = q.y - p.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The length is a divisor below, so points that nearly coincide get no quad; their discs
        // already cover the spot.
        if (length < kShortestSegment) continue;
        // The segment's normal scaled to half the width. From (0, 0) to (10, 0) with width 4, ny
        // is 10 * 4 / 20 = 2, so the quad spans y from -2 to 2.
        const float nx = -dy * w / (2.0f * length);
        const float ny = dx * w / (2.0f * length);
        Triangle(batch, Offset(p, nx, ny), Offset(q, nx, ny), Offset(q, -nx, -ny), colour);
        Triangle(batch, Offset(p, nx, ny), Offset(q, -nx, -ny), Offset(p, -nx, -ny), colour);
    }
}

// A mesh over copies of the batch's arrays; empty when the memory cannot be had.
Mesh UploadBatch(const DrawingBatch& batch, void* (*alloc)(unsigned int)) {
    Mesh mesh{};
    const size_t vertices = batch.positions.size() / 3;
    auto* positions = static_cast<float*>(alloc(static_cast<unsigned int>(batch.positions.size() * sizeof(float))));
    auto* colors = static_cast<unsigned char*>(alloc(static_cast<unsigned int>(batch.colors.size())));
    // Either block may be missing; freeing a null pointer does nothing, so both are simply
    // released. Callers recognise the failure by the null vertices.
    if (positions == nullptr || colors == nullptr) {
        MemFree(positions);
        MemFree(colors);
        return mesh;
    }
    // The mesh needs arrays of its own, because releasing it frees them while the batch's vectors
    // free theirs.
    std::memcpy(positions, batch.positions.data(), batch.positions.size() * sizeof(float));
    std::memcpy(colors, batch.colors.data(), batch.colors.size());
    mesh.vertexCount = static_cast<int>(vertices);
    // No indices are set, so every three vertices in a row form one triangle.
    mesh.triangleCount = static_cast<int>(vertices / 3);
    mesh.vertices = positions;
    mesh.colors = colors;
    UploadMesh(&mesh, false);
    return mesh;
}

void ReleaseChunkMesh(Mesh& mesh) {
    if (IsWindowReady()) {
        // UnloadMesh calls GL and needs the context; without a window only the arrays in main
        // memory are freed, including the list of buffer ids.
        UnloadMesh(mesh);
    } else {
        MemFree(mesh.vertices);
        MemFree(mesh.colors);
        MemFree(mesh.vboId);
    }
    // Clears the pointers so that a second release finds nothing to free.
    mesh = Mesh{};
}

const application::DecorLayer* FindLayer(const application::MapVisual& visual, uint32_t id) {
    for (const application::DecorLayer& layer : visual.layers) {
        if (layer.id == id) return &layer;
    }
    return nullptr;
}

// A band is a translucent quad with vertical sides, its points in the order left top, left bottom,
// right bottom, right top with y pointing down. Top and bottom may slope. Opaque quads are
// refused.
bool IsBand(const application::MapDrawing& d) {
    if (!d.closed || !d.filled || d.points.size() != 4 || (d.color & 0xFFu) >= 255u) return false;
    const std::vector<core::Vec2>& p = d.points;
    return p[0].x == p[1].x && p[2].x == p[3].x && p[0].x < p[2].x && p[0].y < p[1].y && p[3].y < p[2].y;
}

using PointKey = std::pair<float, float>;

struct Sample {
    uint32_t sum = 0;
    uint32_t count = 0;
    bool boundary = false;
};

// All or nothing: the result is written only after every check has passed, so a layer that does
// not qualify keeps its flat alphas. Corners are matched by exact coordinates, so bands blend only
// where they share the very same points.
void SmoothLayer(const application::MapVisual& visual, uint32_t layerId,
                 std::map<size_t, std::array<uint8_t, 4>>& out) {
    std::vector<size_t> bands;
    for (size_t i = 0; i < visual.drawings.size(); ++i) {
        const application::MapDrawing& d = visual.drawings[i];
        if (d.layer != layerId) continue;
        if (!IsBand(d)) return;
        // The bands must agree in red, green and blue; only their alpha may differ.
        if (!bands.empty() && (d.color >> 8) != (visual.drawings[bands.front()].color >> 8)) return;
        bands.push_back(i);
    }
    if (bands.size() < 2) return;

    std::map<PointKey, Sample> samples;
    std::map<std::tuple<float, float, float, float>, uint32_t> sides;
    for (const size_t i : bands) {
        const application::MapDrawing& d = visual.drawings[i];
        for (size_t k = 0; k < 4; ++k) {
            Sample& s = samples[PointKey{d.points[k].x, d.points[k].y}];
            s.sum += d.color & 0xFFu;
            ++s.count;
            PointKey a{d.points[k].x, d.points[k].y};
            PointKey b{d.points[(k + 1) % 4].x, d.points[(k + 1) % 4].y};
            // The ends are put in a fixed order, so two bands that run along the same side in
            // opposite directions count under one key.
            if (b < a) std::swap(a, b);
            ++sides[std::make_tuple(a.first, a.second, b.first, b.second)];
        }
    }
    bool shared = false;
    for (const auto& [key, count] : sides) {
        // More than two bands on one side leave no clear neighbour to blend with, so the layer is
        // left as it is.
        if (count > 2) return;
        if (std::get<0>(key) == std::get<2>(key)) continue;  // a band's vertical side
        // A top or bottom that belongs to one band is the outer edge of the whole shape, and both
        // its corners fade to nothing.
        if (count == 1) {
            samples[PointKey{std::get<0>(key), std::get<1>(key)}].boundary = true;
            samples[PointKey{std::get<2>(key), std::get<3>(key)}].boundary = true;
        } else {
            shared = true;
        }
    }
    // Without two bands meeting along a top or bottom there is no ramp to build.
    if (!shared) return;
    for (const size_t i : bands) {
        const application::MapDrawing& d = visual.drawings[i];
        std::array<uint8_t, 4> alphas{};
        for (size_t k = 0; k < 4; ++k) {
            const Sample& s = samples[PointKey{d.points[k].x, d.points[k].y}];
            // The mean alpha of the bands at this corner, rounded to nearest: 40 and 81 give (121
            // + 1) / 2 = 61. An average of alphas below 255 fits the byte.
            alphas[k] = s.boundary ? 0 : static_cast<uint8_t>((s.sum + s.count / 2) / s.count);
        }
        out[i] = alphas;
    }
}

struct Bounds {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};

// Reads the first point as the starting box, so the list must not be empty; the chunk builder
// passes at least three points.
Bounds PointBounds(const std::vector<core::Vec2>& points) {
    Bounds b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const core::Vec2& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// The chunk being filled.
struct Batch {
    Bounds bounds;
    bool boundsValid = false;
    int32_t cellX = 0;
    int32_t cellY = 0;
    std::vector<uint64_t> drawings;
    DrawingBatch triangles;
};

// Uploads the batch as one chunk and leaves the batch empty for the next. A batch without
// triangles adds no chunk.
void Finish(Batch& batch, std::vector<DrawingChunk>& layer) {
    if (!batch.triangles.positions.empty()) {
        DrawingChunk chunk;
        chunk.mesh = UploadBatch(batch.triangles, &ChunkAlloc);
        // Running out of memory ends the whole build; BuildDrawingChunks then releases the chunks
        // it already has.
        if (chunk.mesh.vertices == nullptr) throw std::bad_alloc();
        chunk.minX = batch.bounds.minX;
        chunk.minY = batch.bounds.minY;
        chunk.maxX = batch.bounds.maxX;
        chunk.maxY = batch.bounds.maxY;
        chunk.boundsValid = batch.boundsValid;
        chunk.drawings = std::move(batch.drawings);
        try {
            layer.push_back(std::move(chunk));
        } catch (...) {
            // Nothing else owns the mesh until the vector has taken the chunk, so it is released
            // here when the vector cannot grow.
            ReleaseChunkMesh(chunk.mesh);
            throw;
        }
    }
    batch = Batch{};
}

void ReleaseChunks(std::vector<DrawingChunk>& chunks) {
    for (DrawingChunk& chunk : chunks) ReleaseChunkMesh(chunk.mesh);
    chunks.clear();
}

// The cell that holds the middle of a range. Floor, not truncation, keeps cells the same size
// around zero: -100 to 40 has its middle at -30, which falls in cell -1, not 0.
int32_t CellOf(float lo, float hi) {
    return static_cast<int32_t>(std::floor(((static_cast<double>(lo) + hi) / 2.0) / kChunkCell));
}

}  // namespace

// Chunks do not release their meshes themselves. This also cleans up the layers already finished
// when a later one throws during a build.
DrawingChunkState::~DrawingChunkState() {
    for (auto& [id, chunks] : layers) ReleaseChunks(chunks);
}

void AppendDrawingTriangles(DrawingBatch& batch, const application::MapDrawing& drawing,
                            const std::array<uint8_t, 4>* cornerAlphas) {
    // A lone point draws nothing, not even a disc.
    if (drawing.points.size() < 2) return;
    if (drawing.closed && drawing.filled) {
        AppendFan(batch, drawing, cornerAlphas);
        return;
    }
    AppendStroke(batch, drawing);
}

// Keyed by position in the drawing list; a drawing without an entry keeps its own alpha.
std::map<size_t, std::array<uint8_t, 4>> AtmosphereVertexAlpha(const application::MapVisual& visual) {
    std::map<size_t, std::array<uint8_t, 4>> alphas;
    for (const application::DecorLayer& layer : visual.layers) {
        if (IsAtmosphereLayer(layer)) SmoothLayer(visual, layer.id, alphas);
    }
    return alphas;
}

bool IsDrawingChunkLayer(const application::MapVisual& visual, uint32_t layerId) {
    const application::DecorLayer* layer = FindLayer(visual, layerId);
    if (layer == nullptr || visual.drawings.empty()) return false;
    if (layer->plane != application::LayerPlane::Terrain || layer->parallax != 1.0f || IsAtmosphereLayer(*layer)) {
        return false;
    }
    size_t polygons = 0;
    for (const application::MapDrawing& d : visual.drawings) {
        // Drawings too short to show anything have no say in whether the layer qualifies.
        if (d.layer != layerId || d.points.size() < 2) continue;
        // A single stroke or unfilled outline keeps the whole layer out, because the chunk builder
        // makes only fans.
        if (!d.closed || !d.filled) return false;
        // A filled outline of two points neither rules the layer out nor counts towards the 64 it
        // needs.
        if (d.points.size() >= 3) ++polygons;
    }
    return polygons >= kChunkLayerMinimum;
}

void BuildDrawingMeshes(std::map<uint32_t, Mesh>& meshes, const application::MapVisual& visual) {
    const std::map<size_t, std::array<uint8_t, 4>> alphas = AtmosphereVertexAlpha(visual);
    for (auto& [id, mesh] : meshes) UnloadMesh(mesh);
    meshes.clear();

    // Layers that go to chunks are left out here; DrawLayerDrawings prefers chunks, so a mesh for
    // them would only take memory.
    std::set<uint32_t> chunked;
    for (const application::DecorLayer& layer : visual.layers) {
        if (IsDrawingChunkLayer(visual, layer.id)) chunked.insert(layer.id);
    }
    std::map<uint32_t, DrawingBatch> batches;
    for (size_t i = 0; i < visual.drawings.size(); ++i) {
        const application::MapDrawing& d = visual.drawings[i];
        if (d.points.size() < 2 || chunked.count(d.layer) != 0) continue;
        const auto corner = alphas.find(i);
        AppendDrawingTriangles(batches[d.layer], d, corner != alphas.end() ? &corner->second : nullptr);
    }
    for (const auto& [id, batch] : batches) {
        if (batch.positions.empty()) continue;
        Mesh mesh = UploadBatch(batch, &MemAlloc);
        // A layer whose memory could not be had gets no entry, and drawing then passes over it.
        if (mesh.vertices != nullptr) meshes[id] = mesh;
    }
}

void BuildDrawingChunks(MapVisualRenderState& state, const application::MapVisual& visual) {
    // The new set is completed before the old one is touched, so an exception leaves the chunks in
    // the state as they were.
    auto built = std::make_shared<DrawingChunkState>();
    for (const application::DecorLayer& layer : visual.layers) {
        if (!IsDrawingChunkLayer(visual, layer.id)) continue;
        std::vector<DrawingChunk> chunks;
        try {
            Batch batch;
            for (size_t i = 0; i < visual.drawings.size(); ++i) {
                const application::MapDrawing& d = visual.drawings[i];
                if (d.layer != layer.id || d.points.size() < 3) continue;
                const Bounds b = PointBounds(d.points);
                const int32_t cellX = CellOf(b.minX, b.maxX);
                const int32_t cellY = CellOf(b.minY, b.maxY);
                // Limits are tested only against a batch that already holds something, so one
                // polygon wider than 512 units still gets a chunk of its own instead of being
                // refused.
                if (!batch.drawings.empty()) {
                    const float width = std::max(batch.bounds.maxX, b.maxX) - std::min(batch.bounds.minX, b.minX);
                    const float height = std::max(batch.bounds.maxY, b.maxY) - std::min(batch.bounds.minY, b.minY);
                    // Drawings are taken strictly in map order and a chunk closes as soon as the
                    // next one does not fit, even if a later one would. Sorting them by cell would
                    // make fuller chunks but change which overlapping polygon lies on top.
                    if (batch.drawings.size() >= kChunkDrawings || cellX != batch.cellX || cellY != batch.cellY ||
                        width > kChunkSide || height > kChunkSide) {
                        Finish(batch, chunks);
                    }
                }
                // The first drawing fixes the cell that the rest of the chunk must share.
                if (batch.drawings.empty()) {
                    batch.cellX = cellX;
                    batch.cellY = cellY;
                }
                if (!batch.boundsValid) {
                    batch.bounds = b;
                    batch.boundsValid = true;
                } else {
                    batch.bounds.minX = std::min(batch.bounds.minX, b.minX);
                    batch.bounds.minY = std::min(batch.bounds.minY, b.minY);
                    batch.bounds.maxX = std::max(batch.bounds.maxX, b.maxX);
                    batch.bounds.maxY = std::max(batch.bounds.maxY, b.maxY);
                }
                batch.drawings.push_back(i);
                AppendFan(batch.triangles, d, nullptr);
            }
            // The last batch is still open when the loop ends.
            Finish(batch, chunks);
        } catch (...) {
            ReleaseChunks(chunks);
            throw;
        }
        if (built->layers.count(layer.id) != 0) {
            ReleaseChunks(chunks);  // a layer id listed twice is chunked once
            continue;
        }
        // Sixteen bytes per vertex, 12 for the position and 4 for the colour: a full chunk of 32
        // quads has 192 vertices and counts as 3072 bytes.
        for (const DrawingChunk& chunk : chunks) built->bytes += 16u * static_cast<uint64_t>(chunk.mesh.vertexCount);
        built->layers[layer.id] = std::move(chunks);
    }
    // Replacing the state may free the old chunks, so whatever still waits in raylib's batch is
    // sent out first.
    if (state.drawingChunks && IsWindowReady()) rlDrawRenderBatchActive();
    state.drawingChunks = std::move(built);
}

uint64_t DrawingChunkBytes(const MapVisualRenderState& state) {
    return state.drawingChunks ? state.drawingChunks->bytes : 0;
}

void UnloadDrawingMeshes(MapVisualRenderState& state) {
    const bool window = IsWindowReady();
    // Chunk drawing commands may still wait in raylib's batch: they go out
    // before the chunks, and the chunks before the meshes.
    if (state.drawingChunks && window) rlDrawRenderBatchActive();
    state.drawingChunks.reset();
    for (auto& [id, mesh] : state.drawingMeshes) {
        // With the GL context gone its buffers went with it; only the CPU copies remain to free.
        if (window) {
            UnloadMesh(mesh);
        } else {
            ReleaseChunkMesh(mesh);
        }
    }
    state.drawingMeshes.clear();
    // The material holds raylib's default shader and texture only.
    MemFree(state.drawingMaterial.maps);
    // Leaves the maps null, which is what DrawLayerDrawings checks before it draws, and a second
    // unload then has nothing to free.
    state.drawingMaterial = Material{};
}

// Null returns to MemAlloc. Only chunk meshes use this allocator; the single mesh of a layer is
// always made with MemAlloc.
void SetDrawingChunkAllocator(DrawingAllocator allocator) { gChunkAllocator = allocator; }

}  // namespace infra::render_internal

/*
 * Cuts the terrain fill of stone-faced shapes along the stone pages, so that each resulting chunk
 * draws from a single page. The geometry is rebuilt into a fresh buffer: chunks without a stone
 * layout are copied as they are, the others are replaced by their pieces, and the result then
 * takes the place of the input. The pieces are also listed in the render state with their bounds,
 * shape and page.
 */
#include "infra/render/terrain/terrain_stone_pieces.h"

#include "infra/render/stone/stone_page_split.h"
#include "infra/render/terrain/stone_residency.h"

namespace infra::render_internal {
namespace {

bool PieceHasLayout(const StoneDescriptor& d) {
    return d.layout.columns > 0 && d.layout.rows > 0 && d.layout.cellPixels > 0;
}

template <typename T>
void AppendRange(std::vector<T>& to, const std::vector<T>& from, size_t first, size_t count) {
    // Offsets count elements, not vertices, so callers multiply by the components per vertex. The
    // range must lie inside the source, which must be a different vector from the target.
    to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(first),
              from.begin() + static_cast<std::ptrdiff_t>(first + count));
}

}  // namespace

void CutTerrainStonePages(VectorMapRenderState& state, FillGeometry& fill) {
    // Cleared up front, so the list describes this call alone and ends empty when no chunk is
    // paged.
    state.terrainStonePieces.clear();
    FillGeometry out;
    out.shapeCount = fill.shapeCount;
    out.shapeSurfaces = std::move(fill.shapeSurfaces);
    int32_t total = 0;
    for (const VectorMapChunk& chunk : fill.chunks) {
        const size_t first = static_cast<size_t>(chunk.first);
        const size_t count = static_cast<size_t>(chunk.count);
        const int shape = chunk.batchShape;
        // The index tests come first, so the descriptor is looked up only for a shape that has
        // one.
        const bool paged = shape >= 0 && static_cast<size_t>(shape) < state.stoneDescriptors.size() &&
                           PieceHasLayout(TerrainStoneDescriptor(state, shape));
        if (!paged) {
            VectorMapChunk moved = chunk;
            // Splitting can change vertex counts, so each chunk's start is counted anew. If 6
            // plain vertices are followed by pieces of 6 and 9, the starts are 0, 6 and 12, and
            // the next chunk begins at 21.
            moved.first = total;
            out.chunks.push_back(moved);
            AppendRange(out.positions, fill.positions, first * 3, count * 3);
            AppendRange(out.texcoords, fill.texcoords, first * 2, count * 2);
            AppendRange(out.receivers, fill.receivers, first, count);
            AppendRange(out.colors, fill.colors, first * 4, count * 4);
            total += chunk.count;
            continue;
        }
        const std::vector<float> positions(fill.positions.begin() + static_cast<std::ptrdiff_t>(first * 3),
                                           fill.positions.begin() + static_cast<std::ptrdiff_t>((first + count) * 3));
        const std::vector<uint8_t> colors(fill.colors.begin() + static_cast<std::ptrdiff_t>(first * 4),
                                          fill.colors.begin() + static_cast<std::ptrdiff_t>((first + count) * 4));
        // Pieces have new vertices with no counterpart in the input, so the receiver of the
        // chunk's first vertex is used for all of them.
        const float receiver = count > 0 ? fill.receivers[first] : -1.0f;
        for (StonePageGeometry& piece :
             SplitStonePages(positions, colors, TerrainStoneDescriptor(state, shape).layout)) {
            const int32_t vertices = static_cast<int32_t>(piece.positions.size() / 3);
            // Starts as a copy, so fields not set below, such as batchShape, carry over to each
            // piece.
            VectorMapChunk cut = chunk;
            cut.first = total;
            cut.count = vertices;
            cut.bounds = {piece.bounds[0], piece.bounds[1], piece.bounds[2], piece.bounds[3]};
            // The page texture stands in for the surface image.
            cut.material.clear();
            cut.tiled = false;
            cut.stonePage = piece.page;
            out.chunks.push_back(cut);
            out.positions.insert(out.positions.end(), piece.positions.begin(), piece.positions.end());
            // These come from the splitter; the chunk's old texture coordinates are dropped.
            out.texcoords.insert(out.texcoords.end(), piece.texcoords.begin(), piece.texcoords.end());
            out.colors.insert(out.colors.end(), piece.colors.begin(), piece.colors.end());
            out.receivers.insert(out.receivers.end(), static_cast<size_t>(vertices), receiver);
            state.terrainStonePieces.push_back(
                {piece.bounds[0], piece.bounds[1], piece.bounds[2], piece.bounds[3], shape, piece.page});
            total += vertices;
        }
    }
    fill = std::move(out);
}

}  // namespace infra::render_internal

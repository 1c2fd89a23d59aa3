/*
 * Turns a tile grid into vector shapes. A scan over the grid gathers connected equal tiles into
 * regions, and a region becomes one traced outline or, where that is refused, a set of rectangles.
 * Rectangles wait in their own list and become four-point shapes at the end of the run, when all
 * shapes are put in order from top to bottom. GameMap::ConvertToVector swaps the result into the
 * map only after the whole run has succeeded.
 */
#include "core/tile_to_vector.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

#include "core/game_map.h"

namespace core {

namespace {

// Marks the first step of a ring, which has no step before it; real directions are 0 to 3.
constexpr int kNoDirection = -1;

// Sorts so that two rectangles which can be joined end up side by side: for a horizontal pass
// those of equal row and height are grouped and ordered by column, for a vertical pass those of
// equal column and width are ordered by row.
struct RectangleOrder {
    bool horizontal = false;
    bool operator()(const GridRectangle& a, const GridRectangle& b) const {
        if (horizontal) {
            if (a.y != b.y) return a.y < b.y;
            if (a.h != b.h) return a.h < b.h;
            return a.x < b.x;
        }
        if (a.x != b.x) return a.x < b.x;
        if (a.w != b.w) return a.w < b.w;
        return a.y < b.y;
    }
};

// Thanks to the sort, comparing with the last kept rectangle is enough. Horizontally, x 0 w 2 and
// x 2 w 3 in the same row and height become x 0 w 5. The tile word is not compared, so a list must
// hold rectangles of one word only.
void MergePass(std::vector<GridRectangle>& list, bool horizontal) {
    std::sort(list.begin(), list.end(), RectangleOrder{horizontal});
    std::vector<GridRectangle> kept;
    kept.reserve(list.size());
    for (const GridRectangle& r : list) {
        if (!kept.empty()) {
            GridRectangle& last = kept.back();
            if (horizontal && last.y == r.y && last.h == r.h && last.x + last.w == r.x) {
                // The kept rectangle grows in place, so a whole chain of neighbours collapses in
                // one pass.
                last.w += r.w;
                continue;
            }
            if (!horizontal && last.x == r.x && last.w == r.w && last.y + last.h == r.y) {
                last.h += r.h;
                continue;
            }
        }
        kept.push_back(r);
    }
    list = std::move(kept);
}

// The state of one conversion, built aside so that a refused conversion leaves the map
// untouched.
class Converter {
public:
    // Keeps a reference: the map must outlive the converter, and its tiles must stay in place
    // until Run has finished.
    explicit Converter(const GameMap& map)
        : map_(map), width_(map.width), height_(map.height),
          taken_(static_cast<size_t>(std::max(map.width, 0)) * static_cast<size_t>(std::max(map.height, 0)), false) {}

    // False as soon as the result would exceed the document caps.
    bool Run() {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                const size_t index = Index(x, y);
                // Cells beyond the end of a short tile list are treated like empty ones.
                if (index >= map_.tiles.size() || taken_[index] || map_.tiles[index].type == 0) {
                    continue;
                }
                // Marked before the region is gathered, because ConvertRegion starts its list with
                // this cell and would otherwise add it again from a neighbour.
                taken_[index] = true;
                const MapTile tile = map_.tiles[index];
                if (tile.type == static_cast<uint8_t>(TileType::TeleOut) ||
                    tile.type == static_cast<uint8_t>(TileType::Spawn)) {
                    // Every exit and every spawn stays a shape of its own.
                    rectangles_.push_back({x, y, 1, 1, TileWord(tile)});
                    rectanglePoints_ += 4;
                } else {
                    ConvertRegion(x, y, tile);
                }
                // The counts only grow during the scan, so an oversized map can be given up at
                // once.
                if (OverCaps()) {
                    return false;
                }
            }
        }
        std::sort(rectangles_.begin(), rectangles_.end(), [](const GridRectangle& a, const GridRectangle& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        for (const GridRectangle& r : rectangles_) {
            MapShape shape;
            // Undoes TileWord: type 4 with extra 2 is stored as 0x0204 and comes back as type 4,
            // flags 2.
            shape.type = static_cast<uint8_t>(r.tile & 0xFF);
            shape.flags = static_cast<uint8_t>(r.tile >> 8);
            const float x0 = static_cast<float>(r.x) * kTileSize;
            const float y0 = static_cast<float>(r.y) * kTileSize;
            const float x1 = static_cast<float>(r.x + r.w) * kTileSize;
            const float y1 = static_cast<float>(r.y + r.h) * kTileSize;
            // Clockwise on screen, since y grows downward. With 32-unit tiles, x 2, y 1, w 3, h 1
            // spans (64, 32) to (160, 64).
            shape.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            // Kept even when preparation fails (a type above Spawn): it never collides.
            PrepareShape(shape);
            shapes_.push_back(std::move(shape));
        }
        // Stable, because two shapes can share the top-left corner of their bounds, for example
        // when one region leaves its own corner free for another. Outlines then stay ahead of
        // rectangles.
        std::stable_sort(shapes_.begin(), shapes_.end(), [](const MapShape& a, const MapShape& b) {
            return a.bounds.minY != b.bounds.minY ? a.bounds.minY < b.bounds.minY : a.bounds.minX < b.bounds.minX;
        });
        return true;
    }

    // Moves the result out, so it is meant to be called once, after Run has returned true.
    std::vector<MapShape> TakeShapes() { return std::move(shapes_); }

private:
    // Needs x inside the row: x equal to the width would silently name the first cell of the next
    // row.
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width_);
    }

    // Compares type and extra, so adjoining teleports with different numbers form separate
    // regions. The caller checks the grid edges.
    bool SameTile(int32_t x, int32_t y, MapTile tile) const {
        const size_t index = Index(x, y);
        return index < map_.tiles.size() && map_.tiles[index] == tile;
    }

    // Waiting rectangles count as shapes of four points already, although they are converted only
    // at the end of Run.
    bool OverCaps() const {
        return shapes_.size() + rectangles_.size() > kMaxMapShapes || shapePoints_ + rectanglePoints_ > kMaxMapPoints;
    }

    void ConvertRegion(int32_t x0, int32_t y0, MapTile tile) {
        // Breadth first over 4-connected tiles of the same word.
        std::vector<size_t> cells{Index(x0, y0)};
        // The list doubles as the queue: head moves on while new cells are appended, so the list
        // is indexed rather than iterated.
        for (size_t head = 0; head < cells.size(); ++head) {
            const int32_t x = static_cast<int32_t>(cells[head] % static_cast<size_t>(width_));
            const int32_t y = static_cast<int32_t>(cells[head] / static_cast<size_t>(width_));
            const std::pair<int32_t, int32_t> neighbours[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            const bool exists[4] = {x > 0, x + 1 < width_, y > 0, y + 1 < height_};
            for (int k = 0; k < 4; ++k) {
                if (!exists[k]) continue;
                const size_t index = Index(neighbours[k].first, neighbours[k].second);
                if (!taken_[index] && SameTile(neighbours[k].first, neighbours[k].second, tile)) {
                    // Marked when queued, not when visited; a cell reached from two sides would
                    // otherwise be listed twice.
                    taken_[index] = true;
                    cells.push_back(index);
                }
            }
        }

        MapShape shape;
        // A refused trace may leave some points in the shape; it is local and is dropped with
        // them.
        if (TraceOutline(cells, tile, shape)) {
            shape.type = tile.type;
            shape.flags = tile.extra;
            if (PrepareShape(shape)) {
                shapePoints_ += shape.points.size();
                shapes_.push_back(std::move(shape));
                return;
            }
        }
        CoverWithRectangles(cells, tile);
    }

    // Outline rings of the region: clockwise around it, anticlockwise around its holes.
    bool TraceOutline(const std::vector<size_t>& cells, MapTile tile, MapShape& shape) const {
        // Tile corners are numbered with width + 1 per row, so that the right edge has its own
        // numbers. With width 3, s is 4 and cell (2, 1) has the corners 6, 7, 11 and 10.
        const int64_t s = static_cast<int64_t>(width_) + 1;
        // Maps a corner to the ends of the border sides leaving it. The map is ordered, so a ring
        // starts at the topmost, then leftmost corner still unused, and the result is repeatable.
        std::map<int64_t, std::vector<int64_t>> successors;
        for (size_t cell : cells) {
            const int32_t x = static_cast<int32_t>(cell % static_cast<size_t>(width_));
            const int32_t y = static_cast<int32_t>(cell / static_cast<size_t>(width_));
            const int64_t v = static_cast<int64_t>(x) + static_cast<int64_t>(y) * s;
            // Only sides without an equal neighbour are added, directed so that the tile lies on
            // the right: top side rightward, right side down, bottom side leftward, left side up.
            // Testing the grid instead of the cell list works because an equal neighbour is part
            // of the same region.
            if (y == 0 || !SameTile(x, y - 1, tile)) successors[v].push_back(v + 1);
            if (x + 1 >= width_ || !SameTile(x + 1, y, tile)) successors[v + 1].push_back(v + 1 + s);
            if (y + 1 >= height_ || !SameTile(x, y + 1, tile)) successors[v + 1 + s].push_back(v + s);
            if (x == 0 || !SameTile(x - 1, y, tile)) successors[v + s].push_back(v);
        }
        // Expects two corners one step apart; the numbers rise clockwise.
        auto direction = [s](int64_t a, int64_t b) {
            if (b == a + 1) return 0;  // right
            if (b == a + s) return 1;  // down
            if (b == a - 1) return 2;  // left
            return 3;                  // up
        };

        while (!successors.empty()) {
            const int64_t start = successors.begin()->first;
            std::vector<int64_t> ring;
            int64_t at = start;
            int previous = kNoDirection;
            do {
                auto found = successors.find(at);
                // Guards against an open chain. Border sides of whole cells enter a corner as
                // often as they leave it, so a walk should always find its way back to the start.
                if (found == successors.end()) {
                    return false;
                }
                std::vector<int64_t>& next = found->second;
                // Prefer the right turn, so a ring that touches itself at a corner is
                // walked as separate loops rather than crossing over.
                size_t choice = 0;
                if (previous != kNoDirection) {
                    for (size_t i = 0; i < next.size(); ++i) {
                        // A right turn raises the direction by 1 modulo 4: from up (3) to right
                        // (0) gives (0 - 3 + 4) % 4 = 1.
                        if ((direction(at, next[i]) - previous + 4) % 4 == 1) {
                            choice = i;
                            break;
                        }
                    }
                }
                // Copied before the erase below removes it from the list.
                const int64_t to = next[choice];
                previous = direction(at, to);
                next.erase(next.begin() + static_cast<std::ptrdiff_t>(choice));
                // Used-up corners must go: the outer loop ends on an empty map, and the next ring
                // starts from its first entry.
                if (next.empty()) {
                    successors.erase(found);
                }
                ring.push_back(at);
                at = to;
            } while (at != start);

            const size_t m = ring.size();
            for (size_t i = 0; i < m; ++i) {
                const int64_t prev = ring[(i + m - 1) % m];
                const int64_t next = ring[(i + 1) % m];
                // Drops points on straight stretches: the outline of a strip of 3 by 1 tiles
                // passes 8 grid corners but keeps 4.
                if (direction(prev, ring[i]) == direction(ring[i], next)) {
                    continue;  // not a corner
                }
                shape.points.push_back({static_cast<float>(ring[i] % s) * kTileSize,
                                        static_cast<float>(ring[i] / s) * kTileSize});
            }
            // Counts the points of all rings so far, not of this one alone.
            if (shape.points.size() > kMaxShapePoints) {
                return false;
            }
            // Stores the index just past the ring's last point: an outline and a hole of 4 points
            // each give 4 and 8.
            shape.ringEnds.push_back(static_cast<uint16_t>(shape.points.size()));
        }
        return true;
    }

    // When the outline cannot be a shape, the fewest rectangles any of eight greedy scans
    // finds.
    void CoverWithRectangles(const std::vector<size_t>& cells, MapTile tile) {
        int32_t minX = width_;
        int32_t minY = height_;
        int32_t maxX = -1;
        int32_t maxY = -1;
        for (size_t cell : cells) {
            const int32_t x = static_cast<int32_t>(cell % static_cast<size_t>(width_));
            const int32_t y = static_cast<int32_t>(cell / static_cast<size_t>(width_));
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        const int32_t bw = maxX - minX + 1;
        const int32_t bh = maxY - minY + 1;
        // Holds only this region's cells within its bounding box, so the scans cannot run into
        // equal tiles elsewhere.
        std::vector<bool> grid(static_cast<size_t>(bw) * static_cast<size_t>(bh), false);
        for (size_t cell : cells) {
            const int32_t x = static_cast<int32_t>(cell % static_cast<size_t>(width_));
            const int32_t y = static_cast<int32_t>(cell / static_cast<size_t>(width_));
            grid[static_cast<size_t>(x - minX) + static_cast<size_t>(y - minY) * static_cast<size_t>(bw)] = true;
        }

        std::vector<GridRectangle> best;
        bool haveBest = false;
        for (int rowMajor = 1; rowMajor >= 0; --rowMajor) {
            for (int innerDir : {1, -1}) {
                for (int outerDir : {1, -1}) {
                    std::vector<GridRectangle> list =
                        Scan(grid, bw, bh, rowMajor != 0, innerDir, outerDir, minX, minY, TileWord(tile));
                    MergeRectangles(list);
                    // Lists are compared after merging, and a tie keeps the earlier scan, so the
                    // same region is always covered the same way.
                    if (!haveBest || list.size() < best.size()) {
                        best = std::move(list);
                        haveBest = true;
                    }
                }
            }
        }
        rectangles_.insert(rectangles_.end(), best.begin(), best.end());
        rectanglePoints_ += 4 * best.size();
    }

    // Covers the set cells with rectangles that do not overlap. The grid is taken by value because
    // cells are cleared as they are used, and the next scan needs them all again.
    static std::vector<GridRectangle> Scan(std::vector<bool> grid, int32_t bw, int32_t bh, bool rowMajor,
                                           int innerDir, int outerDir, int32_t minX, int32_t minY, uint16_t word) {
        const int32_t innerCount = rowMajor ? bw : bh;
        const int32_t outerCount = rowMajor ? bh : bw;
        // Inner runs along the scanned line and outer from line to line, which lets one piece of
        // code serve rows and columns.
        auto at = [&](int32_t inner, int32_t outer) -> std::vector<bool>::reference {
            const int32_t x = rowMajor ? inner : outer;
            const int32_t y = rowMajor ? outer : inner;
            return grid[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(bw)];
        };
        std::vector<GridRectangle> list;
        for (int32_t o = 0; o < outerCount; ++o) {
            const int32_t outer = outerDir > 0 ? o : outerCount - 1 - o;
            for (int32_t i = 0; i < innerCount; ++i) {
                const int32_t inner = innerDir > 0 ? i : innerCount - 1 - i;
                if (!at(inner, outer)) {
                    continue;
                }
                int32_t innerEnd = inner;  // last cell of the run, inclusive
                while (innerEnd + innerDir >= 0 && innerEnd + innerDir < innerCount &&
                       at(innerEnd + innerDir, outer)) {
                    innerEnd += innerDir;
                }
                const int32_t runLo = std::min(inner, innerEnd);
                const int32_t runHi = std::max(inner, innerEnd);
                int32_t outerEnd = outer;
                // Widens the run by whole lines, stopping at the first line with a gap under it.
                for (;;) {
                    const int32_t line = outerEnd + outerDir;
                    if (line < 0 || line >= outerCount) break;
                    bool full = true;
                    for (int32_t c = runLo; c <= runHi && full; ++c) {
                        full = at(c, line);
                    }
                    if (!full) break;
                    outerEnd = line;
                }
                const int32_t outerLo = std::min(outer, outerEnd);
                const int32_t outerHi = std::max(outer, outerEnd);
                for (int32_t l = outerLo; l <= outerHi; ++l) {
                    for (int32_t c = runLo; c <= runHi; ++c) {
                        at(c, l) = false;
                    }
                }
                GridRectangle r;
                if (rowMajor) {
                    r = {runLo + minX, outerLo + minY, runHi - runLo + 1, outerHi - outerLo + 1, word};
                } else {
                    // Swaps the axes back and adds the box corner: rows 0 to 2 of column 1 in a
                    // box at (4, 5) give x 5, y 5, w 1, h 3.
                    r = {outerLo + minX, runLo + minY, outerHi - outerLo + 1, runHi - runLo + 1, word};
                }
                list.push_back(r);
            }
        }
        return list;
    }

    const GameMap& map_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<bool> taken_;
    std::vector<MapShape> shapes_;
    std::vector<GridRectangle> rectangles_;
    size_t shapePoints_ = 0;
    size_t rectanglePoints_ = 0;
};

}  // namespace

// Repeats because one direction can open the way for the other: four single tiles in a square
// become two rows, then one rectangle. A pass never lengthens the list, so the loop ends.
void MergeRectangles(std::vector<GridRectangle>& list) {
    for (;;) {
        const size_t before = list.size();
        MergePass(list, true);
        MergePass(list, false);
        if (list.size() >= before) {
            return;
        }
    }
}

// A map already in vector form is left as it is and counts as success; false means the caps were
// exceeded and the tiles are still in place.
bool GameMap::ConvertToVector() {
    if (vectorMode) {
        return true;
    }
    Converter converter(*this);
    if (!converter.Run()) {
        return false;
    }
    const uint32_t keptRevision = revision;
    vectorMode = true;
    shapes = converter.TakeShapes();
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<MapTile>().swap(tiles);
    revision = keptRevision;
    indexDirty = true;
    PrepareShapeIndex();
    return true;
}

}  // namespace core

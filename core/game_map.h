#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/map_bounds.h"
#include "core/map_shape.h"
#include "core/tile_type.h"
#include "core/vec2.h"

namespace core {

inline constexpr float kTileSize = 32.0f;
inline constexpr int32_t kDefaultMapSize = 500;
inline constexpr int32_t kMaxMapSize = 500;
// A map document never holds more than this; a map beyond it can be neither sent nor saved.
inline constexpr size_t kMaxMapShapes = 8192;
inline constexpr size_t kMaxMapPoints = 65536;

// The terrain of a match, in tile mode (a grid) or vector mode (shapes and a tree).
// Every query answers in either mode. It is a plain value copied into every match state
// and prediction copy, so every query is deterministic to the bit.
//
// Not thread-safe for concurrent first use: in vector mode the first query after a change
// rebuilds the cached shape index (the mutable fields below).
// Every field has an initializer, so a designated initializer may leave any out.
struct GameMap {
    // A node of the shape tree, or a leaf record.
    struct ShapeNode {
        MapBounds bounds;
        int32_t left = -1;   // first child, -1 for a leaf
        int32_t right = -1;  // second child, -1 for a leaf
        int32_t shape = -1;  // index in `shapes` for a leaf, -1 for an inner node
        int32_t part = -1;   // index in that shape's `rectangles`, -1 for the whole shape
    };

    int32_t width = kDefaultMapSize;
    int32_t height = kDefaultMapSize;
    // Grows by one on every successful change; caches elsewhere compare it.
    uint32_t revision = 1;
    // A vector map whose extent comes from its shapes instead of width x height.
    bool world = false;
    // Row-major, tile (x, y) at x + y * width. Whoever changes width or height installs
    // a vector of the new size at the same time.
    std::vector<MapTile> tiles =
        std::vector<MapTile>(static_cast<size_t>(kDefaultMapSize) * kDefaultMapSize);
    bool vectorMode = false;
    std::vector<MapShape> shapes{};

    // The shape index, rebuilt lazily by the first vector query after a change.
    mutable bool indexDirty = true;
    mutable bool hasSlopes = false;
    mutable MapBounds shapeBounds{};
    mutable MapBounds clippedShapeBounds{};
    mutable int32_t indexedWidth = 0;
    mutable int32_t indexedHeight = 0;
    mutable bool hasShapeBounds = false;
    mutable std::vector<ShapeNode> shapeNodes{};
    mutable std::vector<ShapeNode> shapeLeaves{};

    // Mutators.

    // False without change in vector mode, outside the grid, for a type above Spawn
    // (such a map could not be loaded again) or when the tile already holds exactly this.
    bool SetTile(int x, int y, TileType type, uint8_t extra);
    // Replaces a shape in place; false and no change when the shape cannot be prepared
    // exactly as given.
    bool ReplaceShape(size_t index, MapShape shape);
    // Turns a tile map into an equivalent vector map, once. False, with the map left as it
    // was, when the result would exceed kMaxMapShapes or kMaxMapPoints: such a map could
    // never be sent or saved, so the caller must refuse it. True when already in vector mode.
    [[nodiscard]] bool ConvertToVector();

    // Point and box queries.

    // Tile coordinates; border tiles repeat 100 tiles beyond every edge, death further out.
    uint8_t TileTypeAt(int x, int y) const;
    bool IsSolid(float x, float y) const;
    bool CheckPoint(Vec2 p) const;
    bool IsDeath(Vec2 p) const;
    uint8_t TypeAtPoint(Vec2 p) const;
    // Does the box (shrunk by half a unit on every side) touch blocking terrain.
    bool TestBox(Vec2 centre, Vec2 size) const;
    MapBounds PlayableBounds() const;
    MapBounds DeathBounds() const;

    // Segment queries: the type of the first blocking terrain (1 or 2) or 0. `hit` gets the
    // first blocked point, `before` the last free one; both get `to` without a hit.
    uint8_t IntersectLine(Vec2 from, Vec2 to, Vec2* hit, Vec2* before) const;
    // The grappling hook's entry point; it answers exactly like IntersectLine.
    uint8_t IntersectLineHook(Vec2 from, Vec2 to, Vec2* hit, Vec2* before) const;

    // Movement: moves by one velocity step, resolving collisions; changes only what the
    // pointers point to.
    void MoveBox(Vec2* pos, Vec2* vel, Vec2 size, Vec2 elasticity, bool* contact) const;
    void MovePoint(Vec2* pos, Vec2* vel, float elasticity) const;

    // The shape index and the vector-mode queries. Node arguments take the root, which is
    // RootNode().
    void PrepareShapeIndex() const;
    int BuildShapeIndex(std::vector<int32_t>& order, int lo, int hi) const;
    int RootNode() const { return shapeNodes.empty() ? -1 : 0; }
    bool TestShapeNode(int node, const MapBounds& box) const;
    // The highest-index shape of a type other than 0 that contains p, or -1.
    int FindShape(int node, Vec2 p) const;
    // Lowers t (a fraction of the segment) to the first contact with a blocking shape.
    void IntersectShapeNode(int node, Vec2 from, Vec2 to, float& t, int& shape) const;
    bool VectorTestBox(Vec2 centre, Vec2 size) const;
    uint8_t VectorIntersectLine(Vec2 from, Vec2 to, Vec2* hit, Vec2* before,
                                Vec2* normal) const;
};

}  // namespace core

#pragma once

// The working surface of the material rules: the per-pixel geometry of a paved
// stone grid and the copy-on-write material state laid over it.

#include <cstdint>
#include <memory>
#include <vector>

#include "material_lab/model.h"

namespace material_lab::detail {

// Distances in cell units; this value means nothing was found.
inline constexpr float kNoDistance = 1000.0f;
inline constexpr std::int32_t kOutsidePixel = -1;
inline constexpr std::int32_t kJointPixel = -2;

struct SurfacePixel {
    std::int32_t block = kOutsidePixel;  // >= 0 a block pixel, -1 outside, -2 joint
    float outerDistance = kNoDistance;   // to the outer contour of the stones
    float jointDistance = kNoDistance;   // to the nearest joint between two blocks
};

struct SurfaceBlock {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// An irregular stone outline drawn over a block by the stone shape rule.
struct StoneSurface {
    std::vector<Point> polygon;  // closed, raster-global cell units
    float heightFactor = 1.0f;
    float facetStrength = 0.0f;
    bool brokenUnderside = false;
};

struct Geometry {
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    float resolution = 1.0f;  // pixels per cell unit
    bool cutOut = false;
    std::uint32_t seed = 0;
    std::vector<SurfacePixel> pixels;  // x + y * windowWidth
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::int32_t fullWidth = 0;
    std::int32_t fullHeight = 0;
    std::vector<float> columnEdges;
    std::vector<float> rowEdges;
    std::vector<std::int32_t> cellBlocks;
    std::vector<Block> blocks;
    std::vector<SurfaceBlock> blockBoxes;
    std::vector<StoneSurface> outlines;  // entry b for block b, once stones are reshaped
};

// The pixel geometry of the Input's window over its successful paving. The
// Input must already be valid: window inside the raster, planes of one byte per pixel.
Geometry makeGeometry(Input const& input, Tiling const& tiling);

// Recomputes both distances of every pixel from the block numbers (and the
// outlines, when present) by a chamfer transform of the window.
void rebuildSurfaceDistances(Geometry& geometry);

struct Normal {
    float x = 0.0f;
    float y = 0.0f;
    float z = 1.0f;
};

template <class T>
using Plane = std::shared_ptr<std::vector<T>>;

struct State {
    std::shared_ptr<Geometry> geometryOverride;  // set once a rule reshapes the stones
    Plane<Pixel> color;
    Plane<float> height;
    Plane<float> occlusion;  // 1 = open
    Plane<float> edge;       // 1 at a joint, 0 inside a block
    Plane<Normal> normal;
    bool deferNormals = false;
    bool normalsPending = false;
    bool occlusionWanted = true;
    float pendingNormalStrength = 1.0f;
};

// Gives the plane a buffer of its own before a write, so that states sharing
// the old buffer (cached stages) keep their values. A sole owner keeps its buffer.
template <class T>
void detach(Plane<T>& plane) {
    if (plane && plane.use_count() != 1) plane = std::make_shared<std::vector<T>>(*plane);
}

State initialState(Input const& input, Geometry const& geometry);

Image colorImage(State const& state, Geometry const& geometry);
Image normalImage(State const& state, Geometry const& geometry);
Image scalarImage(std::vector<float> const& plane, Geometry const& geometry);

// std::round for 0 <= v < 2^23, without the library call the encoders would
// otherwise make per channel: the fraction v - trunc(v) is exact there.
inline float roundNonNegative(float v) {
    const float whole = static_cast<float>(static_cast<std::int32_t>(v));
    return v - whole >= 0.5f ? whole + 1.0f : whole;
}

// The 32-bit integer hash behind the noise and every per-block random value.
// Inline, with the lattice value, so that the hashes of a row, column or salt
// shared by neighbouring lookups are computed once: the rules call them
// several times per pixel.
inline std::uint32_t hash(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352du;
    value ^= value >> 15;
    value *= 0x846ca68bu;
    value ^= value >> 16;
    return value;
}

// The lattice value V_salt(column, row) in 0..1.
inline float latticeValue(std::uint32_t seed, std::int32_t column, std::int32_t row, std::int32_t salt) {
    const std::uint32_t mixed = hash(static_cast<std::uint32_t>(row) + 0x9e3779b9u) ^ seed ^
                                hash(static_cast<std::uint32_t>(column)) ^ hash(static_cast<std::uint32_t>(salt));
    return static_cast<float>(hash(mixed) >> 8) / 16777215.0f;
}

// One octave of smooth value noise on the unit lattice, in 0..1.
float noise(unsigned seed, float x, float y, int salt);

// The four lattice values of the cell one call site sampled last: along a row
// of pixels most samples fall into the cell before, so its corners are hashed
// once. The values are those `noise` computes, so results do not change.
struct NoiseCache {
    bool valid = false;
    std::uint32_t seed = 0;
    std::int32_t salt = 0;
    std::int32_t ix = 0;
    std::int32_t iy = 0;
    float v00 = 0.0f;
    float v10 = 0.0f;
    float v01 = 0.0f;
    float v11 = 0.0f;
};

float noise(unsigned seed, float x, float y, int salt, NoiseCache& cache);

}  // namespace material_lab::detail

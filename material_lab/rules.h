#pragma once

// The rule appliers and what they share. Each applier changes some planes of
// the working state for one enabled rule whose parameters the pipeline has
// already checked against the rule table, so parameter k is read by position.

#include <cmath>
#include <cstdint>
#include <vector>

#include "material_lab/model.h"
#include "material_lab/surface.h"

namespace material_lab::detail {

void applyBaseColor(State& state, Rule const& rule, Geometry const& geometry);
void applyLightData(State& state, Rule const& rule, Geometry const& geometry);
void applyLighting(State& state, Rule const& rule, Geometry const& geometry);
void applyPointLighting(State& state, Rule const& rule, Geometry const& geometry);
void applyEdges(State& state, Rule const& rule, Geometry const& geometry);
void applyChipping(State& state, Rule const& rule, Geometry const& geometry);
void applyRelief(State& state, Rule const& rule, Geometry const& geometry);
void applyImperfections(State& state, Rule const& rule, Geometry const& geometry);
void applyMicroSurface(State& state, Rule const& rule, Geometry const& geometry);
void applyPaintedSurface(State& state, Rule const& rule, Geometry const& geometry);
// These two reshape the stones: they install a new geometry as the state's
// override, which every later rule and the encoders use.
void applyStoneShapes(State& state, Rule const& rule, Geometry const& geometry);
void applyRoughContours(State& state, Rule const& rule, Geometry const& geometry);

// One straight piece of a crack, in cells; widths are relative to the width
// scale given when sampling.
struct FractureSegment {
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float startWidth = 0.0f;
    float endWidth = 0.0f;
};

struct FractureSample {
    float crack = 0.0f;  // 0..1 inside the crack
    float lip = 0.0f;    // 0..1 on the raised rim beside it
};

// The cracks of an Imperfections rule, one segment list per block box: the
// main crack first, then its branches. Every point lies inside its box.
std::vector<std::vector<FractureSegment>> makeFractures(Geometry const& geometry, Rule const& rule);
FractureSample sampleFractures(float x, float y, std::vector<FractureSegment> const& segments, float widthScale,
                               float pixelSize);

// Even-odd crossing test of a closed polygon.
bool insidePolygon(std::vector<Point> const& polygon, float x, float y);

// Recomputes the normal plane from the heights, or only records the request
// (with its strength) while the state defers normals.
void deriveNormals(State& state, float strength, Geometry const& geometry);
// Carries out a recorded request, if any.
void resolveNormals(State& state, Geometry const& geometry);

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline float smoothstep(float t) {
    t = clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}

inline float channelValue(std::uint8_t byte) { return static_cast<float>(byte) / 255.0f; }

// A 0..1 channel value back to its byte, halves rounded away from zero.
inline std::uint8_t channelByte(float v) {
    if (v < 0.0f) return 0;
    if (v > 1.0f) return 255;
    return static_cast<std::uint8_t>(roundNonNegative(v * 255.0f));
}

// A random value in 0..1 shared by every pixel of a block.
inline float blockRandom(Geometry const& geometry, int block, int stream, int salt) {
    return latticeValue(geometry.seed, block, stream, salt);
}

// Pixel centres in cells, raster-global so neighbouring windows continue each other.
inline float pixelCentreX(Geometry const& geometry, int column) {
    return (static_cast<float>(column + geometry.windowX) + 0.5f) / geometry.resolution;
}
inline float pixelCentreY(Geometry const& geometry, int row) {
    return (static_cast<float>(row + geometry.windowY) + 0.5f) / geometry.resolution;
}

}  // namespace material_lab::detail

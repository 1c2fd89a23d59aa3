#pragma once

#include <memory>
#include <vector>

#include "material_lab/paving.h"
#include "material_lab/surface.h"

namespace material_lab::testing {

// An Input over a grid of stone cells, each paved as its own 1 x 1 block
// (block index = cell index in row-major order).
inline Input unitBlockInput(int columns, int rows, float resolution) {
    Input input;
    input.mask.width = columns;
    input.mask.height = rows;
    input.mask.cells.assign(static_cast<std::size_t>(columns) * rows, 1);
    input.formats = {Format{1, 1, 1.0f, true}};
    input.resolution = resolution;
    auto source = std::make_shared<Image>();
    source->width = source->height = 1;
    source->pixels = {Pixel{90, 120, 150, 7}};
    input.sourceTexture = source;
    return input;
}

inline Tiling paveInput(Input const& input) { return pave(input.mask, input.formats, input.seed, 200000, input.paving); }

inline detail::Geometry geometryOf(Input const& input) { return detail::makeGeometry(input, paveInput(input)); }

// A window of block-0 pixels, for rules that read only block numbers and planes.
inline detail::Geometry flatGeometry(int width, int height, float resolution) {
    detail::Geometry geometry;
    geometry.windowWidth = geometry.fullWidth = width;
    geometry.windowHeight = geometry.fullHeight = height;
    geometry.resolution = resolution;
    geometry.seed = 5;
    geometry.pixels.assign(static_cast<std::size_t>(width) * height, detail::SurfacePixel{0, 1000.0f, 1000.0f});
    return geometry;
}

inline detail::State flatState(detail::Geometry const& geometry, Pixel color, float height) {
    const std::size_t n = geometry.pixels.size();
    detail::State state;
    state.color = std::make_shared<std::vector<Pixel>>(n, color);
    state.height = std::make_shared<std::vector<float>>(n, height);
    state.occlusion = std::make_shared<std::vector<float>>(n, 1.0f);
    state.edge = std::make_shared<std::vector<float>>(n, 0.0f);
    state.normal = std::make_shared<std::vector<detail::Normal>>(n);
    return state;
}

}  // namespace material_lab::testing

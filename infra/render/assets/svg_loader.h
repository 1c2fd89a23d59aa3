#pragma once
// SVG files rasterised into textures, scaled uniformly to fit the requested
// size and anchored at the top-left corner.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

// An 8-bit RGBA image of width x height pixels (straight alpha), or an empty
// image (no data) when the file cannot be parsed or memory runs out.
Image RasterizeSvg(const char* path, int width, int height);

// The same drawing as a texture with bilinear filtering; id 0 on failure.
Texture2D LoadSvgAsTexture(const char* path, int width, int height);

// The drawing scaled uniformly to fit a size x size square and centred in it,
// written as premultiplied RGBA bytes (size x size x 4, stride size x 4) into
// out; false, with out untouched, when the file cannot be read or parsed or
// the drawing has no finite size above 0.
bool RasterizeSvgIcon(const char* path, int size, unsigned char* out);

// An SVG document in memory fitted into a size x size square and centred, as
// cairo's premultiplied native-endian ARGB words row by row; the drawing's
// own size in width and height. False when it does not parse or its size is
// not finite, above 0 and at most maxExtent.
bool RenderSvgDocumentSquare(const unsigned char* data, size_t length, int size, double maxExtent,
                             std::vector<uint32_t>& argb, double& width, double& height);

}  // namespace infra::render_internal

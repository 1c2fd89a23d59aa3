#pragma once

// The one way to turn an image asset's name into a texture: decoded and
// uploaded once, cached by name in the visual-layer state.

#include <cstdint>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The cached texture of the asset called `name`, with mipmaps, trilinear
// filtering and repeat wrapping; id 0 when there is no usable image (no such
// asset, no bytes, too large, undecodable, or not the recorded size). The
// header's size is checked against the recorded one before any decode; a
// failure is kept until the asset's bytes change. A living-world leaf rig
// made for exactly these bytes (by their checksum) brings its own atlas,
// used instead of them when it loads at the rule's atlas size.
Texture2D MapImage(MapVisualRenderState& state, const application::MapVisual& visual, const std::string& name);

// The first byte of a PNG file; an image asset that starts otherwise is JPEG.
inline constexpr uint8_t kPngFirstByte = 0x89;

// Whether encoded image bytes may be decoded: at most 2 MiB, and a PNG or
// JPEG header of 1 to 2048 pixels a side. Checked before any decode, so a
// crafted header cannot make the decoder allocate for a huge picture.
bool MapImageBytesAcceptable(const std::vector<uint8_t>& bytes);

// Adds a one-pixel dark fringe around the image's shapes: each pixel below
// full alpha gains black coverage towards its most opaque neighbour, scaled
// by min(opacity, 1). Nothing changes for opacity 0 or a non-finite one; the
// image becomes 8-bit RGBA otherwise.
void OutlineImage(Image& image, float opacity);

// Drops the entries, with their textures, of names that are no longer an
// asset of the visual layer.
void EvictMissingMapImages(MapVisualRenderState& state, const application::MapVisual& visual);

// Releases every texture of the image cache and empties it.
void UnloadMapImages(MapVisualRenderState& state);

}  // namespace infra::render_internal

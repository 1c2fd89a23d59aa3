#pragma once

// Stone page images on the GPU through the drawing library.

#include "application/stone_records.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// A mipmapped, edge-clamped RGBA8 texture, trilinear when it has more than one
// level; id 0 for an unusable image or a failed upload.
Texture UploadStoneImage(const application::StoneImage& image);

}  // namespace infra::render_internal

#pragma once

// The GPU side of the moss cushions that a vegetation cache creates on first
// need: the moss program, the terrain coverage target, the moss texture and
// the terrain mesh the bake draws its terrain mask with.

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct VegetationCacheState;

inline constexpr const char* kMossTexturePath = "assets/vegetation/moss-cushions-v2.png";
inline constexpr int kMossTextureLimit = 1024;
inline constexpr int kMossCoverageSide = 256;

enum class MossTextureLoad { Loaded, NoImage, NoTexture };

// The moss picture as a texture: squeezed to 1024 x 1024 when either side is
// larger, with mipmaps, trilinear filtering and mirrored repeat.
MossTextureLoad LoadMossTexture(Texture2D& texture);

// Creates the moss resources once; true when they exist. A failure stores
// its message in the cache's error text; what was made before it stays for
// the cache to release.
bool InitializeMoss(VegetationCacheState& state);

}  // namespace infra::render_internal

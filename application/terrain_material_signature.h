#pragma once

// A 64-bit content signature of a terrain material: equal materials give equal
// signatures, so it keys material-dependent work and compares materials.

#include <cstdint>

#include "application/map_visual.h"

namespace application {

uint64_t TerrainMaterialSignature(const TerrainMaterial& material);

// The material with the fields that do not shape generated stone reset (both
// names, parameters 1, 2 and 5 and the tint), so shapes that differ only in
// those share their stone.
TerrainMaterial NormaliseStoneMaterial(TerrainMaterial material);

}  // namespace application

#pragma once

// A 64-bit content signature of a terrain material: equal materials give equal
// signatures, so it keys material-dependent work and compares materials.

#include <cstdint>

#include "application/map_visual.h"

namespace application {

uint64_t TerrainMaterialSignature(const TerrainMaterial& material);

}  // namespace application

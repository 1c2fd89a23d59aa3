#pragma once

// Earlier maps carried their terrain rims as ordinary drawings: three strokes
// of decreasing width along every exposed edge, in a terrain layer named
// "Rebords et joints". Rims are now drawn from the rim style, so such strokes
// would draw them twice. They are recognised by rebuilding them exactly as
// they were generated and removed only when a layer holds precisely that set;
// a stroke a user changed in any way keeps the whole layer's drawings.

#include <cstdint>
#include <vector>

#include "application/map_document.h"
#include "core/game_map.h"

namespace infra::map_rims {

// The strokes the map's terrain gives for the layer with id `layerId`, in
// generation order.
std::vector<application::MapDrawing> Build(const core::GameMap& map, uint32_t layerId);

// Removes the generated strokes of every qualifying layer; the layers stay.
void RemoveLegacyDrawings(application::MapDocument& doc);

}  // namespace infra::map_rims

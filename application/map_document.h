#pragma once

// The unit in which a map is stored, sent and edited: the collision map, its
// visual layer and the editor-side data. A plain value: copies are deep except
// for image bytes, which are immutable and shared.

#include "application/map_editor_data.h"
#include "application/map_visual.h"
#include "core/game_map.h"
#include "core/map_shape.h"

namespace application {

// Every field has an initializer, so a designated initializer may leave any out.
struct MapDocument {
    core::GameMap map{};
    MapVisual visual{};
    MapEditorData editor{};

    // Appends a collision shape with its appearance. False, with the map
    // unchanged, on a tile map, at kMaxMapShapes shapes, for a shape that
    // cannot be prepared or one that would take the map past kMaxMapPoints.
    // The appearance list is brought in line with the shapes first, so that
    // happens even when the shape is refused.
    bool AddShape(core::MapShape shape, ShapeAppearance appearance);
    // Makes the appearance list exactly as long as the shape list, padding
    // with default appearances or dropping the surplus.
    void SyncShapeAppearances();
};

}  // namespace application

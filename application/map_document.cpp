/*
 * Adds collision shapes to a map while keeping the appearance list parallel to them by index.
 */
#include "application/map_document.h"

#include <utility>

namespace application {

bool MapDocument::AddShape(core::MapShape shape, ShapeAppearance appearance) {
    // Lengths must match before the append, or the new appearance would land on another shape's
    // index.
    SyncShapeAppearances();
    if (!map.vectorMode) return false;
    if (map.shapes.size() >= core::kMaxMapShapes) return false;
    // Preparation alters only this by-value copy, so a refusal leaves the caller's shape as it
    // was.
    if (!core::PrepareShape(shape)) return false;
    // Counted after preparation, which may drop degenerate points.
    size_t points = shape.points.size();
    for (const core::MapShape& existing : map.shapes) points += existing.points.size();
    if (points > core::kMaxMapPoints) return false;
    map.shapes.push_back(std::move(shape));
    ++map.revision;
    map.indexDirty = true;
    visual.appearances.push_back(std::move(appearance));
    return true;
}

void MapDocument::SyncShapeAppearances() {
    visual.appearances.resize(map.shapes.size());
}

}  // namespace application

/*
 * Loads a map file into the caller's document, then checks a converted copy for a spawn shape and
 * for whether it can be serialised; the first failing stage sets `problem` and ends the check.
 */
#include "infra/maps/playable_map.h"

#include <cstdint>
#include <vector>

#include "core/tile_type.h"
#include "infra/maps/map_files.h"
#include "infra/maps/visual_validation.h"

namespace infra {

bool CheckPlayableMap(const std::filesystem::path& path, application::MapDocument& document, std::string& problem) {
    if (!LoadMapFromFile(document, path) || !ValidateMapVisual(document, nullptr)) {
        problem = "Map invalid or exceeds resource limits.";
        return false;
    }
    // Converted on a copy, so the caller's document does not take on the vector form.
    application::MapDocument converted = document;
    bool hasSpawn = converted.map.ConvertToVector();
    if (hasSpawn) {
        hasSpawn = false;
        for (const core::MapShape& shape : converted.map.shapes) {
            if (shape.type == static_cast<uint8_t>(core::TileType::Spawn)) hasSpawn = true;
        }
    }
    std::vector<uint8_t> package;
    if (!hasSpawn || !SerializeMap(converted, package)) {
        problem = "Map needs a spawn and a valid portable package.";
        return false;
    }
    return true;
}

}  // namespace infra

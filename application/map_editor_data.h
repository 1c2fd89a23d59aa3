#pragma once

// Editor-side data that travels and is validated with a map document but that
// the game itself never reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/vec2.h"

namespace application {

// A reusable group of decor items and shapes.
struct DecorTemplate {
    struct Shape {
        uint8_t type = 1;  // a core::TileType
        uint8_t flags = 0;
        uint32_t value = 0;  // kept and written
        MapSurface surface;
        std::vector<core::Vec2> points;
        std::vector<uint16_t> ringEnds;  // as in core::MapShape
        TerrainMaterial material;
        uint32_t stoneLink = 0;
    };

    std::string name;
    std::vector<MapDecor> decor;
    std::vector<Shape> shapes;
};

struct MapEditorData {
    // Both options only need to be stored; a value other than the default
    // makes the document need the visual package.
    bool optionA = true;
    bool optionB = false;
    std::vector<DecorTemplate> templates;
};

inline constexpr size_t kMaxDecorTemplates = 64;
// Decor items and shapes of all templates together.
inline constexpr size_t kMaxTemplateElements = 8192;
inline constexpr size_t kMaxTemplateShapePoints = 512;
inline constexpr size_t kMaxTemplateShapeRings = 170;

}  // namespace application

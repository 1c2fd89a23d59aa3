// Feeds hostile drawings to the SVG map import; the sanitizers watch every
// read. A refused drawing must say why and leave the document alone, and an
// accepted one must respect the import's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "infra/maps/svg_map_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    application::MapDocument document;
    document.map.tiles.clear();
    document.map.width = 3;
    document.map.height = 3;
    document.map.revision = 77;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!infra::ImportSvgMap(document, text, error)) {
        if (error.empty() || document.map.revision != 77 || document.map.width != 3 || document.map.vectorMode) {
            std::abort();
        }
        return 0;
    }
    size_t points = 0;
    for (const core::MapShape& shape : document.map.shapes) {
        if (shape.points.size() > core::kMaxShapePoints) std::abort();
        points += shape.points.size();
    }
    if (document.map.shapes.empty() || points > core::kMaxMapPoints || document.map.width < 1 ||
        document.map.width > 500 || document.map.height < 1 || document.map.height > 500 ||
        document.visual.appearances.size() != document.map.shapes.size() || document.map.revision != 1) {
        std::abort();
    }
    return 0;
}

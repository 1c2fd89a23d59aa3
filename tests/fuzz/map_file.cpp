// Feeds hostile bytes to the map reader. A refusal must leave the document
// alone; whatever it accepts must write back
// and read again to the very same bytes: a map that loads but cannot be saved,
// or drifts on every save, would be lost data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "application/map_document.h"
#include "infra/maps/map_container.h"
#include "infra/maps/map_files.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    infra::MapContainerParts parts;
    infra::SplitMapContainer(data, size, parts);

    // A refused read must leave the caller's document exactly as it was.
    application::MapDocument doc;
    doc.map.revision = 4242;
    doc.visual.backgroundTop = 0x01020304u;
    if (!infra::DeserializeMap(doc, data, size)) {
        Check(doc.map.revision == 4242 && !doc.map.vectorMode && doc.map.tiles.size() == 250000 &&
              doc.visual.backgroundTop == 0x01020304u);
        return 0;
    }
    Check(doc.visual.appearances.size() == doc.map.shapes.size());
    std::vector<uint8_t> first;
    Check(infra::SerializeMap(doc, first));
    application::MapDocument again;
    Check(infra::DeserializeMap(again, first.data(), first.size()));
    std::vector<uint8_t> second;
    Check(infra::SerializeMap(again, second));
    Check(first == second);
    return 0;
}

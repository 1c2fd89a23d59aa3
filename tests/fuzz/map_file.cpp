// Feeds hostile bytes to the map reader. A refusal must leave the document
// alone; whatever it accepts must write back
// and read again to the very same bytes: a map that loads but cannot be saved,
// or drifts on every save, would be lost data.
//
// A mutated container almost never keeps a matching CRC, which would stop
// every input at the framing; so a container is also tried with its CRC
// recomputed, which lets the mutations reach the inner map and the visual
// package.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "application/map_document.h"
#include "infra/maps/map_container.h"
#include "infra/maps/map_files.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void ReadAndRewrite(const uint8_t* data, size_t size) {
    infra::MapContainerParts parts;
    infra::SplitMapContainer(data, size, parts);

    // A refused read must leave the caller's document exactly as it was.
    application::MapDocument doc;
    doc.map.revision = 4242;
    doc.visual.backgroundTop = 0x01020304u;
    if (!infra::DeserializeMap(doc, data, size)) {
        Check(doc.map.revision == 4242 && !doc.map.vectorMode && doc.map.tiles.size() == 250000 &&
              doc.visual.backgroundTop == 0x01020304u);
        return;
    }
    Check(doc.visual.appearances.size() == doc.map.shapes.size());
    std::vector<uint8_t> first;
    Check(infra::SerializeMap(doc, first));
    application::MapDocument again;
    Check(infra::DeserializeMap(again, first.data(), first.size()));
    std::vector<uint8_t> second;
    Check(infra::SerializeMap(again, second));
    Check(first == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAndRewrite(data, size);
    constexpr size_t kHeader = infra::kMapContainerHeaderBytes;
    if (size >= kHeader && std::memcmp(data, infra::kContainerMagic, infra::kMapMagicBytes) == 0) {
        std::vector<uint8_t> repaired(data, data + size);
        const uint32_t crc = static_cast<uint32_t>(crc32_z(0, repaired.data() + kHeader, size - kHeader));
        for (int i = 0; i < 4; ++i) repaired[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
        ReadAndRewrite(repaired.data(), repaired.size());
    }
    return 0;
}

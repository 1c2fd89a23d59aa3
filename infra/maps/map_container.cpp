#include "infra/maps/map_container.h"

#include <zlib.h>

#include <cstring>

#include "application/byte_io.h"
#include "infra/maps/map_files.h"
#include "infra/maps/visual_package.h"

namespace infra {
namespace {

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    // crc32_z takes a size_t, so no length is cut to 32 bits.
    return static_cast<uint32_t>(crc32_z(crc, data, size));
}

}  // namespace

bool SplitMapContainer(const uint8_t* data, size_t size, MapContainerParts& parts) {
    if (data == nullptr || size < kMapContainerHeaderBytes || size > kMaxMapFileBytes) return false;
    if (std::memcmp(data, kContainerMagic, kMapMagicBytes) != 0) return false;
    application::ByteReader r(data + kMapMagicBytes, kMapContainerHeaderBytes - kMapMagicBytes);
    const uint64_t innerSize = r.U32();
    const uint64_t packageSize = r.U32();
    const uint32_t storedCrc = r.U32();
    if (innerSize > kMaxInnerMapBytes) return false;
    // 64-bit sum: two lengths near 4 GiB must not wrap to a small total.
    if (innerSize + packageSize != size - kMapContainerHeaderBytes) return false;
    const uint8_t* body = data + kMapContainerHeaderBytes;
    if (Crc32(0, body, size - kMapContainerHeaderBytes) != storedCrc) return false;
    if (innerSize < kMinInnerMapBytes) return false;
    if (std::memcmp(body, kContainerMagic, kMapMagicBytes) == 0) return false;
    parts.inner = body;
    parts.innerSize = static_cast<size_t>(innerSize);
    parts.package = body + innerSize;
    parts.packageSize = static_cast<size_t>(packageSize);
    return true;
}

bool AppendMapContainer(const std::vector<uint8_t>& inner, const std::vector<uint8_t>& package,
                        std::vector<uint8_t>& out) {
    const uint64_t total =
        uint64_t{kMapContainerHeaderBytes} + inner.size() + package.size();
    if (total > kMaxMapFileBytes) return false;
    uint32_t crc = Crc32(0, inner.data(), inner.size());
    crc = Crc32(crc, package.data(), package.size());
    out.reserve(out.size() + static_cast<size_t>(total));
    application::ByteWriter w(out);
    w.Bytes(kContainerMagic, kMapMagicBytes);
    w.U32(static_cast<uint32_t>(inner.size()));
    w.U32(static_cast<uint32_t>(package.size()));
    w.U32(crc);
    w.Bytes(inner);
    w.Bytes(package);
    return true;
}

bool AppendInnerMap(const application::MapDocument& document, std::vector<uint8_t>& out) {
    // Only the collision map and the fill colours go inside; with a default
    // visual layer the writer picks a plain version. The map is copied in as
    // the document is made, without first building a default grid.
    application::MapDocument plain{.map = document.map};
    plain.SyncShapeAppearances();
    for (size_t i = 0; i < plain.visual.appearances.size(); ++i) {
        plain.visual.appearances[i].fillColor = document.visual.Shape(i).fillColor;
    }
    return AppendSerializedMap(plain, out);
}

bool SerializeVisualMap(const application::MapDocument& document, std::vector<uint8_t>& out) {
    std::vector<uint8_t> package;
    if (!AppendVisualPackage(document, package)) return false;
    std::vector<uint8_t> inner;
    if (!AppendInnerMap(document, inner)) return false;
    return AppendMapContainer(inner, package, out);
}

}  // namespace infra

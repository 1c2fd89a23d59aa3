#pragma once

// Framing of "ZMMAP04" containers: a 20-byte header (magic, inner length,
// package length, CRC-32 of everything after the header), the inner plain map
// and the visual package. This layer owns the framing and the CRC; what the
// package bytes mean belongs to the visual package code.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/map_document.h"

namespace infra {

inline constexpr size_t kMapContainerHeaderBytes = 20;
inline constexpr size_t kMinInnerMapBytes = 8;
inline constexpr size_t kMaxInnerMapBytes = 2u * 1024u * 1024u;

struct MapContainerParts {
    const uint8_t* inner = nullptr;
    size_t innerSize = 0;
    const uint8_t* package = nullptr;
    size_t packageSize = 0;
};

// Checks a container's framing in this order: whole size 20..16 MiB, inner
// length at most 2 MiB, lengths adding up to the size, CRC, inner length at
// least 8, inner magic not itself a container. True with the two parts.
bool SplitMapContainer(const uint8_t* data, size_t size, MapContainerParts& parts);

// Appends header, inner map and package. False, with `out` unchanged, when the
// whole would pass 16 MiB.
bool AppendMapContainer(const std::vector<uint8_t>& inner, const std::vector<uint8_t>& package,
                        std::vector<uint8_t>& out);

// The collision map of `document` as a plain map carrying only the shapes'
// fill colours: the inner map of its container.
bool AppendInnerMap(const application::MapDocument& document, std::vector<uint8_t>& out);

// True when the document holds anything beyond the collision map and the
// shapes' fill colours that differs from a new document: then only a
// container keeps it.
bool NeedsVisualPackage(const application::MapDocument& document);

// Writes a whole container: validation, inner map, package. `out` is
// unchanged on failure.
bool SerializeVisualMap(const application::MapDocument& document, std::vector<uint8_t>& out);

}  // namespace infra

#pragma once

// The visual package inside a "ZMMAP04" container: everything of the visual
// layer and the editor data that the inner plain map does not carry.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/map_document.h"

namespace infra {

// Appends the package of a document; validates the document first and
// returns false, appending nothing, when it does not pass.
bool AppendVisualPackage(const application::MapDocument& document, std::vector<uint8_t>& out);

// Reads a package into `document`, whose collision map and fill colours came
// from the inner map; ends with validation. False on any refusal; the caller
// then drops `document`.
bool ReadVisualPackage(application::MapDocument& document, const uint8_t* data, size_t size);

}  // namespace infra

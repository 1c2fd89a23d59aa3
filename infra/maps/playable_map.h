#pragma once

#include <filesystem>
#include <string>

#include "application/map_document.h"

namespace infra {

// Whether the map file loads, keeps within the resource limits, has a spawn
// and makes a valid portable package: what a server needs to host it. On
// refusal `problem` holds the sentence a map checker prints.
bool CheckPlayableMap(const std::filesystem::path& path, application::MapDocument& document, std::string& problem);

}  // namespace infra

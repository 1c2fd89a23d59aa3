#pragma once

// Turns a PNG or JPEG file into an embedded map image. The file is checked by
// its headers only; the renderer decodes the pixels when it draws them.

#include <filesystem>
#include <string>

#include "application/map_visual.h"

namespace infra {

// On success fills `asset` (id derived from the content) and leaves `error`
// alone; on failure leaves `asset` alone and sets `error` to a user message.
bool ImportMapImage(const std::filesystem::path& path, application::MapAsset& asset,
                    std::string& error);

}  // namespace infra

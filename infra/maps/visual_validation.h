#pragma once

// Decides whether a document's visual layer and editor data may be stored,
// sent or loaded. On the first failing check it returns false and, when
// `message` is not null, sets it to that check's French message.

#include <string>

#include "application/map_document.h"

namespace infra {

bool ValidateMapVisual(const application::MapDocument& document, std::string* message);

}  // namespace infra

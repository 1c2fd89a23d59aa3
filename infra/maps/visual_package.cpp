#include "infra/maps/visual_package.h"

// The package layout has not been written yet. Until it is, documents that
// need it are refused rather than written without their visual layer, and
// containers are refused rather than loaded without theirs: either way no
// visual data is silently lost.

namespace infra {

bool AppendVisualPackage(const application::MapDocument& /*document*/,
                         std::vector<uint8_t>& /*out*/) {
    return false;
}

bool ReadVisualPackage(application::MapDocument& /*document*/, const uint8_t* /*data*/,
                       size_t /*size*/) {
    return false;
}

}  // namespace infra

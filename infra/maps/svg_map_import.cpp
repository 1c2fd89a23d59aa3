#include "infra/maps/svg_map_import.h"

// The drawing reader has not been written yet: every drawing is refused, so
// a caller never mistakes an unread drawing for an empty map.

namespace infra {

bool LoadSvgMap(application::MapDocument& /*document*/, const std::filesystem::path& /*path*/) {
    return false;
}

}  // namespace infra

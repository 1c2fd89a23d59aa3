// Writes the shipped arenas into "maps/" under the given root (the working
// folder when none is given).
#include <cstdio>

#include "tools/arenas/shipped_maps.h"

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(".");
    if (!zm_tools::WriteShippedMaps(root)) {
        std::fprintf(stderr, "make_shipped_maps: could not write the maps under %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}

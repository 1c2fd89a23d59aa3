// Writes the shipped arenas into "maps/" under the given root (the working
// folder when none is given); with "--bare" first, their shapes alone.
#include <cstdio>
#include <string>

#include "tools/arenas/shipped_maps.h"

int main(int argc, char** argv) {
    int first = 1;
    const bool bare = argc > 1 && std::string(argv[1]) == "--bare";
    if (bare) ++first;
    const std::filesystem::path root = argc > first ? std::filesystem::path(argv[first]) : std::filesystem::path(".");
    if (!zm_tools::WriteShippedMaps(root, bare)) {
        std::fprintf(stderr, "make_shipped_maps: could not write the maps under %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}
